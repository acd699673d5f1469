/*
 * Runs the catalog call named by request.procedure on the handle's connection. The outputs are
 * copied from the reply whatever the status, so on failure they hold whatever the discard step
 * left in reply.
 */
#include "driver/lna/stubs/catalog_stubs.h"

#include "driver/lna/stubs/rpc_stub.h"
#include "wire/records/counted_array.h"

int16_t _rpcLnaCatalogSP(RpcConnection** handle, const CatalogRequest& request,
                         LnaColumnDesc** columns, uint16_t* count) {
  ColumnDescList reply;
  int16_t status = RpcRun(
      RpcHandleConn(handle), request.procedure, [&](MsgBuf* b) { return Encode(b, request); },
      [&](MsgBuf* b) { return Decode(b, &reply); },
      [&] { FreeCountedArray(&reply.columns, &reply.count); });
  *columns = reply.columns;
  *count = reply.count;
  return status;
}
