/*
 * Finds an entry's actual spelling by direct lookup, then by directory scan.
 */
#include "platform/shop_directory.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace kv {

std::string resolveShopName(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos)
    return name;
  struct stat st;
  // lstat does not follow links, so a dangling link still counts as found.
  if (lstat(name.c_str(), &st) == 0)
    return name;
  DIR* dir = opendir(".");
  if (dir == nullptr)
    return name;
  std::string found = name;
  while (dirent* entry = readdir(dir)) {
    // If LPT1 and Lpt1 both exist, lpt1 gets whichever readdir returns first.
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace kv
