/*
 * Codes the connection pair list. Each pair is two i32 values. The list goes through the
 * counted-list helpers as a u16 count and an array of pairs. Freeing releases the array and resets
 * the list to empty.
 */
#include "wire/records/pair_list.h"

#include "wire/records/counted_list.h"

int XdrPutPair(MsgBuf* buf, const LnaPair* p) {
  return MsgBufPutI32(buf, p->first) && MsgBufPutI32(buf, p->second);
}

int XdrGetPair(MsgBuf* buf, LnaPair* p) {
  return MsgBufGetI32(buf, &p->first) && MsgBufGetI32(buf, &p->second);
}

int XdrPutPairArray(MsgBuf* buf, const LnaPairList* list) {
  // Each element is LnaPair-sized and packed by XdrPutPair through the MsgBufPutElem adapter.
  return XdrPutCountedList(buf, list->count, list->pairs, MsgBufPutElem<XdrPutPair>,
                           sizeof(LnaPair));
}

int XdrGetPairArray(MsgBuf* buf, LnaPairList* list) {
  // The helper hands back untyped storage, so it is received through a void* and cast afterwards.
  // The pointer is assigned even when ok is 0.
  void* pairs;
  int ok = XdrGetCountedList(buf, &list->count, &pairs, MsgBufGetElem<XdrGetPair>, sizeof(LnaPair),
                             nullptr);
  list->pairs = static_cast<LnaPair*>(pairs);
  return ok;
}

void XdrFreePairList(LnaPairList* list) {
  // Pairs hold no pointers of their own, so no per-element release is passed.
  MsgBufFreeArray(list->pairs, sizeof(LnaPair), nullptr);
  list->pairs = nullptr;
  list->count = 0;
}
