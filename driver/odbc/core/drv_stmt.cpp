/*
 * Releases what a statement's result set and parameter descriptions hold, nulling each pointer and
 * zeroing the pool id so a second reset frees nothing twice.
 */
#include "driver/odbc/core/drv_stmt.h"

#include "common/memory/memory.h"
#include "common/memory/pool.h"
#include "common/memory/rec_array.h"

void FreeResultBuffers(DrvStmt* statement) {
  // Fetch buffers are freed only while a column list exists.
  if (statement->columns == nullptr) return;
  MemFree(statement->fetch_buffers);
  statement->fetch_buffers = nullptr;
}

void DrvResetStmt(DrvStmt* statement) {
  FreeResultBuffers(statement);
  if (statement->result_pool != 0) {
    PoolDestroy(statement->result_pool);
    statement->result_pool = 0;
  }
  ArrDestroy(statement->columns);
  statement->columns = nullptr;
  ArrDestroy(statement->param_descs);
  statement->param_descs = nullptr;
  statement->marker_count = 0;
}
