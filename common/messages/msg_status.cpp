/*
 * Keeps a status as a shared, growing list of errors, with one process-wide out-of-memory status
 * that a status falls back to when it cannot record an error. Add creates the list on first use
 * and switches to that fallback on an allocation failure. Append feeds each error of another
 * status through Add, and Count, HasErrorOfType and Text only read the list. Copies share a list,
 * so an Add through one copy is seen by every copy that shares it.
 */
#include "common/messages/msg_status.h"

#include <cstring>
#include <new>

const char* const kMsgFailureType = "Failure";

const char* MsgOutOfMemory::Type() const {
  return kMsgFailureType;
}

const MsgStatus& MsgOutOfMemoryStatus() {
  static const MsgStatus status = [] {
    MsgStatus s;
    s.list_ = SharedRef<MsgStatus::List>::Make(new MsgStatus::List);
    s.list_->push_back(SharedRef<MsgError>::Make(new MsgOutOfMemory));
    return s;
  }();
  return status;
}

namespace {
// Built while the process starts, not at the first shortage of memory.
[[maybe_unused]] const MsgStatus& g_out_of_memory = MsgOutOfMemoryStatus();
}  // namespace

bool MsgStatus::IsOutOfMemory() const noexcept {
  // This compares list identity, not contents, so a status holding its own separate MsgOutOfMemory
  // error is not the fallback.
  return list_.SameAs(MsgOutOfMemoryStatus().list_);
}

void MsgStatus::Add(const SharedRef<MsgError>& error) noexcept {
  // Returning early for the fallback keeps the single shared out-of-memory list from ever growing.
  if (!error || IsOutOfMemory()) return;
  try {
    if (!list_) {
      list_ = SharedRef<List>::Make(new List);
      if (!list_) throw std::bad_alloc();
    }
    list_->push_back(error);
  } catch (const std::bad_alloc&) {
    *this = MsgOutOfMemoryStatus();
  }
}

void MsgStatus::Append(const MsgStatus& other) noexcept {
  // Skipping its own list avoids iterating over a vector that Add is pushing into.
  if (!other.list_ || other.list_.SameAs(list_)) return;
  for (const auto& error : *other.list_) Add(error);
}

size_t MsgStatus::Count() const noexcept {
  return list_ ? list_->size() : 0;
}

bool MsgStatus::HasErrorOfType(const char* type) const noexcept {
  if (!list_ || type == nullptr) return false;
  for (const auto& error : *list_)
    if (std::strcmp(error->Type(), type) == 0) return true;
  return false;
}

SafeString MsgStatus::Text(const char* separator) const noexcept {
  SafeString text;
  if (!list_) return text;
  for (const auto& error : *list_) {
    text.AppendChars(error->Type()).AppendChars(": ").AppendChars(error->Text());
    // Code is tested by its first character, so an empty code string adds nothing.
    if (*error->Code() != '\0') text.AppendChars("    Code: ").AppendChars(error->Code());
    if (error->Number() != 0) text.AppendChars("    Number: ").AppendNumber(error->Number());
    text.AppendChars(separator);
  }
  return text;
}
