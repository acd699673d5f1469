// The administrative users reply: an array of user-list elements.
#include "wire/fuzz/fuzz_reply.h"
#include "wire/records/user_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Only an array is decoded, so leftover bytes make FuzzReply's all-read check fail.
  FuzzReply(data, size, [](MsgBuf* buf) {
    void* lists = nullptr;
    // The release function lets a failed element's predecessors be freed before the array itself.
    int ok = MsgBufGetArray(buf, &lists, MsgBufGetElem<XdrUserList>, sizeof(LnaUserList), nullptr,
                            MsgBufRelease<XdrFreeUserList>);
    // Called on both outcomes; a null array left by a failure or an empty list does nothing.
    MsgBufFreeArray(lists, sizeof(LnaUserList), MsgBufRelease<XdrFreeUserList>);
    return ok;
  });
  return 0;
}
