/*
 * Charges and releases bytes against a per-connection account and the shared server budget using
 * lock-free compare-and-swap loops. MemoryCharge::Resize turns a holder's new size into a Take or
 * Give of the difference. An account takes from its own bound first and then from the budget,
 * undoing its own step when the server refuses.
 */
#include "server/session/memory_budget.h"

#include <algorithm>

namespace velsrv {

bool MemoryBudget::Take(uint64_t n) {
  uint64_t held = held_.load();
  do {
    // Written as held > limit - n so that held + n cannot overflow; n > limit is tested first so
    // the subtraction cannot underflow. A failed exchange reloads held and checks again.
    if (n > server_limit_ || held > server_limit_ - n) return false;
  } while (!held_.compare_exchange_weak(held, held + n));
  return true;
}

MemoryRefusal MemoryAccount::Take(uint64_t n) {
  const uint64_t limit = budget_.connection_limit();
  uint64_t held = held_.load();
  do {
    if (n > limit || held > limit - n) return MemoryRefusal::kConnection;
  } while (!held_.compare_exchange_weak(held, held + n));
  // Between the two takes, the account briefly holds n that the server may refuse; it is given
  // back in that case, so a refusal leaves every total unchanged.
  if (budget_.Take(n)) return MemoryRefusal::kNone;
  held_.fetch_sub(n);
  return MemoryRefusal::kServer;
}

void MemoryAccount::Give(uint64_t n) {
  uint64_t held = held_.load();
  do {
    // Clamped to what the account holds so its total never drops below zero, and only the clamped
    // amount goes back to the budget.
    n = std::min(n, held);
  } while (!held_.compare_exchange_weak(held, held - n));
  budget_.Give(n);
}

std::string MemoryAccount::RefusalText(MemoryRefusal refusal) const {
  if (refusal == MemoryRefusal::kConnection)
    return "Memory allocation failure: what this connection's statements hold (parameters, result "
           "rows and values, and the rows the data source keeps for their open results) would pass "
           "the server's bound of " +
           std::to_string(budget_.connection_limit()) +
           " bytes per connection; free statements, close their results or finish their data at "
           "execution.";
  return "Memory allocation failure: the server holds as much for its clients as it may (" +
         std::to_string(budget_.server_limit()) + " bytes); try again later.";
}

MemoryRefusal MemoryCharge::Resize(uint64_t bytes) {
  if (account_ == nullptr || bytes == bytes_) {
    bytes_ = bytes;
    return MemoryRefusal::kNone;
  }
  // Only the difference moves, so shrinking from 400 to 100 gives back 300; a refused growth
  // returns before bytes_ changes.
  if (bytes < bytes_) {
    account_->Give(bytes_ - bytes);
  } else {
    MemoryRefusal r = account_->Take(bytes - bytes_);
    if (r != MemoryRefusal::kNone) return r;
  }
  bytes_ = bytes;
  return MemoryRefusal::kNone;
}

}  // namespace velsrv
