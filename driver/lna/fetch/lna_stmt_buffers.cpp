/*
 * Holds and releases the fetch memory a statement keeps between calls: the current row block, a
 * block set aside while decoders may still read it, the decoder array, and the per-column request
 * and spill arrays. LnaSetBlockAside comes before the next block is requested and
 * LnaFreeBlockAside after it is decoded. LnaResetStmt clears the decoders and spilled values for a
 * new result. LnaSetResultColumns rebuilds the column arrays from a result's descriptions.
 */
#include "driver/lna/fetch/lna_stmt_buffers.h"

#include "common/memory/memory.h"
#include "driver/lna/call/lna_errors.h"

void LnaFreeBlockBytes(LnaStatement* stmt) {
  XdrFreeRowBlock(&stmt->block);
  stmt->block = LnaRowBlock{};
}

void LnaSetBlockAside(LnaStatement* stmt) {
  // A block aside already is the one the decoders read: this one they never
  // did.
  if (stmt->decoded_block.bytes != nullptr) {
    // Moving this block aside would overwrite the one already there and lose its bytes, so this
    // block is freed instead.
    LnaFreeBlockBytes(stmt);
    return;
  }
  // A move: `block` is cleared right after, so the bytes have a single owner.
  stmt->decoded_block = stmt->block;
  stmt->block = LnaRowBlock{};
}

void LnaFreeBlockAside(LnaStatement* stmt) {
  XdrFreeRowBlock(&stmt->decoded_block);
  stmt->decoded_block = LnaRowBlock{};
}

void LnaFreeDecoders(LnaStatement* stmt) {
  LnaFreeBlockBytes(stmt);
  LnaFreeBlockAside(stmt);
  if (stmt->decoders != nullptr) {
    // The array was made for the column count of its result.
    size_t n = MemSize(stmt->decoders) / sizeof(RowBlockDecoder);
    for (size_t i = 0; i < n; ++i) FreeRowBlock(&stmt->decoders[i]);
    MemFree(stmt->decoders);
    stmt->decoders = nullptr;
  }
}

namespace {

void FreeSpilledValues(LnaStatement* stmt) {
  if (stmt->spills == nullptr) return;
  // Only each column's spilled bytes are freed; the spills array itself is kept.
  for (int16_t i = 0; i < stmt->column_count; ++i) LnaSpillFree(&stmt->spills[i]);
}

}  // namespace

void LnaResetStmt(LnaStatement* stmt) {
  LnaFreeDecoders(stmt);
  FreeSpilledValues(stmt);
  stmt->fetch_state = kLnaNewResult;
}

void LnaFreeColumnState(LnaStatement* stmt) {
  FreeSpilledValues(stmt);
  MemFree(stmt->spills);
  stmt->spills = nullptr;
  MemFree(stmt->columns);
  stmt->columns = nullptr;
  stmt->column_count = 0;
}

int16_t LnaSetResultColumns(LnaStatement* stmt, uint16_t count, const LnaColumnDesc* columns) {
  constexpr int16_t kLongVarChar = -1;
  constexpr int16_t kLongVarBinary = -4;
  // The old arrays go first, so if allocation fails below, the statement has no columns rather
  // than stale ones.
  LnaFreeColumnState(stmt);
  if (count > 0) {
    stmt->columns = static_cast<LnaFetchRequest*>(MemAlloc(sizeof(LnaFetchRequest) * count));
    stmt->spills = static_cast<LnaSpill*>(MemAlloc(sizeof(LnaSpill) * count));
    // If either allocation fails, both are freed, column_count is 0 and a memory diagnostic is
    // posted.
    if (stmt->columns == nullptr || stmt->spills == nullptr) {
      LnaFreeColumnState(stmt);
      PostLnaError(nullptr, stmt, kLnaMsgNoMemory, 0, kLocResultColumns);
      return kLnaFailed;
    }
  }
  stmt->fetch_state = kLnaNewResult;
  stmt->column_count = static_cast<int16_t>(count);
  stmt->long_columns = 0;
  // Without descriptions, no column is marked long.
  if (columns == nullptr) return kLnaOk;
  for (uint16_t i = 0; i < count; ++i) {
    // A single long column is enough to set the statement-wide long_columns flag.
    if (columns[i].sql_type == kLongVarChar || columns[i].sql_type == kLongVarBinary) {
      stmt->columns[i].long_column = 1;
      stmt->long_columns = 1;
    }
  }
  return kLnaOk;
}
