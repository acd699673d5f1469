/*
 * Reads and writes a table type as its name field followed by its i32 mask bit.
 */
#include "wire/records/table_type.h"

#include "wire/records/xdr_fields.h"

int XdrTableType(MsgBuf* buf, LnaTableType* t) {
  return XdrGetField(buf, t->name) && MsgBufGetI32(buf, &t->bit);
}

int XdrPutTableType(MsgBuf* buf, const LnaTableType* t) {
  return XdrPutField(buf, t->name) && MsgBufPutI32(buf, t->bit);
}
