/*
 * Implements SQLTables. SQLTablesImpl wraps the four arguments as CatalogStrings with their name
 * limits, traces them and runs ListTables inside the statement entry. ListTables either resumes an
 * outstanding asynchronous call, using the result kind stored on the statement, or chooses from
 * the patterns among an owner list, a qualifier list, a table-type list built from the login's
 * data, and a table search filtered by a type mask. Each request runs through CatalogCall. Every
 * exit goes through `finish`, which calls OpenCatalogResult with the chosen kind and the last
 * code, then frees the argument copies.
 */
#include "driver/odbc/catalog/tables_api.h"

#include <sqlext.h>

#include <cstring>

#include "driver/lna/call/lna_call.h"
#include "driver/odbc/catalog/catalog_worker.h"
#include "driver/odbc/catalog/table_types.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/core/handle_entry.h"
#include "driver/odbc/core/stmt_state.h"
#include "driver/odbc/fetch/catalog_columns.h"
#include "driver/odbc/fetch/table_type_rows.h"
#include "driver/odbc/statement/stmt_ready.h"
#include "wire/records/column_desc.h"

namespace {

// Every bit set. Used as the type mask when ParseTableTypes gives a nonzero result for the copied
// type list.
constexpr uint32_t kAllTableTypes = 0xFFFFFFFFu;

// Given, and with no characters.
bool Empty(const SQLCHAR* text, SQLSMALLINT length) {
  // Any non-null text with length 0 counts, and so does "" with SQL_NTS. For any other length only
  // the first character is looked at, so "orders" with -7 is not empty.
  return text != nullptr && (length == 0 || text[0] == '\0');
}

bool NullOrEmpty(const SQLCHAR* text, SQLSMALLINT length) {
  // A null pointer also counts here, unlike in Empty.
  return text == nullptr || Empty(text, length);
}

// Exactly "%": terminated, or a length of one.
bool Percent(const SQLCHAR* text, SQLSMALLINT length) {
  if (text == nullptr) return false;
  // With SQL_NTS the whole text must be "%", so "%A" fails. With an explicit length only 1 passes:
  // "%" given as length 2 is refused.
  if (length == SQL_NTS) return std::strcmp(reinterpret_cast<const char*>(text), "%") == 0;
  return length == 1 && text[0] == '%';
}

// Only the first character counts: "%" followed by more text asks for
// the list as well.
bool AsksTableTypes(const SQLCHAR* text, SQLSMALLINT length) {
  // Both "%ABLE" with SQL_NTS and "%" with length 1 pass. Another length, such as 2, does not.
  return text != nullptr && (length == SQL_NTS || length == 1) && text[0] == '%';
}

}  // namespace

// Sends the search to the server through the statement's lower-layer handle, passing 1 when the
// statement is asynchronous. CatalogReply then turns the status and any returned column
// descriptions into the ODBC code.
SQLRETURN DrvTables(DrvStmt* statement, const char* qualifier, const char* owner, const char* name,
                    uint32_t types) {
  LnaColumnDesc* columns = nullptr;
  uint16_t count = 0;
  int16_t status = LnaTablesSP(statement->lna, qualifier, owner, name, types, &columns, &count,
                               StmtIsAsync(statement) ? 1 : 0);
  return CatalogReply(statement, status, columns, count);
}

SQLRETURN DrvTablesQualifierList(DrvStmt* statement) {
  // A qualifier list is the search with "%" as qualifier, empty owner and name, and type mask 0.
  // The owner list below puts the "%" in the owner position instead.
  return DrvTables(statement, "%", "", "", 0);
}

SQLRETURN DrvTablesOwnerList(DrvStmt* statement) {
  return DrvTables(statement, "", "%", "", 0);
}

namespace {

// SQLTables inside its statement shell: the lists its patterns ask for, or
// the tables themselves. `strings`: qualifier, owner, name and type.
SQLRETURN ListTables(DrvStmt* statement, const CatalogString* strings) {
  const CatalogString& qualifier = strings[0];
  const CatalogString& owner = strings[1];
  const CatalogString& name = strings[2];
  const CatalogString& type = strings[3];
  // Zeroed so that `finish` can free all four on every path, including the paths that return
  // before anything is copied.
  ArgCopy copies[4] = {};
  uint16_t kind = kKindTables;
  SQLRETURN code = SQL_ERROR;
  // `code` stays SQL_ERROR on paths that never call, so OpenCatalogResult sees a failure there.
  auto finish = [&] {
    OpenCatalogResult(statement, kind, code);
    FreeArgCopy(copies, 4);
    return code;
  };
  auto call = [&](auto wrapper) { code = CatalogCall(statement, SQL_API_SQLTABLES, wrapper); };

  // A refused entry still goes through `finish`, so the copies are freed and the failing code is
  // reported.
  CatalogEntry entry = CatalogBegin(statement, SQL_API_SQLTABLES);
  if (entry == CatalogEntry::kRefused) return finish();
  if (entry == CatalogEntry::kResume) {
    // A resumed call continues the request the stored kind names, without looking at the new
    // arguments again. A table search resumes with null strings and mask 0.
    switch (statement->result_kind) {
      case kKindTables:
        call([&] { return DrvTables(statement, nullptr, nullptr, nullptr, 0); });
        return finish();
      case kKindQualifierList:
        kind = kKindQualifierList;
        call([&] { return DrvTablesQualifierList(statement); });
        return finish();
      case kKindOwnerList:
        kind = kKindOwnerList;
        call([&] { return DrvTablesOwnerList(statement); });
        return finish();
      // Other kinds, such as a table-type list (which is answered at once), fall through and are
      // treated as a fresh call.
      default:
        break;
    }
  }
  // Only fresh calls reach this check. A resumed call skips it because its first call left the
  // result open.
  if (!StmtCheckCatalogState(statement)) return finish();

  // Order matters: the owner test comes first. Empty requires a non-null pointer, so a null
  // qualifier or null name never asks for either list.
  if (Empty(qualifier.text, qualifier.length) && Empty(name.text, name.length) &&
      Percent(owner.text, owner.length)) {
    // The reset drops any earlier result before a new one is asked for. It is done only once the
    // request is known.
    DrvResetStmt(statement);
    kind = kKindOwnerList;
    call([&] { return DrvTablesOwnerList(statement); });
    return finish();
  }
  if (Empty(owner.text, owner.length) && Empty(name.text, name.length) &&
      Percent(qualifier.text, qualifier.length)) {
    DrvResetStmt(statement);
    kind = kKindQualifierList;
    call([&] { return DrvTablesQualifierList(statement); });
    return finish();
  }
  // Unlike the two lists above, null strings count here, so a call with every name null and type
  // "%" gets the local table-type list.
  if (NullOrEmpty(qualifier.text, qualifier.length) && NullOrEmpty(owner.text, owner.length) &&
      NullOrEmpty(name.text, name.length) && AsksTableTypes(type.text, type.length)) {
    DrvResetStmt(statement);
    kind = kKindTableTypeList;
    call([&] { return BuildTableTypeRows(statement); });
    return finish();
  }

  // Strings are copied only for a real table search. A bad length or an over-long name fails here,
  // before the reset, so the earlier result is kept.
  if (!CopyCatalogStrings(statement, strings, nullptr, 4, copies)) return finish();
  uint32_t mask = 0;
  // The types are parsed from the copy, so the application's buffer is not changed.
  if (ParseTableTypes(statement->conn, copies[3].text, &mask) != 0) mask = kAllTableTypes;
  DrvResetStmt(statement);
  call([&] { return DrvTables(statement, copies[0].text, copies[1].text, copies[2].text, mask); });
  return finish();
}

}  // namespace

SQLRETURN SQLTablesImpl(SQLHSTMT hstmt, SQLCHAR* szTableQualifier, SQLSMALLINT cbTableQualifier,
                        SQLCHAR* szTableOwner, SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                        SQLSMALLINT cbTableName, SQLCHAR* szTableType, SQLSMALLINT cbTableType) {
  // Order matters: ListTables reads qualifier, owner, name and type by index.
  const CatalogString strings[] = {
      {szTableQualifier, cbTableQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szTableOwner, cbTableOwner, SQL_MAX_OWNER_NAME_LEN},
      {szTableName, cbTableName, SQL_MAX_TABLE_NAME_LEN},
      {szTableType, cbTableType, 0},
  };
  return StatementEntry(
      hstmt, "SQLTables",
      [&](TraceHandle* trace) { TraceCatalogEntry(trace, "SQLTables", hstmt, strings, 4, ""); },
      [&](DrvStmt* statement) { return ListTables(statement, strings); });
}
