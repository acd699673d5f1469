/*
 * Reads the proxy settings from the per-user firewall section named in the message table, writing
 * each value to the protocol trace as it is read. When the proxy is switched on and a server is
 * named, it builds "server:port" into the caller's buffer.
 */
#include "driver/lna/transport/proxy.h"

#include <cstdio>

#include "common/settings/profile.h"
#include "common/str_util.h"
#include "driver/lna/call/lna_messages.h"
#include "driver/lna/transport/protocol_trace.h"

namespace {

constexpr size_t kPathSize = 256;
constexpr size_t kValueSize = 128;

bool ProxySwitchedOn(const char* value) {
  // Only the first character is checked for '1', so "10" counts as on, as does "true".
  return value[0] == '1' || StrCaseCompare(value, "true") == 0;
}

}  // namespace

int NetProxyAddress(char* address, size_t size) {
  TraceHandle* trace = ProtocolTrace();
  char path[kPathSize], section[kPathSize];
  LnaMessageText(kMsgRegCliWin32Key, path, sizeof path);
  LnaMessageText(kMsgRegCliHkcuFirewall, section, sizeof section);
  TracePrintf(trace, "  REG_CLI_WIN32_KEY = %s.\n", path);
  TracePrintf(trace, "  REG_CLI_HKCU_FIREWALL = %s.\n", section);

  char use[kValueSize] = "";
  ProfileReadString(path, section, "UseProxyServer", "", use, sizeof use);
  TracePrintf(trace, "  UseProxyServer = %s.\n", use);
  if (!ProxySwitchedOn(use)) return 0;

  char server[kValueSize] = "", port[kValueSize] = "";
  ProfileReadString(path, section, "ProxyServer", "", server, sizeof server);
  TracePrintf(trace, "  ProxyServer = %s.\n", server);
  ProfileReadString(path, section, "ProxyPort", "", port, sizeof port);
  TracePrintf(trace, "  ProxyPort = %s.\n", port);
  if (server[0] == '\0') {
    TracePrintf(trace, "  ProxyServer string empty.\n");
    return 0;
  }
  // An empty ProxyPort still gives "host:", with nothing after the colon.
  std::snprintf(address, size, "%s:%s", server, port);
  return 1;
}
