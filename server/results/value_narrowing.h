// The client takes integers, reals and dates in forms narrower than what a
// backend may hold in a column so described (SQLite keeps any 64-bit
// integer, fraction or time of day in any column), and a backend's driver
// asked for the narrow form cuts such a value without a word. The server
// reads those values in a wide form and narrows them itself, so that a
// value that does not fit is reported, never cut.
#pragma once

#include <cstdint>
#include <vector>

#include "server/backend/backend.h"

namespace velsrv {

// The C type a value the client wants as `c_type` is read in from the
// backend: a double for the integer and real types, a timestamp for a date,
// `c_type` itself for every other.
int16_t WideReadCType(int16_t c_type);

// The value `wide` (read as WideReadCType(c_type), in this machine's layout
// of its C structure) in the form of `c_type` into `out`. Success; with
// information and 01S07 when a fraction or a time of day is dropped; an
// error and 22003 when the value lies outside what `c_type` holds. `column`
// (from 1) names the value in the diagnostic.
BackendRc NarrowValue(int16_t c_type, const uint8_t* wide, uint16_t column,
                      std::vector<uint8_t>* out, DiagList* diags);

// The other way: a value held in the form of `c_type` (as NarrowValue made
// it) into `wide`, 16 bytes, in the form WideReadCType(c_type) reads, so
// that it narrows again to the same value. Nothing is lost on the way.
void WidenValue(int16_t c_type, const std::vector<uint8_t>& narrow, uint8_t* wide);

}  // namespace velsrv
