/*
 * Parse copies every record the shared splitter fills into owned string pairs, then frees the
 * record array; Get and MaskedConnectString read only those copies.
 */
#include "server/config/conn_string.h"

#include <strings.h>

#include "common/memory/rec_array.h"
#include "common/settings/key_value_list.h"

namespace velsrv {

bool ConnString::Parse(const std::string& text) {
  pairs_.clear();
  RecArray* records = ArrCreate(8, sizeof(KeyValueRecord), 0, 0);
  if (records == nullptr) return false;
  int32_t result = ParseKeyValueList(records, text.c_str());
  // Records are copied before the result is looked at, so pairs read before a fault are kept.
  for (uint32_t i = 0; i < ArrCount(records); ++i) {
    const auto* r = static_cast<const KeyValueRecord*>(ArrAt(records, i));
    pairs_.emplace_back(std::string(r->key, r->key_length), std::string(r->value, r->value_length));
  }
  ArrDestroy(records);
  return result == kKeyValueOk;
}

std::optional<std::string> ConnString::Get(const std::string& key) const {
  for (const auto& [k, v] : pairs_) {
    if (k.size() == key.size() && strcasecmp(k.c_str(), key.c_str()) == 0) return v;
  }
  return std::nullopt;
}

std::string MaskedConnectString(const std::string& text) {
  ConnString cs;
  cs.Parse(text);
  std::string out;
  for (const auto& [key, value] : cs.pairs()) {
    // Secret keys match without case; text after a parse fault is simply absent from the output.
    bool secret = strcasecmp(key.c_str(), "PWD") == 0 || strcasecmp(key.c_str(), "Password") == 0;
    out += (out.empty() ? "" : ";") + key + "=" + (secret ? "***" : value);
  }
  return out;
}

}  // namespace velsrv
