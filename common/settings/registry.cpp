/*
 * Maps root names to platform root keys and reads, writes and deletes string values by walking
 * backslash-separated key paths with the platform's key calls. OpenPath opens a path one component
 * at a time and closes each parent as it goes. RegReadValue opens the section below the key that
 * OpenPath returns. RegWriteValue joins path and section so it can create or open both in one
 * call. Deleting a section goes through RegDeleteTree, which removes the children before the key
 * itself.
 */
#include "common/settings/registry.h"

#include <cstring>

#include "common/memory/memory.h"
#include "common/settings/registry_path.h"
#include "common/str_util.h"

namespace {

struct RootName {
  const char* name;
  PlatRegRoot root;
};

// Matched by exact length and a case-insensitive compare in RegRootFromNameN.
const RootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", PlatRegRoot::kClassesRoot},
    {"HKEY_CURRENT_CONFIG", PlatRegRoot::kCurrentConfig},
    {"HKEY_CURRENT_USER", PlatRegRoot::kCurrentUser},
    {"HKEY_LOCAL_MACHINE", PlatRegRoot::kLocalMachine},
    {"HKEY_USERS", PlatRegRoot::kUsers},
};

PlatRegKey* CurrentUser() {
  return PlatRegRootKey(PlatRegRoot::kCurrentUser);
}

// Opens each component of `path` in turn below `root`. The caller closes
// the result.
long OpenPath(PlatRegKey* root, const char* path, PlatRegKey** result) {
  PlatRegKey* current = root;
  const char* cursor = path;
  const char* start;
  size_t length;
  while (RegPathNext(&cursor, &start, &length)) {
    char component[kPlatRegMaxKeyName + 1];
    long rc = kPlatRegNotFound;  // a longer name cannot be stored, so it is missing
    PlatRegKey* next = nullptr;
    // Only names that fit `component` with their NUL are copied. A longer name falls through as
    // not found.
    if (length <= kPlatRegMaxKeyName) {
      std::memcpy(component, start, length);
      component[length] = '\0';
      rc = PlatRegOpenKey(current, component, &next);
    }
    PlatRegCloseKey(current);
    if (rc != kPlatRegOk) return rc;
    current = next;
  }
  // An empty path still hands out a key of its own to close.
  if (current == root) return PlatRegOpenKey(root, nullptr, result);
  *result = current;
  return kPlatRegOk;
}

// "path\section", for creating both in one step.
char* JoinPath(const char* path, const char* section) {
  size_t path_length = path != nullptr ? std::strlen(path) : 0;
  size_t section_length = std::strlen(section);
  auto* joined = static_cast<char*>(MemAlloc(path_length + section_length + 2));
  if (joined == nullptr) return nullptr;
  if (path_length != 0) std::memcpy(joined, path, path_length);
  joined[path_length] = '\\';
  std::memcpy(joined + path_length + 1, section, section_length + 1);
  return joined;
}

}  // namespace

// The length check keeps a prefix from matching. Without it, "HKEY_USER" (9 characters) would
// compare equal to the first 9 characters of "HKEY_USERS".
PlatRegKey* RegRootFromNameN(const char* name, size_t length) {
  if (name == nullptr) return nullptr;
  for (const RootName& entry : kRootNames) {
    if (std::strlen(entry.name) == length && StrCaseNCompare(entry.name, name, length) == 0) {
      return PlatRegRootKey(entry.root);
    }
  }
  return nullptr;
}

PlatRegKey* RegRootFromName(const char* name) {
  return name != nullptr ? RegRootFromNameN(name, std::strlen(name)) : nullptr;
}

uint32_t RegReadValue(PlatRegKey* root, const char* path, const char* section, const char* key,
                      char* buffer, uint32_t size) {
  // Nothing is opened and the buffer is not touched when there is no room at all.
  if (buffer == nullptr || size == 0) return 0;
  if (root == nullptr) root = CurrentUser();
  PlatRegKey* path_key = nullptr;
  if (OpenPath(root, path, &path_key) != kPlatRegOk) return 0;
  PlatRegKey* section_key = nullptr;
  // The path key is needed only to open the section, so it is closed right after that call
  // whatever the outcome.
  long rc = PlatRegOpenKey(path_key, section, &section_key);
  PlatRegCloseKey(path_key);
  if (rc != kPlatRegOk) return 0;
  uint32_t result = 0;
  if (key == nullptr) {
    result = RegEnumValues(section_key, buffer, size);
  } else {
    // `length` goes in as the buffer's size and comes back as the bytes the value took, and that
    // count becomes the result.
    uint32_t length = size;
    if (PlatRegQueryValue(section_key, key, buffer, &length) == kPlatRegOk) result = length;
  }
  PlatRegCloseKey(section_key);
  return result;
}

int RegWriteValue(PlatRegKey* root, const char* path, const char* section, const char* key,
                  const char* value) {
  // The section is checked before anything is opened, so a null or empty section fails even when
  // deleting.
  if (section == nullptr || section[0] == '\0') return 0;
  if (root == nullptr) root = CurrentUser();
  if (key == nullptr) {
    PlatRegKey* path_key = nullptr;
    long rc = PlatRegOpenKey(root, path, &path_key);
    // When the path itself is missing, the section below it is missing too, so there is nothing to
    // delete.
    if (rc == kPlatRegNotFound) return 1;  // nothing there to delete
    if (rc != kPlatRegOk) return 0;
    rc = RegDeleteTree(path_key, section);
    PlatRegCloseKey(path_key);
    return rc == kPlatRegOk ? 1 : 0;
  }
  char* joined = JoinPath(path, section);
  if (joined == nullptr) return 0;
  PlatRegKey* section_key = nullptr;
  // A write creates the missing keys. A delete only opens them, so deleting never creates keys.
  long rc = value != nullptr ? PlatRegCreateKey(root, joined, &section_key)
                             : PlatRegOpenKey(root, joined, &section_key);
  MemFree(joined);
  // A missing section means the value is already gone.
  if (rc == kPlatRegNotFound && value == nullptr) return 1;
  if (rc != kPlatRegOk) return 0;
  if (value != nullptr) {
    rc = PlatRegSetValue(section_key, key, value);
  } else {
    rc = PlatRegDeleteValue(section_key, key);
    // A value that was not there counts as deleted.
    if (rc == kPlatRegNotFound) rc = kPlatRegOk;
  }
  PlatRegCloseKey(section_key);
  return rc == kPlatRegOk ? 1 : 0;
}

long RegDeleteTree(PlatRegKey* key, const char* subkey) {
  if (key == nullptr || subkey == nullptr) return kPlatRegInvalidArgument;
  PlatRegKey* tree = nullptr;
  // A missing subtree is already deleted.
  long rc = PlatRegOpenKey(key, subkey, &tree);
  if (rc == kPlatRegNotFound) return kPlatRegOk;
  if (rc != kPlatRegOk) return rc;
  char previous[kPlatRegMaxKeyName + 1] = "";
  for (;;) {
    char child[kPlatRegMaxKeyName + 1];
    uint32_t length = sizeof child;
    // Index 0 is always read, because each deleted child leaves the next one first. `previous`
    // holds the last name deleted so that a walk that makes no progress can be caught.
    rc = PlatRegEnumKey(tree, 0, child, &length);
    if (rc == kPlatRegNoMoreItems) break;
    // A child that survives its own deletion would bring the walk back to
    // it for ever.
    if (rc == kPlatRegOk && std::strcmp(child, previous) == 0) rc = kPlatRegAccessDenied;
    if (rc == kPlatRegOk) rc = RegDeleteTree(tree, child);
    if (rc != kPlatRegOk) {
      PlatRegCloseKey(tree);
      return rc;
    }
    // Copies the name together with its NUL.
    std::memcpy(previous, child, length + 1);
  }
  PlatRegCloseKey(tree);
  // The key is deleted only after all of its children are gone.
  rc = PlatRegDeleteKey(key, subkey);
  // A key that only held other keys is gone with the last of them.
  return rc == kPlatRegNotFound ? kPlatRegOk : rc;
}

uint32_t RegEnumValues(PlatRegKey* key, char* buffer, uint32_t size) {
  if (key == nullptr || buffer == nullptr || size < 2) return 0;
  // Zeroing first means every byte past the names is already a NUL.
  std::memset(buffer, 0, size);
  uint32_t used = 0;
  for (uint32_t index = 0;; ++index) {
    // Room for the name and its NUL, keeping the list's closing NUL.
    uint32_t room = size - used - 1;
    uint32_t length = room;
    // For example, with 32 bytes and the names Alpha, Beta and Gamma, `used` goes 0, 6, 11, 17.
    // The end of the names then stops the loop and 17 is returned.
    long rc = PlatRegEnumValue(key, index, buffer + used, &length);
    if (rc == kPlatRegMoreData) {
      // Clears the name that did not fit, so the buffer keeps only whole names.
      std::memset(buffer + used, 0, size - used);
      return size - 2;
    }
    // Failures of the store are not tied to one index; going on would
    // meet them at every index.
    if (rc != kPlatRegOk) break;
    // The `+ 1` steps over the NUL that the earlier memset left after the name.
    used += length + 1;
  }
  buffer[used] = '\0';
  return used;
}
