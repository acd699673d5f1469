/*
 * Splits text of the form "key = value; key = value" into KeyValueRecord entries appended to a
 * RecArray. Each entry points into the text with a length rather than copying it. Spaces around
 * keys, equals signs and separators are skipped, while a value runs to the next semicolon or the
 * end, so it keeps its trailing spaces.
 */
#include "common/settings/key_value_list.h"

#include "common/memory/rec_array.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

}  // namespace

int32_t ParseKeyValueList(RecArray* records, const char* text) {
  // The element-size check requires an array made for KeyValueRecord, and a mismatch reports the
  // same code as an allocation failure.
  if (records == nullptr || ArrElementSize(records) != sizeof(KeyValueRecord)) {
    return kKeyValueNoMemory;
  }
  // A null text counts as an empty list.
  if (text == nullptr) return kKeyValueOk;
  const char* p = text;
  while (*p != '\0') {
    KeyValueRecord record;
    p = SkipSpace(p);
    record.key = p;
    while (*p != '\0' && *p != '=' && !IsSpace(*p)) ++p;
    record.key_length = static_cast<uint32_t>(p - record.key);
    // A key that runs to the end of the text, as in "a", or an empty key, as in "=v", is a bad
    // key. A second word, as in "a b=1", instead gives the missing-equals code.
    if (*p == '\0' || record.key_length == 0) return kKeyValueBadKey;
    p = SkipSpace(p);
    if (*p != '=') return kKeyValueMissingEquals;
    p = SkipSpace(p + 1);
    record.value = p;
    while (*p != '\0' && *p != ';') ++p;
    record.value_length = static_cast<uint32_t>(p - record.value);
    // Records appended before a failure stay in the array.
    if (ArrAppend(records, &record) != kArrOk) return kKeyValueNoMemory;
    p = SkipSpace(p);
    // For example, "a = 1 ; b=2" gives key "a" with value "1 " and key "b" with value "2", and the
    // final semicolon is optional.
    if (*p == ';') ++p;
    p = SkipSpace(p);
  }
  return kKeyValueOk;
}
