/*
 * Reads and edits the installer's data-source files for registration: which data sources name this
 * driver, where File DSNs go, and how a data source and its File DSN are written and removed.
 * Driver matching goes through DriverLibraryPath. Each File DSN path comes from FileDsnPath, so
 * writing and deleting follow the same name rules.
 */
#include "tools/shared/registration/dsn_store.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/settings/profile.h"
#include "common/str_util.h"
#include "platform/file_system.h"
#include "tools/shared/tool_text.h"

PlatDsnScope DsnScope(const ServiceSettings& settings) {
  // Any non-zero system_dsn picks the system scope.
  return settings.system_dsn != 0 ? PlatDsnScope::kSystem : PlatDsnScope::kUser;
}

std::string DriverLibraryPath(const ToolEnv& env) {
  char path[513];
  // A missing value leaves the path empty.
  ProfileReadString(kOdbcInstKey, env.driver_name.c_str(), "Driver", "", path, sizeof path);
  return path;
}

bool NamesThisDriver(const ToolEnv& env, const std::string& driver_value) {
  // Without this check, an empty Driver value would match an empty library path when the driver's
  // section has none.
  if (driver_value.empty()) return false;
  if (StrCaseCompare(driver_value.c_str(), env.driver_name.c_str()) == 0) return true;
  return driver_value == DriverLibraryPath(env);
}

bool CollectDriverDataSources(const ToolEnv& env, PlatDsnScope scope,
                              std::vector<std::string>* names) {
  names->clear();
  std::vector<std::string> all;
  if (!PlatDsnList(scope, &all)) return false;
  for (const std::string& name : all) {
    std::string driver;
    // A data source whose Driver value cannot be read is left out, and this is not an error.
    if (PlatDsnGetValue(scope, name, "Driver", &driver) && NamesThisDriver(env, driver))
      names->push_back(name);
  }
  return true;
}

std::string FileDsnDirectory() {
  char dir[261];
  for (const char* path : {"HKEY_CURRENT_USER\\SOFTWARE\\ODBC\\ODBC.INI",
                           "HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI"}) {
    // A section whose value is empty is passed over like a missing one.
    if (ProfileReadString(path, "ODBC File DSN", "DefaultDSNDir", "", dir, sizeof dir) != 0 &&
        dir[0] != '\0') {
      return dir;
    }
  }
  return PlatFileDsnDirectory();
}

bool FileDsnNameUsable(const std::string& dsn) {
  return !dsn.empty() && dsn != "." && dsn != ".." && dsn.find('/') == std::string::npos;
}

std::string FileDsnPath(const std::string& dsn) {
  static constexpr char kEnding[] = " (not sharable).DSN";
  // A name too long for a file has no File DSN: registration wrote none.
  if (!FileDsnNameUsable(dsn) || dsn.size() + sizeof kEnding > kPlatNameMax) return "";
  return FileDsnDirectory() + "/" + dsn + kEnding;
}

bool WriteFileDsn(const std::string& dsn) {
  std::string path = FileDsnPath(dsn);
  if (path.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  // fclose runs whatever fprintf did, so the file is closed on every path.
  bool ok = std::fprintf(f, "[ODBC]\nDSN=%s", dsn.c_str()) > 0;
  return std::fclose(f) == 0 && ok;
}

bool RemoveDataSource(PlatDsnScope scope, const std::string& dsn) {
  // The installer answers success also when it removed nothing, so the
  // removal counts once the name is gone from the scope's file.
  if (!PlatDsnRemove(scope, dsn)) return false;
  std::vector<std::string> left;
  if (!PlatDsnList(scope, &left)) return false;
  for (const std::string& name : left) {
    // Compared ignoring case.
    if (StrCaseCompare(name.c_str(), dsn.c_str()) == 0) return false;
  }
  // The File DSN registration wrote carries the same name, suffix and all.
  std::string path = FileDsnPath(dsn);
  // A File DSN that is already gone counts as removed.
  return path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT;
}
