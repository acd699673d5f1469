/*
 * Exercises the file layer through a fixture. The fixture sets up the pool table and a fresh
 * FilList for each test, destroys them afterwards, and provides a temporary directory for the
 * files. The tests cover open flag combinations, refusal of stale and null handles, reads at and
 * past the end, writes and seeks, close with delete, many records, destroy closing descriptors,
 * rename, copy, and memory failures forced with MemFailAfter. Table-driven tests use SCOPED_TRACE
 * to name the failing case.
 */
#include "common/files/file_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/files/file_errors.h"
#include "common/memory/memory.h"
#include "common/memory/pool.h"
#include "testing/base/temp_dir.h"
#include "testing/base/test_env.h"

namespace {

class FilManager : public testing::Test {
 protected:
  void SetUp() override {
    PoolTableInit();
    ASSERT_EQ(FilListCreate(&list_), kFilOk);
  }
  void TearDown() override {
    // Undoes any MemFailAfter a test left set, before the teardown's frees.
    MemFailAfter(0);
    FilListDestroy(list_);
    PoolTableTerm();
  }

  // Uses EXPECT, not ASSERT, so it still returns. A failed open yields a null handle, which later
  // calls refuse with 4010.
  FilHandle Open(const std::string& path, uint32_t flags) {
    FilHandle handle = nullptr;
    EXPECT_EQ(FilOpen(list_, &handle, path.c_str(), flags), kFilOk) << path;
    return handle;
  }
  // The array exists only after the first open, so the count is 0 before it.
  uint32_t Count() const { return list_->records == nullptr ? 0 : ArrCount(list_->records); }

  FilList* list_ = nullptr;
  TempDir dir_;
};

TEST_F(FilManager, OpenFlagCombinations) {
  struct Case {
    uint32_t flags;
    bool exists;
    int32_t result;
    const char* content_after;  // null: no file
    bool readable;
    bool writable;
  } cases[] = {
      {kFilOpenRead, true, kFilOk, "old", true, false},
      {kFilOpenWrite, true, kFilOk, "old", false, true},
      {kFilOpenReadWrite, true, kFilOk, "old", true, true},
      {kFilOpenRead | kFilOpenWrite, true, kFilOk, "old", true, true},
      {kFilOpenRead, false, kFilOpenError, nullptr, false, false},
      {kFilOpenCreate | kFilOpenReadWrite, false, kFilOk, "", true, true},
      {kFilOpenCreate | kFilOpenReadWrite, true, kFilExists, "old", false, false},
      {kFilOpenCreate, true, kFilExists, "old", false, false},
      {kFilOpenCreate | kFilOpenReplace | kFilOpenWrite, true, kFilOk, "", false, true},
      {kFilOpenCreate | kFilOpenReplace | kFilOpenWrite, false, kFilOk, "", false, true},
      {kFilOpenReplace, true, kFilRefused, "old", false, false},
      {kFilOpenReplace | kFilOpenReadWrite, false, kFilRefused, nullptr, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags) + (c.exists ? " existing" : " missing"));
    // Each case gets a fresh name, so no case sees another's file.
    std::string name = "f" + std::to_string(n++);
    if (c.exists) dir_.Write(name, "old");
    uint32_t before = Count();
    FilHandle handle = nullptr;
    ASSERT_EQ(FilOpen(list_, &handle, dir_.Path(name).c_str(), c.flags), c.result);
    // The count grows only on success, since failed opens leave the list as it was.
    EXPECT_EQ(Count(), before + (c.result == kFilOk ? 1 : 0));
    // The file exists afterwards exactly when content_after is set: refused or failed opens create
    // nothing.
    EXPECT_EQ(access(dir_.Path(name).c_str(), F_OK) == 0, c.content_after != nullptr);
    if (c.content_after != nullptr) {
      EXPECT_EQ(dir_.Read(name), c.content_after);
    }
    if (c.result != kFilOk) continue;
    char byte;
    uint32_t done;
    // Readable means anything but 4004. A freshly created empty file gives a short read (2), which
    // still counts as readable.
    EXPECT_EQ(FilReadAt(handle, 0, 1, &byte, &done) != kFilReadError, c.readable);
    // The write comes after the content check, so content_after shows only what the open did.
    EXPECT_EQ(FilWriteAt(handle, 0, 1, "x") == kFilOk, c.writable);
    EXPECT_EQ(FilClose(handle, 0), kFilOk);
  }
}

TEST_F(FilManager, AStaleHandleIsRefusedEverywhere) {
  FilHandle live = Open(dir_.Write("live", "abc"), kFilOpenReadWrite);
  FilHandle stale = Open(dir_.Write("stale", "abc"), kFilOpenReadWrite);
  ASSERT_EQ(FilClose(stale, 0), kFilOk);
  char buffer[4];
  uint32_t done;
  int64_t value;
  // A stale handle and null must both be refused by every call.
  for (FilHandle handle : {stale, static_cast<FilHandle>(nullptr)}) {
    EXPECT_EQ(FilClose(handle, 1), kFilInvalidHandle);
    EXPECT_EQ(FilReadAt(handle, 0, 1, buffer, &done), kFilInvalidHandle);
    EXPECT_EQ(FilWriteAt(handle, 0, 1, "x"), kFilInvalidHandle);
    EXPECT_EQ(FilRead(handle, 1, buffer, &done), kFilInvalidHandle);
    EXPECT_EQ(FilWrite(handle, 1, "x"), kFilInvalidHandle);
    EXPECT_EQ(FilSeek(handle, 0, kFilFromStart, &value), kFilInvalidHandle);
    EXPECT_EQ(FilGetPos(handle, &value, kFilSize), kFilInvalidHandle);
    EXPECT_EQ(FilGetHandle(handle), -1);
    EXPECT_EQ(FilRename(handle, dir_.Path("renamed").c_str()), kFilInvalidHandle);
    // The stale handle is tried both as the source and as the destination.
    EXPECT_EQ(FilCopy(live, handle, 0, 0), kFilInvalidHandle);
    EXPECT_EQ(FilCopy(handle, live, 0, 0), kFilInvalidHandle);
  }
  // Nothing reached the closed file.
  EXPECT_EQ(dir_.Read("stale"), "abc");
  EXPECT_EQ(access(dir_.Path("renamed").c_str(), F_OK), -1);
  // Only the live record remains.
  EXPECT_EQ(Count(), 1u);
}

TEST_F(FilManager, ReadsAtAndPastTheEnd) {
  FilHandle handle = Open(dir_.Write("data", "hello"), kFilOpenRead);
  struct Case {
    int64_t offset;
    uint32_t count;
    int32_t result;
    std::string data;
  } cases[] = {
      {0, 5, kFilOk, "hello"},   {1, 3, kFilOk, "ell"},      {3, 5, kFilShortRead, "lo"},
      {5, 1, kFilShortRead, ""}, {50, 4, kFilShortRead, ""}, {-1, 1, kFilReadError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + " count " + std::to_string(c.count));
    char buffer[8] = {};
    // Preset to 99 to show that FilReadAt writes `done` even when the read fails.
    uint32_t done = 99;
    EXPECT_EQ(FilReadAt(handle, c.offset, c.count, buffer, &done), c.result);
    EXPECT_EQ(std::string(buffer, done), c.data);
  }
  // A read at an offset leaves the position after its data.
  char buffer[8] = {};
  uint32_t done;
  ASSERT_EQ(FilReadAt(handle, 0, 2, buffer, &done), kFilOk);
  // The read at offset 0 left the position at 2, so five more bytes give "llo" and a short read.
  EXPECT_EQ(FilRead(handle, 5, buffer, &done), kFilShortRead);
  EXPECT_EQ(std::string(buffer, done), "llo");
}

TEST_F(FilManager, WritesSeeksAndPositions) {
  std::string path = dir_.Path("out");
  FilHandle handle = Open(path, kFilOpenCreate | kFilOpenReadWrite);
  ASSERT_EQ(FilWrite(handle, 3, "abc"), kFilOk);
  // Writing at 5 in a 3-byte file leaves two zero bytes between, as the final read shows, and the
  // position ends at 7.
  ASSERT_EQ(FilWriteAt(handle, 5, 2, "yz"), kFilOk);
  int64_t value = -1;
  EXPECT_EQ(FilGetPos(handle, &value, kFilPosition), kFilOk);
  EXPECT_EQ(value, 7);
  ASSERT_EQ(FilSeek(handle, 1, kFilFromStart, nullptr), kFilOk);
  // Asked from position 1, the size is 7, and the position stays at 1.
  EXPECT_EQ(FilGetPos(handle, &value, kFilSize), kFilOk);
  EXPECT_EQ(value, 7);
  // Finding the size does not move the position.
  EXPECT_EQ(FilGetPos(handle, &value, kFilPosition), kFilOk);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(FilSeek(handle, 1, kFilFromCurrent, &value), kFilOk);
  EXPECT_EQ(value, 2);
  // Two before the end of 7 bytes is 5.
  EXPECT_EQ(FilSeek(handle, -2, kFilFromEnd, &value), kFilOk);
  EXPECT_EQ(value, 5);
  // A negative result fails, and origin 3 is outside the table.
  EXPECT_EQ(FilSeek(handle, -1, kFilFromStart, &value), kFilSeekError);
  EXPECT_EQ(FilSeek(handle, 0, 3, &value), kFilSeekError);
  EXPECT_EQ(FilGetPos(handle, &value, 3), kFilRefused);
  EXPECT_EQ(FilGetPos(handle, nullptr, kFilSize), kFilRefused);
  EXPECT_EQ(FilWriteAt(handle, -1, 1, "x"), kFilWriteError);
  EXPECT_GE(FilGetHandle(handle), 0);
  EXPECT_EQ(FilClose(handle, 0), kFilOk);
  EXPECT_EQ(dir_.Read("out"), std::string("abc\0\0yz", 7));
}

TEST_F(FilManager, CloseDeletesWhenAskedAndDeleteReportsAMissingFile) {
  FilHandle kept = Open(dir_.Write("kept", "k"), kFilOpenRead);
  FilHandle gone = Open(dir_.Write("gone", "g"), kFilOpenRead);
  EXPECT_EQ(FilClose(kept, 0), kFilOk);
  // A nonzero `remove` unlinks the file after closing it.
  EXPECT_EQ(FilClose(gone, 1), kFilOk);
  EXPECT_EQ(dir_.Read("kept"), "k");
  EXPECT_EQ(access(dir_.Path("gone").c_str(), F_OK), -1);
  EXPECT_EQ(FilDelete(dir_.Path("kept").c_str()), kFilOk);
  // The second delete finds no file and gives 4008.
  EXPECT_EQ(FilDelete(dir_.Path("kept").c_str()), kFilDeleteError);
  EXPECT_EQ(Count(), 0u);
}

TEST_F(FilManager, ManyOpenFilesKeepTheirRecords) {
  std::vector<FilHandle> handles;
  // 25 files, each holding its own index, all open at once in one list.
  for (int i = 0; i < 25; ++i)
    handles.push_back(Open(dir_.Write("m" + std::to_string(i), std::to_string(i)), kFilOpenRead));
  for (int i = 0; i < 25; ++i) {
    char buffer[4] = {};
    uint32_t done;
    // Asking for 4 bytes of one or two digits always reads short.
    EXPECT_EQ(FilRead(handles[i], sizeof buffer, buffer, &done), kFilShortRead);
    EXPECT_EQ(std::string(buffer, done), std::to_string(i));
  }
}

TEST_F(FilManager, DestroyClosesTheFilesStillOpen) {
  FilHandle handle = Open(dir_.Write("open", "x"), kFilOpenRead);
  int fd = FilGetHandle(handle);
  ASSERT_GE(fd, 0);
  // The list is destroyed while a file is open. Setting list_ to null makes TearDown's destroy
  // return at once.
  FilListDestroy(list_);
  list_ = nullptr;
  // The descriptor no longer exists, so fcntl fails.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST_F(FilManager, RenameKeepsTheAccessAndTheData) {
  FilHandle handle =
      Open(dir_.Path("before"), kFilOpenCreate | kFilOpenReplace | kFilOpenReadWrite);
  ASSERT_EQ(FilWrite(handle, 4, "data"), kFilOk);
  // The file was opened with Create and Replace, but only the access bits are kept, so the reopen
  // does not truncate it.
  ASSERT_EQ(FilRename(handle, dir_.Path("after").c_str()), kFilOk);
  EXPECT_EQ(access(dir_.Path("before").c_str(), F_OK), -1);
  // Reopened at the start, still readable and writable, not truncated.
  char buffer[8] = {};
  uint32_t done;
  // Reopened at position 0 with the data intact.
  EXPECT_EQ(FilRead(handle, 4, buffer, &done), kFilOk);
  EXPECT_EQ(std::string(buffer, done), "data");
  EXPECT_EQ(FilWrite(handle, 1, "!"), kFilOk);
  EXPECT_EQ(FilClose(handle, 0), kFilOk);
  EXPECT_EQ(dir_.Read("after"), "data!");

  FilHandle reader = Open(dir_.Write("ro", "r"), kFilOpenRead);
  ASSERT_EQ(FilRename(reader, dir_.Path("ro2").c_str()), kFilOk);
  EXPECT_EQ(FilRead(reader, 1, buffer, &done), kFilOk);
  // A read-only file stays read-only under its new name.
  EXPECT_EQ(FilWrite(reader, 1, "w"), kFilWriteError);
}

TEST_F(FilManager, AFailedRenameLeavesTheFileOpenUnderItsName) {
  FilHandle handle = Open(dir_.Write("stay", "s"), kFilOpenReadWrite);
  dir_.Write("taken", "keep me");
  ASSERT_EQ(mkdir(dir_.Path("folder").c_str(), 0700), 0);
  // The targets are a missing directory, an existing file, a directory, and a name longer than
  // kPlatPathMax, which the length check refuses.
  for (const std::string& target :
       {dir_.Path("no/such/dir"), dir_.Path("taken"), dir_.Path("folder"),
        dir_.path() + "/" + std::string(kPlatPathMax, 'n')}) {
    SCOPED_TRACE(target.substr(0, 80));
    EXPECT_EQ(FilRename(handle, target.c_str()), kFilRenameError);
  }
  // A file that has the new name is never replaced.
  EXPECT_EQ(dir_.Read("taken"), "keep me");
  // Still open and writable under its old name, giving "st".
  EXPECT_EQ(FilWriteAt(handle, 1, 1, "t"), kFilOk);
  EXPECT_EQ(FilClose(handle, 0), kFilOk);
  EXPECT_EQ(dir_.Read("stay"), "st");
}

std::string RandomBytes(size_t size) {
  // A fixed seed makes the data the same on every run.
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

TEST_F(FilManager, CopyAppendsTheSourceByteForByte) {
  // 31954 bytes, more than three chunks, so the copies cross chunk boundaries.
  const std::string data = RandomBytes(10240 * 3 + 1234);
  // The copy starts at start plus offset: 100 and 50 copy from byte 150.
  struct Case {
    int64_t start;   // source position before the copy
    int64_t offset;  // from that position
    int64_t length;
    std::string expected;
  } cases[] = {
      {0, 0, 0, data},
      {100, 50, 0, data.substr(150)},
      {100, 50, 20000, data.substr(150, 20000)},
      {0, 10240, 10240, data.substr(10240, 10240)},
      {0, 0, static_cast<int64_t>(data.size()) + 99, data},  // ends with the source
      {0, static_cast<int64_t>(data.size()) + 5, 0, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    std::string name = "copy" + std::to_string(n++);
    // The source is rewritten and reopened for each case. The destination begins with "head", so
    // the copy must append.
    FilHandle source = Open(dir_.Write("source", data), kFilOpenRead);
    FilHandle destination = Open(dir_.Write(name, "head"), kFilOpenWrite);
    ASSERT_EQ(FilSeek(source, c.start, kFilFromStart, nullptr), kFilOk);
    EXPECT_EQ(FilCopy(destination, source, c.offset, c.length), kFilOk);
    FilClose(source, 0);
    FilClose(destination, 0);
    EXPECT_TRUE(dir_.Read(name) == "head" + c.expected);
  }
}

TEST_F(FilManager, CopyReportsErrorsAndEndsOnItsOwnFile) {
  std::string path = dir_.Write("self", "abc");
  FilHandle writer = Open(path, kFilOpenWrite);
  FilHandle reader = Open(path, kFilOpenRead);
  FilHandle other = Open(dir_.Write("other", "xyz"), kFilOpenReadWrite);
  // The writer is write-only, so reading from it fails with 4004.
  EXPECT_EQ(FilCopy(other, writer, 0, 0), kFilReadError);
  // The reader is read-only, so writing to it fails with 4005.
  EXPECT_EQ(FilCopy(reader, other, 0, 0), kFilWriteError);
  ASSERT_EQ(FilSeek(reader, 0, kFilFromStart, nullptr), kFilOk);
  // With the reader at 0, an offset of -1 gives a negative position and 4009.
  EXPECT_EQ(FilCopy(other, reader, -1, 0), kFilSeekError);
  EXPECT_EQ(FilCopy(other, reader, 0, -1), kFilRefused);
  // Source and destination the same file: the copy takes what was there.
  ASSERT_EQ(FilSeek(reader, 0, kFilFromStart, nullptr), kFilOk);
  // The size at the start (3) bounds the copy, so "abc" is appended once.
  EXPECT_EQ(FilCopy(writer, reader, 0, 0), kFilOk);
  EXPECT_EQ(dir_.Read("self"), "abcabc");
}

TEST_F(FilManager, RunningOutOfMemoryIsReported) {
  FilList* other = nullptr;
  // The list's allocation fails, giving 4013.
  MemFailAfter(1);
  EXPECT_EQ(FilListCreate(&other), kFilNoMemory);
  MemFailAfter(1);
  FilHandle handle = nullptr;
  // Creating the record array fails with 4013 before the open, so no file appears.
  EXPECT_EQ(FilOpen(list_, &handle, dir_.Path("new").c_str(), kFilOpenCreate), kFilNoMemory);
  MemFailAfter(0);
  EXPECT_EQ(access(dir_.Path("new").c_str(), F_OK), -1);

  FilHandle source = Open(dir_.Write("source", "s"), kFilOpenRead);
  FilHandle destination = Open(dir_.Write("destination", "d"), kFilOpenWrite);
  MemFailAfter(1);
  // The chunk allocation fails before anything is read or written, so the destination keeps its
  // content.
  EXPECT_EQ(FilCopy(destination, source, 0, 0), kFilNoMemory);
  MemFailAfter(0);
  EXPECT_EQ(dir_.Read("destination"), "d");
}

}  // namespace
