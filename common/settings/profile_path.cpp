/*
 * Stores one profile path in a static buffer, which is empty until ProfilePathSet copies in a path
 * that fits.
 */
#include "common/settings/profile_path.h"

#include <cstring>

namespace {

char g_profile_path[kProfilePathSize];

}  // namespace

int ProfilePathSet(const char* path) {
  if (path == nullptr) return 0;
  size_t length = strnlen(path, kProfilePathSize);
  // A length equal to kProfilePathSize means no NUL was found within the buffer, so the path
  // cannot fit with its terminator.
  if (length >= kProfilePathSize) return 0;
  std::memcpy(g_profile_path, path, length + 1);
  return 1;
}

const char* ProfilePathGet() {
  return g_profile_path;
}
