#include "server/backend/result_holding.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "common/str_util.h"

namespace velsrv {

namespace {

// psqlODBC's own default for `Fetch`.
constexpr uint32_t kDefaultFetchRows = 100;

bool SameKey(std::string_view key, const char* wanted) {
  std::string k = Trim(key, " \t");
  return StrCaseCompare(k.c_str(), wanted) == 0;
}

// The value of `key` in the completed string (keys without regard to case,
// the first occurrence winning, a value in braces taken whole); false when
// the string has no such key.
bool Find(std::string_view text, const char* key, std::string_view* value) {
  size_t at = 0;
  while (at < text.size()) {
    size_t eq = text.find('=', at);
    if (eq == std::string_view::npos) return false;
    size_t begin = eq + 1;
    size_t end;
    size_t next;
    if (begin < text.size() && text[begin] == '{') {
      size_t close = text.find('}', begin + 1);
      if (close == std::string_view::npos) close = text.size();
      ++begin;
      end = close;
      next = text.find(';', close);
    } else {
      end = text.find(';', begin);
      if (end == std::string_view::npos) end = text.size();
      next = end;
    }
    if (SameKey(text.substr(at, eq - at), key)) {
      *value = text.substr(begin, end - begin);
      return true;
    }
    if (next == std::string_view::npos) return false;
    at = next + 1;
  }
  return false;
}

bool IsOn(std::string_view value) {
  std::string v = Trim(value, " \t");
  if (v.empty()) return false;
  return std::string_view("1yYtT").find(v[0]) != std::string_view::npos ||
         StrCaseCompare(v.c_str(), "on") == 0;
}

// A row count as the driver states it; `fallback` when there is none.
uint32_t Rows(std::string_view value, uint32_t fallback) {
  std::string v = Trim(value, " \t");
  if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
    return fallback;
  return std::max<uint32_t>(static_cast<uint32_t>(std::stoul(v)), 1);
}

}  // namespace

ResultHolding ReadResultHolding(const std::string& dbms_name, const char* completed,
                                size_t length) {
  ResultHolding h;
  std::string_view text(completed, length);
  std::string_view value;
  if (StrCaseCompare(dbms_name.c_str(), "PostgreSQL") == 0) {
    h.count_is_whole = true;
    if (Find(text, "UseDeclareFetch", &value) && IsOn(value)) {
      h.cursor_rows =
          Find(text, "Fetch", &value) ? Rows(value, kDefaultFetchRows) : kDefaultFetchRows;
      h.close_is_remote = true;
    }
  } else if (StrCaseCompare(dbms_name.c_str(), "SQLite") == 0) {
    if (Find(text, "StepAPI", &value) && IsOn(value)) {
      h.cursor_rows = 1;
      h.one_cursor = true;
    }
  }
  return h;
}

}  // namespace velsrv
