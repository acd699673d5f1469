/*
 * Marks the names of data sources from a server on this host with a "_C32" suffix, cut so the
 * result has at most 32 characters.
 */
#include "tools/shared/registration/local_suffix.h"

#include <vector>

#include "tools/shared/discovery/resolver.h"

namespace {
constexpr size_t kSuffixAfter = 28;
}  // namespace

std::string AppendLocalSuffix(const std::string& name) {
  // A 40-character name keeps 28 characters and gains "_C32", for 32 in all; a shorter name is
  // kept whole.
  return name.substr(0, kSuffixAfter) + "_C32";
}

std::string AddLocalSuffix(const std::string& name, uint32_t address) {
  std::string host;
  std::vector<uint32_t> addresses;
  // If the host name or its addresses cannot be found, the name stays as it is.
  if (!ToolHostName(&host) || !ToolHostAddresses(host, &addresses)) return name;
  for (uint32_t a : addresses) {
    if (a == address) return AppendLocalSuffix(name);
  }
  return name;
}
