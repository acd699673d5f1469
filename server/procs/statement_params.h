// The parameters of an execution: read from the two descriptor lists of the
// request (values to the server, values back to the client), bound to the
// backend, and the values that go back.
#pragma once

#include <string>
#include <vector>

#include "server/config/config.h"
#include "server/session/memory_budget.h"
#include "server/session/server_statement.h"
#include "wire/records/descriptor.h"

namespace velsrv {

// Why an execution's parameter values beyond kMaxParamBytes are refused
// (SQLSTATE 22001).
constexpr char kParamBytesExceeded[] =
    "Maximum parameter data length exceeded: an execution's parameter values hold 64 MB at most.";

// Builds the statement's parameters from the lists. False, with a SQLSTATE
// and a text, for a list the server cannot take (values beyond
// kMaxParamBytes among them).
bool BuildParams(const LnaDescList& inputs, const LnaDescList& outputs,
                 std::vector<ServerParam>* params, const char** sqlstate, std::string* error);

// Binds every parameter (after dropping the backend's earlier bindings).
BackendRc BindParams(BackendStatement& backend, std::vector<ServerParam>& params, DiagList* diags);

// What the parameters hold, and will hold once bound (the room of the
// values that go back), as the memory bounds count it.
uint64_t HeldParamBytes(const std::vector<ServerParam>& params);

// The bytes of the text and binary values the parameters were given with
// the request: where the data at execution of the same execution starts.
uint64_t InlineParamBytes(const std::vector<ServerParam>& params);

// Appends a piece of a data-at-execution value, its growth charged to
// `held` (the charge of all the statement's parameters); false when the
// values `gathered` so far would grow beyond kMaxParamBytes, or when a
// memory bound refuses it (`refusal` says which). A null piece makes the
// value null.
bool AppendPiece(ServerParam* param, const LnaTypedValue& piece, uint64_t* gathered,
                 MemoryCharge* held, MemoryRefusal* refusal);

// The values the client asked back, by parameter number, as descriptors
// pointing into the parameters.
std::vector<LnaDescriptor> ReturnedValues(const std::vector<ServerParam>& params);

}  // namespace velsrv
