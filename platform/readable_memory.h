// Whether an address a caller passed can be read: an option's value may be a
// number or the address of a text, and only the memory behind it tells.
#pragma once

#include <cstddef>

// How many bytes from `address` on, `wanted` at most, can be read without a
// fault; 0 for the null address. Reads nothing into the caller's view.
size_t PlatReadableBytes(const void* address, size_t wanted);
