// How a connection option's value travels: a number, a text whose address
// the caller passes, or not at all. The standard options say by their
// number; for any other option the value itself tells, as the memory behind
// it can be read or not.
#pragma once

#include <cstddef>
#include <cstdint>

enum class OptionKind : uint8_t {
  kNumber,   // the value itself, at most 32 bits on the wire
  kText,     // the address of a NUL-terminated text
  kProbed,   // told by the value (ProbeOptionValue)
  kRefused,  // the driver does not support it (S1C00)
  kLocal,    // kept by the driver only, never sent to the server
};

// What a value of `option` is given as to SQLSetConnectOption.
OptionKind ConnOptionKind(uint16_t option);
// True when the option's value is the address of a text (sent or not).
bool ConnOptionIsText(uint16_t option);

// How the value of a probed option goes to the server.
enum class OptionForm : uint8_t {
  kText,          // the address of a text
  kLong,          // a number in 32 bits
  kShort,         // a number in 16 bits
  kUnterminated,  // the address of more than kMaxProbedText bytes without a NUL
  kTooWide,       // a number wider than the 32 bits the wire carries
};

// The longest text a probed option's value may be.
constexpr size_t kMaxProbedText = 65535;

// A value whose first 3 bytes cannot be read is no address: a number, in
// 16 bits. The address of 3 or 4 readable bytes is a number too, in 32 bits,
// unless they hold a NUL; any other address is a text, whose length goes to
// *text_length. A number the form cannot hold goes in 32 bits, and one wider
// than that is kTooWide.
OptionForm ProbeOptionValue(uintptr_t value, size_t* text_length);
