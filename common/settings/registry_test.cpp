/*
 * Tests the registry helpers against a sandboxed registry. It checks that root names resolve
 * without regard to case and only on an exact match, and that reads and writes work below a root
 * despite stray separators. It also covers value enumeration clipped to a caller's buffer,
 * recursive tree deletion, and a section delete through the user's view that must not claim
 * success.
 */
#include "common/settings/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/base/registry_sandbox.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // gtest runs this once, before any test of the suite, so every test below works on the sandbox.
  static void SetUpTestSuite() { testing_registry::UseSandbox(); }

  static PlatRegKey* User() { return PlatRegRootKey(PlatRegRoot::kCurrentUser); }

  // A failure is recorded with the path but the test goes on, so each caller checks the returned
  // key itself before using it.
  static PlatRegKey* Open(const char* path) {
    PlatRegKey* key = nullptr;
    EXPECT_EQ(PlatRegOpenKey(User(), path, &key), kPlatRegOk) << path;
    return key;
  }
};

TEST_F(RegistryTest, RootNames) {
  struct Case {
    const char* name;
    PlatRegKey* root;
  } cases[] = {
      {"HKEY_CLASSES_ROOT", PlatRegRootKey(PlatRegRoot::kClassesRoot)},
      {"HKEY_CURRENT_CONFIG", PlatRegRootKey(PlatRegRoot::kCurrentConfig)},
      {"hkey_current_user", PlatRegRootKey(PlatRegRoot::kCurrentUser)},
      {"HKEY_Local_Machine", PlatRegRootKey(PlatRegRoot::kLocalMachine)},
      {"HKEY_USERS", PlatRegRootKey(PlatRegRoot::kUsers)},
      {"HKEY_USERSX", nullptr},
      {"HKEY_USER", nullptr},
      {"Software", nullptr},
      {"", nullptr},
  };
  // A root is found only when the whole string is its name: HKEY_USER and HKEY_USERSX both give
  // null.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RegRootFromName(c.name), c.root);
  }
  EXPECT_EQ(RegRootFromName(nullptr), nullptr);
  // HKEY_USERS is 10 characters long, so only that prefix of the longer path is compared, and it
  // names a root.
  EXPECT_EQ(RegRootFromNameN("HKEY_USERS\\Software", 10), PlatRegRootKey(PlatRegRoot::kUsers));
}

TEST_F(RegistryTest, ReadAndWriteBelowARoot) {
  // No root given: the current user's.
  ASSERT_EQ(RegWriteValue(nullptr, "Software\\VelRoot", "S", "K", "v"), 1);
  char buffer[16];
  // Leading, doubled and trailing backslashes are skipped as the path is walked, so this reaches
  // the key just written and gives 2 for the one-character value.
  EXPECT_EQ(RegReadValue(User(), "\\Software\\\\VelRoot\\", "S", "K", buffer, sizeof buffer), 2u);
  EXPECT_STREQ(buffer, "v");
  // A null root reads through the current user's root as well.
  EXPECT_EQ(RegReadValue(nullptr, "Software\\VelRoot", "S", "K", buffer, sizeof buffer), 2u);
  // A component longer than any key name cannot exist.
  std::string long_path = "Software\\" + std::string(300, 'x');
  EXPECT_EQ(RegReadValue(nullptr, long_path.c_str(), "S", "K", buffer, sizeof buffer), 0u);
  // Writing through such a path fails as well and reports 0.
  EXPECT_EQ(RegWriteValue(nullptr, long_path.c_str(), "S", "K", "v"), 0);
}

TEST_F(RegistryTest, EnumValuesFitsTheListIntoTheBuffer) {
  for (const char* name : {"ab", "cd", "ef"}) {
    ASSERT_EQ(RegWriteValue(nullptr, "Software\\VelEnum", "S", name, "1"), 1);
  }
  PlatRegKey* key = Open("Software\\VelEnum\\S");
  ASSERT_NE(key, nullptr);
  // The buffer is a list of names, each with its NUL, then a closing NUL. A name goes in only if
  // it, its NUL and the closing NUL fit. With size 9, ab and cd take 6 bytes, and ef would need 3
  // more plus the closing NUL, so the list stops. When all names fit, the result is 9. When the
  // list is cut short, it is size minus 2, and the rest up to size is zero-filled.
  struct Case {
    uint32_t size;
    uint32_t result;
    std::string bytes;  // the buffer afterwards, with one guard byte behind it
  } cases[] = {
      {11, 9, std::string("ab\0cd\0ef\0\0\0#", 12)},
      {10, 9, std::string("ab\0cd\0ef\0\0#", 11)},  // exactly room for the closing NUL
      {9, 7, std::string("ab\0cd\0\0\0\0#", 10)},   // "ef" would leave no closing NUL
      {7, 5, std::string("ab\0cd\0\0#", 8)},
      {3, 1, std::string("\0\0\0#", 4)},  // not even the first name
      {2, 0, std::string("\0\0#", 3)},
      {1, 0, std::string("#", 1) + "#"},  // too small for any list: untouched
      {0, 0, "#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[16];
    // Filling with '#' makes a write past size visible, because each expected string ends with one
    // guard byte.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(RegEnumValues(key, buffer, c.size), c.result);
    EXPECT_EQ(std::string(buffer, c.bytes.size()), c.bytes);
  }
  PlatRegCloseKey(key);
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
  for (const char* section : {"a", "a\\b", "a\\b\\c", "a\\b2\\d", "keep"}) {
    ASSERT_EQ(RegWriteValue(nullptr, "Software\\VelTree", section, "V", "1"), 1);
  }
  PlatRegKey* tree = Open("Software\\VelTree");
  ASSERT_NE(tree, nullptr);
  // The name is matched without regard to case, so A removes the key written as a, with b, b\c and
  // b2\d below it, while keep stays.
  EXPECT_EQ(RegDeleteTree(tree, "A"), kPlatRegOk);
  char buffer[16];
  for (const char* section : {"a", "a\\b", "a\\b\\c", "a\\b2\\d"}) {
    EXPECT_EQ(RegReadValue(nullptr, "Software\\VelTree", section, "V", buffer, sizeof buffer), 0u)
        << section;
  }
  PlatRegKey* gone = nullptr;
  // Not just its values are gone: the key a itself can no longer be opened.
  EXPECT_EQ(PlatRegOpenKey(tree, "a", &gone), kPlatRegNotFound);
  EXPECT_EQ(RegReadValue(nullptr, "Software\\VelTree", "keep", "V", buffer, sizeof buffer), 2u);
  EXPECT_EQ(RegDeleteTree(tree, "a"), kPlatRegOk);  // not there: nothing to do
  PlatRegCloseKey(tree);
}

TEST_F(RegistryTest, ASystemDataSourceCannotBeDeletedThroughTheUsersKey) {
  // The user's view of the data sources includes the system's; deleting one
  // of those there would change nothing, so it must not report success.
  PlatRegKey* machine = PlatRegRootKey(PlatRegRoot::kLocalMachine);
  ASSERT_EQ(RegWriteValue(machine, "Software\\ODBC\\ODBC.INI", "VelSysOnly", "Driver", "d"), 1);
  char buffer[16];
  ASSERT_EQ(RegReadValue(nullptr, "Software\\ODBC\\ODBC.INI", "VelSysOnly", "Driver", buffer,
                         sizeof buffer),
            2u);
  // A null key and value delete the whole section. Through the user's root this reports 0 and the
  // machine's Driver is still there. Through the machine's root it reports 1 and the value is
  // gone.
  EXPECT_EQ(RegWriteValue(nullptr, "Software\\ODBC\\ODBC.INI", "VelSysOnly", nullptr, nullptr), 0);
  EXPECT_EQ(RegReadValue(machine, "Software\\ODBC\\ODBC.INI", "VelSysOnly", "Driver", buffer,
                         sizeof buffer),
            2u);
  EXPECT_EQ(RegWriteValue(machine, "Software\\ODBC\\ODBC.INI", "VelSysOnly", nullptr, nullptr), 1);
  EXPECT_EQ(RegReadValue(machine, "Software\\ODBC\\ODBC.INI", "VelSysOnly", "Driver", buffer,
                         sizeof buffer),
            0u);
}

}  // namespace
