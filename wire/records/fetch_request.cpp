/*
 * Packs and unpacks one fetch request as i16 C type, i32 length and u16 long-column flag, in that
 * order, returning 0 at the first field that fails.
 */
#include "wire/records/fetch_request.h"

#include "wire/records/xdr_fields.h"

int XdrPutFetchRequest(MsgBuf* buf, const LnaFetchRequest* r) {
  return XdrPutI16(buf, r->c_type) && MsgBufPutI32(buf, r->length) &&
         MsgBufPutU16(buf, r->long_column);
}

int XdrGetFetchRequest(MsgBuf* buf, LnaFetchRequest* r) {
  return XdrGetI16(buf, &r->c_type) && MsgBufGetI32(buf, &r->length) &&
         MsgBufGetU16(buf, &r->long_column);
}
