// One run of tillconf: the files read, the questions or the options
// checked, and the files written.
#pragma once

#include <vector>

#include "tillconf/settings.h"

namespace tillconf {

// Reads the existing files, asks or checks, and writes the files; the exit status.
int run(std::vector<Setting>& settings, bool batch);

}  // namespace tillconf
