// How a connection option's value travels, by its number and, for the
// options outside the standard list, by what the value is.
#include "driver/odbc/options/conn_option_kind.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>
#include <string_view>

#include "testing/base/guarded_page.h"

namespace {

TEST(ConnOptionKindTest, TheStandardOptionsSayByTheirNumber) {
  struct Case {
    uint16_t option;
    OptionKind kind;
  };
  // SQL_OPT_TRACE and SQL_OPT_TRACEFILE are absent from the switch and above SQL_ROW_NUMBER, so
  // they are probed. 1201 and 1205 test both bounds of the 1202 to 1204 server-number range, and
  // 113 falls in no listed range.
  const Case cases[] = {
      {SQL_QUERY_TIMEOUT, OptionKind::kNumber},
      {SQL_ASYNC_ENABLE, OptionKind::kRefused},
      {SQL_ROW_NUMBER, OptionKind::kNumber},
      {SQL_ACCESS_MODE, OptionKind::kNumber},
      {SQL_AUTOCOMMIT, OptionKind::kNumber},
      {SQL_LOGIN_TIMEOUT, OptionKind::kLocal},
      {SQL_OPT_TRACE, OptionKind::kProbed},
      {SQL_OPT_TRACEFILE, OptionKind::kProbed},
      {SQL_TRANSLATE_DLL, OptionKind::kLocal},
      {SQL_TRANSLATE_OPTION, OptionKind::kLocal},
      {SQL_TXN_ISOLATION, OptionKind::kNumber},
      {SQL_CURRENT_QUALIFIER, OptionKind::kText},
      {SQL_ODBC_CURSORS, OptionKind::kNumber},
      {SQL_QUIET_MODE, OptionKind::kNumber},
      {SQL_PACKET_SIZE, OptionKind::kNumber},
      {113, OptionKind::kProbed},
      {1201, OptionKind::kProbed},
      {1202, OptionKind::kNumber},
      {1204, OptionKind::kNumber},
      {1205, OptionKind::kProbed},
      {1500, OptionKind::kProbed},
  };
  for (const Case& c : cases) EXPECT_EQ(ConnOptionKind(c.option), c.kind) << c.option;
}

// A number an application passes where an address could be.
const void* Number(uintptr_t value) {
  // The cast lets the probe see an integer as an application would pass it, where an address could
  // be.
  return reinterpret_cast<const void*>(value);
}

TEST(ConnOptionKindTest, AProbedValueIsATextOnlyWhereItCanBeRead) {
  GuardedPage guarded;
  ASSERT_TRUE(guarded.ok());
  static const char kOn[] = "on";
  static const char kEmpty[] = "";
  // These texts are exactly kMaxProbedText characters and one more, with the NUL that c_str
  // supplies at index 65535 and 65536.
  const std::string longest(kMaxProbedText, 'x');
  const std::string too_long(kMaxProbedText + 1, 'x');
  // An unreadable address, or one with too few readable bytes, is taken for a number above 16
  // bits. It is kLong if it fits 32 bits and kTooWide otherwise, as for a 64-bit address above 4
  // GiB.
  const OptionForm at_end = reinterpret_cast<uintptr_t>(guarded.Before(0)) > UINT32_MAX
                                ? OptionForm::kTooWide
                                : OptionForm::kLong;
  struct Case {
    const char* what;
    const void* value;     // the value, or
    std::string_view end;  // bytes placed right before what cannot be read
    OptionForm form;
    size_t length;
  };
  // "ab" is under 3 readable bytes, so it is a number. "abc" and "abcd" lack a NUL within 3 or 4
  // bytes and are read as 32-bit numbers. "ab\0" has its NUL inside 3 bytes, so it is text of
  // length 2. "abcdef" gives 5 or more bytes, so the scan runs until reading stops without a NUL.
  // The 65536-character text ends past kMaxProbedText.
  const Case cases[] = {
      {"zero", nullptr, {}, OptionForm::kShort, 0},
      {"a small number", Number(3), {}, OptionForm::kShort, 0},
      {"the largest short", Number(UINT16_MAX), {}, OptionForm::kShort, 0},
      {"a number wider than 16 bits", Number(UINT16_MAX + 1), {}, OptionForm::kLong, 0},
      {"the largest long", Number(UINT32_MAX), {}, OptionForm::kLong, 0},
      {"an address that cannot be read", guarded.Before(0), {}, at_end, 0},
      {"a text", kOn, {}, OptionForm::kText, 2},
      {"an empty text", kEmpty, {}, OptionForm::kText, 0},
      // The address of a few readable bytes is taken for a number, and a
      // 64-bit address fits no number's form.
      {"two readable bytes", nullptr, "ab", at_end, 0},
      {"a short text at the end of what can be read", nullptr, {"ab\0", 3}, OptionForm::kText, 2},
      {"three readable bytes without a NUL", nullptr, "abc", at_end, 0},
      {"four readable bytes without a NUL", nullptr, "abcd", at_end, 0},
      {"a text running into what cannot be read", nullptr, "abcdef", OptionForm::kUnterminated, 0},
      {"the longest text", longest.c_str(), {}, OptionForm::kText, kMaxProbedText},
      {"a longer text", too_long.c_str(), {}, OptionForm::kUnterminated, 0},
  };
  for (const Case& c : cases) {
    // A case with end bytes probes the address right before the unreadable memory, and its value
    // field is ignored. The string_view keeps an embedded NUL that a plain literal would lose.
    const void* value = c.end.empty() ? c.value : guarded.Ending(c.end.data(), c.end.size());
    size_t length = 0;
    EXPECT_EQ(ProbeOptionValue(reinterpret_cast<uintptr_t>(value), &length), c.form) << c.what;
    // The length is compared only for kText, the form whose length the caller uses.
    if (c.form == OptionForm::kText) {
      EXPECT_EQ(length, c.length) << c.what;
    }
  }
}

}  // namespace
