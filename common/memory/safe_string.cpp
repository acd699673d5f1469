/*
 * Implements SafeString as a wrapper around std::string whose mutating calls catch std::bad_alloc
 * into a sticky flag, so a text can be built without exception handling and checked once. C string
 * arguments pass through OrEmpty, which turns a null pointer into an empty text. Every comparison
 * goes through CompareBytes, so all the ordering operators agree on one byte order.
 */
#include "common/memory/safe_string.h"

#include <cstdio>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <utility>

namespace {

const char* OrEmpty(const char* text) {
  return text == nullptr ? "" : text;
}

// The byte order of the texts; memcmp compares as unsigned bytes.
int CompareBytes(const char* a, size_t a_len, const char* b, size_t b_len) {
  // Example: "ab" against "abc" compares 2 equal bytes, then the shorter text sorts first and -1
  // is returned.
  size_t n = a_len < b_len ? a_len : b_len;
  // memcmp is skipped when either text is empty.
  int c = n == 0 ? 0 : std::memcmp(a, b, n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a_len == b_len) return 0;
  return a_len < b_len ? -1 : 1;
}

}  // namespace

SafeString::SafeString() noexcept = default;

// Only the text is copied; failed_ keeps its default of 0, and a std::bad_alloc from the copy
// propagates.
SafeString::SafeString(const SafeString& other) : text_(other.text_) {}

SafeString::SafeString(SafeString&& other) noexcept
    : text_(std::move(other.text_)), failed_(other.failed_) {
  // Clearing guarantees the moved-from string is empty, which moving a std::string alone does not
  // promise.
  other.text_.clear();
}

SafeString::SafeString(const char* text) : text_(OrEmpty(text)) {}

SafeString::SafeString(const char* text, size_t length) noexcept {
  // A null pointer or a zero length leaves the default empty text and a clear flag.
  if (text == nullptr || length == 0) return;
  try {
    text_.assign(text, length);
  } catch (const std::bad_alloc&) {
    failed_ = 1;
  }
}

SafeString& SafeString::Assign(const SafeString& other) noexcept {
  // Equal text needs no copy, which also skips an allocation that could fail.
  if (this == &other || text_ == other.text_) return *this;
  try {
    text_ = other.text_;
  } catch (const std::bad_alloc&) {
    failed_ = 1;
  }
  return *this;
}

SafeString& SafeString::Assign(const char* text) noexcept {
  try {
    text_.assign(OrEmpty(text));
  } catch (const std::bad_alloc&) {
    failed_ = 1;
  }
  return *this;
}

SafeString& SafeString::Swap(SafeString& other) noexcept {
  // Only the texts change places; each object keeps its own flag.
  text_.swap(other.text_);
  return *this;
}

void swap(SafeString& a, SafeString& b) noexcept {
  a.Swap(b);
}

SafeString& SafeString::Append(const SafeString& other) noexcept {
  try {
    text_.append(other.text_);
  } catch (const std::bad_alloc&) {
    failed_ = 1;
  }
  return *this;
}

SafeString& SafeString::AppendChars(const char* text) noexcept {
  try {
    text_.append(OrEmpty(text));
  } catch (const std::bad_alloc&) {
    failed_ = 1;
  }
  return *this;
}

SafeString& SafeString::AppendNumber(int32_t number) noexcept {
  // 16 bytes hold the longest int32_t text, "-2147483648": 11 characters plus the NUL.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(number));
  return AppendChars(digits);
}

SafeString& SafeString::Insert(size_t position, const SafeString& other) {
  try {
    // std::out_of_range for a position past the end is not caught and reaches the caller.
    text_.insert(position, other.text_);
  } catch (const std::bad_alloc&) {
    failed_ = 1;
  }
  return *this;
}

SafeString& SafeString::Insert(size_t position, const char* text) {
  try {
    text_.insert(position, OrEmpty(text));
  } catch (const std::bad_alloc&) {
    failed_ = 1;
  }
  return *this;
}

SafeString& SafeString::Clear() noexcept {
  text_.clear();
  return *this;
}

SafeString& SafeString::Erase(size_t position, size_t count) {
  text_.erase(position, count);
  return *this;
}

int SafeString::Compare(const SafeString& other) const noexcept {
  return CompareBytes(text_.data(), text_.size(), other.text_.data(), other.text_.size());
}

int SafeString::Compare(const char* text) const noexcept {
  text = OrEmpty(text);
  // OrEmpty gives strlen a real string even when the argument is null.
  return CompareBytes(text_.data(), text_.size(), text, std::strlen(text));
}

std::ostream& operator<<(std::ostream& out, const SafeString& s) {
  return out << s.text_;
}

std::istream& operator>>(std::istream& in, SafeString& s) {
  return in >> s.text_;
}

std::istream& GetLine(std::istream& in, SafeString& s, char delimiter) {
  return std::getline(in, s.text_, delimiter);
}
