// A backend statement whose open result has had rows read aside into the
// server's memory: its backend reads one result of a connection through a
// cursor at a time and reads any other whole, so before another statement
// of the connection opens a result, this one's rest is read first (see
// one_cursor.h). It hands those rows out as the backend would have, a row
// to a fetch and its values through GetData, and after them, when the
// backend's cursor was left open, the backend's own rows. Every other call
// goes to the backend's statement; a new result, or closing the cursor,
// forgets the rows.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "server/backend/backend.h"
#include "server/results/cell.h"
#include "server/session/memory_budget.h"

namespace velsrv {

// One value of a row read aside, as far as the client has not read it.
struct AsideValue {
  Cell cell;
  size_t sent = 0;    // bytes GetData has handed out
  bool done = false;  // nothing of it is left
  DiagList error;     // what reading it failed with: GetData fails so
};

class AsideRows : public BackendStatement {
 public:
  // What the rows take is charged to `account`.
  AsideRows(std::unique_ptr<BackendStatement> backend, MemoryAccount* account);

  // The backend's own statement.
  BackendStatement& backend() { return *backend_; }
  // Whether rows were read aside for the open result (until it goes).
  bool active() const { return active_; }
  // Whether the backend's cursor is still open behind the rows.
  bool cursor_open() const { return cursor_open_; }
  // Whether the row the result is on is one of the rows read aside.
  bool on_row_aside() const { return on_aside_; }

  // Starts holding rows for the open result, the backend's cursor open.
  void Activate();
  // Room for a row of `bytes` more; the refusal of a bound, if one refuses.
  MemoryRefusal Reserve(uint64_t bytes);
  // What a value growing while it is read is charged to.
  MemoryCharge* charge() { return &charge_; }
  // The row the result is on, taken from the backend with what is left of
  // its values.
  void SetCurrent(std::vector<AsideValue> row);
  // The next row, with what reading it said.
  void Append(std::vector<Cell> row, BackendRc rc, DiagList diags);
  // The backend's cursor is closed: after the rows the result ends, with
  // `failure` when there is one.
  void CloseCursor(DiagList failure);
  // Forgets the rows; from now on every call goes to the backend.
  void Drop();

  uint32_t MaxArrayRows() override;
  BackendRc BindArrays(const std::vector<ArrayColumn>& columns, uint32_t rows,
                       DiagList* diags) override;
  BackendRc FetchArrays(uint32_t* rows, DiagList* diags) override;
  const uint8_t* ArrayValue(uint16_t column, uint32_t row, int64_t* length) override;
  BackendRc PositionInArray(uint32_t row, DiagList* diags) override;

  BackendRc Prepare(const std::string& sql, DiagList* diags) override;
  BackendRc BindParameter(const ParamBinding& binding, DiagList* diags) override;
  BackendRc Execute(DiagList* diags) override;
  BackendRc ExecDirect(const std::string& sql, DiagList* diags) override;
  BackendRc NumParams(int16_t* count, DiagList* diags) override;
  BackendRc DescribeParam(uint16_t number, ParamInfo* info, DiagList* diags) override;
  BackendRc RowCount(int64_t* count, DiagList* diags) override;
  BackendRc Fetch(DiagList* diags) override;
  BackendRc GetData(uint16_t column, int16_t c_type, void* buffer, int64_t size, int64_t* indicator,
                    DiagList* diags) override;
  BackendRc Catalog(const CatalogCall& call, DiagList* diags) override;
  BackendRc DescribeResult(std::vector<ColumnInfo>* columns, DiagList* diags) override;
  BackendRc Free(uint16_t option, DiagList* diags) override;
  BackendRc SetCursorName(const std::string& name, DiagList* diags) override;
  BackendRc SetOption(uint16_t option, uint32_t value, DiagList* diags) override;
  BackendRc GetOption(uint16_t option, uint32_t* value, DiagList* diags) override;
  BackendRc Cancel(DiagList* diags) override;
  // Any thread: reaches the backend only.
  BackendRc Interrupt(DiagList* diags) override;

 private:
  struct Row {
    std::vector<AsideValue> values;
    BackendRc rc = BackendRc::kSuccess;
    DiagList diags;
  };

  static uint64_t Bytes(const std::vector<AsideValue>& values);
  void Recharge();
  // Gives up the row the result was on.
  void LeaveRow();

  const std::unique_ptr<BackendStatement> backend_;
  MemoryCharge charge_;
  bool active_ = false;
  bool cursor_open_ = true;
  bool on_aside_ = false;  // `current_` is the row the result is on
  std::vector<AsideValue> current_;
  std::deque<Row> rows_;
  DiagList failure_;
  uint64_t held_ = 0;  // what current_ and rows_ take
};

}  // namespace velsrv
