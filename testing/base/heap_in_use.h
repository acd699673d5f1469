// The bytes the program's live allocations take now: the sanitizer's own
// count where its heap serves the program, else the C library's (every
// arena, and the blocks it maps on their own). Tests that show what a
// server holds compare two readings.
#pragma once

#include <cstddef>

size_t HeapInUse();
