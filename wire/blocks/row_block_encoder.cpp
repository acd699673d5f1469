#include "wire/blocks/row_block_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string_view>

#include "common/memory/memory.h"
#include "wire/blocks/huffman.h"
#include "wire/blocks/huffman_encoder.h"
#include "wire/blocks/packed_bits.h"
#include "wire/byte_order.h"

namespace {

constexpr uint32_t kMaxFixedLength = 0xFFFF;
constexpr uint64_t kMaxValueData = 0x7FFFFFFFu;
constexpr uint64_t kNotPossible = UINT64_MAX;

inline uint32_t BitCount(uint32_t v) {
  return static_cast<uint32_t>(std::bit_width(v));
}

std::string_view View(const BlockValue& v) {
  return {reinterpret_cast<const char*>(v.data), static_cast<size_t>(v.length)};
}

// What the values allow, and each form's size before compression.
struct Shape {
  uint32_t nulls = 0;
  uint32_t min_length = 0;  // over the non-null values; 0 when there are none
  uint32_t max_length = 0;
  uint64_t total = 0;  // bytes of the non-null values
  // Dictionary: the row of each entry's first use, and each row's entry.
  std::vector<uint32_t> entry_rows;
  std::vector<uint32_t> row_entries;  // UINT32_MAX for a null
  uint32_t entry_min = 0;
  uint32_t entry_max = 0;
  uint64_t entry_total = 0;
  bool dictionary_fits = false;
};

// The fixed length L the packed lengths count from: the shortest value's
// length, or the most that L holds when every value is longer.
uint32_t BaseLength(uint32_t min_length) {
  return std::min(min_length, kMaxFixedLength);
}

uint32_t PackedWidth(uint32_t min_length, uint32_t max_length, bool null_slot) {
  return BitCount(max_length - BaseLength(min_length) + (null_slot ? 1 : 0));
}

void FindEntries(const BlockValue* values, uint32_t rows, Shape* s) {
  // An open-addressed table of entry numbers (UINT32_MAX: free), at least
  // twice as large as the entries it can hold, so that finding a value
  // allocates nothing beyond the table itself.
  uint32_t slots = std::bit_ceil(2 * std::min(rows, kMaxDictionarySize + 1) + 1);
  std::vector<uint32_t> table(slots, UINT32_MAX);
  std::hash<std::string_view> hash;
  s->row_entries.assign(rows, UINT32_MAX);
  for (uint32_t i = 0; i < rows; ++i) {
    if (values[i].length < 0) continue;
    std::string_view v = View(values[i]);
    size_t at = hash(v) & (slots - 1);
    while (table[at] != UINT32_MAX && View(values[s->entry_rows[table[at]]]) != v)
      at = (at + 1) & (slots - 1);
    if (table[at] == UINT32_MAX) {
      if (s->entry_rows.size() == kMaxDictionarySize) return;
      table[at] = static_cast<uint32_t>(s->entry_rows.size());
      s->entry_rows.push_back(i);
      uint32_t len = static_cast<uint32_t>(values[i].length);
      s->entry_min = s->entry_rows.size() == 1 ? len : std::min(s->entry_min, len);
      s->entry_max = std::max(s->entry_max, len);
      s->entry_total += len;
    }
    s->row_entries[i] = table[at];
  }
  if (s->entry_rows.empty()) return;
  uint32_t b = BitCount(static_cast<uint32_t>(s->entry_rows.size()) - 1 + (s->nulls > 0 ? 1 : 0));
  s->dictionary_fits = static_cast<uint64_t>(rows) * b <= kMaxIndexBits &&
                       PackedWidth(s->entry_min, s->entry_max, false) <= kMaxLengthWidth;
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A value's length and up to 24 of its bytes (the whole of a value that
// short), mixed: equal values have equal fingerprints, and a 200-byte value
// costs no more than an 8-byte one. Never 0.
uint64_t Fingerprint(const BlockValue& v) {
  const uint8_t* p = v.data;
  const auto n = static_cast<uint32_t>(v.length);
  uint64_t first = 0, middle = 0, last = 0;
  if (n >= 8) {
    first = Load64(p);
    middle = Load64(p + (n - 8) / 2);
    last = Load64(p + n - 8);
  } else if (n >= 4) {
    first = Load32(p);
    last = Load32(p + n - 4);
  } else if (n > 0) {
    first = p[0] | (static_cast<uint32_t>(p[n / 2]) << 8) | (static_cast<uint32_t>(p[n - 1]) << 16);
  }
  uint64_t h = (first * 0x9E3779B97F4A7C15u) ^ std::rotl(middle * 0xC2B2AE3D27D4EB4Fu, 21) ^
               std::rotl(last * 0x165667B19E3779F9u, 42) ^ n;
  h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93u;
  h ^= h >> 29;
  return h != 0 ? h : 1;
}

// Whether the dictionary form may come out smaller than `others`, the
// smallest of the other forms, found without hashing every value whole.
// Values are told apart by fingerprint: one whose fingerprint was seen
// before may still differ from the value seen, so the distinct fingerprints
// are never more entries than the dictionary will have, nor their bytes or
// their spread of lengths more than its entries'. A "no" is therefore exact,
// and comes as soon as those entries alone cost `others` or more or pass a
// limit the client holds dictionaries to; a "yes" leaves the choice to
// FindEntries.
bool DictionaryMayPay(const BlockValue* values, uint32_t rows, const Shape& s, uint64_t others) {
  if (s.nulls == rows) return false;
  if (others == kNotPossible) return true;
  const uint32_t n = s.nulls > 0 ? 1 : 0;
  const uint32_t slots = std::bit_ceil(2 * std::min(rows - s.nulls, kMaxDictionarySize + 1) + 1);
  const int shift = 64 - std::countr_zero(slots);
  std::vector<uint64_t> table(slots, 0);
  uint32_t entries = 0, entry_min = 0, entry_max = 0;
  uint64_t entry_total = 0;
  for (uint32_t i = 0; i < rows; ++i) {
    if (values[i].length < 0) continue;
    const uint64_t f = Fingerprint(values[i]);
    // The top bits pick the slot: the last multiplication mixed them most.
    uint32_t at = static_cast<uint32_t>(f >> shift);
    while (table[at] != 0 && table[at] != f) at = (at + 1) & (slots - 1);
    if (table[at] == f) continue;
    if (entries == kMaxDictionarySize) return false;
    table[at] = f;
    const auto len = static_cast<uint32_t>(values[i].length);
    entry_min = entries == 0 ? len : std::min(entry_min, len);
    entry_max = std::max(entry_max, len);
    entry_total += len;
    ++entries;
    const uint32_t w = PackedWidth(entry_min, entry_max, false);
    const uint32_t b = BitCount(entries - 1 + n);
    if (w > kMaxLengthWidth || static_cast<uint64_t>(rows) * b > kMaxIndexBits ||
        4 + PackedBytes(entries, w) + PackedBytes(rows, b) + entry_total >= others)
      return false;
  }
  return true;
}

uint64_t FormSize(BlockForm form, uint32_t rows, const Shape& s) {
  const uint32_t non_null = rows - s.nulls;
  switch (form) {
    case BlockForm::kAllNull:
      return non_null == 0 ? 2 : kNotPossible;
    case BlockForm::kFixedLength:
      if (s.nulls > 0 || s.min_length != s.max_length || s.min_length > kMaxFixedLength)
        return kNotPossible;
      return 4 + s.total;
    case BlockForm::kPackedLengths: {
      uint32_t w = std::max(1u, PackedWidth(s.min_length, s.max_length, s.nulls > 0));
      if (w > kMaxLengthWidth) return kNotPossible;
      return 4 + PackedBytes(rows, w) + s.total;
    }
    case BlockForm::kDictionary: {
      if (!s.dictionary_fits) return kNotPossible;
      uint32_t d = static_cast<uint32_t>(s.entry_rows.size());
      uint32_t w = PackedWidth(s.entry_min, s.entry_max, false);
      uint32_t b = BitCount(d - 1 + (s.nulls > 0 ? 1 : 0));
      return 4 + PackedBytes(d, w) + PackedBytes(rows, b) + s.entry_total;
    }
    case BlockForm::kSmallest:
      break;
  }
  return kNotPossible;
}

void PutBig16(std::vector<uint8_t>* out, uint32_t v) {
  out->resize(out->size() + 2);
  StoreBe16(out->data() + out->size() - 2, static_cast<uint16_t>(v));
}

// Appends the bytes of the rows' values, those of values that lie back to
// back in memory (as a server's column buffer holds them) in one copy.
void AppendValues(std::vector<uint8_t>* out, const BlockValue* values, uint32_t rows) {
  uint32_t i = 0;
  while (i < rows) {
    if (values[i].length <= 0) {
      ++i;
      continue;
    }
    const uint8_t* from = values[i].data;
    const uint8_t* to = from + values[i].length;
    for (++i; i < rows && (values[i].length <= 0 || values[i].data == to); ++i)
      if (values[i].length > 0) to += values[i].length;
    out->insert(out->end(), from, to);
  }
}

// The block's header word, without the compression bit.
uint32_t Header(BlockForm form, const Shape& s) {
  const uint32_t n = s.nulls > 0 ? 1 : 0;
  switch (form) {
    case BlockForm::kAllNull:
      return 1;
    case BlockForm::kPackedLengths:
      return n | (std::max(1u, PackedWidth(s.min_length, s.max_length, n != 0)) << 1);
    case BlockForm::kDictionary:
      return n | (PackedWidth(s.entry_min, s.entry_max, false) << 1) |
             (static_cast<uint32_t>(s.entry_rows.size()) << 5);
    case BlockForm::kFixedLength:
    case BlockForm::kSmallest:
      break;
  }
  return 0;
}

// Appends the block of a form FormSize allows, up to the end of its value
// data, which starts at the returned offset of *out.
size_t WriteForm(BlockForm form, const BlockValue* values, uint32_t rows, const Shape& s,
                 std::vector<uint8_t>* out) {
  const uint32_t n = s.nulls > 0 ? 1 : 0;
  PutBig16(out, Header(form, s));
  PackedBitWriter bits(out);
  switch (form) {
    case BlockForm::kAllNull:
      return out->size();
    case BlockForm::kFixedLength:
      PutBig16(out, s.min_length);
      break;
    case BlockForm::kPackedLengths: {
      const uint32_t base = BaseLength(s.min_length);
      const uint32_t w = std::max(1u, PackedWidth(s.min_length, s.max_length, n != 0));
      PutBig16(out, base);
      for (uint32_t i = 0; i < rows; ++i)
        bits.Put(values[i].length < 0 ? 0 : static_cast<uint32_t>(values[i].length) - base + n, w);
      bits.Finish();
      break;
    }
    case BlockForm::kDictionary: {
      const uint32_t base = BaseLength(s.entry_min);
      const uint32_t d = static_cast<uint32_t>(s.entry_rows.size());
      const uint32_t w = PackedWidth(s.entry_min, s.entry_max, false);
      const uint32_t b = BitCount(d - 1 + n);
      PutBig16(out, base);
      for (uint32_t row : s.entry_rows)
        bits.Put(static_cast<uint32_t>(values[row].length) - base, w);
      bits.Finish();
      for (uint32_t i = 0; i < rows; ++i)
        bits.Put(s.row_entries[i] == UINT32_MAX ? 0 : s.row_entries[i] + n, b);
      bits.Finish();
      const size_t data_at = out->size();
      for (uint32_t row : s.entry_rows) AppendValues(out, &values[row], 1);
      return data_at;
    }
    case BlockForm::kSmallest:
      break;
  }
  const size_t data_at = out->size();
  AppendValues(out, values, rows);
  return data_at;
}

}  // namespace

bool BlockLengthsFit(uint32_t min_length, uint32_t max_length) {
  return min_length <= max_length && PackedWidth(min_length, max_length, true) <= kMaxLengthWidth;
}

int EncodeColumnBlock(ColumnBlockEncoder* encoder, const BlockValue* values, uint32_t rows,
                      BlockForm form, BlockCompression compression, int keep_statistics,
                      std::vector<uint8_t>* out) {
  if (encoder == nullptr || out == nullptr || (rows > 0 && values == nullptr)) return 0;

  Shape s;
  bool first = true;
  for (uint32_t i = 0; i < rows; ++i) {
    const BlockValue& v = values[i];
    if (v.length < -1 || (v.length > 0 && v.data == nullptr)) return 0;
    if (v.length == -1) {
      ++s.nulls;
      continue;
    }
    uint32_t len = static_cast<uint32_t>(v.length);
    s.min_length = first ? len : std::min(s.min_length, len);
    s.max_length = std::max(s.max_length, len);
    s.total += len;
    first = false;
  }
  if (s.total > kMaxValueData) return 0;

  // The block's size before compression; 2 for no rows.
  uint64_t size = 2;
  if (rows > 0) {
    if (form == BlockForm::kSmallest) {
      // The forms in order of preference on a tie, the dictionary last.
      uint64_t best = kNotPossible;
      for (BlockForm f :
           {BlockForm::kAllNull, BlockForm::kFixedLength, BlockForm::kPackedLengths}) {
        uint64_t other = FormSize(f, rows, s);
        if (other < best) {
          best = other;
          form = f;
        }
      }
      if (DictionaryMayPay(values, rows, s, best)) {
        FindEntries(values, rows, &s);
        if (FormSize(BlockForm::kDictionary, rows, s) < best) form = BlockForm::kDictionary;
      }
    } else if (form == BlockForm::kDictionary) {
      FindEntries(values, rows, &s);
    }
    size = form == BlockForm::kSmallest ? kNotPossible : FormSize(form, rows, s);
    if (size == kNotPossible) return 0;
  }

  if (compression == BlockCompression::kNever) {
    FreeColumnBlockEncoder(encoder);
    keep_statistics = 1;
  }
  uint16_t* stats = encoder->statistics;
  if (!keep_statistics && stats == nullptr) {
    stats = static_cast<uint16_t*>(MemAlloc(kHuffmanTableSize * sizeof(uint16_t)));
    if (stats == nullptr) return 0;
  }

  // The block goes straight into *out, which grows at most once for it
  // (again only for a code longer than the value data), and the value data
  // is counted and compressed where it lies.
  const size_t start = out->size();
  if (out->capacity() - start < size) out->reserve(std::max<size_t>(start + size, 2 * start));
  size_t data_at = start + 2;
  if (rows == 0)
    PutBig16(out, 0);
  else
    data_at = WriteForm(form, values, rows, s, out);
  const auto data_length = static_cast<uint32_t>(out->size() - data_at);

  // The client builds its table from the statistics in place when the block
  // is compressed; the copy here follows it.
  uint16_t table[kHuffmanTableSize];
  std::vector<uint8_t> code;
  bool compressed = false;
  if (compression != BlockCompression::kNone && compression != BlockCompression::kNever &&
      encoder->statistics != nullptr && data_length > 0) {
    BuildHuffmanTable(table, encoder->statistics);
    if (HuffmanEncode(table, out->data() + data_at, data_length, &code) &&
        code.size() <= kMaxCompressedLength &&
        (compression == BlockCompression::kAlways || code.size() < data_length))
      compressed = true;
  }

  if (compressed) std::memcpy(encoder->statistics, table, sizeof table);
  if (!keep_statistics) {
    encoder->statistics = stats;
    CountBlockBytes(stats, out->data() + data_at, data_length);
  }
  if (compressed) {
    // The code takes the place of the value data it was counted from.
    (*out)[start] |= 0x80;
    out->resize(data_at);
    PutBig16(out, static_cast<uint32_t>(code.size()));
    out->insert(out->end(), code.begin(), code.end());
  }
  return 1;
}

void FreeColumnBlockEncoder(ColumnBlockEncoder* encoder) {
  if (encoder == nullptr) return;
  MemFree(encoder->statistics);
  encoder->statistics = nullptr;
}
