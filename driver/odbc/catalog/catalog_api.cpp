/*
 * Implements the driver's nine catalog functions in two layers. Each SQL...Impl entry describes
 * the caller's string arguments and hands them to CatalogFunction with its API number, result kind
 * and trace tail. Each string is described by its pointer, its length and the info id that caps
 * it. CatalogFunction checks and copies the strings, then calls back the entry's lambda with the
 * copies. The lambda calls the matching Drv function, which runs the remote procedure with the
 * statement's async flag. It then passes the status and the described columns to CatalogReply,
 * which turns them into a result set.
 */
#include "driver/odbc/catalog/catalog_api.h"

#include <sqlext.h>

#include <cstdio>

#include "driver/lna/call/lna_call.h"
#include "driver/odbc/catalog/catalog_worker.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/core/stmt_state.h"
#include "driver/odbc/fetch/catalog_columns.h"
#include "wire/records/column_desc.h"

namespace {

// SQL_API numbers of the catalog functions.
enum : uint16_t {
  // Each number goes to CatalogBegin as the api and is kept as the pending function while an async
  // call runs. A repeated call resumes only when it uses the same number, so the values must stay
  // distinct.
  kApiColumns = 40,
  kApiSpecialColumns = 52,
  kApiStatistics = 53,
  kApiColumnPrivileges = 56,
  kApiForeignKeys = 60,
  kApiPrimaryKeys = 65,
  kApiProcedureColumns = 66,
  kApiProcedures = 67,
  kApiTablePrivileges = 70,
};

// A server operation's reply: the columns it describes and their count.
struct Reply {
  // Filled by the remote call, then handed to CatalogReply, which frees it whether or not a result
  // set is built.
  LnaColumnDesc* columns = nullptr;
  // Number of entries in columns, passed unchanged to the result-set builder.
  uint16_t count = 0;
};

// Turns the statement's async mode into the 0 or 1 flag the remote calls take; it is read afresh
// on every call, resumed ones included.
uint8_t Async(const DrvStmt* statement) {
  return StmtIsAsync(statement) ? 1 : 0;
}

}  // namespace

// Runs the remote columns procedure with the four search strings and lets CatalogReply map its
// status. On an error or still-executing status no result set is built; otherwise the described
// columns become the statement's result set. Reply starts as null and 0, which is what
// CatalogReply gets if the call leaves them unset. The Drv functions below follow the same three
// steps.
SQLRETURN DrvColumns(DrvStmt* statement, const char* qualifier, const char* owner,
                     const char* table, const char* column) {
  Reply r;
  int16_t status = LnaColumnsSP(statement->lna, qualifier, owner, table, column, &r.columns,
                                &r.count, Async(statement));
  return CatalogReply(statement, status, r.columns, r.count);
}

// The arguments keep the order qualifier, owner, table, column, the same order as the strings
// array of its Impl entry and so of the copies.
SQLRETURN DrvColumnPrivileges(DrvStmt* statement, const char* qualifier, const char* owner,
                              const char* table, const char* column) {
  Reply r;
  int16_t status = LnaColumnPrivilegesSP(statement->lna, qualifier, owner, table, column,
                                         &r.columns, &r.count, Async(statement));
  return CatalogReply(statement, status, r.columns, r.count);
}

// The primary-key table's three names come before the foreign-key table's three, matching slots 0
// to 2 and 3 to 5 of the copies.
SQLRETURN DrvForeignKeys(DrvStmt* statement, const char* pk_qualifier, const char* pk_owner,
                         const char* pk_table, const char* fk_qualifier, const char* fk_owner,
                         const char* fk_table) {
  Reply r;
  int16_t status = LnaForeignKeysSP(statement->lna, pk_qualifier, pk_owner, pk_table, fk_qualifier,
                                    fk_owner, fk_table, &r.columns, &r.count, Async(statement));
  return CatalogReply(statement, status, r.columns, r.count);
}

// Takes three strings, so its Impl entry passes count 3 and only slots 0 to 2 of the copies are
// filled.
SQLRETURN DrvPrimaryKeys(DrvStmt* statement, const char* qualifier, const char* owner,
                         const char* table) {
  Reply r;
  int16_t status = LnaPrimaryKeysSP(statement->lna, qualifier, owner, table, &r.columns, &r.count,
                                    Async(statement));
  return CatalogReply(statement, status, r.columns, r.count);
}

// The third argument is a procedure name, capped in its Impl entry by the procedure-name limit
// rather than a table-name limit.
SQLRETURN DrvProcedureColumns(DrvStmt* statement, const char* qualifier, const char* owner,
                              const char* procedure, const char* column) {
  Reply r;
  int16_t status = LnaProcedureColumnsSP(statement->lna, qualifier, owner, procedure, column,
                                         &r.columns, &r.count, Async(statement));
  return CatalogReply(statement, status, r.columns, r.count);
}

// Same shape as DrvPrimaryKeys, but its third string is a procedure name.
SQLRETURN DrvProcedures(DrvStmt* statement, const char* qualifier, const char* owner,
                        const char* procedure) {
  Reply r;
  int16_t status = LnaProceduresSP(statement->lna, qualifier, owner, procedure, &r.columns,
                                   &r.count, Async(statement));
  return CatalogReply(statement, status, r.columns, r.count);
}

// column_type, scope and nullable go to the remote call as given, without the bounding and copying
// the strings get.
SQLRETURN DrvSpecialColumns(DrvStmt* statement, uint16_t column_type, const char* qualifier,
                            const char* owner, const char* table, uint16_t scope,
                            uint16_t nullable) {
  Reply r;
  int16_t status = LnaSpecialColumnsSP(statement->lna, column_type, qualifier, owner, table, scope,
                                       nullable, &r.columns, &r.count, Async(statement));
  return CatalogReply(statement, status, r.columns, r.count);
}

// unique and accuracy travel as plain numbers, like the numeric arguments of DrvSpecialColumns,
// and only the three strings are copied.
SQLRETURN DrvStatistics(DrvStmt* statement, const char* qualifier, const char* owner,
                        const char* table, uint16_t unique, uint16_t accuracy) {
  Reply r;
  int16_t status = LnaStatisticsSP(statement->lna, qualifier, owner, table, unique, accuracy,
                                   &r.columns, &r.count, Async(statement));
  return CatalogReply(statement, status, r.columns, r.count);
}

// Three strings in the order qualifier, owner, table, as in its Impl entry.
SQLRETURN DrvTablePrivileges(DrvStmt* statement, const char* qualifier, const char* owner,
                             const char* table) {
  Reply r;
  int16_t status = LnaTablePrivilegesSP(statement->lna, qualifier, owner, table, &r.columns,
                                        &r.count, Async(statement));
  return CatalogReply(statement, status, r.columns, r.count);
}

// Each CatalogString pairs the caller's pointer and length with the GetInfo id whose answer caps
// that string. When the server answers 0 or the query fails, the cap falls back to 255. The count
// passed beside the array must equal its size and stay within kMaxCatalogStrings, the size of the
// copies array. A null copy order copies in array order, and an empty tail adds nothing between
// the last string and the closing parenthesis of the trace line.
SQLRETURN SQLColumnsImpl(SQLHSTMT hstmt, SQLCHAR* szTableQualifier, SQLSMALLINT cbTableQualifier,
                         SQLCHAR* szTableOwner, SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                         SQLSMALLINT cbTableName, SQLCHAR* szColumnName, SQLSMALLINT cbColumnName) {
  const CatalogString strings[] = {
      {szTableQualifier, cbTableQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szTableOwner, cbTableOwner, SQL_MAX_OWNER_NAME_LEN},
      {szTableName, cbTableName, SQL_MAX_TABLE_NAME_LEN},
      {szColumnName, cbColumnName, SQL_MAX_COLUMN_NAME_LEN},
  };
  // The lambda captures nothing, so it sees only the copies, and a[i] is always the copy of
  // strings[i].
  return CatalogFunction(hstmt, "SQLColumns", kApiColumns, kKindColumns, strings, 4, nullptr, "",
                         [](DrvStmt* statement, const ArgCopy* a) {
                           return DrvColumns(statement, a[0].text, a[1].text, a[2].text, a[3].text);
                         });
}

SQLRETURN SQLColumnPrivilegesImpl(SQLHSTMT hstmt, SQLCHAR* szTableQualifier,
                                  SQLSMALLINT cbTableQualifier, SQLCHAR* szTableOwner,
                                  SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                                  SQLSMALLINT cbTableName, SQLCHAR* szColumnName,
                                  SQLSMALLINT cbColumnName) {
  // The same four strings and limits as SQLColumns; only the name, API number and result kind
  // differ.
  const CatalogString strings[] = {
      {szTableQualifier, cbTableQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szTableOwner, cbTableOwner, SQL_MAX_OWNER_NAME_LEN},
      {szTableName, cbTableName, SQL_MAX_TABLE_NAME_LEN},
      {szColumnName, cbColumnName, SQL_MAX_COLUMN_NAME_LEN},
  };
  return CatalogFunction(hstmt, "SQLColumnPrivileges", kApiColumnPrivileges, kKindColumnPrivileges,
                         strings, 4, nullptr, "", [](DrvStmt* statement, const ArgCopy* a) {
                           return DrvColumnPrivileges(statement, a[0].text, a[1].text, a[2].text,
                                                      a[3].text);
                         });
}

SQLRETURN SQLForeignKeysImpl(SQLHSTMT hstmt, SQLCHAR* szPkTableQualifier,
                             SQLSMALLINT cbPkTableQualifier, SQLCHAR* szPkTableOwner,
                             SQLSMALLINT cbPkTableOwner, SQLCHAR* szPkTableName,
                             SQLSMALLINT cbPkTableName, SQLCHAR* szFkTableQualifier,
                             SQLSMALLINT cbFkTableQualifier, SQLCHAR* szFkTableOwner,
                             SQLSMALLINT cbFkTableOwner, SQLCHAR* szFkTableName,
                             SQLSMALLINT cbFkTableName) {
  // Six strings, the most any entry here passes. The first three name the primary-key table and
  // the last three the foreign-key table.
  const CatalogString strings[] = {
      {szPkTableQualifier, cbPkTableQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szPkTableOwner, cbPkTableOwner, SQL_MAX_OWNER_NAME_LEN},
      {szPkTableName, cbPkTableName, SQL_MAX_TABLE_NAME_LEN},
      {szFkTableQualifier, cbFkTableQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szFkTableOwner, cbFkTableOwner, SQL_MAX_OWNER_NAME_LEN},
      {szFkTableName, cbFkTableName, SQL_MAX_TABLE_NAME_LEN},
  };
  // Both qualifiers, then both owners, then both tables.
  static constexpr uint32_t kPairs[] = {0, 3, 1, 4, 2, 5};
  // kPairs changes only the order of copying, and so which error is posted. For example, if
  // strings 2 and 3 both fail to copy, 3 comes earlier in kPairs and only its error is posted,
  // since copying stops at the first failure. Each copy still lands at its own index, so a[0] to
  // a[5] keep the parameter order.
  return CatalogFunction(hstmt, "SQLForeignKeys", kApiForeignKeys, kKindForeignKeys, strings, 6,
                         kPairs, "", [](DrvStmt* statement, const ArgCopy* a) {
                           return DrvForeignKeys(statement, a[0].text, a[1].text, a[2].text,
                                                 a[3].text, a[4].text, a[5].text);
                         });
}

SQLRETURN SQLPrimaryKeysImpl(SQLHSTMT hstmt, SQLCHAR* szTableQualifier,
                             SQLSMALLINT cbTableQualifier, SQLCHAR* szTableOwner,
                             SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                             SQLSMALLINT cbTableName) {
  // Three strings with no column argument; slots 3 and up of the copies stay zeroed.
  const CatalogString strings[] = {
      {szTableQualifier, cbTableQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szTableOwner, cbTableOwner, SQL_MAX_OWNER_NAME_LEN},
      {szTableName, cbTableName, SQL_MAX_TABLE_NAME_LEN},
  };
  return CatalogFunction(hstmt, "SQLPrimaryKeys", kApiPrimaryKeys, kKindPrimaryKeys, strings, 3,
                         nullptr, "", [](DrvStmt* statement, const ArgCopy* a) {
                           return DrvPrimaryKeys(statement, a[0].text, a[1].text, a[2].text);
                         });
}

SQLRETURN SQLProcedureColumnsImpl(SQLHSTMT hstmt, SQLCHAR* szProcQualifier,
                                  SQLSMALLINT cbProcQualifier, SQLCHAR* szProcOwner,
                                  SQLSMALLINT cbProcOwner, SQLCHAR* szProcName,
                                  SQLSMALLINT cbProcName, SQLCHAR* szColumnName,
                                  SQLSMALLINT cbColumnName) {
  // The third string is capped by SQL_MAX_PROCEDURE_NAME_LEN rather than a table limit, and the
  // fourth by the column-name limit.
  const CatalogString strings[] = {
      {szProcQualifier, cbProcQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szProcOwner, cbProcOwner, SQL_MAX_OWNER_NAME_LEN},
      {szProcName, cbProcName, SQL_MAX_PROCEDURE_NAME_LEN},
      {szColumnName, cbColumnName, SQL_MAX_COLUMN_NAME_LEN},
  };
  return CatalogFunction(hstmt, "SQLProcedureColumns", kApiProcedureColumns, kKindProcedureColumns,
                         strings, 4, nullptr, "", [](DrvStmt* statement, const ArgCopy* a) {
                           return DrvProcedureColumns(statement, a[0].text, a[1].text, a[2].text,
                                                      a[3].text);
                         });
}

SQLRETURN SQLProceduresImpl(SQLHSTMT hstmt, SQLCHAR* szProcQualifier, SQLSMALLINT cbProcQualifier,
                            SQLCHAR* szProcOwner, SQLSMALLINT cbProcOwner, SQLCHAR* szProcName,
                            SQLSMALLINT cbProcName) {
  // As for SQLProcedureColumns, the procedure name has its own limit; there is no fourth string.
  const CatalogString strings[] = {
      {szProcQualifier, cbProcQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szProcOwner, cbProcOwner, SQL_MAX_OWNER_NAME_LEN},
      {szProcName, cbProcName, SQL_MAX_PROCEDURE_NAME_LEN},
  };
  return CatalogFunction(hstmt, "SQLProcedures", kApiProcedures, kKindProcedures, strings, 3,
                         nullptr, "", [](DrvStmt* statement, const ArgCopy* a) {
                           return DrvProcedures(statement, a[0].text, a[1].text, a[2].text);
                         });
}

// fColType, fScope and fNullable are not strings, so they bypass copying and tracing of text. The
// lambda captures them by reference, unlike the capture-free lambdas of the other entries.
SQLRETURN SQLSpecialColumnsImpl(SQLHSTMT hstmt, SQLUSMALLINT fColType, SQLCHAR* szTableQualifier,
                                SQLSMALLINT cbTableQualifier, SQLCHAR* szTableOwner,
                                SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                                SQLSMALLINT cbTableName, SQLUSMALLINT fScope,
                                SQLUSMALLINT fNullable) {
  const CatalogString strings[] = {
      {szTableQualifier, cbTableQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szTableOwner, cbTableOwner, SQL_MAX_OWNER_NAME_LEN},
      {szTableName, cbTableName, SQL_MAX_TABLE_NAME_LEN},
  };
  // The trace line shows fScope and fNullable after the strings as ", scope, nullable". The
  // longest form, ", 65535, 65535", is 14 characters and fits in 32. fColType does not appear in
  // the trace line.
  char tail[32];
  std::snprintf(tail, sizeof tail, ", %u, %u", static_cast<unsigned>(fScope),
                static_cast<unsigned>(fNullable));
  return CatalogFunction(hstmt, "SQLSpecialColumns", kApiSpecialColumns, kKindSpecialColumns,
                         strings, 3, nullptr, tail, [&](DrvStmt* statement, const ArgCopy* a) {
                           return DrvSpecialColumns(statement, fColType, a[0].text, a[1].text,
                                                    a[2].text, fScope, fNullable);
                         });
}

SQLRETURN SQLStatisticsImpl(SQLHSTMT hstmt, SQLCHAR* szTableQualifier, SQLSMALLINT cbTableQualifier,
                            SQLCHAR* szTableOwner, SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                            SQLSMALLINT cbTableName, SQLUSMALLINT fUnique, SQLUSMALLINT fAccuracy) {
  const CatalogString strings[] = {
      {szTableQualifier, cbTableQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szTableOwner, cbTableOwner, SQL_MAX_OWNER_NAME_LEN},
      {szTableName, cbTableName, SQL_MAX_TABLE_NAME_LEN},
  };
  // Same tail form as SQLSpecialColumns: with fUnique 0 and fAccuracy 1, the trace line ends ", 0,
  // 1)".
  char tail[32];
  std::snprintf(tail, sizeof tail, ", %u, %u", static_cast<unsigned>(fUnique),
                static_cast<unsigned>(fAccuracy));
  return CatalogFunction(hstmt, "SQLStatistics", kApiStatistics, kKindStatistics, strings, 3,
                         nullptr, tail, [&](DrvStmt* statement, const ArgCopy* a) {
                           return DrvStatistics(statement, a[0].text, a[1].text, a[2].text, fUnique,
                                                fAccuracy);
                         });
}

SQLRETURN SQLTablePrivilegesImpl(SQLHSTMT hstmt, SQLCHAR* szTableQualifier,
                                 SQLSMALLINT cbTableQualifier, SQLCHAR* szTableOwner,
                                 SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                                 SQLSMALLINT cbTableName) {
  // Three strings capped by the qualifier, owner and table-name limits, copied in array order.
  const CatalogString strings[] = {
      {szTableQualifier, cbTableQualifier, SQL_MAX_QUALIFIER_NAME_LEN},
      {szTableOwner, cbTableOwner, SQL_MAX_OWNER_NAME_LEN},
      {szTableName, cbTableName, SQL_MAX_TABLE_NAME_LEN},
  };
  return CatalogFunction(hstmt, "SQLTablePrivileges", kApiTablePrivileges, kKindTablePrivileges,
                         strings, 3, nullptr, "", [](DrvStmt* statement, const ArgCopy* a) {
                           return DrvTablePrivileges(statement, a[0].text, a[1].text, a[2].text);
                         });
}
