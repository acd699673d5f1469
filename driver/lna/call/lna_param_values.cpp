/*
 * Turns the caller's parameter bindings into wire descriptor lists and copies returned values back
 * into the bindings. Input descriptors carry their values, while output descriptors describe the
 * expected values without their bytes. After the call, each returned value is copied into its
 * binding through CopyTypedValue, and LnaFreeDescs releases the built arrays and the whole
 * returned list. The built lists borrow the callers' text and binary buffers, so those buffers
 * must outlive the call.
 */
#include "driver/lna/call/lna_param_values.h"

#include <cstring>

#include "common/memory/memory.h"

namespace {

// A value_length of kValueNull, of -2, or at or below -100 sends no value bytes; any other length
// sends the value.
constexpr int32_t kDataAtExec = -2;
constexpr int32_t kLowestPlainLength = -100;

// Known C types form one contiguous range; anything outside it has no wire form and carries no
// value.
bool KnownCType(int16_t c_type) {
  return c_type >= kCTypeUTinyInt && c_type <= kCTypeTimestamp;
}

void FillCommon(const ParamValueEntry& entry, LnaDescriptor* d) {
  d->number = entry.number;
  d->param_type = entry.param_type;
  d->sql_type = entry.sql_type;
  d->precision = static_cast<int32_t>(entry.column_size);
  d->scale = entry.scale;
  d->buffer_size = entry.buffer_length;
  d->value.c_type = entry.c_type;
  d->value.length = entry.value_length;
}

LnaDescriptor* NewDescs(uint16_t count) {
  // A count of 0 allocates nothing and gives a null array.
  return count > 0 ? static_cast<LnaDescriptor*>(MemAlloc(sizeof(LnaDescriptor) * count)) : nullptr;
}

}  // namespace

void CopyFixedValue(const ParamValueEntry& entry, LnaTypedValue* out) {
  // Text and binary values are borrowed by address, not copied. Fixed-size ones have
  // CTypeFixedSize bytes copied into the raw payload.
  if (!KnownCType(entry.c_type) || entry.value == nullptr) return;
  if (entry.c_type == kCTypeChar || entry.c_type == kCTypeBinary) {
    out->value.text = static_cast<char*>(entry.value);
    return;
  }
  int32_t size = CTypeFixedSize(entry.c_type);
  if (size > 0) std::memcpy(out->value.raw, entry.value, static_cast<size_t>(size));
}

int CopyTypedValue(LnaTypedValue* received, int16_t c_type, void* buffer, int32_t buffer_size) {
  // A reply of another C type than the binding asked for is freed and refused without writing to
  // the buffer.
  if (received->c_type != c_type) {
    XdrFreeTypedValue(received);
    return 0;
  }
  if (KnownCType(c_type) && buffer != nullptr) {
    // Example: "abcdefgh" into a 4-byte buffer gives n 8, cut to 3, so the buffer holds "abc" and
    // a NUL. A buffer size of 0 or less gets nothing, not even the NUL.
    size_t room = buffer_size > 0 ? static_cast<size_t>(buffer_size) : 0;
    if (c_type == kCTypeChar) {
      size_t n = 0;
      if (received->value.text != nullptr && received->length > 0)
        n = strnlen(received->value.text, static_cast<size_t>(received->length));
      if (room > 0) {
        if (n > room - 1) n = room - 1;
        // An empty last piece of a long value comes without any bytes.
        if (n > 0) std::memcpy(buffer, received->value.text, n);
        static_cast<char*>(buffer)[n] = '\0';
      }
    } else if (c_type == kCTypeBinary) {
      // Binary is cut to the buffer size and gets no terminator.
      size_t n = received->length > 0 ? static_cast<size_t>(received->length) : 0;
      if (n > room) n = room;
      if (n > 0 && received->value.bytes != nullptr) std::memcpy(buffer, received->value.bytes, n);
    } else {
      int32_t size = CTypeFixedSize(c_type);
      if (size > 0) std::memcpy(buffer, received->value.raw, static_cast<size_t>(size));
    }
  }
  XdrFreeTypedValue(received);
  return 1;
}

int LnaBuildParamDescs(uint16_t count, const ParamValueEntry* entries, LnaDescList* out) {
  *out = LnaDescList{};
  if (count == 0 || entries == nullptr) return 1;
  LnaDescriptor* descs = NewDescs(count);
  if (descs == nullptr) return 0;
  for (uint16_t i = 0; i < count; ++i) {
    const ParamValueEntry& e = entries[i];
    LnaDescriptor& d = descs[i];
    FillCommon(e, &d);
    if (e.value_length != kValueNull && e.value_length != kDataAtExec &&
        e.value_length > kLowestPlainLength) {
      CopyFixedValue(e, &d.value);
      // A fixed-size value sent with length 0 takes its C type's fixed size as its length.
      if (e.value_length == 0 && CTypeFixedSize(e.c_type) > 0)
        d.value.length = CTypeFixedSize(e.c_type);
    }
  }
  out->count = count;
  out->descs = descs;
  return 1;
}

int LnaBuildColumnDescs(uint16_t count, const ParamValueEntry* entries, LnaDescList* out) {
  *out = LnaDescList{};
  if (count == 0 || entries == nullptr) return 1;
  LnaDescriptor* descs = NewDescs(count);
  if (descs == nullptr) return 0;
  for (uint16_t i = 0; i < count; ++i) {
    const ParamValueEntry& e = entries[i];
    LnaDescriptor& d = descs[i];
    FillCommon(e, &d);
    d.value.value = LnaValuePayload{};
    if (CTypeFixedSize(e.c_type) > 0) {
      // Whether the application gave a buffer for the value.
      d.value.value.u16 = e.value == nullptr ? 1 : 0;
    } else if (!KnownCType(e.c_type)) {
      // A C type the wire has no form for goes without a value.
      d.value.length = 0;
    }
    // A text or binary goes without bytes: its payload is an address,
    // and none is sent for a value that comes back.
  }
  out->count = count;
  out->descs = descs;
  return 1;
}

int LnaKeepColumnDescs(uint16_t count, ParamValueEntry* entries, LnaDescList* returned) {
  if (entries == nullptr) return 1;
  int all_kept = 1;
  // n is how many returned values pair with bindings: the smaller of count and the reply's count,
  // or 0 when the reply has no array. Bindings past n are set to NULL, so three bindings and two
  // returned values leave the third NULL.
  uint16_t n = returned->descs == nullptr ? 0 : count < returned->count ? count : returned->count;
  for (uint16_t i = 0; i < count; ++i) {
    // The length the request carried is the application's own: a value
    // that came back NULL, or not at all, is NULL.
    if (i >= n || returned->descs[i].value.length == kValueNull) {
      entries[i].value_length = kValueNull;
      continue;
    }
    LnaTypedValue& v = returned->descs[i].value;
    // The length is read before CopyTypedValue frees the value. It is the full length the server
    // sent, so "abcdefgh" cut to "abc" still reports 8.
    int32_t length = v.length;
    if (!CopyTypedValue(&v, entries[i].c_type, entries[i].value, entries[i].buffer_length)) {
      // A refused value keeps its binding's earlier length, and the loop goes on with the rest;
      // the result only tells that some value was refused.
      all_kept = 0;
      continue;
    }
    entries[i].value_length = length;
  }
  return all_kept;
}

void LnaFreeDescs(LnaDescList* params, LnaDescList* columns, LnaDescList* returned) {
  // The built lists borrow the callers' texts: only the arrays are freed.
  MemFree(params->descs);
  *params = LnaDescList{};
  MemFree(columns->descs);
  *columns = LnaDescList{};
  // Unlike the built lists, the returned list owns its values, so XdrFreeDescList frees the whole
  // list.
  XdrFreeDescList(returned);
}
