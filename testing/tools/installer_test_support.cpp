/*
 * Points the process at the registry sandbox, registers the driver in its odbcinst.ini, and reads
 * the sandbox's odbc.ini files back through a small parser into maps from section to key to value.
 * MakeUserDsn writes in user mode and then restores both-DSN mode, so later installer calls in the
 * same test are not confined to user data sources.
 */
#include "testing/tools/installer_test_support.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "testing/base/registry_sandbox.h"

namespace setup_testing {

namespace {

using testing_registry::ReadFileText;
using testing_registry::UseSandbox;

std::string Trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

// Blank lines and lines starting with # or ; are skipped, and key=value lines before the first
// section header are dropped. A repeated section merges into the earlier one, and a repeated key
// keeps the later value.
IniFile ParseIni(const std::string& text) {
  IniFile file;
  std::istringstream lines(text);
  Section* section = nullptr;
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = &file[line.substr(1, line.find(']') - 1)];
    } else if (section != nullptr && line.find('=') != std::string::npos) {
      size_t equals = line.find('=');
      (*section)[Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
    }
  }
  return file;
}

}  // namespace

void UseInstallerSandbox(const char* setup_library) {
  const auto& sandbox = UseSandbox();
  std::ofstream odbcinst(sandbox.odbc_sys_dir + "/odbcinst.ini");
  odbcinst << "[" << kDriver << "]\nDriver=" << kLibrary << "\n";
  if (setup_library != nullptr) odbcinst << "Setup=" << setup_library << "\n";
  mkdir((sandbox.odbc_sys_dir + "/ODBCDataSources").c_str(), 0700);
}

IniFile UserIni() {
  return ParseIni(ReadFileText(UseSandbox().odbc_user_ini));
}

IniFile SystemIni() {
  return ParseIni(ReadFileText(UseSandbox().odbc_sys_dir + "/odbc.ini"));
}

std::string FileDsn(const std::string& dsn) {
  return ReadFileText(UseSandbox().odbc_sys_dir + "/ODBCDataSources/" + dsn +
                      " (not sharable).DSN");
}

// Each item ends with a NUL and one more NUL ends the list, so {"A=1","B=2"} gives "A=1\0B=2\0\0";
// an empty list gives a single NUL.
std::string Attributes(std::initializer_list<std::string> items) {
  std::string list;
  for (const std::string& item : items) list += item + '\0';
  return list + '\0';
}

InstallerError LastError() {
  InstallerError error;
  char text[1024] = "";
  WORD length = 0;
  // Only error record 1 is asked for; on any result other than SQL_SUCCESS the error keeps code 0
  // and empty text.
  if (SQLInstallerError(1, &error.code, text, sizeof text, &length) == SQL_SUCCESS) {
    error.text = text;
  }
  return error;
}

void MakeUserDsn(const char* dsn, const char* driver, const Section& keys) {
  SQLSetConfigMode(ODBC_USER_DSN);
  SQLWriteDSNToIni(dsn, driver);
  for (const auto& [key, value] : keys) {
    SQLWritePrivateProfileString(dsn, key.c_str(), value.c_str(), "ODBC.INI");
  }
  SQLSetConfigMode(ODBC_BOTH_DSN);
}

}  // namespace setup_testing
