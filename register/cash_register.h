// The cash register: the register form, the customer lookup by code, and
// the course of one sale from the code prompt to the change.
#pragma once

#include "screen/screen.h"

namespace kv {

// The empty register form, saved once it is drawn.
extern ScreenBuffer registerScreenBuffer;

// The cash register screen, for the menu key "S": one sale, completed or abandoned.
void runCashRegister();

// Clears the register screen buffer for a fresh program.
void resetCashRegister();

}  // namespace kv
