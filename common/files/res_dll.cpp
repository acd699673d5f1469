/*
 * Keeps one resource library in a file-level handle that each load replaces and ResDllFree clears.
 * Loading beside a module first tries the path built from ModulePathSplit and PathJoin, then falls
 * back to the system's name search.
 */
#include "common/files/res_dll.h"

#include "common/files/file_path.h"
#include "common/files/module_path.h"

namespace {

PlatModule g_resource_library = nullptr;

}  // namespace

int ResDllLoad(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  // Freed before loading, so a failed load leaves no library rather than the old one.
  ResDllFree();
  g_resource_library = PlatModuleLoadByName(name);
  return g_resource_library != nullptr ? 1 : 0;
}

int ResDllLoadBeside(const char* name, PlatModule module) {
  if (name == nullptr || name[0] == '\0' || module == nullptr) return 0;
  ResDllFree();
  ModulePathParts parts;
  if (ModulePathSplit(module, &parts) == 0) {
    // A path too long to hold is not tried: a cut one could name another
    // library.
    char path[kPlatPathMax];
    if (PathJoin(parts.directory, name, path, static_cast<uint16_t>(sizeof path)) == 0) {
      g_resource_library = PlatModuleLoadFile(path);
    }
  }
  if (g_resource_library == nullptr) g_resource_library = PlatModuleLoadByName(name);
  return g_resource_library != nullptr ? 1 : 0;
}

void ResDllFree() {
  PlatModuleFree(g_resource_library);
  g_resource_library = nullptr;
}

PlatModule ResDllHandle() {
  return g_resource_library;
}
