/*
 * Implements the file layer over POSIX descriptors. Each open file is a FilRecord in its list's
 * record array, and the record's address is the handle. FilOpen appends a record, opens the
 * descriptor and stamps the signature. Every call taking a handle checks it through Valid, and
 * FilClose closes the descriptor, may unlink the file, and removes the record. Reads and writes go
 * through ReadFull and WriteFull, which loop over short and interrupted transfers. The positioned
 * calls seek first, so they move the same file position the plain calls use.
 */
#include "common/files/file_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files/file_errors.h"
#include "common/memory/memory.h"

namespace {

// Stamped into each record's first four bytes (three characters and the NUL). Valid compares the
// three characters.
constexpr char kSignature[] = "FIL";
constexpr uint32_t kInitialRecords = 10;
// Bytes per round in FilCopy. The test's 31954-byte source takes four rounds: 10240 three times,
// then 1234.
constexpr uint32_t kCopyChunk = 10240;

// A handle counts as live only while its record starts with the signature, so null and removed
// records are refused with 4010.
bool Valid(FilHandle handle) {
  return handle != nullptr && std::memcmp(handle->signature, kSignature, 3) == 0;
}

int AccessFlags(uint32_t flags) {
  bool read = (flags & kFilOpenRead) != 0;
  bool write = (flags & kFilOpenWrite) != 0;
  // ReadWrite (4), or Read and Write together, gives O_RDWR. Write alone gives O_WRONLY. Anything
  // else, including Create (8) with no access bit, opens read-only.
  if ((flags & kFilOpenReadWrite) != 0 || (read && write)) return O_RDWR;
  return write ? O_WRONLY : O_RDONLY;
}

// Finds the record by its address in the owner's array and removes it. The owner must be set
// before this is called.
void DropRecord(FilHandle handle) {
  RecArray* records = handle->owner->records;
  uint32_t index;
  if (ArrFindPtr(records, handle, &index) == kArrOk) ArrRemoveAt(records, index);
}

// Reads until `count` bytes came or the file ended; false on an error.
bool ReadFull(int fd, uint32_t count, void* buffer, uint32_t* done) {
  auto* bytes = static_cast<char*>(buffer);
  uint32_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, bytes + got, count - got);
    // An interrupted call is retried without counting any bytes.
    if (n < 0 && errno == EINTR) continue;
    // On an error, `done` still reports the bytes that came before it.
    if (n < 0) {
      *done = got;
      return false;
    }
    // A return of 0 is the end of the file. The loop stops with got < count, which Read reports as
    // a short read.
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  *done = got;
  return true;
}

bool WriteFull(int fd, uint32_t count, const void* buffer) {
  const auto* bytes = static_cast<const char*>(buffer);
  uint32_t put = 0;
  while (put < count) {
    ssize_t n = write(fd, bytes + put, count - put);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes also counts as failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    put += static_cast<uint32_t>(n);
  }
  return true;
}

int32_t Read(FilHandle handle, uint32_t count, void* buffer, uint32_t* done) {
  uint32_t got = 0;
  // A null buffer is accepted only with count 0. `*done` is written even on failure.
  bool ok = (buffer != nullptr || count == 0) && ReadFull(handle->fd, count, buffer, &got);
  if (done != nullptr) *done = got;
  if (!ok) return kFilReadError;
  // For a 5-byte file read at offset 3 for 5 bytes, got is 2 and the result is 2, a short read.
  return got < count ? kFilShortRead : kFilOk;
}

int32_t Write(FilHandle handle, uint32_t count, const void* buffer) {
  if (buffer == nullptr && count != 0) return kFilWriteError;
  return WriteFull(handle->fd, count, buffer) ? kFilOk : kFilWriteError;
}

bool SeekTo(FilHandle handle, int64_t offset, int whence, int64_t* position) {
  // A resulting negative offset fails, so a read at -1 gives 4004, a write gives 4005 and a seek
  // gives 4009.
  off_t at = lseek(handle->fd, static_cast<off_t>(offset), whence);
  if (at < 0) return false;
  if (position != nullptr) *position = at;
  return true;
}

}  // namespace

int32_t FilListCreate(FilList** list) {
  if (list == nullptr) return kFilRefused;
  *list = static_cast<FilList*>(MemAlloc(sizeof(FilList)));
  // The records array is made lazily by the first FilOpen, which tests it for null.
  return *list != nullptr ? kFilOk : kFilNoMemory;
}

void FilListDestroy(FilList* list) {
  if (list == nullptr) return;
  if (list->records != nullptr) {
    // Only descriptors still open are closed. A record whose reopen failed holds -1 and is
    // skipped.
    for (uint32_t i = 0; i < ArrCount(list->records); ++i) {
      auto* record = static_cast<FilRecord*>(ArrAt(list->records, i));
      if (record->fd >= 0) close(record->fd);
    }
    ArrDestroy(list->records);
  }
  MemFree(list);
}

int32_t FilOpen(FilList* list, FilHandle* handle, const char* path, uint32_t flags) {
  if (list == nullptr || handle == nullptr || path == nullptr) return kFilRefused;
  // Replace without Create is refused before anything is touched.
  if ((flags & kFilOpenReplace) != 0 && (flags & kFilOpenCreate) == 0) return kFilRefused;
  // The path must fit `path[kPlatPathMax]` with its terminator. It is checked here before the
  // strcpy below.
  if (std::strlen(path) >= kPlatPathMax) return kFilOpenError;
  if (list->records == nullptr) {
    list->records = ArrCreate(kInitialRecords, sizeof(FilRecord), 1, 0);
    if (list->records == nullptr) return kFilNoMemory;
  }

  // The record is added before the open, so a full array fails with 4006 without touching the
  // file.
  auto* record = static_cast<FilRecord*>(ArrAppendNew(list->records));
  if (record == nullptr) return kFilMaxFiles;
  int access = AccessFlags(flags);
  int create = 0;
  if ((flags & kFilOpenCreate) != 0)
    create = O_CREAT | ((flags & kFilOpenReplace) != 0 ? O_TRUNC : O_EXCL);
  // O_EXCL makes the existence test and the creation one step.
  int fd = open(path, access | create | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    int32_t result = errno == EEXIST ? kFilExists : kFilOpenError;
    // Set before DropRecord, which reaches the array through the owner. The failed open leaves the
    // list as it was.
    record->owner = list;
    DropRecord(record);
    return result;
  }
  std::memcpy(record->signature, kSignature, sizeof kSignature);
  record->fd = fd;
  std::strcpy(record->path, path);
  // Only the access bits are kept, which is what FilRename reopens with.
  record->open_flags = access;
  record->open = 1;
  record->owner = list;
  *handle = record;
  return kFilOk;
}

int32_t FilClose(FilHandle handle, int remove) {
  if (!Valid(handle)) return kFilInvalidHandle;
  int32_t result = kFilOk;
  // A close error stops neither the unlink nor the dropping of the record. It also takes
  // precedence over a delete error.
  if (handle->fd >= 0 && close(handle->fd) != 0) result = kFilCloseError;
  if (remove != 0 && unlink(handle->path) != 0 && result == kFilOk) result = kFilDeleteError;
  DropRecord(handle);
  return result;
}

int32_t FilReadAt(FilHandle handle, int64_t offset, uint32_t count, void* buffer, uint32_t* done) {
  if (!Valid(handle)) return kFilInvalidHandle;
  if (done != nullptr) *done = 0;
  // Seeks from the start and then reads, so the position ends after the data, where FilRead
  // continues.
  if (!SeekTo(handle, offset, SEEK_SET, nullptr)) return kFilReadError;
  return Read(handle, count, buffer, done);
}

int32_t FilWriteAt(FilHandle handle, int64_t offset, uint32_t count, const void* buffer) {
  if (!Valid(handle)) return kFilInvalidHandle;
  if (!SeekTo(handle, offset, SEEK_SET, nullptr)) return kFilWriteError;
  return Write(handle, count, buffer);
}

int32_t FilRead(FilHandle handle, uint32_t count, void* buffer, uint32_t* done) {
  if (!Valid(handle)) return kFilInvalidHandle;
  return Read(handle, count, buffer, done);
}

int32_t FilWrite(FilHandle handle, uint32_t count, const void* buffer) {
  if (!Valid(handle)) return kFilInvalidHandle;
  return Write(handle, count, buffer);
}

int32_t FilSeek(FilHandle handle, int64_t offset, int32_t origin, int64_t* position) {
  if (!Valid(handle)) return kFilInvalidHandle;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Checked before the table is indexed. Any origin outside 0 to 2 gives 4009.
  if (origin < kFilFromStart || origin > kFilFromEnd) return kFilSeekError;
  return SeekTo(handle, offset, kWhence[origin], position) ? kFilOk : kFilSeekError;
}

int32_t FilGetPos(FilHandle handle, int64_t* value, int32_t what) {
  if (!Valid(handle)) return kFilInvalidHandle;
  if (value == nullptr || (what != kFilSize && what != kFilPosition)) return kFilRefused;
  int64_t here;
  // The current position is saved so the size query can return to it.
  if (!SeekTo(handle, 0, SEEK_CUR, &here)) return kFilSeekError;
  if (what == kFilPosition) {
    *value = here;
    return kFilOk;
  }
  int64_t end;
  // The size is found by seeking to the end and back. At position 1 in a 7-byte file, end is 7 and
  // the position is 1 again.
  if (!SeekTo(handle, 0, SEEK_END, &end) || !SeekTo(handle, here, SEEK_SET, nullptr))
    return kFilSeekError;
  *value = end;
  return kFilOk;
}

int FilGetHandle(FilHandle handle) {
  return Valid(handle) ? handle->fd : -1;
}

int32_t FilRename(FilHandle handle, const char* new_path) {
  if (!Valid(handle)) return kFilInvalidHandle;
  // Checked before the strcpy into `path`. An overlong name is refused with the file untouched.
  if (new_path == nullptr || std::strlen(new_path) >= kPlatPathMax) return kFilRenameError;
  // -1 is left by an earlier failed reopen.
  if (handle->fd < 0) return kFilOpenError;
  // A descriptor survives the rename, so the file stays open until its new
  // name is known to work: a failed rename loses nothing.
  if (!PlatRenameNoReplace(handle->path, new_path)) return kFilRenameError;
  std::strcpy(handle->path, new_path);
  // A failed close after a successful rename is reported as 4012, but only if the reopen works.
  bool closed = close(handle->fd) == 0;
  // Access only: the create and truncate flags of the first open would
  // empty the file now.
  handle->fd = open(new_path, handle->open_flags | O_CLOEXEC | O_NOCTTY);
  if (handle->fd < 0) {
    // The descriptor is -1 now, so reads and writes fail, and FilClose skips close().
    handle->open = 0;
    return kFilOpenError;
  }
  // The new descriptor starts at position 0.
  return closed ? kFilOk : kFilRenameError;
}

int32_t FilCopy(FilHandle destination, FilHandle source, int64_t offset, int64_t length) {
  if (!Valid(destination) || !Valid(source)) return kFilInvalidHandle;
  // A negative length is refused before the source position moves.
  if (length < 0) return kFilRefused;
  int64_t start;
  // The offset counts from the current position, and `start` receives the absolute one. Position
  // 100 with offset 50 gives start 150.
  if (!SeekTo(source, offset, SEEK_CUR, &start)) return kFilSeekError;
  if (length == 0) {
    // Bounded by the size at the start, so that a copy onto the same file
    // ends instead of chasing its own output.
    struct stat info;
    // Only regular files are bounded this way. For anything else the length stays 0 and the loop
    // runs until reads stop short.
    if (fstat(source->fd, &info) == 0 && S_ISREG(info.st_mode)) {
      // A start at or past the end copies nothing and returns 0 before any allocation.
      if (info.st_size <= start) return kFilOk;
      length = info.st_size - start;
    }
  }
  auto* chunk = static_cast<char*>(MemAlloc(kCopyChunk));
  if (chunk == nullptr) return kFilNoMemory;
  int32_t result = kFilOk;
  int64_t left = length;  // 0: not bounded, up to the end of the source
  while (true) {
    // In a bounded copy, `want` is the smaller of `left` and the chunk. 20000 bytes take 10240,
    // then 9760.
    uint32_t want = length != 0 && left < kCopyChunk ? static_cast<uint32_t>(left) : kCopyChunk;
    uint32_t got = 0;
    if (!ReadFull(source->fd, want, chunk, &got)) {
      result = kFilReadError;
      break;
    }
    if (got > 0) {
      // Seeking to the end before every write makes each chunk an append, even when the
      // destination is the source file.
      if (!SeekTo(destination, 0, SEEK_END, nullptr)) {
        result = kFilSeekError;
        break;
      }
      if (!WriteFull(destination->fd, got, chunk)) {
        result = kFilWriteError;
        break;
      }
    }
    // ReadFull stops short only at the real end of the source.
    if (got < want) break;
    // A bounded copy ends when `left` reaches 0. A length past the source's end ends instead when
    // a read stops short.
    if (length != 0 && (left -= got) == 0) break;
  }
  // Every break in the loop leads here, so the chunk is freed on each result.
  MemFree(chunk);
  return result;
}

int32_t FilDelete(const char* path) {
  if (path == nullptr) return kFilRefused;
  // A missing file also gives 4008.
  return unlink(path) == 0 ? kFilOk : kFilDeleteError;
}
