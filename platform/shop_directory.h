// The shop directory (the current directory): names matched without regard
// to case, as the shop's files come from a file system that ignored case.
#pragma once

#include <string>

namespace kv {

// An existing entry of the current directory matching `name` without
// regard to case (the exact spelling first), else `name` itself.
std::string resolveShopName(const std::string& name);

}  // namespace kv
