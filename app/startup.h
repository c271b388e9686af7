// The start-up sequence: the shop's files read or created, the tables and
// the desk set up.
#pragma once

#include "screen/screen.h"
#include "shop/shop_config.h"

namespace kv {

// The start-up sequence; false when the shop is not configured (the
// message is on the screen and the program ends normally).
bool runStartup();

// Resets the start-up state.
void resetStartup();

}  // namespace kv
