/*
 * Builds and reads the list blocks of discovered server entries, and searches and totals the entry
 * vector by linear scans. A block is sized once by AllocateOfferedList, and OfferedItems splits it
 * into views that name and description helpers then cut at the first semicolon. Those views point
 * into the entry's vector, so they stay valid only while that entry is neither changed nor moved.
 */
#include "tools/shared/discovery/server_entry.h"

#include <cstring>

void AllocateOfferedList(ServerEntry* entry, uint32_t length) {
  // The two extra zero bytes give the block its closing double NUL even when the copied list lacks
  // its own empty item; for example, the 25-byte reply in the tests gets a 27-byte block.
  entry->offered.assign(static_cast<size_t>(length) + 2, '\0');
  entry->length = length;
}

std::vector<std::string_view> OfferedItems(const ServerEntry& entry) {
  std::vector<std::string_view> items;
  const char* p = entry.offered.data();
  const char* end = p + entry.offered.size();
  // The block ends in two NULs, so every item found here is terminated
  // inside it.
  while (p < end && *p != '\0') {
    size_t n = strnlen(p, static_cast<size_t>(end - p));
    items.emplace_back(p, n);
    // Steps over the item's NUL, so after the last item p lands on the empty item and the loop
    // stops there.
    p += n + 1;
  }
  return items;
}

std::string_view OfferedName(std::string_view item) {
  return item.substr(0, item.find(';'));
}

std::string_view OfferedDescription(std::string_view item) {
  size_t semicolon = item.find(';');
  return semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon + 1);
}

ServerEntry* FindServerByAddress(uint32_t address, ServerEntries& servers) {
  for (ServerEntry& e : servers) {
    if (e.address == address) return &e;
  }
  return nullptr;
}

const ServerEntry* FindServerByAddress(uint32_t address, const ServerEntries& servers) {
  for (const ServerEntry& e : servers) {
    if (e.address == address) return &e;
  }
  return nullptr;
}

const ServerEntry* FindServer(uint32_t address, uint16_t port, const ServerEntries& servers) {
  for (const ServerEntry& e : servers) {
    if (e.address == address && e.port == port) return &e;
  }
  return nullptr;
}

uint32_t CountOfferedDataSources(const ServerEntries& servers) {
  uint32_t n = 0;
  // Each server's items are counted by splitting its whole block, so the cost grows with the total
  // list size.
  for (const ServerEntry& e : servers) n += static_cast<uint32_t>(OfferedItems(e).size());
  return n;
}

bool CspAllSourcesReceived(const ServerEntries& servers) {
  for (const ServerEntry& e : servers) {
    if (!e.HasList() || e.received < e.length) return false;
  }
  return true;
}
