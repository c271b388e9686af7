// Compiled with the console layer's include roots: a console file may
// include the console's own headers and the platform's.
#include "screen/console.h"
#include "platform/platform.h"
