#include "server/backend/library_imports.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace velsrv {

namespace {

// The whole of a range of the file, or false; no range reaches past `size`.
bool ReadAt(int fd, uint64_t offset, uint64_t length, uint64_t size, void* out) {
  if (offset > size || length > size - offset) return false;
  auto* bytes = static_cast<char*>(out);
  while (length > 0) {
    ssize_t n = ::pread(fd, bytes, length, static_cast<off_t>(offset));
    if (n <= 0) return false;
    bytes += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<uint64_t>(n);
  }
  return true;
}

// The bound on a symbol or name table read: no library has one near this
// size. (The section headers are bounded by their 16-bit count.)
constexpr uint64_t kMaxTableBytes = 64u << 20;

constexpr unsigned char kOwnClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kOwnByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

bool Imports(int fd, const std::string& symbol) {
  off_t end = ::lseek(fd, 0, SEEK_END);
  if (end <= 0) return false;
  const auto size = static_cast<uint64_t>(end);
  ElfW(Ehdr) header;
  if (!ReadAt(fd, 0, sizeof header, size, &header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kOwnClass ||
      header.e_ident[EI_DATA] != kOwnByteOrder || header.e_type != ET_DYN ||
      header.e_shentsize != sizeof(ElfW(Shdr)))
    return false;
  std::vector<ElfW(Shdr)> sections(header.e_shnum);
  if (!ReadAt(fd, header.e_shoff, sections.size() * sizeof(ElfW(Shdr)), size, sections.data()))
    return false;
  for (const auto& table : sections) {
    if (table.sh_type != SHT_DYNSYM) continue;
    if (table.sh_link >= sections.size() || table.sh_entsize != sizeof(ElfW(Sym)) ||
        table.sh_size > kMaxTableBytes)
      return false;
    const ElfW(Shdr)& names = sections[table.sh_link];
    if (names.sh_size > kMaxTableBytes) return false;
    std::vector<ElfW(Sym)> symbols(table.sh_size / sizeof(ElfW(Sym)));
    std::vector<char> text(names.sh_size + 1, '\0');
    if (!ReadAt(fd, table.sh_offset, symbols.size() * sizeof(ElfW(Sym)), size, symbols.data()) ||
        !ReadAt(fd, names.sh_offset, names.sh_size, size, text.data()))
      return false;
    for (const auto& s : symbols) {
      // `text` ends with a NUL of its own: a name the table leaves open
      // ends there.
      if (s.st_shndx == SHN_UNDEF && s.st_name < names.sh_size && symbol == &text[s.st_name])
        return true;
    }
  }
  return false;
}

}  // namespace

bool LibraryImports(const std::string& path, const std::string& symbol) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool imports = Imports(fd, symbol);
  ::close(fd);
  return imports;
}

}  // namespace velsrv
