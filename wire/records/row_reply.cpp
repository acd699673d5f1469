/*
 * Unpacks, packs and frees the two row-reply records. Each unpacker clears its payload pointer
 * first, then reads the fixed fields and the byte array in wire order. The matching free returns
 * the record to that cleared state.
 */
#include "wire/records/row_reply.h"

#include "common/memory/memory.h"
#include "wire/records/xdr_fields.h"

int XdrRowBlock(MsgBuf* buf, LnaRowBlock* block) {
  // Cleared before any read, so the free function can run on a block whose unpack failed before
  // reaching its byte array.
  block->bytes = nullptr;
  block->data_length = 0;
  return XdrGetI16(buf, &block->status) && MsgBufGetU16(buf, &block->count) &&
         MsgBufGetU32(buf, &block->byte_count) &&
         MsgBufGetByteArray(buf, &block->bytes, &block->data_length);
}

int XdrPutRowBlock(MsgBuf* buf, const LnaRowBlock* block) {
  return XdrPutI16(buf, block->status) && MsgBufPutU16(buf, block->count) &&
         MsgBufPutU32(buf, block->byte_count) && XdrPutBytes(buf, block->bytes, block->data_length);
}

void XdrFreeRowBlock(LnaRowBlock* block) {
  MemFree(block->bytes);
  block->bytes = nullptr;
  block->data_length = 0;
}

int XdrSizedBytes(MsgBuf* buf, LnaSizedRow* row) {
  row->bytes = nullptr;
  row->data_length = 0;
  return MsgBufGetI32(buf, &row->size) && MsgBufGetByteArray(buf, &row->bytes, &row->data_length);
}

int XdrPutSizedBytes(MsgBuf* buf, const LnaSizedRow* row) {
  return MsgBufPutI32(buf, row->size) && XdrPutBytes(buf, row->bytes, row->data_length);
}

void XdrFreeSizedRow(LnaSizedRow* row) {
  MemFree(row->bytes);
  row->bytes = nullptr;
  row->data_length = 0;
}
