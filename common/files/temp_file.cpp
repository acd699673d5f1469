/*
 * Makes temporary names from a prefix and a random number and creates files under them with open's
 * O_CREAT | O_EXCL, retrying with fresh names up to kTries times. FilTempFileName picks the
 * directory; in kFilTempDirOnly mode the created file only proves the directory usable and is
 * removed before the directory is returned.
 */
#include "common/files/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "common/files/file_errors.h"
#include "common/files/file_path.h"
#include "common/str_util.h"
#include "platform/file_system.h"

namespace {

constexpr size_t kStemLength = 9;
constexpr int kTries = 301;

long RandomNumber() {
  std::random_device source;
  // Two 32-bit draws form 64 bits; shifting right by one clears the top bit, so the value is
  // nonnegative where long is 64 bits and prints without a minus sign.
  uint64_t value = (static_cast<uint64_t>(source()) << 32) ^ source();
  return static_cast<long>(value >> 1);
}

}  // namespace

int32_t FilTempName(const char* prefix, char* name, size_t size) {
  if (prefix == nullptr || name == nullptr) return kFilRefused;
  char stem[kStemLength + 1];
  // stem holds kStemLength characters, so snprintf cuts prefix plus number to 9: "report" keeps 3
  // digits, "longprefix" keeps "longprefi" and no digit.
  std::snprintf(stem, sizeof stem, "%s%ld", prefix, RandomNumber());
  int written = std::snprintf(name, size, "%s.tmp", stem);
  if (written < 0 || static_cast<size_t>(written) >= size) {
    if (size > 0) name[0] = '\0';
    return kFilRefused;
  }
  return kFilOk;
}

int32_t FilCreateTemp(const char* directory, const char* prefix, char* path, size_t size) {
  if (prefix == nullptr || path == nullptr || size == 0) return kFilRefused;
  if (directory == nullptr) directory = ".";
  // PathJoin takes a uint16_t size; clamping stops a size such as 65536 from wrapping to 0.
  auto room = static_cast<uint16_t>(std::min<size_t>(size, UINT16_MAX));
  char name[kPlatNameMax];
  for (int i = 0; i < kTries; ++i) {
    if (FilTempName(prefix, name, sizeof name) != kFilOk) return kFilRefused;
    if (PathJoin(directory, name, path, room) != 0) {
      path[0] = '\0';
      return kFilRefused;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      close(fd);
      return kFilOk;
    }
  }
  path[0] = '\0';
  return kFilOpenError;
}

int32_t FilTempFileName(const char* prefix, const char* directory, char* path, size_t size,
                        int mode) {
  if (directory != nullptr && directory[0] != '\0')
    return FilCreateTemp(directory, prefix, path, size);
  const char* temp = PlatTempDirectory();
  int32_t result = FilCreateTemp(temp, prefix, path, size);
  if (result != kFilOk || mode != kFilTempDirOnly) return result;
  unlink(path);
  path[0] = '\0';
  StrAppendBounded(path, temp, size);
  if (temp[std::strlen(temp) - 1] != '/') StrAppendBounded(path, "/", size);
  return kFilOk;
}
