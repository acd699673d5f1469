/*
 * Reads and writes a diagnostic as SQLSTATE text, then i32 native error, then message text,
 * stopping at the first step that fails.
 */
#include "wire/records/diag_record.h"

#include "wire/records/xdr_fields.h"

int XdrDiagRecord(MsgBuf* buf, LnaDiagRecord* d) {
  return XdrGetField(buf, d->sqlstate) && MsgBufGetI32(buf, &d->native_error) &&
         XdrGetField(buf, d->text);
}

int XdrPutDiagRecord(MsgBuf* buf, const LnaDiagRecord* d) {
  return XdrPutField(buf, d->sqlstate) && MsgBufPutI32(buf, d->native_error) &&
         XdrPutField(buf, d->text);
}
