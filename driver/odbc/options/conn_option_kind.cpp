#include "driver/odbc/options/conn_option_kind.h"

#include <sqlext.h>

#include <cstring>

#include "platform/readable_memory.h"

namespace {

// Options of the server's own whose values are numbers.
constexpr uint16_t kFirstServerNumber = 1202;
constexpr uint16_t kLastServerNumber = 1204;
// What tells an address from a number.
constexpr size_t kAddressProbe = 3;
constexpr size_t kTextProbe = 5;
// The part of a text looked at in one step.
constexpr size_t kTextStep = 4096;

// A number goes in the form asked for when that holds it, else in the
// wider one; it is never cut to fit.
OptionForm NumberForm(uintptr_t value, OptionForm form) {
  if (form == OptionForm::kShort && value <= UINT16_MAX) return OptionForm::kShort;
  return value <= UINT32_MAX ? OptionForm::kLong : OptionForm::kTooWide;
}

}  // namespace

OptionKind ConnOptionKind(uint16_t option) {
  switch (option) {
    case SQL_ASYNC_ENABLE:
      return OptionKind::kRefused;
    // The driver bounds its own login with it; the server has no use for it.
    case SQL_LOGIN_TIMEOUT:
    case SQL_TRANSLATE_DLL:
    case SQL_TRANSLATE_OPTION:
      return OptionKind::kLocal;
    case SQL_CURRENT_QUALIFIER:
      return OptionKind::kText;
    case SQL_ACCESS_MODE:
    case SQL_AUTOCOMMIT:
    case SQL_TXN_ISOLATION:
    case SQL_ODBC_CURSORS:
    case SQL_QUIET_MODE:
    case SQL_PACKET_SIZE:
      return OptionKind::kNumber;
    default:
      if (option <= SQL_ROW_NUMBER) return OptionKind::kNumber;  // statement options
      if (option >= kFirstServerNumber && option <= kLastServerNumber) return OptionKind::kNumber;
      return OptionKind::kProbed;
  }
}

bool ConnOptionIsText(uint16_t option) {
  return option == SQL_TRANSLATE_DLL || ConnOptionKind(option) == OptionKind::kText;
}

OptionForm ProbeOptionValue(uintptr_t value, size_t* text_length) {
  const auto* text = reinterpret_cast<const char*>(value);
  size_t readable = PlatReadableBytes(text, kTextProbe);
  if (readable < kAddressProbe) return NumberForm(value, OptionForm::kShort);
  if (readable < kTextProbe) {
    const void* end = std::memchr(text, '\0', readable);
    if (end == nullptr) return NumberForm(value, OptionForm::kLong);
    *text_length = static_cast<size_t>(static_cast<const char*>(end) - text);
    return OptionForm::kText;
  }
  // Only memory that can be read is searched for the text's end.
  for (size_t at = 0; at <= kMaxProbedText;) {
    size_t step = PlatReadableBytes(text + at, kTextStep);
    if (step == 0) break;
    const void* end = std::memchr(text + at, '\0', step);
    if (end != nullptr) {
      *text_length = static_cast<size_t>(static_cast<const char*>(end) - text);
      return *text_length <= kMaxProbedText ? OptionForm::kText : OptionForm::kUnterminated;
    }
    at += step;
  }
  return OptionForm::kUnterminated;
}
