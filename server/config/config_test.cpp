/*
 * Exercises ServerConfig's built-in defaults, ParseConfigText and LoadConfigFile laid over them,
 * and ParseCommandLine, which reads the system or given file and then lays flags over it. Refusals
 * are matched by a part of their message, so each tested part must stay in the text. The system
 * file's location comes from SystemConfigPath on the program's own path, and ParseCommandLine also
 * accepts that location as an optional last argument. A file that names no data source is refused
 * rather than read as empty.
 */
#include "server/config/config.h"

#include <gtest/gtest.h>

#include "server/config/options.h"
#include "testing/base/temp_dir.h"

namespace velsrv {
namespace {

// With dsns empty, OfferedDsns falls back to DemoDsn, so exactly one source named demo comes back,
// its connect string naming a driver rather than a DSN.
TEST(ConfigTest, DefaultsServeTheDemoSourceOnLoopback) {
  ServerConfig c;
  EXPECT_EQ(c.listen_address, "127.0.0.1");
  EXPECT_EQ(c.port, 1583);
  EXPECT_EQ(c.admin, AdminAccess::kOff);
  EXPECT_FALSE(c.compress);
  std::vector<DsnEntry> dsns = c.OfferedDsns();
  ASSERT_EQ(dsns.size(), 1u);
  EXPECT_EQ(dsns[0].name, "demo");
  EXPECT_NE(dsns[0].connect.find("DRIVER="), std::string::npos);
}

// Lines starting with # or ; are comments and blank lines are skipped; a [dsn NAME] header with no
// keys still adds an entry, leaving connect empty and login unset.
TEST(ConfigTest, ReadsAFile) {
  ServerConfig c;
  std::string error;
  ASSERT_TRUE(
      ParseConfigText("# server settings\n"
                      "[server]\n"
                      "listen = 0.0.0.0\n"
                      "port = 1600\n"
                      "max_connections = 8\n"
                      "max_request_bytes = 65536\n"
                      "request_timeout = 5\n"
                      "max_statements = 20\n"
                      "admin = loopback\n"
                      "compress = on\n"
                      "server_list = 10.0.0.5:1583, 10.0.0.6:1600\n"
                      "users = /etc/velsrv/users\n"
                      "log_level = warning\n"
                      "\n"
                      "[dsn sales]\n"
                      "description = Sales data\n"
                      "connect = DSN=sales_pg;Servername=db1\n"
                      "users = /etc/velsrv/sales.users\n"
                      "login = users\n"
                      "; another\n"
                      "[dsn hr]\n",
                      &c, &error))
      << error;
  EXPECT_EQ(c.listen_address, "0.0.0.0");
  EXPECT_EQ(c.port, 1600);
  EXPECT_EQ(c.max_connections, 8);
  EXPECT_EQ(c.max_request_bytes, 65536u);
  EXPECT_EQ(c.request_timeout_seconds, 5);
  EXPECT_EQ(c.max_statements, 20);
  EXPECT_EQ(c.admin, AdminAccess::kLoopback);
  EXPECT_TRUE(c.compress);
  // server_list splits on commas, with the space after a comma ignored; each item is a dotted IPv4
  // address, a colon, then a port.
  ASSERT_EQ(c.server_list.size(), 2u);
  EXPECT_EQ(c.server_list[1].address, "10.0.0.6");
  EXPECT_EQ(c.server_list[1].port, 1600);
  ASSERT_EQ(c.dsns.size(), 2u);
  EXPECT_EQ(c.dsns[0].connect, "DSN=sales_pg;Servername=db1");
  EXPECT_EQ(c.dsns[1].name, "hr");
  EXPECT_EQ(c.dsns[1].connect, "");
  EXPECT_EQ(c.users, "/etc/velsrv/users");
  EXPECT_EQ(c.log_level, LogLevel::kWarning);
  EXPECT_EQ(c.dsns[0].users, "/etc/velsrv/sales.users");
  EXPECT_EQ(c.dsns[0].login, LoginCheck::kUsers);
  // An unset login is resolved later from whether connect carries credentials, so the file need
  // not say.
  EXPECT_EQ(c.dsns[1].login, std::nullopt);
}

// Each text is a whole file, and keys before any section header are taken as [server] settings.
// Besides range checks (70000 does not fit a port), the file is refused for a listen address with
// a space, a host name or missing port in server_list, a key [dsn] does not allow, a section other
// than server or dsn, and a name repeated in other case, reported on its second header's line.
TEST(ConfigTest, RefusesWhatItCannotUseNamingTheLine) {
  struct Case {
    const char* text;
    const char* message_part;
  } cases[] = {
      {"port = 70000\n", "line 1: port"},
      {"\nlisten = db 1\n", "line 2: listen"},
      {"log_level = loud\n", "log_level wants"},
      {"users =\n", "users wants a file"},
      {"[dsn a]\nlogin = maybe\n", "login wants users or backend"},
      {"admin = yes\n", "admin"},
      {"compress = yes\n", "compress wants on or off"},
      {"colour = blue\n", "unknown setting colour"},
      {"max_connections = 0\n", "max_connections"},
      {"max_request_bytes = 10\n", "max_request_bytes"},
      {"server_list = db1:1583\n", "server_list"},
      {"server_list = 10.0.0.1\n", "server_list"},
      {"[dsn a;b]\n", "data source name"},
      {"[dsn a]\n[dsn A]\n", "line 2: data source A twice"},
      {"[dsn a]\nport = 1\n", "description, connect"},
      {"[client]\n", "sections"},
      {"[server\n", "ends with ]"},
      {"just words\n", "key = value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ServerConfig config;
    std::string error;
    // A fresh config per case, so no earlier case's settings or sections carry into the next.
    EXPECT_FALSE(ParseConfigText(c.text, &config, &error));
    EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
  }
}

// line.help starts true to show that ParseCommandLine clears it when --help is absent; --port 0
// asks for an ephemeral port.
TEST(ConfigTest, FlagsOverrideTheFile) {
  const char* argv[] = {"velsrv",        "--port",       "0", "--admin", "any",
                        "--server-list", "10.1.1.1:1583"};
  ServerConfig c;
  CommandLine line;
  line.help = true;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(7, argv, &c, &line, &error)) << error;
  EXPECT_FALSE(line.help);
  EXPECT_EQ(c.port, 0);
  EXPECT_EQ(c.admin, AdminAccess::kAny);
  ASSERT_EQ(c.server_list.size(), 1u);

  // A value that is not a number, an unknown flag, and a --config file that cannot be read each
  // make the parse fail.
  const char* bad[][3] = {{"velsrv", "--port", "x"},
                          {"velsrv", "--bogus", "1"},
                          {"velsrv", "--config", "/nonexistent/velsrv.conf"}};
  for (auto& args : bad) {
    ServerConfig d;
    EXPECT_FALSE(ParseCommandLine(3, args, &d, &line, &error)) << args[1];
  }
  // A flag with nothing after it fails the parse.
  const char* missing[] = {"velsrv", "--listen"};
  EXPECT_FALSE(ParseCommandLine(2, missing, &c, &line, &error));
  const char* asks_help[] = {"velsrv", "--help"};
  EXPECT_TRUE(ParseCommandLine(2, asks_help, &c, &line, &error));
  EXPECT_TRUE(line.help);
}

// The folder above sbin or bin is the install prefix: /usr and the root map to /etc, /opt/NAME
// maps to /etc/opt/NAME, and any other prefix gets its own etc. For /stage/usr/local/bin/velsrv
// the prefix is /stage/usr/local, giving /stage/usr/local/etc/velsrv/velsrv.conf; a program under
// neither sbin nor bin gets an empty path, meaning no system file.
TEST(ConfigTest, TheSystemConfigurationLiesWhereTheInstallationPutsIt) {
  struct Case {
    const char* program;
    const char* config;
  } cases[] = {
      {"/usr/sbin/velsrv", "/etc/velsrv/velsrv.conf"},
      {"/usr/local/sbin/velsrv", "/usr/local/etc/velsrv/velsrv.conf"},
      {"/stage/usr/local/bin/velsrv", "/stage/usr/local/etc/velsrv/velsrv.conf"},
      {"/opt/velto/sbin/velsrv", "/etc/opt/velto/velsrv/velsrv.conf"},
      {"/sbin/velsrv", "/etc/velsrv/velsrv.conf"},
      {"/home/ann/build/out/velsrv", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemConfigPath(c.program), c.config) << c.program;
}

// The last argument gives the system file's path: it is read when it exists and no --config is
// given, flags still override it (1900 over 1700), --config replaces it outright, and a missing or
// empty path leaves the defaults with config_path empty.
TEST(ConfigTest, TheSystemConfigurationIsReadWhenItExistsAndNoneIsGiven) {
  TempDir dir;
  std::string system = dir.Write("velsrv.conf", "[server]\nport = 1700\n[dsn d]\n");
  std::string given = dir.Write("given.conf", "[server]\nport = 1800\n[dsn d]\n");
  struct Case {
    std::vector<const char*> args;
    std::string system;
    std::string read;
    uint16_t port;
  } cases[] = {
      {{"velsrv"}, system, system, 1700},
      {{"velsrv", "--port=1900"}, system, system, 1900},
      {{"velsrv", "--config", given.c_str()}, system, given, 1800},
      {{"velsrv"}, dir.Path("missing.conf"), "", 1583},
      {{"velsrv"}, "", "", 1583},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    ServerConfig config;
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(static_cast<int>(c.args.size()), c.args.data(), &config, &line,
                                 &error, c.system))
        << error;
    EXPECT_EQ(line.config_path, c.read) << c.system;
    EXPECT_EQ(config.port, c.port) << c.system;
  }
}

// A file caught empty or half written while it is rewritten names no data
// source: taken as it reads, it would leave velsrv as if it had no
// configuration, which offers the demo data source to any login.
TEST(ConfigTest, AFileThatNamesNoDataSourceIsNotUsed) {
  // Both ways of reading fail on each such text and dsns stays empty, so a half-written file never
  // replaces the configuration.
  TempDir dir;
  for (const char* text : {"", "\n", "# velsrv.conf\n[server]\n", "[server]\nport = 1700\n"}) {
    SCOPED_TRACE(text);
    std::string path = dir.Write("velsrv.conf", text);
    ServerConfig config;
    std::string error;
    EXPECT_FALSE(LoadConfigFile(path, &config, &error));
    EXPECT_EQ(error, path + ": names no data source (no [dsn NAME] section)");
    const char* argv[] = {"velsrv", "--config", path.c_str()};
    CommandLine line;
    EXPECT_FALSE(ParseCommandLine(3, argv, &config, &line, &error));
    EXPECT_TRUE(config.dsns.empty());
  }
}

// Memory bounds are plain byte counts held in 64 bits: 8589934592 is 8 GiB, past what 32 bits
// hold. ParseConfigText accepts this text although it names no data source; only LoadConfigFile
// demands one.
TEST(ConfigTest, BoundsOnWhatClientsMayHoldHaveDefaultsKeysAndFlags) {
  ServerConfig defaults;
  EXPECT_EQ(defaults.max_connection_memory, 256u << 20);
  EXPECT_EQ(defaults.max_server_memory, 1u << 30);
  EXPECT_EQ(defaults.login_timeout_seconds, 35);
  EXPECT_EQ(defaults.max_unauthenticated_per_address, 16);
  EXPECT_EQ(defaults.max_password_checks, 4);

  ServerConfig c;
  std::string error;
  ASSERT_TRUE(
      ParseConfigText("[server]\n"
                      "max_connection_memory = 1048576\n"
                      "max_server_memory = 8589934592\n"
                      "login_timeout = 5\n"
                      "max_unauthenticated_per_address = 2\n",
                      &c, &error))
      << error;
  EXPECT_EQ(c.max_connection_memory, 1u << 20);
  EXPECT_EQ(c.max_server_memory, uint64_t{8} << 30);
  EXPECT_EQ(c.login_timeout_seconds, 5);
  EXPECT_EQ(c.max_unauthenticated_per_address, 2);
  // Flags use dashes where file keys use underscores, and take their value after = or as the next
  // argument.
  const char* argv[] = {"velsrv", "--max-password-checks=1", "--login-timeout", "7"};
  CommandLine line;
  ASSERT_TRUE(ParseCommandLine(4, argv, &c, &line, &error)) << error;
  EXPECT_EQ(c.max_password_checks, 1);
  EXPECT_EQ(c.login_timeout_seconds, 7);

  struct Case {
    const char* text;
    const char* message_part;
  } cases[] = {
      {"max_connection_memory = 1000\n", "max_connection_memory wants bytes from 65536"},
      {"max_server_memory = lots\n", "max_server_memory wants bytes"},
      {"login_timeout = 0\n", "login_timeout wants seconds from 1"},
      {"max_unauthenticated_per_address = 0\n", "max_unauthenticated_per_address wants"},
      {"max_password_checks = 5000\n", "max_password_checks wants a number from 1 to 1024"},
  };
  for (const Case& k : cases) {
    ServerConfig d;
    EXPECT_FALSE(ParseConfigText(k.text, &d, &error)) << k.text;
    EXPECT_NE(error.find(k.message_part), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace velsrv
