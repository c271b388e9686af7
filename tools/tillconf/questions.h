// The questions of tillconf without options, each answer checked as it is given.
#pragma once

#include <vector>

#include "tillconf/settings.h"

namespace tillconf {

// Asks for every value of this shop; false when the input ends first.
bool askQuestions(std::vector<Setting>& settings);

}  // namespace tillconf
