// The ten catalog operations: each describes a new result by its columns.
#include <initializer_list>
#include <string>
#include <vector>

#include "driver/lna/call/lna_async.h"
#include "driver/lna/call/lna_errors.h"
#include "driver/lna/call/lna_shared_state.h"
#include "driver/lna/call/lna_stmt_call.h"
#include "driver/lna/call/lna_trace_args.h"
#include "driver/lna/fetch/lna_stmt_buffers.h"
#include "driver/lna/stubs/catalog_stubs.h"
#include "wire/calls/calls.h"
#include "wire/protocol.h"

namespace {

// Describes one catalog operation to RunCatalog: the name it traces under, the stub name its
// return is traced under, the location passed to RefuseBroken, and the labels its name arguments
// are traced with.
struct CatalogCall {
  const char* name;                           // the operation, as its trace names it
  const char* stub;                           // the stub's exit name
  int32_t location;                           // of the broken-connection refusal
  bool trace_stub;                            // the stub call has its own lines
  // Must have exactly as many entries as the request's names, in the same order. TraceTexts reads
  // request.names by label position, so an extra label would read past the vector.
  std::initializer_list<const char*> labels;  // the trace's names of the request's names
};

// Converts each argument through TextOrNull, keeping the order the caller gave. The order is what
// pairs each name with its label in CatalogCall::labels.
std::vector<WireText> Names(std::initializer_list<const char*> texts) {
  std::vector<WireText> names;
  for (const char* text : texts) names.push_back(TextOrNull(text));
  return names;
}

// Writes one trace line per label, pairing it with the name at the same position. At most 512
// characters of each value are printed. A null name is handed to TraceText as nullptr.
void TraceTexts(TraceHandle* trace, const CatalogCall& call, const CatalogRequest& request) {
  size_t i = 0;
  for (const char* label : call.labels) {
    const WireText& name = request.names[i++];
    TracePrintf(trace, "%s = \"%-.512s\"\n", label, TraceText(name ? name->c_str() : nullptr));
  }
}

// Builds the label part of the entry trace line, each label preceded by ", ". For example, labels
// {"pszProcQual", "pszProcOwner"} give ", pszProcQual, pszProcOwner", which follows the statement
// address inside the parentheses.
std::string ArgList(const CatalogCall& call) {
  std::string line;
  for (const char* label : call.labels) {
    line += ", ";
    line += label;
  }
  return line;
}

// The frame every catalog operation runs in: `request` goes out with the
// statement's server id.
int16_t RunCatalog(LnaStatement* stmt, const CatalogCall& call, CatalogRequest& request,
                   LnaColumnDesc** columns, uint16_t* count) {
  // A null statement is refused before anything is traced, since the trace handle comes from the
  // statement's connection.
  if (stmt == nullptr) return kLnaNoRecord;
  LnaConnection* conn = stmt->conn;
  TraceHandle* trace = LnaTraceOf(conn);
  // Copied once so that the entry trace, the async check and the async end all see the same flag.
  uint8_t async = request.async;
  std::string args = ArgList(call);
  TraceEnter(trace, "%s(0x%08lx%s, %s)", call.name, TraceAddr(stmt), args.c_str(),
             TraceBool(async));
  // The values are traced before the broken-connection check, so even a refused call shows what it
  // was asked for.
  TraceTexts(trace, call, request);
  // A broken connection is refused before the async check. RefuseBroken is given the statement but
  // no connection, with this operation's own location.
  if (LnaIsBroken(conn)) {
    int16_t refused = RefuseBroken(nullptr, stmt, call.location);
    TraceReturn(trace, call.name, refused);
    return refused;
  }
  // Filled in by _rcLnaCheckStmtAsync and read again by _rcLnaEndStmtAsync. When it ends nonzero,
  // the result columns are not set.
  uint32_t skip = 0;
  // Any code but kLnaOk means no request is sent. kLnaStillExecuting is returned as it stands, and
  // any other code is also traced as a failure.
  int16_t rc = _rcLnaCheckStmtAsync(stmt, request.procedure, async, &skip);
  if (rc == kLnaOk) {
    // False only for LnaColumnsSP, whose trace shows no separate stub line. The other nine repeat
    // the call with the RPC handle and server statement id, then the values.
    if (call.trace_stub) {
      TracePrintf(trace, "_rpc%s(0x%08lx, 0x%08lx%s, %s)\n", call.name, TraceAddr(conn->rpc),
                  static_cast<unsigned long>(stmt->server_stmt), args.c_str(), TraceBool(async));
      TraceTexts(trace, call, request);
    }
    {
      // Scoped so that Settle runs on the stub's status and the LnaStmtCall is gone before
      // _rcLnaEndStmtAsync runs.
      LnaStmtCall on_wire(stmt);
      // Set just before sending, so the request always carries the statement's current server id,
      // whatever the operation put there.
      request.statement = stmt->server_stmt;
      // One stub serves all ten operations. request.procedure selects the server procedure, and
      // the reply's column descriptions come back through columns and count.
      rc = _rpcLnaCatalogSP(&conn->rpc, request, columns, count);
      TraceReturn(trace, call.stub, rc);
      rc = on_wire.Settle(rc, request.procedure);
    }
    // Runs on every path that got past the async check, including a failed stub, so the
    // statement's async state is always closed.
    rc = _rcLnaEndStmtAsync(stmt, request.procedure, rc, async, &skip);
    if (!skip && (rc == kLnaOk || rc == kLnaInfo || rc == kLnaStillExecuting)) {
      // The server's warning (status 1) is passed on, so that the driver
      // reads it now and it is not left for an unrelated later call.
      int16_t set = LnaSetResultColumns(stmt, *count, *columns);
      // A failure to install the columns replaces the call's status. Otherwise the Ok, Info or
      // StillExecuting status stands.
      if (set != kLnaOk) rc = set;
    }
  } else if (rc != kLnaStillExecuting) {
    TracePrintf(trace, "_rcLnaCheckStmtAsync failed. rcVal = %d\n", rc);
  }
  // The one exit for everything past the broken check, so each such call's return is traced under
  // its operation name.
  TraceReturn(trace, call.name, rc);
  return rc;
}

}  // namespace

// The only operation with trace_stub false. It traces four names, including the column name.
int16_t LnaColumnsSP(LnaStatement* stmt, const char* qualifier, const char* owner,
                     const char* table, const char* column, LnaColumnDesc** columns,
                     uint16_t* count, uint8_t async) {
  // Each operation has its own refusal location, kLocCatalogBase plus 1 to 10 in the order of this
  // file.
  CatalogCall call{"LnaColumnsSP",
                   "_rpcLnaColumnsSP",
                   kLocCatalogBase + 1,
                   false,
                   {"pszTableQual", "pszTableOwner", "pszTableName", "pszColName"}};
  // Only the procedure, the four names and the async flag are given. The other request fields keep
  // their default member initialisers.
  CatalogRequest request{
      .procedure = kRpcColumns, .names = Names({qualifier, owner, table, column}), .async = async};
  return RunCatalog(stmt, call, request, columns, count);
}

int16_t LnaTablesSP(LnaStatement* stmt, const char* qualifier, const char* owner, const char* table,
                    uint32_t table_types, LnaColumnDesc** columns, uint16_t* count, uint8_t async) {
  // The three labels match the three names given to Names below.
  CatalogCall call{"LnaTablesSP",
                   "_rpcLnaTablesSP",
                   kLocCatalogBase + 2,
                   true,
                   {"pszTableQualifier", "pszTableOwner", "pszTableName"}};
  // table_types is the only extra field this operation carries. It is passed to the server
  // unchanged.
  CatalogRequest request{.procedure = kRpcTables,
                         .names = Names({qualifier, owner, table}),
                         .table_types = table_types,
                         .async = async};
  return RunCatalog(stmt, call, request, columns, count);
}

int16_t LnaSpecialColumnsSP(LnaStatement* stmt, uint16_t column_type, const char* qualifier,
                            const char* owner, const char* table, uint16_t scope, uint16_t nullable,
                            LnaColumnDesc** columns, uint16_t* count, uint8_t async) {
  // The stub name traced here is "_rpcSpecialColumnsLnaSP", in a different word order from the
  // others. Trace readers search by that text.
  CatalogCall call{"LnaSpecialColumnsSP",
                   "_rpcSpecialColumnsLnaSP",
                   kLocCatalogBase + 3,
                   true,
                   {"pszTableQualifier", "pszTableOwner", "pszTableName"}};
  // The column type, scope and nullable arguments are passed unchanged.
  CatalogRequest request{.procedure = kRpcSpecialColumns,
                         .names = Names({qualifier, owner, table}),
                         .column_type = column_type,
                         .scope = scope,
                         .nullable = nullable,
                         .async = async};
  return RunCatalog(stmt, call, request, columns, count);
}

int16_t LnaStatisticsSP(LnaStatement* stmt, const char* qualifier, const char* owner,
                        const char* table, uint16_t unique, uint16_t accuracy,
                        LnaColumnDesc** columns, uint16_t* count, uint8_t async) {
  CatalogCall call{"LnaStatisticsSP",
                   "_rpcLnaStatisticsSP",
                   kLocCatalogBase + 4,
                   true,
                   {"pszTableQualifier", "pszTableOwner", "pszTableName"}};
  // unique and accuracy are passed unchanged.
  CatalogRequest request{.procedure = kRpcStatistics,
                         .names = Names({qualifier, owner, table}),
                         .unique = unique,
                         .accuracy = accuracy,
                         .async = async};
  return RunCatalog(stmt, call, request, columns, count);
}

int16_t LnaPrimaryKeysSP(LnaStatement* stmt, const char* qualifier, const char* owner,
                         const char* table, LnaColumnDesc** columns, uint16_t* count,
                         uint8_t async) {
  CatalogCall call{"LnaPrimaryKeysSP",
                   "_rpcLnaPrimaryKeysSP",
                   kLocCatalogBase + 5,
                   true,
                   {"pszTableQualifier", "pszTableOwner", "pszTableName"}};
  // Only the three table names are sent.
  CatalogRequest request{
      .procedure = kRpcPrimaryKeys, .names = Names({qualifier, owner, table}), .async = async};
  return RunCatalog(stmt, call, request, columns, count);
}

int16_t LnaForeignKeysSP(LnaStatement* stmt, const char* pk_qualifier, const char* pk_owner,
                         const char* pk_table, const char* fk_qualifier, const char* fk_owner,
                         const char* fk_table, LnaColumnDesc** columns, uint16_t* count,
                         uint8_t async) {
  // Six labels: the first three trace the primary-key table's names, the last three the
  // foreign-key table's.
  CatalogCall call{"LnaForeignKeysSP",
                   "_rpcLnaForeignKeysSP",
                   kLocCatalogBase + 6,
                   true,
                   {"pszTableQualifier", "pszTableOwner", "pszTableName", "pszFKTableQualifier",
                    "pszFKTableOwner", "pszFKTableName"}};
  // The name order must match the six labels above: primary-key qualifier, owner and table, then
  // the foreign-key ones.
  CatalogRequest request{
      .procedure = kRpcForeignKeys,
      .names = Names({pk_qualifier, pk_owner, pk_table, fk_qualifier, fk_owner, fk_table}),
      .async = async};
  return RunCatalog(stmt, call, request, columns, count);
}

int16_t LnaColumnPrivilegesSP(LnaStatement* stmt, const char* qualifier, const char* owner,
                              const char* table, const char* column, LnaColumnDesc** columns,
                              uint16_t* count, uint8_t async) {
  CatalogCall call{"LnaColumnPrivilegesSP",
                   "_rpcLnaColumnPrivilegesSP",
                   kLocCatalogBase + 7,
                   true,
                   {"pszTableQualifier", "pszTableOwner", "pszTableName", "pszColumnName"}};
  // Four names, the fourth being the column name.
  CatalogRequest request{.procedure = kRpcColumnPrivileges,
                         .names = Names({qualifier, owner, table, column}),
                         .async = async};
  return RunCatalog(stmt, call, request, columns, count);
}

int16_t LnaTablePrivilegesSP(LnaStatement* stmt, const char* qualifier, const char* owner,
                             const char* table, LnaColumnDesc** columns, uint16_t* count,
                             uint8_t async) {
  CatalogCall call{"LnaTablePrivilegesSP",
                   "_rpcLnaTablePrivilegesSP",
                   kLocCatalogBase + 8,
                   true,
                   {"pszTableQualifier", "pszTableOwner", "pszTableName"}};
  // Only the three table names are sent.
  CatalogRequest request{
      .procedure = kRpcTablePrivileges, .names = Names({qualifier, owner, table}), .async = async};
  return RunCatalog(stmt, call, request, columns, count);
}

int16_t LnaProcedureColumnsSP(LnaStatement* stmt, const char* qualifier, const char* owner,
                              const char* procedure, const char* column, LnaColumnDesc** columns,
                              uint16_t* count, uint8_t async) {
  CatalogCall call{"LnaProcedureColumnsSP",
                   "_rpcLnaProcedureColumnsSP",
                   kLocCatalogBase + 9,
                   true,
                   {"pszProcQual", "pszProcOwner", "pszProcName", "pszColName"}};
  // The procedure's own name goes where the other operations put a table name.
  CatalogRequest request{.procedure = kRpcProcedureColumns,
                         .names = Names({qualifier, owner, procedure, column}),
                         .async = async};
  return RunCatalog(stmt, call, request, columns, count);
}

int16_t LnaProceduresSP(LnaStatement* stmt, const char* qualifier, const char* owner,
                        const char* procedure, LnaColumnDesc** columns, uint16_t* count,
                        uint8_t async) {
  CatalogCall call{"LnaProceduresSP",
                   "_rpcLnaProceduresSP",
                   kLocCatalogBase + 10,
                   true,
                   {"pszProcQual", "pszProcOwner", "pszProcName"}};
  // The last operation, at kLocCatalogBase + 10. It sends three names.
  CatalogRequest request{
      .procedure = kRpcProcedures, .names = Names({qualifier, owner, procedure}), .async = async};
  return RunCatalog(stmt, call, request, columns, count);
}
