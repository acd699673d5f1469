// ConfigDSN as the installer calls it: SQLConfigDataSource loads the built
// library from the driver's Setup= line, over private ini files that the
// tests then read back as text.
#include <gtest/gtest.h>
#include <odbcinst.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/base/registry_sandbox.h"
#include "testing/tools/installer_test_support.h"

namespace {

using namespace setup_testing;
using testing_registry::ReadFileText;
using testing_registry::UseSandbox;

// Message 20001 about the name.
std::string BadName(const std::string& name) {
  // The name sits between quotes with nothing added, so an empty name starts the text with two
  // quotes. The refusal tests compare LastError().text to this string byte for byte, line breaks
  // and trailing blank included.
  return "'" + name +
         "'\n cannot be used as a data source name. Make sure that it \ncontains at least one "
         "non-blank character, and that it doesn't contain any of\nthe following characters: [ ] "
         "{ } ( ) ? * = ! @ , ";
}

// Expected for every ServerName list that fails to parse or has a port out of range; unlike
// BadName, no value from the call appears in it.
const std::string kBadList =
    "Verify that the Secondary Server Addresses and Ports are in the correct format.";

// One call that must fail: what labels it in failure output, and code and text are the installer
// error it must leave behind.
struct Refusal {
  const char* what;
  WORD request;
  std::string attributes;
  DWORD code;
  std::string text;
};

class ConfigDsnTest : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test, so the sandbox built from the setup library's path
  // is in place for every test below.
  static void SetUpTestSuite() { UseInstallerSandbox(VEL_SETUP_PATH); }

  // A null window asks for the silent path; passing a window sends the call towards the dialog, as
  // the window test below shows.
  static bool Config(WORD request, const std::string& attributes, HWND window = nullptr) {
    return SQLConfigDataSource(window, request, kDriver, attributes.c_str()) != 0;
  }

  // Each call fails with its installer error, and the user's odbc.ini
  // stays as it was.
  static void ExpectRefused(const std::vector<Refusal>& refusals) {
    // Taken once before any refusal and compared as raw text afterwards, so a change in spacing or
    // key order counts as a write.
    const std::string user_before = ReadFileText(UseSandbox().odbc_user_ini);
    for (const Refusal& r : refusals) {
      EXPECT_FALSE(Config(r.request, r.attributes)) << r.what;
      // Read right after the failing call, so each refusal is checked against its own error and
      // not a later one.
      InstallerError error = LastError();
      EXPECT_EQ(error.code, r.code) << r.what;
      EXPECT_EQ(error.text, r.text) << r.what;
    }
    // One check for the whole list: a write by any refusal fails here without saying which one
    // made it.
    EXPECT_EQ(ReadFileText(UseSandbox().odbc_user_ini), user_before);
  }
};

TEST_F(ConfigDsnTest, AddWritesTheNamedKeysAndTheFileDsn) {
  // ServerName holds host.port entries separated by commas; both are kept as given, in order.
  ASSERT_TRUE(Config(ODBC_ADD_DSN,
                     Attributes({"DSN=Sales", "Description=Sales data",
                                 "ServerName=127.0.0.1.1583,10.0.0.9.1583", "ServerDSN=sales"})));
  Section expected = {{"Driver", kDriver},
                      {"Description", "Sales data"},
                      {"ServerName", "127.0.0.1.1583,10.0.0.9.1583"},
                      {"ServerDSN", "sales"}};
  // Driver is written as kDriver though the attributes never give it.
  EXPECT_EQ(UserIni()["Sales"], expected);
  // A user request leaves the system file alone.
  EXPECT_EQ(SystemIni().count("Sales"), 0u);
  // The add also leaves a file data source holding only its [ODBC] section and the DSN line.
  EXPECT_EQ(FileDsn("Sales"), "[ODBC]\nDSN=Sales");
}

TEST_F(ConfigDsnTest, ConfigureUpdatesInPlaceKeepingOtherKeys) {
  // Extra is not one of the driver's keywords; a configure must still keep it.
  MakeUserDsn("Kept", kDriver,
              {{"ArrayFetchOn", "0"}, {"ServerName", "127.0.0.1.1583"}, {"Extra", "mine"}});
  ASSERT_TRUE(Config(ODBC_CONFIG_DSN, Attributes({"DSN=Kept", "Description=now described"})));
  Section expected = {{"Driver", kDriver},
                      {"ArrayFetchOn", "0"},
                      {"ServerName", "127.0.0.1.1583"},
                      {"Extra", "mine"},
                      {"Description", "now described"}};
  EXPECT_EQ(UserIni()["Kept"], expected);
}

TEST_F(ConfigDsnTest, ADataSourceNamingTheDriverLibraryIsThisDrivers) {
  // Driver names the library path rather than kDriver; the library still takes the section as its
  // own.
  MakeUserDsn("ByPath", kLibrary, {{"UID", "scott"}});
  // An add on a name that already exists updates it instead of failing, and Driver stays kLibrary.
  ASSERT_TRUE(Config(ODBC_ADD_DSN, Attributes({"DSN=ByPath", "ServerDSN=other"})));
  Section expected = {{"Driver", kLibrary}, {"UID", "scott"}, {"ServerDSN", "other"}};
  EXPECT_EQ(UserIni()["ByPath"], expected);
}

TEST_F(ConfigDsnTest, AnotherDriversDataSourceIsNeitherChangedNorRemoved) {
  MakeUserDsn("Theirs", "SQLite3", {{"Database", "/tmp/x.db"}});
  const Section before = UserIni()["Theirs"];
  // Add, configure and remove are all refused with the same code and text; the section is compared
  // only once the loop is done.
  for (WORD request : {ODBC_ADD_DSN, ODBC_CONFIG_DSN, ODBC_REMOVE_DSN}) {
    EXPECT_FALSE(Config(request, Attributes({"DSN=Theirs", "ServerDSN=x"}))) << request;
    InstallerError error = LastError();
    EXPECT_EQ(error.text, "'Theirs' is a data source of another driver; it was not changed.");
    EXPECT_EQ(error.code, static_cast<DWORD>(ODBC_ERROR_REQUEST_FAILED));
  }
  EXPECT_EQ(UserIni()["Theirs"], before);
  // No file data source is made for a refused name.
  EXPECT_EQ(FileDsn("Theirs"), "");
}

TEST_F(ConfigDsnTest, RemoveTakesTheSectionAway) {
  ASSERT_TRUE(Config(ODBC_ADD_DSN, Attributes({"DSN=Gone", "ServerDSN=x"})));
  ASSERT_EQ(UserIni().count("Gone"), 1u);
  // Remove needs only the name.
  ASSERT_TRUE(Config(ODBC_REMOVE_DSN, Attributes({"DSN=Gone"})));
  EXPECT_EQ(UserIni().count("Gone"), 0u);
}

TEST_F(ConfigDsnTest, SystemRequestsWriteTheSystemFile) {
  // Requests 4 to 6 do to the system file what 1 to 3 do to the user one.
  ASSERT_TRUE(Config(ODBC_ADD_SYS_DSN, Attributes({"DSN=Shared", "ServerDSN=x"})));
  EXPECT_EQ(SystemIni()["Shared"]["ServerDSN"], "x");
  EXPECT_EQ(UserIni().count("Shared"), 0u);
  ASSERT_TRUE(Config(ODBC_CONFIG_SYS_DSN, Attributes({"DSN=Shared", "UID=u"})));
  Section expected = {{"Driver", kDriver}, {"ServerDSN", "x"}, {"UID", "u"}};
  EXPECT_EQ(SystemIni()["Shared"], expected);
  ASSERT_TRUE(Config(ODBC_REMOVE_SYS_DSN, Attributes({"DSN=Shared"})));
  EXPECT_EQ(SystemIni().count("Shared"), 0u);
}

TEST_F(ConfigDsnTest, ValuesAreCheckedCutAndDefaulted) {
  // Longer than the 513 characters the description keeps.
  const std::string description(600, 'd');
  ASSERT_TRUE(Config(
      ODBC_ADD_DSN, Attributes({"DSN=Values", "Description=" + description, "ArrayFetchOn=7",
                                "ArrayBufferSize=128", " servername =127.0.0.1.1,127.0.0.1.2",
                                "ServerNameX=ignored", "DS=ignored", "server name = x", "UID=first",
                                "uid=second"})));
  // Traced: the 600 d's keep their first 513; ArrayFetchOn 7 ends as 1; "128" is cut to "12"; "
  // servername " is trimmed and matched whatever its case, while ServerNameX, DS and "server name"
  // match no keyword and are dropped; UID given twice keeps the last value, "second".
  Section expected = {
      {"Driver", kDriver},       {"Description", description.substr(0, 513)}, {"ArrayFetchOn", "1"},
      {"ArrayBufferSize", "12"}, {"ServerName", "127.0.0.1.1,127.0.0.1.2"},   {"UID", "second"}};
  EXPECT_EQ(UserIni()["Values"], expected);

  ASSERT_TRUE(Config(ODBC_CONFIG_DSN, Attributes({"DSN=Values", "ArrayBufferSize=0"})));
  // 0 is below the accepted sizes, so the value falls back to 8.
  EXPECT_EQ(UserIni()["Values"]["ArrayBufferSize"], "8");
  ASSERT_TRUE(Config(ODBC_CONFIG_DSN, Attributes({"DSN=Values", "ArrayBufferSize=064"})));
  // Cut to two characters, "06" is in range and stays as it is.
  EXPECT_EQ(UserIni()["Values"]["ArrayBufferSize"], "06");
}

TEST_F(ConfigDsnTest, RefusedCallsWriteNothingAndSayWhy) {
  // Shared by the three strings whose syntax is broken: no equals sign, an empty key, and a value
  // holding a line break.
  const std::string syntax = "Syntax error in attribute string.";
  // A section named Spaced exists, so a name that became "Spaced" once trimmed would reach a real
  // data source; its file must still come out unchanged.
  MakeUserDsn("Spaced", kDriver, {{"ServerDSN", "kept"}, {"UID", "bob"}});
  ExpectRefused({
      {"no equals sign", ODBC_ADD_DSN, Attributes({"DSN=Refused", "ServerDSN"}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, syntax},
      {"empty key", ODBC_ADD_DSN, Attributes({"DSN=Refused", " =x"}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, syntax},
      {"line break in a value", ODBC_ADD_DSN,
       Attributes({"DSN=Refused", "Description=a\nDriver=/tmp/evil.so"}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, syntax},
      {"no name", ODBC_ADD_DSN, Attributes({"ServerDSN=x"}), ODBC_ERROR_INVALID_DSN, BadName("")},
      {"blank name", ODBC_ADD_DSN, Attributes({"DSN=   ", "ServerDSN=x"}), ODBC_ERROR_INVALID_DSN,
       BadName("   ")},
      {"invalid name", ODBC_ADD_DSN, Attributes({"DSN=Re[fused]"}), ODBC_ERROR_INVALID_DSN,
       BadName("Re[fused]")},
      {"blank server name", ODBC_ADD_DSN, Attributes({"DSN=Refused", "ServerDSN= "}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, BadName(" ")},
      {"server list without port", ODBC_ADD_DSN, Attributes({"DSN=Refused", "ServerName=hostA"}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, kBadList},
      {"port past 32 bits", ODBC_ADD_DSN,
       Attributes({"DSN=Refused", "ServerName=127.0.0.1.4294967297"}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, kBadList},
      {"blank name removed", ODBC_REMOVE_DSN, Attributes({"DSN= "}), ODBC_ERROR_INVALID_DSN,
       BadName(" ")},
      // The installer trims section names: such a name would write one
      // section and read another.
      {"blanks around the name", ODBC_ADD_DSN, Attributes({"DSN= Spaced ", "ServerDSN=x"}),
       ODBC_ERROR_INVALID_DSN, BadName(" Spaced ")},
      {"tab after the name", ODBC_CONFIG_DSN, Attributes({"DSN=Spaced\t", "ServerDSN=x"}),
       ODBC_ERROR_INVALID_DSN, BadName("Spaced\t")},
      {"blank before the name removed", ODBC_REMOVE_DSN, Attributes({"DSN= Spaced"}),
       ODBC_ERROR_INVALID_DSN, BadName(" Spaced")},
      {"blank after the server name", ODBC_ADD_DSN, Attributes({"DSN=Refused", "ServerDSN=x "}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, BadName("x ")},
      {"junk after the port", ODBC_ADD_DSN, Attributes({"DSN=Refused", "ServerName=hostA. 1583 x"}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, kBadList},
      {"host:port with junk", ODBC_ADD_DSN,
       Attributes({"DSN=Refused", "ServerName=127.0.0.1:1583,hostA:1583 x"}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, kBadList},
      {"unknown request", ODBC_REMOVE_DEFAULT_DSN, Attributes({"DSN=Refused"}),
       ODBC_ERROR_INVALID_REQUEST_TYPE,
       "Request 7 is unknown: a data source can only be added, configured or removed (requests 1 "
       "to 3 for user data sources, 4 to 6 for system ones)."},
  });
  // No refused add left a file data source behind.
  EXPECT_EQ(FileDsn("Refused"), "");
}

TEST_F(ConfigDsnTest, NamesTooLongForTheirFieldsAreRefusedNotCut) {
  // 32 characters, the longest name the DSN field takes whole.
  const std::string name = "Name_of_thirty-two_characters_32";
  ASSERT_EQ(name.size(), 32u);
  const std::string longer = name + "_Other";
  // Cut at 256 characters, the list would end in a whole but wrong entry:
  // host 10.0.0, port 18.
  std::string servers = "h.1583,";
  for (int i = 0; i < 16; ++i) servers += "127.0.0.1.1583,";
  servers += "10.0.0.18.1583";
  ASSERT_EQ(servers.substr(0, 256).substr(247), "10.0.0.18");
  // Seeded so that a longer name cut to 32 characters would land on this section and overwrite UID
  // bob.
  MakeUserDsn(name.c_str(), kDriver, {{"ServerDSN", "kept"}, {"UID", "bob"}});
  // Limits seen here: ServerDSN of 33 and UID of 65 are refused while 32 and 64 fit. A long UID
  // reports the DSN code with the name text, and a DSN given twice is judged by its last value.
  ExpectRefused({
      {"add a longer name", ODBC_ADD_DSN, Attributes({"DSN=" + longer, "ServerDSN=x"}),
       ODBC_ERROR_INVALID_DSN, BadName(longer)},
      {"configure a longer name", ODBC_CONFIG_DSN, Attributes({"DSN=" + longer, "UID=eve"}),
       ODBC_ERROR_INVALID_DSN, BadName(longer)},
      {"remove a longer name", ODBC_REMOVE_DSN, Attributes({"DSN=" + longer}),
       ODBC_ERROR_INVALID_DSN, BadName(longer)},
      {"a long name given last", ODBC_CONFIG_DSN,
       Attributes({"DSN=" + name, "DSN=" + longer, "UID=eve"}), ODBC_ERROR_INVALID_DSN,
       BadName(longer)},
      {"server data source name", ODBC_CONFIG_DSN,
       Attributes({"DSN=" + name, "ServerDSN=" + std::string(33, 's')}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, BadName(std::string(33, 's'))},
      {"user id", ODBC_CONFIG_DSN, Attributes({"DSN=" + name, "UID=" + std::string(65, 'u')}),
       ODBC_ERROR_INVALID_DSN, BadName(std::string(65, 'u'))},
      {"server list", ODBC_CONFIG_DSN, Attributes({"DSN=" + name, "ServerName=" + servers}),
       ODBC_ERROR_INVALID_KEYWORD_VALUE, kBadList},
  });
  // Refused calls leave no file data source under the seeded name.
  EXPECT_EQ(FileDsn(name), "");

  // Values that fill their fields exactly are taken whole.
  const std::string fits = "DSN=" + name;
  // The DSN is given three times; the last one fits, so the longer one in the middle is never
  // used.
  ASSERT_TRUE(Config(ODBC_CONFIG_DSN,
                     Attributes({fits, "DSN=" + longer, fits, "UID=" + std::string(64, 'u'),
                                 "ServerDSN=" + std::string(32, 's')})));
  Section expected = {
      {"Driver", kDriver}, {"ServerDSN", std::string(32, 's')}, {"UID", std::string(64, 'u')}};
  EXPECT_EQ(UserIni()[name], expected);
}

TEST_F(ConfigDsnTest, ServerEntriesAreStoredAsTheDriverReadsThem) {
  struct Row {
    const char* dsn;
    const char* given;
    const char* stored;
  };
  // localhost and 127.0.0.1 are one machine; on two ports they are two
  // servers that back each other up.
  const Row rows[] = {
      {"Two1", "127.0.0.1.17584,localhost.17583", "127.0.0.1.17584,localhost.17583"},
      {"Two2", "127.0.0.1:17584,localhost:17583", "127.0.0.1.17584,localhost.17583"},
      {"Two3", " 127.0.0.1 : 1583 ", "127.0.0.1.1583"},
      {"Two4", "127.0.0.1.1583,localhost:1583", "127.0.0.1.1583"},
  };
  // Traced: Two2 turns colons into dots, Two3 drops the blanks around host and port, and Two4
  // keeps only the first of two entries naming the same machine on the same port.
  for (const Row& row : rows) {
    ASSERT_TRUE(Config(ODBC_ADD_DSN, Attributes({std::string("DSN=") + row.dsn,
                                                 std::string("ServerName=") + row.given})))
        << row.given << ": " << LastError().text;
    EXPECT_EQ(UserIni()[row.dsn]["ServerName"], row.stored) << row.given;
  }
}

TEST_F(ConfigDsnTest, WithAWindowButNoDialogHostTheCallFailsWithTheReason) {
  // Its address is passed as the window, so the call takes the dialog path.
  int window = 0;
  // The variable stays set for the rest of the process, and any later dialog in it sees "none" as
  // well.
  setenv("VELTO_DIALOG_HOST", "none", 1);
  EXPECT_FALSE(Config(ODBC_ADD_DSN, Attributes({"DSN=Dialog"}), &window));
  InstallerError error = LastError();
  EXPECT_EQ(error.code, static_cast<DWORD>(ODBC_ERROR_INVALID_HWND));
  EXPECT_EQ(error.text,
            "The configuration dialog cannot be shown here (it needs a terminal). Give the data "
            "source's attributes without a window to set it up silently.");
  // Nothing is written when the dialog cannot be shown.
  EXPECT_EQ(UserIni().count("Dialog"), 0u);
}

TEST(SetupLibrary, ExportsOnlyConfigDsnAndConfigureDlgProc) {
  std::set<std::string> names;
  // nm prints one line per dynamic symbol the library defines: address, kind letter and name.
  FILE* pipe = popen(("nm -D --defined-only " + std::string(VEL_SETUP_PATH)).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512];
  // A line longer than the buffer is read in pieces; a piece that does not yield three fields is
  // skipped by the extraction below.
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // Weak and versioned entries of the runtime are the linker's, not ours.
    if (fields >> address >> kind >> name && kind == "T") names.insert(name);
  }
  pclose(pipe);
  // The set must equal the two names exactly: an extra global function, or a missing one, fails.
  EXPECT_EQ(names, (std::set<std::string>{"ConfigDSN", "ConfigureDlgProc"}));
}

}  // namespace
