/*
 * Key path helpers: ASCII case-folding comparison, splitting a backslash path into its non-empty
 * components, joining them back, and prefix tests by component.
 */
#include "platform/registry/registry_names.h"

namespace reg_names {

namespace {

// Only ASCII letters fold; other bytes must match exactly.
char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool Equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

std::vector<std::string> Split(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop runs while start <= size so the last component is taken: "a\\b\" gives {"a","b"}.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) {
    if (!path.empty()) path += '\\';
    path += part;
  }
  return path;
}

bool HasPrefix(const std::vector<std::string>& parts, const std::vector<std::string>& prefix) {
  if (prefix.size() > parts.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (!Equal(parts[i], prefix[i])) return false;
  }
  return true;
}

}  // namespace reg_names
