/*
 * Builds the file layer's error texts. It holds a table of default rows, one per result code and
 * ended by a row of number 0, and a formatter that turns a code into text. FilErrorText first
 * captures the system error text. It then maps the code through MessageOf and writes three parts
 * into the caller's buffer: the prefix row's text, the message's text and, if it fits whole, the
 * system part.
 */
#include "common/files/file_errors.h"

#include <cstring>

#include "common/files/os_error_text.h"
#include "common/messages/messages.h"
#include "common/str_util.h"

const MsgDefault kFilMessages[] = {
    {kFilMsgPrefix, "VEL_FIL_STR_TMPLT", "File Manager: "},
    {kFilOpenError, "VEL_FIL_STR_FILE_OPEN_ERR", "Unable to open file."},
    {kFilReadError, "VEL_FIL_STR_FILE_READ_ERR", "Unable to read from file."},
    {kFilWriteError, "VEL_FIL_STR_FILE_WRITE_ERR", "Unable to write to file."},
    {kFilMaxFiles, "VEL_FIL_STR_FILE_MAX_FILES", "Too many files open."},
    {kFilCloseError, "VEL_FIL_STR_FILE_CLOSE_ERR", "Unable to close file"},
    {kFilDeleteError, "VEL_FIL_STR_FILE_DEL_ERR", "Unable to delete file."},
    {kFilSeekError, "VEL_FIL_STR_FILE_SEEK_ERR", "File Seek Error."},
    {kFilInvalidHandle, "VEL_FIL_STR_FILE_INVALID_HANDLE", "Invalid file handle."},
    {kFilRenameError, "VEL_FIL_STR_FILE_RENAME_ERR", "Error renaming file."},
    {kFilNoMemory, "VEL_FIL_STR_MEM_GLOBAL_FULL", "Out of global memory."},
    {kFilExists, "VEL_FIL_STR_FILE_EXISTS", "File already exists."},
    {0, nullptr, nullptr},
};

namespace {

// The message shown for a code, or 0 for a code without one.
uint32_t MessageOf(int32_t code) {
  // A short read (2) is shown with the read error's text, 4004.
  if (code == kFilShortRead) return kFilReadError;
  // Only 4003 to 4014 have rows of their own. The prefix 4002 alone, 4011 (which no row defines)
  // and every other code give no text.
  if (code > kFilMsgPrefix && code <= kFilExists && code != 4011) return code;
  return 0;
}

// Room for any one catalogue text.
constexpr size_t kTextSize = 512;

}  // namespace

void FilErrorText(int32_t code, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  // Taken first: the catalogue's lookups may leave another error behind.
  char os_text[64];
  FilOsErrorText(os_text, sizeof os_text);
  // The buffer is emptied before the code is checked, so a code without a message leaves an empty,
  // terminated text, and the appends below build on it.
  buffer[0] = '\0';
  uint32_t message = MessageOf(code);
  if (message == 0) return;

  char text[kTextSize];
  // The appends cut at `size`, so with 5 bytes only "File" and the terminator fit.
  MsgGetTextOr(kFilMessages, kFilMsgPrefix, text, sizeof text);
  StrAppendBounded(buffer, text, size);
  MsgGetTextOr(kFilMessages, message, text, sizeof text);
  StrAppendBounded(buffer, text, size);
  // The 1 counts the space, and the strict `<` keeps a byte for the terminator, so the system part
  // goes in only whole. The test gives 10 bytes beyond the 36-character message, which is too
  // little for it, so it is left out.
  if (std::strlen(buffer) + 1 + std::strlen(os_text) < size) {
    StrAppendBounded(buffer, " ", size);
    StrAppendBounded(buffer, os_text, size);
  }
}
