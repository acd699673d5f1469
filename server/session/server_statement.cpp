#include "server/session/server_statement.h"

#include <algorithm>

#include "server/backend/aside_rows.h"
#include "wire/blocks/fetch_shape.h"

namespace velsrv {

namespace {

// What the backend's keeping of a value takes beside the value's bytes.
constexpr uint64_t kHeldValueOverhead = 48;
// A column described as wider counts as this wide until values of it have
// been read (drivers describe text of any length with a nominal size).
constexpr uint64_t kDescribedWidthCap = kLongColumnBuffer;

constexpr uint16_t kClose = 0;  // SQL_CLOSE

uint64_t RowsBytes(const auto& rows) {
  uint64_t n = 0;
  for (const std::vector<Cell>& row : rows) n += sizeof(row) + RowMemory(row);
  return n;
}

// What the backend keeps of the result: its rows, each as wide as the
// widest values read of its columns (or as described, before any), and
// the arrays the server's block reads have it fill.
uint64_t BackendBytes(const ServerResult& r, bool at_end) {
  uint64_t bytes = r.reader.array_bytes();
  if (r.columns.empty() || r.backend_rows == 0) return bytes;
  uint64_t rows = r.backend_rows;
  if (!r.backend_whole) {
    // A cursor fills at least the rows of one array read, and at the end of
    // the result holds no more rows than it had.
    rows = std::max<uint64_t>(rows, r.reader.array_rows());
    if (at_end) rows = std::min(rows, r.reader.rows_read());
  }
  uint64_t width = 0;
  for (size_t i = 0; i < r.columns.size(); ++i) {
    int64_t widest = r.reader.widest(i);
    uint64_t w =
        widest >= 0 ? static_cast<uint64_t>(widest)
        : r.columns[i].length > 0
            ? std::min<uint64_t>(static_cast<uint64_t>(r.columns[i].length), kDescribedWidthCap)
            : kDescribedWidthCap;
    width += w + kHeldValueOverhead;
  }
  return bytes + rows * width;
}

}  // namespace

void ServerStatement::ResetResult() {
  for (ColumnBlockEncoder& e : result.encoders) FreeColumnBlockEncoder(&e);
  result = ServerResult{};
  result_memory.Resize(0);
  backend_memory.Resize(0);
  if (aside != nullptr) aside->Drop();
}

void ServerStatement::ChargeResult(bool rows_changed) {
  ServerResult& r = result;
  if (rows_changed)
    result_memory.Resize(
        RowsBytes(r.waiting) + RowMemory(r.continued_row) + RowsBytes(r.block_rows) +
        RowsBytes(r.spare_rows) + RowsBytes(r.ahead.rows) + RowMemory(r.ahead.continued_row) +
        r.value_bytes.capacity() + r.column_values.capacity() * sizeof(BlockValue));
  if (r.piped) return;
  DiagList failure = ChargeBackend(r.at_end);
  if (!failure.empty() && !r.failed && !r.at_end) {
    r.failed = true;
    r.failure = std::move(failure);
  }
}

DiagList ServerStatement::ChargeBackend(bool at_end) {
  ServerResult& r = result;
  MemoryRefusal refusal = backend_memory.Resize(BackendBytes(r, at_end));
  if (refusal == MemoryRefusal::kNone) return {};
  // The backend keeps it all the same: its cursor is closed, and what was
  // read from it goes out before the failure.
  DiagList failure = {ServerDiag("S1001", backend_memory.account()->RefusalText(refusal))};
  DiagList ignored;
  if (aside != nullptr && aside->active()) {
    // After the rows read aside.
    if (aside->cursor_open()) aside->CloseCursor(std::move(failure));
    failure.clear();
  } else {
    backend->Free(kClose, &ignored);
  }
  r.reader = RowReader{};
  r.backend_rows = 0;
  backend_memory.Resize(0);
  return failure;
}

MemoryRefusal ServerStatement::OpenedAtBackend(const ResultHolding& holding, int64_t row_count) {
  result.backend_whole = holding.count_is_whole && row_count >= 0;
  result.backend_rows =
      result.backend_whole ? static_cast<uint64_t>(row_count) : holding.cursor_rows;
  return backend_memory.Resize(BackendBytes(result, result.at_end));
}

}  // namespace velsrv
