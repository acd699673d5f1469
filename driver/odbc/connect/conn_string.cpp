/*
 * Moves connection strings into and out of the connection's keyword table. ParseConnectAttributes
 * splits "key=value;" text through SplitPairs, matches each key against the table without regard
 * to case, keeps the first value given for a keyword, and refuses values that ValueNeedsBraces
 * flags. BrowseParseAttributes wraps it so that values from an earlier browse round survive a
 * later one. BuildConnectString walks the table in table order: normally it writes each set
 * keyword as "name=value;", and in browse mode it lists unset keywords as prompts. Output is built
 * in a std::string that Append caps, then copied out by CopyOutString.
 */
#include "driver/odbc/connect/conn_string.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/memory/memory.h"
#include "common/memory/rec_array.h"
#include "common/settings/key_value_list.h"
#include "common/str_util.h"
#include "driver/odbc/core/arg_copy.h"
#include "driver/odbc/core/conn_keyword.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/diag/drv_messages.h"

namespace {

// Room is left for the terminator written after the value; the tests show 512 characters accepted
// and 513 refused.
constexpr uint32_t kMaxValueLength = kConnKeywordValueSize - 1;
// Append refuses when the result would reach this size, so the work string holds at most 16384
// characters.
constexpr size_t kWorkBufferSize = 16385;
// Keeps the bits of keyword.kind that are compared with the class constants (selector, required,
// optional); flags such as kKeywordUnlisted and kKeywordChoices are tested on their own.
constexpr uint16_t kClassMask = 0x0FFF;

// Splits `text` into pairs, posting what the splitter reports. Null when it
// failed (posted).
RecArray* SplitPairs(DrvConn* connection, const char* text) {
  // The caller owns the returned array and must ArrDestroy it; on every failure path it is
  // destroyed here instead.
  RecArray* pairs = ArrCreate(8, sizeof(KeyValueRecord), 0, 0);
  if (pairs == nullptr) {
    PostDbcError(connection, kMsgErrOutOfMemory, 0, nullptr);
    return nullptr;
  }
  // Each parser status maps to one posted error; any status other than the three named ones is
  // reported as out of memory.
  switch (ParseKeyValueList(pairs, text)) {
    case kKeyValueOk:
      return pairs;
    case kKeyValueMissingEquals:
      PostDbcError(connection, kMsgErrNoEqualsInConstr, 0, nullptr);
      break;
    case kKeyValueBadKey:
      PostDbcError(connection, kMsgErrConstrSyntax, 0, nullptr);
      break;
    default:
      PostDbcError(connection, kMsgErrOutOfMemory, 0, nullptr);
      break;
  }
  ArrDestroy(pairs);
  return nullptr;
}

// True for the DSN and DRIVER entries. Once either is set, the parse skips both, so the one given
// first wins.
bool IsSelector(const DrvConn* connection, uint32_t index) {
  return index == connection->keyword_dsn || index == connection->keyword_driver;
}

// Appends `text`; false once the work buffer is full. Nothing the keyword
// table can hold comes near its size (16 KiB against a few dozen keywords
// of at most 512 characters), but a table grown by a large login reply must
// not overrun it.
bool Append(std::string& out, const char* text) {
  // Append never writes part of `text`. With 16380 characters held, a 4-character text fits (16384
  // < 16385) but a 5-character one is refused.
  size_t n = std::strlen(text);
  if (out.size() + n >= kWorkBufferSize) return false;
  out.append(text, n);
  return true;
}

// One browse item: "[*]name[:label]=?;" or with choices "{a,b}".
bool AppendBrowseItem(DrvConn* connection, const ConnKeyword& keyword, bool optional,
                      std::string& out, bool* no_memory) {
  // "*" marks an optional item; required items carry no prefix.
  if (optional && !Append(out, "*")) return false;
  if (!Append(out, keyword.name)) return false;
  if (keyword.label != 0) {
    char label[512];
    // `label` is a message number; anything other than 1 from DrvMessageText counts as out of
    // memory. The flag lets the caller return -1 rather than treat the failure as a full buffer.
    if (DrvMessageText(keyword.label, label, sizeof label) != 1) {
      PostDbcError(connection, kMsgErrOutOfMemory, 0, nullptr);
      *no_memory = true;
      return false;
    }
    if (!Append(out, ":") || !Append(out, label)) return false;
  }
  if (!Append(out, "=")) return false;
  // Choices are listed only when the flag is set and the array exists: choices a and b give
  // "name={a,b};", otherwise "name=?;".
  if ((keyword.kind & kKeywordChoices) != 0 && keyword.choices != nullptr) {
    if (!Append(out, "{")) return false;
    for (uint32_t i = 0; i < ArrCount(keyword.choices); ++i) {
      // Each element of the choices array holds a const char* pointer.
      const char* choice = *static_cast<const char* const*>(ArrAt(keyword.choices, i));
      if ((i > 0 && !Append(out, ",")) || !Append(out, choice)) return false;
    }
    if (!Append(out, "}")) return false;
  } else if (!Append(out, "?")) {
    return false;
  }
  return Append(out, ";");
}

}  // namespace

// Returns -1 when splitting fails, a value is too long or a value is refused (error posted).
// Returns 1 when the only problem was an unknown key (01S00), and 0 otherwise. Pairs stored before
// a failing pair stay in the table.
int32_t ParseConnectAttributes(DrvConn* connection, const char* text) {
  RecArray* pairs = SplitPairs(connection, text);
  if (pairs == nullptr) return -1;
  bool unknown = false;
  int32_t result = 0;
  for (uint32_t p = 0; p < ArrCount(pairs); ++p) {
    const auto* pair = static_cast<const KeyValueRecord*>(ArrAt(pairs, p));
    if (pair->value_length > kMaxValueLength) {
      PostDbcError(connection, kMsgErrConstrValueTooLong, 0, nullptr);
      result = -1;
      break;
    }
    // keyword_count serves as the not-found mark.
    uint32_t found = connection->keyword_count;
    for (uint32_t k = 0; k < connection->keyword_count; ++k) {
      const char* name = connection->keywords[k].name;
      // Comparing lengths first stops a prefix match: "UI" would otherwise match "UID" within
      // key_length characters.
      if (std::strlen(name) == pair->key_length &&
          StrCaseNCompare(name, pair->key, pair->key_length) == 0) {
        found = k;
        break;
      }
    }
    // An unknown key does not stop the loop; it is reported after the loop, unless an error ends
    // the parse first.
    if (found == connection->keyword_count) {
      unknown = true;
      continue;
    }
    ConnKeyword& keyword = connection->keywords[found];
    // The first value given wins: "dsn=A;DSN=B" keeps A.
    if (keyword.set) continue;
    // With DSN or DRIVER already set, a later selector is skipped: "DSN=A;DRIVER=x" leaves DRIVER
    // unset.
    if (IsSelector(connection, found) && (connection->keywords[connection->keyword_dsn].set ||
                                          connection->keywords[connection->keyword_driver].set))
      continue;
    // The copy is skipped for an empty value, but the terminator is always written. value_length
    // is at most kMaxValueLength, so the terminator stays inside the field.
    if (pair->value_length > 0) std::memcpy(keyword.value, pair->value, pair->value_length);
    keyword.value[pair->value_length] = '\0';
    // The check runs on the stored text, and the keyword's name chooses which characters are
    // forbidden.
    if (ValueNeedsBraces(keyword.name, keyword.value)) {
      // The table must not keep a value it refused.
      keyword.value[0] = '\0';
      PostDbcError(connection, kMsgErrConstrValueInvalid, 0, nullptr);
      result = -1;
      break;
    }
    // The keyword is marked set only after its value passed the check.
    keyword.set = 1;
  }
  ArrDestroy(pairs);
  // An error outranks the unknown-key warning.
  if (result != 0) return result;
  if (unknown) {
    PostDbcError(connection, kMsgErrInvalConstrAttr, 0, nullptr);
    return 1;
  }
  return 0;
}

// Returns what ParseConnectAttributes returned.
int32_t BrowseParseAttributes(DrvConn* connection, const char* text) {
  // A later call may correct what an earlier one gave (the data source
  // stays the one chosen first): those values are opened for this parse
  // and kept where the text does not give them again.
  struct Earlier {
    uint32_t index;
    std::string value;
  };
  std::vector<Earlier> earlier;
  for (uint32_t k = 0; k < connection->keyword_count; ++k) {
    ConnKeyword& keyword = connection->keywords[k];
    // Selectors are not opened, so their first value stays and the parse skips them.
    if (!keyword.set || IsSelector(connection, k)) continue;
    earlier.push_back(Earlier{k, keyword.value});
    keyword.set = 0;
  }
  int32_t result = ParseConnectAttributes(connection, text);
  for (const Earlier& kept : earlier) {
    ConnKeyword& keyword = connection->keywords[kept.index];
    // A new value is kept only when this parse set it and did not fail; otherwise the earlier
    // value comes back, even over one a failed parse stored.
    if (keyword.set && result >= 0) continue;
    // The size + 1 copies the terminator as well; the value came from this field, so it fits.
    std::memcpy(keyword.value, kept.value.c_str(), kept.value.size() + 1);
    keyword.set = 1;
  }
  return result;
}

// Returns 1 when `value` holds a forbidden character. DSN (in any case) forbids a wider set: "a!b"
// gives 1 for DSN but 0 for UID, while "a?b" gives 0 for both.
int ValueNeedsBraces(const char* keyword, const char* value) {
  const char* forbidden = StrCaseCompare(keyword, "DSN") == 0 ? "[]{}(),;*=!@" : ";=";
  return std::strpbrk(value, forbidden) != nullptr ? 1 : 0;
}

// Returns -1 when a label cannot be read, 99 in browse mode while a required keyword is unset, 1
// with 01004 when the output was cut, else 0. *length receives the full length even when the
// output is cut.
int32_t BuildConnectString(DrvConn* connection, char* out, int32_t size, int32_t* length,
                           int browse) {
  std::string work;
  work.reserve(1024);
  bool required_missing = false;
  // required_missing is found before the main loop because optional items are listed only while
  // some required keyword is still unset.
  if (browse) {
    for (uint32_t k = 0; k < connection->keyword_count; ++k) {
      const ConnKeyword& keyword = connection->keywords[k];
      if ((keyword.kind & kClassMask) == kKeywordRequired && !keyword.set) required_missing = true;
    }
  }
  bool no_memory = false;
  // A set DSN or DRIVER suppresses the prompts for both selectors.
  const bool selector_set = connection->keywords[connection->keyword_dsn].set ||
                            connection->keywords[connection->keyword_driver].set;
  for (uint32_t k = 0; k < connection->keyword_count; ++k) {
    const ConnKeyword& keyword = connection->keywords[k];
    bool fits = true;
    if (!browse) {
      // Output follows table order, not input order: "PWD=p;DSN=d;ServerName=h.1" builds
      // "DSN=d;ServerName=h.1;PWD=p;".
      if (keyword.set) {
        fits = Append(work, keyword.name) && Append(work, "=") && Append(work, keyword.value) &&
               Append(work, ";");
      }
    } else if (!keyword.set && (keyword.kind & kKeywordUnlisted) == 0) {
      switch (keyword.kind & kClassMask) {
        case kKeywordSelector:
          if (!selector_set) fits = Append(work, keyword.name) && Append(work, "=?;");
          break;
        case kKeywordRequired:
          fits = AppendBrowseItem(connection, keyword, false, work, &no_memory);
          break;
        case kKeywordOptional:
          if (required_missing)
            fits = AppendBrowseItem(connection, keyword, true, work, &no_memory);
          break;
        default:
          break;
      }
    }
    // Returns before anything is copied, so `out` is left untouched.
    if (no_memory) return -1;
    if (!fits) break;  // whole items only; the rest cannot fit any buffer of ODBC's lengths
  }
  int cut = CopyOutString(out, work.c_str(), size, length);
  // While a required keyword is missing, 99 is returned even when the output was cut, and no
  // truncation is posted.
  if (browse && required_missing) return 99;
  if (cut) {
    PostDbcError(connection, kMsgErrDataTruncation, 0, nullptr);
    return 1;
  }
  return 0;
}

// Browse-mode form of BuildConnectString.
int32_t BrowseBuildOutput(DrvConn* connection, char* out, int32_t size, int32_t* length) {
  return BuildConnectString(connection, out, size, length, 1);
}
