// What a backend's refusal of a login says about the password it was
// given: the address back-off counts only refusals that may be a wrong
// one.
#pragma once

#include "server/backend/backend.h"

namespace velsrv {

// False when every diagnostic of the refused connect tells of something
// else: a timeout (the backend's, or the wait for its driver's turn), the
// driver manager's own (a data source or driver that cannot be found or
// loaded, reported with an IM state or as a warning), memory, or a link
// that failed. Drivers report a wrong password in states of their own
// choosing (28000, 08001, ...): anything else may be one.
bool RefusalMayBeAGuess(const DiagList& refusal);

}  // namespace velsrv
