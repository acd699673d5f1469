/*
 * Implements the data source calls on Linux by mapping each scope to a reg_odbc IniFile and
 * reducing the store's result codes to 1 or 0. The file paths come from the environment:
 * ODBCSYSINI or /etc for the system, and ODBCINI or the home directory for the user. Listing first
 * checks that an existing file can be read. The name check combines the store's limit with the
 * installer's SQLValidDSN.
 */
#include <odbcinst.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/file_system.h"
#include "platform/registry/odbc_dsn.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_odbc_store.h"

namespace {

// The user scope maps to kUserOnlyDsn rather than the kUserDsn that registry.cpp mounts, so the
// user's listing leaves out the system's data sources, as the test expects.
reg_odbc::IniFile FileOf(PlatDsnScope scope) {
  return scope == PlatDsnScope::kSystem ? reg_odbc::IniFile::kSystemDsn
                                        : reg_odbc::IniFile::kUserOnlyDsn;
}

}  // namespace

int PlatDsnList(PlatDsnScope scope, std::vector<std::string>* names) {
  // The installer reads a file it cannot open as one without data sources.
  std::string path = PlatDsnFilePath(scope);
  // A missing file fails access and lists as empty. A file that exists but cannot be read returns
  // 0 with the names cleared.
  if (access(path.c_str(), F_OK) == 0 && !PlatFileReadable(path.c_str())) {
    names->clear();
    return 0;
  }
  return reg_odbc::ListSections(FileOf(scope), names) == kPlatRegOk;
}

std::string PlatDsnFilePath(PlatDsnScope scope) {
  if (scope == PlatDsnScope::kSystem) {
    const char* sys = std::getenv("ODBCSYSINI");
    return std::string(sys != nullptr && *sys != '\0' ? sys : "/etc") + "/odbc.ini";
  }
  const char* ini = std::getenv("ODBCINI");
  if (ini != nullptr && *ini != '\0') return ini;
  const char* home = std::getenv("HOME");
  // When HOME is unset or empty, the password entry is used. When that is missing too, home is
  // empty and the path becomes "/.odbc.ini".
  if (home == nullptr || *home == '\0') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : "";
  }
  return std::string(home) + "/.odbc.ini";
}

int PlatDsnGetValue(PlatDsnScope scope, const std::string& dsn, const std::string& key,
                    std::string* value) {
  return reg_odbc::GetValue(FileOf(scope), dsn, key, value) == kPlatRegOk;
}

int PlatDsnSetValue(PlatDsnScope scope, const std::string& dsn, const std::string& key,
                    const std::string& value) {
  return reg_odbc::SetValue(FileOf(scope), dsn, key, value) == kPlatRegOk;
}

int PlatDsnCreate(PlatDsnScope scope, const std::string& dsn, const std::string& driver) {
  return reg_odbc::CreateDsn(FileOf(scope), dsn, driver) == kPlatRegOk;
}

int PlatDsnRemove(PlatDsnScope scope, const std::string& dsn) {
  return reg_odbc::RemoveDsn(FileOf(scope), dsn) == kPlatRegOk;
}

bool PlatDsnNameValid(const std::string& name) {
  return reg_odbc::SectionNameFits(name) && SQLValidDSN(name.c_str());
}

std::string PlatFileDsnDirectory() {
  std::string path;
  // An empty FileDSNPath counts as unset and falls through to the default folder.
  if (reg_odbc::GetValue(reg_odbc::IniFile::kDrivers, "ODBC", "FileDSNPath", &path) == kPlatRegOk &&
      !path.empty()) {
    return path;
  }
  const char* sys = std::getenv("ODBCSYSINI");
  return std::string(sys != nullptr && *sys != '\0' ? sys : "/etc") + "/ODBCDataSources";
}
