// What a library file imports, read from the file: found in the dynamic
// symbol table among the undefined names only, and nothing at all from a
// file that is missing, no library, or cut short.
#include "server/backend/library_imports.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/base/temp_dir.h"

namespace velsrv_test {
namespace {

// The C++ runtime this program runs with: it calls setlocale and defines
// std::terminate.
std::string CxxRuntime() {
  Dl_info info{};
  EXPECT_NE(dladdr(reinterpret_cast<void*>(&std::terminate), &info), 0);
  return info.dli_fname != nullptr ? info.dli_fname : "";
}

TEST(LibraryImportsTest, OnlyUndefinedNamesOfAWholeLibraryCount) {
  TempDir dir;
  const std::string runtime = CxxRuntime();
  ASSERT_FALSE(runtime.empty());
  std::ifstream in(runtime, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 4096u);
  struct Case {
    std::string path;
    const char* symbol;
    bool imports;
  } cases[] = {
      {runtime, "setlocale", true},
      {runtime, "_ZSt9terminatev", false},  // its own
      {runtime, "setlocal", false},
      {VEL_SQLITE_ODBC_DRIVER, "sqlite3_open_v2", true},
      {VEL_SQLITE_ODBC_DRIVER, "setlocale", false},
      {VEL_SQLITE_ODBC_DRIVER, "SQLDriverConnect", false},
      {dir.Path("missing.so"), "setlocale", false},
      {dir.Write("empty.so", ""), "setlocale", false},
      {dir.Write("text.so", "setlocale\n"), "setlocale", false},
      {dir.Write("head.so", bytes.substr(0, 64)), "setlocale", false},
      {dir.Write("half.so", bytes.substr(0, bytes.size() / 2)), "setlocale", false},
      {dir.Write("nearly.so", bytes.substr(0, bytes.size() - 1)), "setlocale", false},
      {dir.Write("whole.so", bytes), "setlocale", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velsrv::LibraryImports(c.path, c.symbol), c.imports) << c.path << " " << c.symbol;
}

}  // namespace
}  // namespace velsrv_test
