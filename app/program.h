// The program as a whole: its top level and the reset of all program-wide
// state, so that every test starts from a fresh program.
#pragma once

namespace kv {

// Resets every subsystem's program-wide state to that of a fresh start.
void resetProgram();

// The program: start-up, title screen, main menu, leaving.
void runProgram();

}  // namespace kv
