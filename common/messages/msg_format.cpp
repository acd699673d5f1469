/*
 * Formats a message template in two passes. Parse lists each conversion with a rebuilt printf
 * spec, and MsgFormatChecked checks every conversion's kind against the argument in its place.
 * Only then does it print each one with snprintf, copying the literal text between them. A
 * template that fails either check comes back unchanged.
 */
#include "common/messages/msg_format.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Piece {
  std::string spec;  // the conversion rebuilt, with the length the argument needs
  // start is at the '%', and end is just past the conversion character.
  size_t start, end;
  char conversion;
};

// Digits of a width or precision: at most four.
bool Digits(const char* text, size_t* at) {
  size_t begin = *at;
  while (text[*at] >= '0' && text[*at] <= '9') ++*at;
  // Five or more digits make the template refused.
  return *at - begin <= 4;
}

// The conversions of `format`, or false when one is not of the kinds we
// format.
bool Parse(const char* format, std::vector<Piece>* pieces) {
  for (size_t i = 0; format[i] != '\0'; ++i) {
    if (format[i] != '%') continue;
    size_t start = i++;
    // "%%" is no conversion, and the loop's increment skips the second '%'.
    if (format[i] == '%') continue;
    size_t flags = i;
    while (format[i] != '\0' && std::strchr("-+ #0", format[i]) != nullptr) ++i;
    std::string spec(1, '%');
    spec.append(format + flags, i - flags);
    size_t width = i;
    if (!Digits(format, &i)) return false;
    spec.append(format + width, i - width);
    if (format[i] == '.') {
      size_t precision = i++;
      if (!Digits(format, &i)) return false;
      spec.append(format + precision, i - precision);
    }
    // The given length is dropped, because the spec gets its own below.
    if (format[i] == 'l' || format[i] == 'h') ++i;
    char conversion = format[i];
    // A "*" width reaches this point as the conversion and is refused.
    if (conversion == '\0' || std::strchr("sdiuxX", conversion) == nullptr) return false;
    // Numbers are passed as long, so the spec always says "l": "%05.3hd" becomes "%05.3ld".
    spec += conversion == 's' ? "s" : std::string("l") + conversion;
    pieces->push_back(Piece{spec, start, i + 1, conversion});
  }
  return true;
}

// Literal text of the template: "%%" stands for one percent sign.
void AppendLiteral(std::string* out, const char* text, size_t length) {
  for (size_t p = 0; p < length; ++p) {
    *out += text[p];
    // For example, "100%%" appends "100%".
    if (text[p] == '%' && p + 1 < length && text[p + 1] == '%') ++p;
  }
}

}  // namespace

std::string MsgFormatChecked(const char* format, std::initializer_list<MsgArg> args) {
  if (format == nullptr) return {};
  std::vector<Piece> pieces;
  // Fewer conversions than arguments is allowed, and the spare arguments are ignored.
  if (!Parse(format, &pieces) || pieces.size() > args.size()) return format;
  const MsgArg* arg = args.begin();
  for (const Piece& piece : pieces) {
    const bool text = piece.conversion == 's';
    // A null text passes this check and is printed as an empty text below.
    if (text != (arg->kind == MsgArg::kText)) return format;
    ++arg;
  }
  std::string out;
  size_t copied = 0;
  arg = args.begin();
  for (const Piece& piece : pieces) {
    AppendLiteral(&out, format + copied, piece.start - copied);
    // snprintf with a null buffer returns the length the value needs.
    int n = arg->kind == MsgArg::kText ? std::snprintf(nullptr, 0, piece.spec.c_str(),
                                                       arg->text != nullptr ? arg->text : "")
                                       : std::snprintf(nullptr, 0, piece.spec.c_str(), arg->number);
    // A value of length zero, such as an empty text, adds nothing, and so does a negative result
    // from snprintf.
    if (n > 0) {
      // One extra byte for the NUL that snprintf writes.
      std::string value(static_cast<size_t>(n) + 1, '\0');
      if (arg->kind == MsgArg::kText) {
        std::snprintf(value.data(), value.size(), piece.spec.c_str(),
                      arg->text != nullptr ? arg->text : "");
      } else {
        std::snprintf(value.data(), value.size(), piece.spec.c_str(), arg->number);
      }
      out.append(value.data(), static_cast<size_t>(n));
    }
    copied = piece.end;
    ++arg;
  }
  // The literal text after the last conversion, or the whole template when there is none.
  AppendLiteral(&out, format + copied, std::strlen(format + copied));
  return out;
}

size_t MsgFormatCheckedTo(char* out, size_t size, const char* format,
                          std::initializer_list<MsgArg> args) {
  if (out == nullptr || size == 0) return 0;
  std::string text = MsgFormatChecked(format, args);
  // For example, size 4 with "hello" writes "hel" and returns 3.
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}
