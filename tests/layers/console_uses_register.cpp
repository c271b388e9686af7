// Compiled with the console layer's include roots: a console file that
// includes a header of a screen, a higher layer, must not build.
#include "register/payment.h"
