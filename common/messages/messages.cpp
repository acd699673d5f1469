/*
 * Keeps two catalogue slots, each holding a MsgCatalog for identifier-to-text lookup and a
 * MsgNumberList for number-to-identifier lookup. MsgLoadCatalog finds the message file with
 * MsgLocateFile and installs into slot 0, through MsgInstallSource, either an XML source or the
 * built-in table. It then adds each table row's number with MsgAddNumber. A lookup by number goes
 * from MsgGetText to MsgGetTextByNumber, through the number list to an identifier, then through
 * MsgCopyText to the catalogue. g_load_count pairs loads with MsgReleaseCatalog calls, and the
 * slots are emptied only when the count falls below one.
 */
#include "common/messages/messages.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "common/files/file_path.h"
#include "common/files/module_path.h"
#include "common/memory/memory.h"
#include "common/messages/msg_xml_source.h"
#include "platform/dialogs/message_box.h"

namespace {

// Room for any path the system allows.
constexpr size_t kPathSize = kPlatPathMax;
// Bytes allocated for each MsgAllocText block.
constexpr size_t kAllocTextSize = 513;

struct Slot {
  MsgCatalog* catalog;
  MsgNumberList* numbers;
};

// Slot 0 is filled by MsgLoadCatalog; slot 1 only by direct MsgInstallSource calls.
Slot g_slots[2];
// Successful MsgLoadCatalog calls not yet undone by MsgReleaseCatalog.
int32_t g_load_count = 0;

bool ValidSlot(int slot) {
  return slot == 0 || slot == 1;
}

void EmptySlot(Slot& slot) {
  delete slot.catalog;
  delete slot.numbers;
  // Zeroed so that later lookups find no catalogue and report "[Legacy general error]".
  slot = Slot{};
}

// Copies at most size - 1 characters and ends the buffer with a NUL.
void CopyOut(const char* text, char* buffer, size_t size) {
  if (size == 0) return;
  // strncpy stops at size - 1, so the last byte is set by hand. With size 1 the buffer holds only
  // the NUL.
  std::strncpy(buffer, text, size - 1);
  buffer[size - 1] = '\0';
}

}  // namespace

int MsgLocateFile(int mode, const char* file_name, char* out, size_t size, PlatModule module) {
  if (file_name == nullptr || out == nullptr || size == 0) return 0;
  // PathJoin takes a 16-bit size, so a larger buffer is offered to it as 65535 bytes.
  auto join_size = static_cast<uint16_t>(size > UINT16_MAX ? UINT16_MAX : size);
  switch (mode) {
    case kMsgInCurrentDir: {
      char dir[kPlatPathMax];
      if (getcwd(dir, sizeof dir) == nullptr || PathJoin(dir, file_name, out, join_size) != 0)
        return 0;
      break;
    }
    case kMsgBesideModule: {
      ModulePathParts parts;
      if (ModulePathSplit(module, &parts) != 0 ||
          PathJoin(parts.directory, file_name, out, join_size) != 0)
        return 0;
      break;
    }
    case kMsgPathAsGiven:
      // Copied without a join. A name longer than size - 1 is cut before the existence check.
      CopyOut(file_name, out, size);
      break;
    default:
      return 0;
  }
  // Only a file that can be read counts: a directory or a file without read
  // permission leaves the built-in texts in place.
  return FilExists(out) ? 1 : 0;
}

int MsgInstallSource(int slot, MsgSource* source) {
  if (!ValidSlot(slot) || source == nullptr) {
    delete source;
    return 0;
  }
  // From here on the catalogue owns the source, so deleting the catalogue after a later failure
  // also frees the source.
  auto* catalog = new (std::nothrow) MsgCatalog(source);
  if (catalog == nullptr) {
    delete source;
    return 0;
  }
  auto* numbers = new (std::nothrow) MsgNumberList;
  // A catalogue whose status already holds a failure is refused as well.
  if (numbers == nullptr || catalog->Status().HasErrorOfType(kMsgFailureType)) {
    delete catalog;
    delete numbers;
    return 0;
  }
  // A catalogue loaded again replaces the earlier one.
  EmptySlot(g_slots[slot]);
  g_slots[slot] = Slot{catalog, numbers};
  return 1;
}

int MsgAddNumber(int slot, uint32_t number, const char* identifier) {
  if (!ValidSlot(slot) || g_slots[slot].numbers == nullptr || identifier == nullptr) return 0;
  return g_slots[slot].numbers->Add(number, identifier) ? 1 : 0;
}

int MsgLoadCatalog(const MsgDefault* table, const char* file_name, int mode, PlatModule module) {
  // The number list is built from the table whichever source supplies the texts.
  uint32_t count = MsgCountDefaults(table);
  char path[kPathSize];
  MsgSource* source;
  // With a message file, its texts are read at the first lookup. Without one, the built-in rows
  // serve as the texts too.
  if (MsgLocateFile(mode, file_name, path, sizeof path, module))
    source = MsgXmlSourceNew(SafeString(path, std::strlen(path)));
  else
    source = new (std::nothrow) MsgTableSource(table, count);

  bool ok = MsgInstallSource(0, source) == 1;
  // Stops at the first row that cannot be added.
  for (uint32_t i = 0; ok && i < count; ++i)
    ok = MsgAddNumber(0, table[i].number, table[i].identifier) == 1;
  if (!ok) {
    MsgErrorBox(
        "There was an error loading messages. Are you forgetting the messages file? Program is "
        "exiting");
    return 0;
  }
  // Counted only on success, so a failed load needs no release.
  ++g_load_count;
  return 1;
}

void MsgReleaseCatalog() {
  // After two loads, the first release only decrements. A release with no load takes the count to
  // -1, empties both slots and sets the count back to 0.
  if (--g_load_count >= 1) return;
  EmptySlot(g_slots[0]);
  EmptySlot(g_slots[1]);
  g_load_count = 0;
}

int MsgCopyText(int slot, const char* key, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  if (!ValidSlot(slot) || g_slots[slot].catalog == nullptr) {
    CopyOut("[Legacy general error]", buffer, size);
    return 0;
  }
  // The catalogue reads its source here on the first lookup.
  SafeString text = g_slots[slot].catalog->Lookup(key);
  if (text.Failed()) {
    CopyOut("Memory Error.", buffer, size);
    return 0;
  }
  CopyOut(text.CStr(), buffer, size);
  return 1;
}

int MsgGetTextByNumber(int slot, uint32_t number, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  if (!ValidSlot(slot) || g_slots[slot].numbers == nullptr) {
    CopyOut("[Legacy general error]", buffer, size);
    return 0;
  }
  // The key points into the number list and stays valid until the slot is emptied.
  const char* key = g_slots[slot].numbers->Find(number);
  if (key == nullptr) {
    CopyOut("[Legacy error message not found!]", buffer, size);
    return 0;
  }
  return MsgCopyText(slot, key, buffer, size);
}

int MsgGetText(uint32_t number, char* buffer, size_t size) {
  return MsgGetTextByNumber(0, number, buffer, size);
}

void MsgGetTextOr(const MsgDefault* rows, uint32_t number, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  // MsgGetText also returns 0 after writing an error text. That text is cleared before the rows
  // are searched, so a number with no row leaves an empty text.
  if (MsgGetText(number, buffer, size)) return;
  buffer[0] = '\0';
  for (const MsgDefault* row = rows; row != nullptr && row->number != 0; ++row) {
    if (row->number == number) {
      CopyOut(row->text, buffer, size);
      return;
    }
  }
}

char* MsgAllocText(int, uint32_t number) {
  auto* block = static_cast<char*>(MemAlloc(kAllocTextSize));
  if (block == nullptr) return nullptr;
  // Passes 512 as the size, so the block holds at most 511 characters and a NUL.
  MsgGetText(number, block, kAllocTextSize - 1);
  return block;
}

void MsgFreeText(char* block) {
  MemFree(block);
}

void MsgErrorBox(const char* text) {
  PlatformMessageBox(text);
}
