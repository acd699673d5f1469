#include "server/backend/one_cursor.h"

#include <algorithm>
#include <vector>

#include "server/backend/aside_rows.h"
#include "server/results/fetch_shape.h"
#include "server/results/row_block_builder.h"
#include "wire/blocks/fetch_shape.h"

namespace velsrv {

namespace {

constexpr uint16_t kClose = 0;  // SQL_CLOSE

// Whether `t`'s result may hold the backend's cursor.
bool HoldsCursor(const ServerStatement& t) {
  if (t.result.columns.empty() || t.result.at_end) return false;
  return t.aside == nullptr || !t.aside->active() || t.aside->cursor_open();
}

// The C types the client takes the result's columns in (what it asked for
// already, else what its description makes it ask for), each with room
// for a value: the rows are read whole, long columns included.
std::vector<LnaFetchRequest> AsideShape(const ServerStatement& t) {
  const ServerResult& r = t.result;
  const std::vector<LnaColumnDesc>& described =
      t.prepared && t.prepared_columns.size() == r.columns.size() ? t.prepared_columns : r.columns;
  std::vector<LnaFetchRequest> shape;
  for (const LnaColumnDesc& c : described) shape.push_back(ClientFetchShape(c));
  const std::vector<LnaFetchRequest>& asked =
      !r.waiting.empty() ? r.waiting_requests : r.last_requests;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (asked.size() == shape.size()) {
      shape[i].c_type = asked[i].c_type;
      if (asked[i].length > 0) shape[i].length = asked[i].length;
    }
    if (shape[i].length <= 0) shape[i].length = static_cast<int32_t>(kMaxFetchBuffer);
    shape[i].long_column = 0;
  }
  return shape;
}

uint64_t RowRoom(const std::vector<LnaFetchRequest>& shape) {
  uint64_t n = 0;
  for (const LnaFetchRequest& q : shape)
    n += sizeof(AsideValue) + static_cast<uint64_t>(q.length) + 1;
  return n;
}

std::string RefusalText(const MemoryAccount& account) {
  return "Memory allocation failure: the data source reads one result of a connection at a time, "
         "so the rest of the result another statement has open must be held before this one can "
         "be read, and it would pass the server's memory bounds (" +
         std::to_string(account.budget().connection_limit()) + " bytes per connection, " +
         std::to_string(account.budget().server_limit()) +
         " bytes for all connections); read that result to its end or close it first.";
}

AsideRows& AsideOf(Session& session, ServerStatement& t) {
  if (t.aside == nullptr) {
    auto aside = std::make_unique<AsideRows>(std::move(t.backend), &session.memory());
    t.aside = aside.get();
    t.backend = std::move(aside);
  }
  return *t.aside;
}

// Reads the rest of `t`'s result aside and closes its cursor; false when a
// bound stopped it first.
bool ReadAside(Session& session, ServerStatement& t) {
  ServerResult& r = t.result;
  UndoBlockAhead(&r);
  AsideRows& aside = AsideOf(session, t);
  BackendStatement& backend = aside.backend();
  Session::ActiveCall active(session, &backend);
  if (r.failed) {
    // Its failure answers the client's next fetch; nothing more is read.
    DiagList ignored;
    if (aside.active())
      aside.CloseCursor({});
    else
      backend.Free(kClose, &ignored);
    r.backend_rows = 0;
    return true;
  }
  const std::vector<LnaFetchRequest> shape = AsideShape(t);
  const uint64_t room = RowRoom(shape);
  aside.Activate();
  if (r.on_row && !aside.on_row_aside()) {
    // The client may still read the rest of the row it is on.
    if (aside.Reserve(room) != MemoryRefusal::kNone) {
      aside.Drop();
      return false;
    }
    std::vector<AsideValue> row(shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
      DiagList read;
      BackendRc rc = ReadWholeCell(backend, static_cast<uint16_t>(i + 1), shape[i].c_type,
                                   shape[i].length, &row[i].cell, &read, aside.charge());
      if (rc == BackendRc::kNoData)
        row[i].done = true;
      else if (!Succeeded(rc))
        row[i].error = std::move(read);
    }
    aside.SetCurrent(std::move(row));
  }
  bool within = true;
  for (;;) {
    // Rows the backend has handed over already are taken in any case.
    if (!r.reader.holds_rows() && aside.Reserve(room) != MemoryRefusal::kNone) {
      within = false;
      break;
    }
    std::vector<Cell> row;
    DiagList read;
    BackendRc rc = r.reader.Next(backend, shape, false, &row, &read, aside.charge());
    if (rc == BackendRc::kNoData) {
      aside.CloseCursor({});
      break;
    }
    if (!Succeeded(rc)) {
      // The row is lost with its cursor: its failure ends the rows aside.
      within = std::none_of(read.begin(), read.end(),
                            [](const Diag& d) { return d.sqlstate == "S1001"; });
      aside.CloseCursor(std::move(read));
      break;
    }
    aside.Append(std::move(row), rc, std::move(read));
  }
  aside.Reserve(0);
  // From now on the rows come from the statement one at a time.
  r.reader.ForgetArrays();
  if (!aside.cursor_open()) {
    r.backend_rows = 0;
    t.backend_memory.Resize(0);
  }
  return within;
}

}  // namespace

std::optional<int16_t> MakeWayForResult(Call& call, const std::string** sql, DiagList* diags) {
  Session& session = call.session();
  ServerStatement& s = *call.statement();
  if (!session.backend()->Holding().one_cursor) return std::nullopt;
  std::vector<ServerStatement*> holders;
  for (auto& [id, t] : session.statements()) {
    if (t.get() != &s && HoldsCursor(*t)) holders.push_back(t.get());
  }
  if (holders.empty()) return std::nullopt;
  if (*sql != nullptr) {
    DiagList prepared;
    BackendRc rc;
    {
      Session::ActiveCall active(session, s.backend.get());
      rc = s.backend->Prepare(**sql, &prepared);
    }
    if (!Succeeded(rc)) return call.FromBackend(rc, prepared);
    diags->insert(diags->end(), prepared.begin(), prepared.end());
    *sql = nullptr;
  }
  std::vector<ColumnInfo> described;
  DiagList ignored;
  if (Succeeded(s.backend->DescribeResult(&described, &ignored)) && described.empty())
    return std::nullopt;
  for (ServerStatement* t : holders) {
    if (!ReadAside(session, *t)) return call.Fail("S1001", RefusalText(session.memory()));
  }
  return std::nullopt;
}

}  // namespace velsrv
