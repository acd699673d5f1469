#include "server/config/backend_refusal.h"

#include <algorithm>

namespace velsrv {

namespace {

bool SaysNothingOfThePassword(const std::string& state) {
  static const char* const kStates[] = {"S1T00", "HYT00", "HYT01", "S1001", "HY001", "08S01"};
  if (state.compare(0, 2, "IM") == 0 || state.compare(0, 2, "01") == 0) return true;
  return std::any_of(std::begin(kStates), std::end(kStates),
                     [&](const char* s) { return state == s; });
}

}  // namespace

bool RefusalMayBeAGuess(const DiagList& refusal) {
  return refusal.empty() || !std::all_of(refusal.begin(), refusal.end(), [](const Diag& d) {
           return SaysNothingOfThePassword(d.sqlstate);
         });
}

}  // namespace velsrv
