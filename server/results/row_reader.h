// The rows of an open result as the fetches take them from the backend:
// many rows to one call into arrays where the backend can read so, else a
// row at a time with a call per value. A value that its array held only in
// part is read again, whole, from its row.
#pragma once

#include <cstdint>
#include <vector>

#include "server/backend/backend.h"
#include "server/results/cell.h"
#include "wire/records/fetch_request.h"

namespace velsrv {

// Reads one column of the current row for each request whose length is not
// 0 (the others are left for long data), into `cells`; the worst result of
// the backend's calls. A value's growth beyond its request is charged to
// `charge`, as ReadWholeCell does.
BackendRc ReadRowCells(BackendStatement& backend, const std::vector<LnaFetchRequest>& requests,
                       std::vector<Cell>* cells, DiagList* diags, MemoryCharge* charge = nullptr);

// One per result; the backend drops its arrays with the result.
class RowReader {
 public:
  // The next row, one cell per request as ReadRowCells reads it; kNoData
  // after the last. With `current`, the backend's GetData reads this row
  // afterwards (for the long data of a single-row fetch).
  BackendRc Next(BackendStatement& backend, const std::vector<LnaFetchRequest>& requests,
                 bool current, std::vector<Cell>* row, DiagList* diags,
                 MemoryCharge* charge = nullptr);

  // What the reads have shown of the result: the rows read, and the
  // longest value read of each column (from 0; -1 while none was read).
  uint64_t rows_read() const { return rows_read_; }
  int64_t widest(size_t column) const { return column < widest_.size() ? widest_[column] : -1; }
  // A value of `column` (from 1) read apart from the rows, `length` bytes long.
  void NoteValue(uint16_t column, int64_t length);
  // Rows to one array read, and what the backend's arrays take for them.
  uint32_t array_rows() const { return array_rows_; }
  uint64_t array_bytes() const;
  // Whether rows the backend handed over wait in the arrays.
  bool holds_rows() const { return mode_ == Mode::kArrays && next_ < rows_; }
  // The rows that follow come a row at a time, however the backend reads;
  // what the reads have shown stays.
  void ForgetArrays();

 private:
  enum class Mode { kUndecided, kValues, kArrays };

  BackendRc Read(BackendStatement& backend, const std::vector<LnaFetchRequest>& requests,
                 bool current, std::vector<Cell>* row, DiagList* diags, MemoryCharge* charge);

  BackendRc NextArray(BackendStatement& backend, const std::vector<LnaFetchRequest>& requests,
                      DiagList* diags);

  Mode mode_ = Mode::kUndecided;
  std::vector<ArrayColumn> bound_;  // what the arrays hold, by column
  // The requests last seen, and for each whether the arrays hold its value
  // in the form it asks for.
  std::vector<LnaFetchRequest> matched_;
  std::vector<bool> in_array_;
  uint32_t rows_ = 0;        // rows in the arrays
  uint32_t next_ = 0;        // the next of them to hand out
  uint32_t array_rows_ = 0;  // rows the arrays are bound for
  bool at_end_ = false;
  uint64_t rows_read_ = 0;
  std::vector<int64_t> widest_;
};

}  // namespace velsrv
