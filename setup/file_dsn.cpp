/*
 * Finds the directory that holds file data sources and writes a minimal file DSN into it. The
 * directory is looked up in order: the per-user profile key, then the machine-wide key, then the
 * installer's FileDSNPath in ODBCINST.INI, and last ODBCSYSINI (or /etc) followed by
 * "/ODBCDataSources".
 */
#include "setup/file_dsn.h"

#include <odbcinst.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/settings/profile.h"
#include "platform/file_system.h"

namespace {

constexpr uint32_t kDirectorySize = 261;

// Accepts only nonempty text that fits together with its terminator. For example, "abc" needs a
// size of at least 4; a size of 3 returns false and leaves the buffer alone.
bool CopyOut(const std::string& text, char* buffer, size_t size) {
  if (text.empty() || text.size() >= size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

std::string InstallerFileDsnDirectory() {
  char path[kPlatPathMax] = "";
  // The empty default makes an unset key read as "", which then falls through to the environment.
  SQLGetPrivateProfileString("ODBC", "FileDSNPath", "", path, sizeof path, "ODBCINST.INI");
  if (path[0] != '\0') return path;
  const char* system_dir = std::getenv("ODBCSYSINI");
  return std::string(system_dir != nullptr && *system_dir != '\0' ? system_dir : "/etc") +
         "/ODBCDataSources";
}

}  // namespace

bool FileDsnDirectory(char* directory, size_t size) {
  static const char* const kRoots[] = {"HKEY_CURRENT_USER\\SOFTWARE\\ODBC\\ODBC.INI",
                                       "HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI"};
  for (const char* root : kRoots) {
    char found[kDirectorySize] = "";
    ProfileReadString(root, "ODBC File DSN", "DefaultDSNDir", "", found, sizeof found);
    // The first root with a nonempty value wins, even if copying it out then fails.
    if (found[0] != '\0') return CopyOut(found, directory, size);
  }
  return CopyOut(InstallerFileDsnDirectory(), directory, size);
}

bool WriteFileDsn(const char* dsn) {
  // Refuses an empty name, and any name containing '/', which would move the file outside the
  // directory.
  if (*dsn == '\0' || std::strchr(dsn, '/') != nullptr) return false;
  char directory[kPlatPathMax];
  if (!FileDsnDirectory(directory, sizeof directory)) return false;
  // For example, the name "Sales" becomes "<directory>/Sales (not sharable).DSN".
  std::string path = std::string(directory) + "/" + dsn + " (not sharable).DSN";
  if (path.size() >= kPlatPathMax) return false;
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  bool written = std::fprintf(file, "[ODBC]\nDSN=%s", dsn) > 0;
  // Succeeds only when both the write and the close succeed; a failed close also counts as
  // failure.
  return std::fclose(file) == 0 && written;
}
