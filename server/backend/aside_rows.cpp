/*
 * Serves a result's rows that were read into memory ahead of the client, then goes back to the
 * backend's statement. Code elsewhere fills it: Activate, SetCurrent for the row the result stood
 * on, Append for each later row, and CloseCursor once the backend's cursor is closed. Fetch then
 * hands out the queued rows in order, then any failure once, then the backend's own rows or
 * kNoData; GetData reads the current aside row while on_aside_ holds. held_ is kept equal to the
 * bytes of current_ and rows_ and is charged to the memory account after each change, and a new
 * result or SQL_CLOSE drops everything.
 */
#include "server/backend/aside_rows.h"

#include <algorithm>
#include <cstring>

#include "server/results/value_narrowing.h"
#include "server/session/diag_store.h"
#include "wire/records/typed_value.h"

namespace velsrv {

namespace {

constexpr uint16_t kClose = 0;     // SQL_CLOSE
constexpr int64_t kNullData = -1;  // SQL_NULL_DATA

}  // namespace

AsideRows::AsideRows(std::unique_ptr<BackendStatement> backend, MemoryAccount* account)
    : backend_(std::move(backend)) {
  // The account is set before any bytes are held, so every later Resize counts against it.
  charge_.set_account(account);
}

uint64_t AsideRows::Bytes(const std::vector<AsideValue>& values) {
  uint64_t n = 0;
  // Capacity rather than size is counted, which is why values are shrunk before they are added;
  // two 10-byte values that shrink fully count 2 * sizeof(AsideValue) + 20.
  for (const AsideValue& v : values) n += sizeof(AsideValue) + v.cell.bytes.capacity();
  return n;
}

void AsideRows::Recharge() {
  // Sets the charge to exactly held_, which also gives back any extra room Reserve added.
  charge_.Resize(held_);
}

void AsideRows::Activate() {
  // A second call leaves the state of a result already being held unchanged.
  if (active_) return;
  active_ = true;
  cursor_open_ = true;
}

MemoryRefusal AsideRows::Reserve(uint64_t bytes) {
  // Only the charge grows here; held_ changes when the row arrives through SetCurrent or Append.
  return charge_.Resize(held_ + bytes);
}

void AsideRows::SetCurrent(std::vector<AsideValue> row) {
  // The old row's bytes are removed before it is replaced, keeping held_ equal to what current_
  // and rows_ take.
  held_ -= Bytes(current_);
  current_ = std::move(row);
  for (AsideValue& v : current_) v.cell.bytes.shrink_to_fit();
  held_ += Bytes(current_);
  on_aside_ = true;
  Recharge();
}

void AsideRows::Append(std::vector<Cell> row, BackendRc rc, DiagList diags) {
  Row r;
  r.values.resize(row.size());
  for (size_t i = 0; i < row.size(); ++i) {
    // Each cell starts with nothing sent, not done and no error.
    r.values[i].cell = std::move(row[i]);
    r.values[i].cell.bytes.shrink_to_fit();
  }
  r.rc = rc;
  r.diags = std::move(diags);
  held_ += Bytes(r.values);
  rows_.push_back(std::move(r));
  Recharge();
}

void AsideRows::CloseCursor(DiagList failure) {
  DiagList ignored;
  // The close goes straight to the backend and not through Free, which would Drop the queued rows;
  // its diagnostics are not passed on.
  if (cursor_open_) backend_->Free(kClose, &ignored);
  cursor_open_ = false;
  failure_ = std::move(failure);
}

void AsideRows::Drop() {
  active_ = false;
  // Back to the starting state, in which Fetch and GetData pass straight to the backend.
  cursor_open_ = true;
  on_aside_ = false;
  current_.clear();
  rows_.clear();
  failure_.clear();
  held_ = 0;
  charge_.Resize(0);
}

uint32_t AsideRows::MaxArrayRows() {
  // The rows aside come one at a time; the cursor behind them as it was
  // read before.
  bool aside = active_ && (!rows_.empty() || !failure_.empty() || !cursor_open_);
  // Once rows_ and failure_ are empty and the cursor is still open, the backend's own limit
  // applies again.
  return aside ? 0 : backend_->MaxArrayRows();
}

BackendRc AsideRows::BindArrays(const std::vector<ArrayColumn>& columns, uint32_t rows,
                                DiagList* diags) {
  return backend_->BindArrays(columns, rows, diags);
}

BackendRc AsideRows::FetchArrays(uint32_t* rows, DiagList* diags) {
  // The aside row is left first so that GetData reads the backend's arrays afterwards.
  LeaveRow();
  return backend_->FetchArrays(rows, diags);
}

const uint8_t* AsideRows::ArrayValue(uint16_t column, uint32_t row, int64_t* length) {
  return backend_->ArrayValue(column, row, length);
}

BackendRc AsideRows::PositionInArray(uint32_t row, DiagList* diags) {
  return backend_->PositionInArray(row, diags);
}

BackendRc AsideRows::Prepare(const std::string& sql, DiagList* diags) {
  // Each call that starts a new result drops the old result's rows first, so none of them are
  // served for the new one.
  Drop();
  return backend_->Prepare(sql, diags);
}

BackendRc AsideRows::BindParameter(const ParamBinding& binding, DiagList* diags) {
  return backend_->BindParameter(binding, diags);
}

BackendRc AsideRows::Execute(DiagList* diags) {
  Drop();
  return backend_->Execute(diags);
}

BackendRc AsideRows::ExecDirect(const std::string& sql, DiagList* diags) {
  Drop();
  return backend_->ExecDirect(sql, diags);
}

BackendRc AsideRows::NumParams(int16_t* count, DiagList* diags) {
  return backend_->NumParams(count, diags);
}

BackendRc AsideRows::DescribeParam(uint16_t number, ParamInfo* info, DiagList* diags) {
  return backend_->DescribeParam(number, info, diags);
}

BackendRc AsideRows::RowCount(int64_t* count, DiagList* diags) {
  return backend_->RowCount(count, diags);
}

void AsideRows::LeaveRow() {
  held_ -= Bytes(current_);
  current_.clear();
  on_aside_ = false;
  Recharge();
}

BackendRc AsideRows::Fetch(DiagList* diags) {
  if (!active_) return backend_->Fetch(diags);
  LeaveRow();
  // Order for an active result: queued rows, then the failure once, then the backend or kNoData.
  // For example, two rows and a failure F give the row codes, then kError with F, then kNoData
  // when the cursor is closed.
  if (!rows_.empty()) {
    Row& next = rows_.front();
    // The values move from rows_ to current_, so held_ stays the same.
    current_ = std::move(next.values);
    on_aside_ = true;
    BackendRc rc = next.rc;
    diags->insert(diags->end(), next.diags.begin(), next.diags.end());
    rows_.pop_front();
    Recharge();
    return rc;
  }
  if (!failure_.empty()) {
    diags->insert(diags->end(), failure_.begin(), failure_.end());
    failure_.clear();
    return BackendRc::kError;
  }
  return cursor_open_ ? backend_->Fetch(diags) : BackendRc::kNoData;
}

BackendRc AsideRows::GetData(uint16_t column, int16_t c_type, void* buffer, int64_t size,
                             int64_t* indicator, DiagList* diags) {
  if (!on_aside_) return backend_->GetData(column, c_type, buffer, size, indicator, diags);
  // Columns count from 1; column 0 is refused here as well.
  if (column == 0 || column > current_.size()) {
    diags->push_back(ServerDiag("S1002", "Invalid column number."));
    return BackendRc::kError;
  }
  AsideValue& v = current_[column - 1];
  // A value whose read failed fails every GetData with the stored diagnostics.
  if (!v.error.empty()) {
    diags->insert(diags->end(), v.error.begin(), v.error.end());
    return BackendRc::kError;
  }
  // After the whole value has been returned, a further call returns kNoData, as SQLGetData does.
  if (v.done) return BackendRc::kNoData;
  const Cell& cell = v.cell;
  if (cell.null) {
    // As the SQLite driver does: a null stays null however often it is read.
    *indicator = kNullData;
    return BackendRc::kSuccess;
  }
  // The value is handed out in the C type it was read in (the server reads
  // each column in one C type throughout a result), or in the wide form the
  // server reads that type in.
  const int fixed = CTypeFixedSize(cell.c_type);
  // Any variable-length type other than binary counts as text and gets a NUL terminator.
  const bool want_text = c_type != kCTypeBinary && CTypeFixedSize(c_type) == 0;
  const bool widened = fixed > 0 && c_type != cell.c_type && c_type == WideReadCType(cell.c_type);
  // A fixed-size value is given only in its own type or its wide type; a variable one is refused
  // only when text is asked of binary data.
  if (fixed > 0 ? c_type != cell.c_type && !widened : want_text && cell.c_type == kCTypeBinary) {
    diags->push_back(ServerDiag("07006", "Restricted data type attribute violation."));
    return BackendRc::kError;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  if (widened) {
    uint8_t wide[16];
    WidenValue(cell.c_type, cell.bytes, wide);
    const int wide_size = CTypeFixedSize(c_type);
    // The value is cut to `size` bytes while the indicator reports the full wide size.
    std::memcpy(out, wide, static_cast<size_t>(std::min<int64_t>(wide_size, size)));
    *indicator = wide_size;
    v.done = true;
    return BackendRc::kSuccess;
  }
  if (fixed > 0) {
    std::memcpy(out, cell.bytes.data(), std::min(cell.bytes.size(), static_cast<size_t>(fixed)));
    *indicator = fixed;
    v.done = true;
    return BackendRc::kSuccess;
  }
  // Piecewise reading: a 10-byte text into size 4 copies 3 bytes plus the NUL, reports 10 and
  // returns 01004; the next call reports 7, and so on until the last bytes fit and the value is
  // done.
  const size_t rest = cell.bytes.size() - v.sent;
  // A text's NUL takes one byte of the room; size 0 leaves no room and writes no NUL.
  const auto room = static_cast<size_t>(std::max<int64_t>(want_text ? size - 1 : size, 0));
  const size_t n = std::min(rest, room);
  if (n > 0) std::memcpy(out, cell.bytes.data() + v.sent, n);
  if (want_text && size > 0) out[n] = 0;
  *indicator = static_cast<int64_t>(rest);
  v.sent += n;
  if (n < rest) {
    diags->push_back(Diag{"01004", 0, "[velsrv]String data, right truncated."});
    return BackendRc::kSuccessWithInfo;
  }
  v.done = true;
  return BackendRc::kSuccess;
}

BackendRc AsideRows::Catalog(const CatalogCall& call, DiagList* diags) {
  Drop();
  return backend_->Catalog(call, diags);
}

BackendRc AsideRows::DescribeResult(std::vector<ColumnInfo>* columns, DiagList* diags) {
  return backend_->DescribeResult(columns, diags);
}

BackendRc AsideRows::Free(uint16_t option, DiagList* diags) {
  // Only SQL_CLOSE forgets the rows; unbinding or resetting parameters keeps them.
  if (option == kClose) Drop();
  return backend_->Free(option, diags);
}

BackendRc AsideRows::SetCursorName(const std::string& name, DiagList* diags) {
  return backend_->SetCursorName(name, diags);
}

BackendRc AsideRows::SetOption(uint16_t option, uint32_t value, DiagList* diags) {
  return backend_->SetOption(option, value, diags);
}

BackendRc AsideRows::GetOption(uint16_t option, uint32_t* value, DiagList* diags) {
  return backend_->GetOption(option, value, diags);
}

BackendRc AsideRows::Cancel(DiagList* diags) {
  return backend_->Cancel(diags);
}

BackendRc AsideRows::Interrupt(DiagList* diags) {
  // Reads no member other than the backend, so it can run while another thread is inside Fetch or
  // GetData.
  return backend_->Interrupt(diags);
}

}  // namespace velsrv
