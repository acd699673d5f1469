/*
 * Holds a catalogue's pairs as owned MsgPair records in a deque. A source fills them through Add,
 * Sort orders them by key, and Find searches them by binary search. Load runs that sequence for
 * one source and returns a copy of the status, which is written here only by Find on a null key,
 * under status_lock_.
 */
#include "common/messages/msg_table.h"

#include <algorithm>
#include <new>

namespace {

bool KeyLess(const std::unique_ptr<MsgPair>& a, const std::unique_ptr<MsgPair>& b) {
  return a->key < b->key;
}

}  // namespace

MsgStatus MsgTable::Load(MsgSource& source) {
  source.Load(*this);
  Sort();
  return Status();
}

void MsgTable::Sort() {
  // A stable sort keeps equal keys in the order they were added, so lower_bound in Find lands on
  // the first one added.
  std::stable_sort(pairs_.begin(), pairs_.end(), KeyLess);
}

SafeString MsgTable::Find(const char* key) const noexcept {
  SafeString result;
  if (key == nullptr) {
    std::lock_guard<std::mutex> hold(status_lock_);
    status_.Append(MsgOutOfMemoryStatus());
    return result;
  }
  // lower_bound requires the pairs to be sorted by key, as Sort leaves them.
  auto it =
      std::lower_bound(pairs_.begin(), pairs_.end(), key,
                       [](const std::unique_ptr<MsgPair>& p, const char* k) { return p->key < k; });
  // lower_bound gives the first key not less than the one sought, and only an equal key counts as
  // found, so "VEL_" does not find "VEL_1".
  if (it != pairs_.end() && (*it)->key == key) {
    result.Assign((*it)->text);
    return result;
  }
  result.AppendChars("<").AppendChars(key).AppendChars(">");
  return result;
}

void MsgTable::AddPair(std::unique_ptr<MsgPair> pair) noexcept {
  // Dropping a pair whose key or text failed to copy keeps cut-short strings out of the table.
  if (pair == nullptr || pair->key.Failed() || pair->text.Failed()) return;
  try {
    // If push_back throws, the pair is dropped and freed by its unique_ptr.
    pairs_.push_back(std::move(pair));
  } catch (const std::bad_alloc&) {
  }
}

void MsgTable::Add(const SafeString& key, const SafeString& text) noexcept {
  std::unique_ptr<MsgPair> pair(new (std::nothrow) MsgPair);
  if (pair == nullptr) return;
  pair->key.Assign(key);
  pair->text.Assign(text);
  AddPair(std::move(pair));
}

void MsgTable::Add(const char* key, const char* text) noexcept {
  std::unique_ptr<MsgPair> pair(new (std::nothrow) MsgPair);
  if (pair == nullptr) return;
  pair->key.Assign(key);
  pair->text.Assign(text);
  AddPair(std::move(pair));
}

MsgStatus MsgTable::Status() const {
  std::lock_guard<std::mutex> hold(status_lock_);
  return status_;
}
