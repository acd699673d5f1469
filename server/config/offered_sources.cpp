/*
 * Packs data sources into NUL-ended "name;description" items, then one closing NUL, never past the
 * byte limit.
 */
#include "server/config/offered_sources.h"

namespace velsrv {

std::string OfferedSourceList(const std::vector<DsnEntry>& dsns, size_t limit) {
  std::string bytes;
  if (limit == 0) return bytes;
  for (const DsnEntry& e : dsns) {
    std::string item = e.name + ";" + e.description;
    item.push_back('\0');
    // The 1 keeps room for the closing NUL: limit 6 fits a 5-byte item.
    if (bytes.size() + item.size() + 1 > limit) break;
    bytes += item;
  }
  bytes.push_back('\0');
  return bytes;
}

}  // namespace velsrv
