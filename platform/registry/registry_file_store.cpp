/*
 * Keeps each root's keys in one text file of sections and name=value lines: it parses and formats
 * that text and reads or rewrites it on disk. Load reads a root's file without any lock. Update
 * takes an exclusive flock on a separate .lock file, rereads the file, and lets the caller's
 * function edit the parsed Document. Only when the caller reports a change does it write the
 * result to a temporary file and rename that over the old one.
 */
#include "platform/registry/registry_file_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/registry/registry_names.h"

namespace reg_file {

namespace {

// Maps errno to the registry's codes; any errno not listed, such as ENOSPC, becomes
// kPlatRegIoFailed.
long FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kPlatRegNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPlatRegAccessDenied;
    case ENOMEM:
      return kPlatRegNoMemory;
    default:
      return kPlatRegIoFailed;
  }
}

bool IsUserRoot(PlatRegRoot root) {
  return root == PlatRegRoot::kCurrentUser;
}

const char* RootFileName(PlatRegRoot root) {
  switch (root) {
    case PlatRegRoot::kClassesRoot:
      return "classes_root.conf";
    case PlatRegRoot::kCurrentConfig:
      return "current_config.conf";
    case PlatRegRoot::kCurrentUser:
      return "current_user.conf";
    case PlatRegRoot::kLocalMachine:
      return "local_machine.conf";
    case PlatRegRoot::kUsers:
      return "users.conf";
  }
  // Reached only for a value outside the enumeration, since each enumerator returns above.
  return "unknown.conf";
}

std::string HomeDirectory() {
  // HOME is used only when it is absolute. Otherwise the password entry for the real user id is
  // used, and "/" when that lookup fails or does not fit the 4096-byte buffer.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "/";
}

std::string StoreDirectory(PlatRegRoot root) {
  // VELTO_REGISTRY overrides the directory for every root, so with it set all five files share one
  // directory.
  if (const char* dir = std::getenv("VELTO_REGISTRY"); dir != nullptr && dir[0] != '\0') return dir;
  if (!IsUserRoot(root)) return "/etc/velto/registry";
  // An empty or relative XDG_CONFIG_HOME is ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/velto/registry";
  }
  return HomeDirectory() + "/.config/velto/registry";
}

// The current user's settings are private to the user; the machine's are
// readable by everyone, as the system's own configuration is.
mode_t DirectoryMode(PlatRegRoot root) {
  return IsUserRoot(root) ? 0700 : 0755;
}
mode_t FileMode(PlatRegRoot root) {
  return IsUserRoot(root) ? 0600 : 0644;
}

long MakeDirectories(const std::string& dir, mode_t mode) {
  // Creates each prefix ending before a slash, then the whole path: "/a/b" tries "/a" then "/a/b".
  // Starting at 1 skips an empty prefix for a leading slash, and EEXIST accepts levels that
  // already exist.
  for (size_t end = 1; end <= dir.size(); ++end) {
    if (end != dir.size() && dir[end] != '/') continue;
    std::string prefix = dir.substr(0, end);
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return FromErrno(errno);
  }
  struct stat info;
  // mkdir also reports EEXIST for a regular file, so stat confirms the path really is a directory.
  if (stat(dir.c_str(), &info) != 0) return FromErrno(errno);
  return S_ISDIR(info.st_mode) ? kPlatRegOk : kPlatRegIoFailed;
}

// A missing file gives kPlatRegNotFound, which Load and Update treat as an empty store; reads
// interrupted by a signal are retried.
long ReadWhole(const std::string& path, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  text->clear();
  char chunk[8192];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      close(fd);
      return FromErrno(error);
    }
    if (n == 0) break;
    text->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return kPlatRegOk;
}

// Loops because write may take fewer bytes than asked, retrying after EINTR; the first error or
// zero-byte write returns false.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Readers never see a half-written file: the new text goes to a temporary
// file beside the old one, which is then renamed over it.
long ReplaceFile(const std::string& path, const std::string& text, mode_t mode) {
  struct stat info;
  // An existing file keeps its permission bits, so the given mode applies only to a file written
  // for the first time.
  if (stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
  std::string temp = path + ".XXXXXX";
  // The temporary file sits in the target's directory, so the rename stays on one file system and
  // replaces the target in one step.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  long rc = kPlatRegOk;
  // fchmod is needed because mkostemp creates the file with mode 0600; fsync puts the data on disk
  // before the rename makes it visible.
  if (!WriteAll(fd, text) || fchmod(fd, mode) != 0 || fsync(fd) != 0) rc = FromErrno(errno);
  if (close(fd) != 0 && rc == kPlatRegOk) rc = FromErrno(errno);
  if (rc == kPlatRegOk && rename(temp.c_str(), path.c_str()) != 0) rc = FromErrno(errno);
  // On any failure the temporary file is removed and the old file stays as it was.
  if (rc != kPlatRegOk) unlink(temp.c_str());
  return rc;
}

// Paths compare without case, so "[Software]" and "[SOFTWARE]" are one section.
Section* FindSection(Document& doc, std::string_view path) {
  for (Section& section : doc) {
    if (reg_names::Equal(section.path, path)) return &section;
  }
  return nullptr;
}

}  // namespace

// Splits the text at '\n' and also accepts "\r\n" endings. Value lines before the first header are
// dropped.
Document Parse(std::string_view text) {
  Document doc;
  Section* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // At least two bytes, so a lone "[" is not a header; "[]" gives the empty path, the root's own
    // values.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // Header paths are normalized through Split and Join, so "[\a\\b]" names section "a\b".
      std::string path = reg_names::Join(reg_names::Split(line.substr(1, line.size() - 2)));
      current = FindSection(doc, path);
      if (current == nullptr) {
        doc.push_back(Section{std::move(path), {}});
        current = &doc.back();
      }
      continue;
    }
    // The name ends at the first '=', so data may hold '=': "a=b=c" gives name "a" and data "b=c".
    size_t equals = line.find('=');
    if (current == nullptr || equals == std::string_view::npos) continue;
    std::string_view name = line.substr(0, equals);
    bool repeated = false;
    // Of repeated names the first one wins, compared without case.
    for (const Value& value : current->values)
      repeated = repeated || reg_names::Equal(value.name, name);
    if (!repeated)
      current->values.push_back(Value{std::string(name), std::string(line.substr(equals + 1))});
  }
  return doc;
}

// Sections are written in document order with a blank line between them, and each value line ends
// in a newline; "[]" is written for the root's own values.
std::string Format(const Document& doc) {
  std::string text;
  for (const Section& section : doc) {
    if (!text.empty()) text += '\n';
    text += '[';
    text += section.path;
    text += "]\n";
    for (const Value& value : section.values) {
      text += value.name;
      text += '=';
      text += value.data;
      text += '\n';
    }
  }
  return text;
}

bool ValueDataFits(std::string_view data) {
  return data.find_first_of("\r\n") == std::string_view::npos;
}

bool ValueNameFits(std::string_view name) {
  // A name beginning with "[" could read back as a section header.
  return name.find_first_of("\r\n=") == std::string_view::npos && (name.empty() || name[0] != '[');
}

bool KeyNameFits(std::string_view name) {
  return !name.empty() && name.size() <= kPlatRegMaxKeyName &&
         name.find_first_of("\r\n\\") == std::string_view::npos;
}

std::string RootFile(PlatRegRoot root) {
  return StoreDirectory(root) + "/" + RootFileName(root);
}

// Reads without the lock. Update only renames a complete file into place, so a reader sees either
// the old text or the new.
long Load(PlatRegRoot root, Document* doc) {
  std::string text;
  long rc = ReadWhole(RootFile(root), &text);
  if (rc == kPlatRegNotFound) {
    doc->clear();
    return kPlatRegOk;
  }
  if (rc != kPlatRegOk) return rc;
  *doc = Parse(text);
  return kPlatRegOk;
}

long Update(PlatRegRoot root, const std::function<long(Document& doc, bool& changed)>& change) {
  std::string dir = StoreDirectory(root);
  long rc = MakeDirectories(dir, DirectoryMode(root));
  // kPlatRegNotFound from a missing directory level would read as a missing key, so it is reported
  // as kPlatRegIoFailed.
  if (rc != kPlatRegOk) return rc == kPlatRegNotFound ? kPlatRegIoFailed : rc;
  std::string path = dir + "/" + RootFileName(root);
  // The lock lives in a file of its own: the data file is replaced on every
  // write, and a lock on a replaced file would guard nothing.
  std::string lock_path = path + ".lock";
  // The lock file is created with the root's file mode and is never removed.
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, FileMode(root));
  if (lock_fd < 0) return FromErrno(errno);
  // Waits until any other process's Update on this root has finished, retrying when a signal
  // interrupts the wait.
  while (flock(lock_fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      int error = errno;
      close(lock_fd);
      return FromErrno(error);
    }
  }
  Document doc;
  std::string text;
  // The file is reread under the lock, so changes another process committed just before are kept.
  rc = ReadWhole(path, &text);
  if (rc == kPlatRegOk) {
    doc = Parse(text);
  } else if (rc == kPlatRegNotFound) {
    rc = kPlatRegOk;
  }
  bool changed = false;
  if (rc == kPlatRegOk) {
    // An allocation failure in change or Format becomes kPlatRegNoMemory, so the lock file is
    // still closed below.
    try {
      rc = change(doc, changed);
      if (rc == kPlatRegOk && changed) rc = ReplaceFile(path, Format(doc), FileMode(root));
    } catch (const std::bad_alloc&) {
      rc = kPlatRegNoMemory;
    }
  }
  close(lock_fd);  // releases the lock
  return rc;
}

}  // namespace reg_file
