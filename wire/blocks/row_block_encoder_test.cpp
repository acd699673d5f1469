/*
 * Checks the column-block encoder against the client's decoder. Random columns of many shapes are
 * encoded in every form and compression setting, and each must decode back value for value across
 * chains of blocks, where a compressed block depends on statistics from the blocks before it.
 * Further tests pin the limits at which forms are refused, the exact bytes of the smallest form,
 * that kSmallest equals the best of the explicit forms, and the blocks' passage through the
 * row-block reply. Encoders and decoders are paired per column, and each pair must see the same
 * blocks in the same order with the same keep flag.
 */
#include "wire/blocks/row_block_encoder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "testing/wire/wire_test_bytes.h"
#include "wire/blocks/huffman.h"
#include "wire/blocks/row_block.h"
#include "wire/records/row_reply.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Value = std::optional<std::string>;  // nullopt: null

// Turns test values into the encoder's views: a null becomes {nullptr, -1}, and any other value
// points into its string, so `values` must outlive the result.
std::vector<BlockValue> View(const std::vector<Value>& values) {
  std::vector<BlockValue> out;
  for (const Value& v : values)
    out.push_back(
        v ? BlockValue{reinterpret_cast<const uint8_t*>(v->data()), static_cast<int32_t>(v->size())}
          : BlockValue{nullptr, -1});
  return out;
}

// Defaults to no compression and to counting statistics; the views are built here and only need to
// live for the one call.
int Encode(ColumnBlockEncoder* e, const std::vector<Value>& values, BlockForm form, Bytes* out,
           BlockCompression compression = BlockCompression::kNone, int keep = 0) {
  std::vector<BlockValue> view = View(values);
  return EncodeColumnBlock(e, view.data(), static_cast<uint32_t>(view.size()), form, compression,
                           keep, out);
}

// Copies the encoder's statistics table as raw bytes, so a test can check that a refused encode
// left it unchanged; with no table yet the copy is empty.
Bytes Statistics(const ColumnBlockEncoder& e) {
  if (e.statistics == nullptr) return {};
  auto* p = reinterpret_cast<const uint8_t*>(e.statistics);
  return Bytes(p, p + kHuffmanTableSize * sizeof(uint16_t));
}

// Draws columns with the traits the forms are chosen by: nulls, equal or
// scattered lengths, repeated values, narrow or full byte ranges.
class ColumnMaker {
 public:
  explicit ColumnMaker(uint32_t seed) : rng_(seed) {}

  std::vector<Value> Make() {
    // One draw in 8 is an empty column; of the rest, one in 4 has up to 3000 rows and the others
    // up to 300.
    uint32_t rows = Pick(8) == 0 ? 0 : Pick(4) == 0 ? 1 + Pick(3000) : 1 + Pick(300);
    // Kind 0 makes every row null (a rate of 1000 beats every Pick(1000)), 1 gives equal lengths,
    // 2 and 3 repeat values from a pool, 4 gives mostly short values with a quarter of 200 to 799
    // bytes, and 5 scatters lengths up to 29.
    uint32_t kind = Pick(6);
    // The other kinds have no nulls one time in three, and otherwise a null rate of up to 39.9
    // percent.
    uint32_t null_per_mille = kind == 0 ? 1000 : Pick(3) == 0 ? 0 : Pick(400);
    uint32_t fixed = Pick(12);
    // Full byte range one time in three; otherwise the bytes are limited to the values 0 to 11 or
    // fewer.
    uint32_t alphabet = Pick(3) == 0 ? 256 : 1 + Pick(12);
    std::vector<std::string> pool;
    for (uint32_t i = 0, n = 1 + Pick(40); i < n; ++i) pool.push_back(Text(Pick(20), alphabet));
    std::vector<Value> values;
    for (uint32_t i = 0; i < rows; ++i) {
      if (Pick(1000) < null_per_mille) {
        values.push_back(std::nullopt);
      } else if (kind == 1) {
        values.push_back(Text(fixed, alphabet));
      } else if (kind == 2 || kind == 3) {
        values.push_back(pool[Pick(static_cast<uint32_t>(pool.size()))]);
      } else if (kind == 4) {
        values.push_back(Text(Pick(4) == 0 ? 200 + Pick(600) : Pick(8), alphabet));
      } else {
        values.push_back(Text(Pick(30), alphabet));
      }
    }
    return values;
  }

  // Takes the generator's output modulo n, so n must not be 0.
  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

 private:
  std::string Text(uint32_t length, uint32_t alphabet) {
    std::string s(length, '\0');
    // Taking the smaller of two draws makes low byte values more common, which gives uneven byte
    // counts for the Huffman code to work on.
    for (char& c : s) c = static_cast<char>(std::min(Pick(alphabet), Pick(alphabet)));
    return s;
  }
  std::mt19937 rng_;
};

TEST(ColumnBlockPropertyTest, EveryFormAndCompressionDecodesBackAcrossManyBlocks) {
  const BlockForm forms[] = {BlockForm::kSmallest, BlockForm::kAllNull, BlockForm::kFixedLength,
                             BlockForm::kPackedLengths, BlockForm::kDictionary};
  // kNever drops the statistics: the next blocks go plain until new ones
  // are counted, whatever the client holds.
  const BlockCompression compressions[] = {BlockCompression::kNone, BlockCompression::kIfSmaller,
                                           BlockCompression::kAlways, BlockCompression::kNever};
  std::map<uint32_t, int> forms_seen;  // by header bits: 1 all null, 0 fixed, W, D
  int compressed_blocks = 0;
  for (uint32_t trial = 0; trial < 40; ++trial) {
    // Seeded by the trial number, so the trial and block in a failure message reproduce the same
    // columns.
    ColumnMaker maker(trial);
    const uint32_t columns = 1 + maker.Pick(4);
    // Encoder c and decoder c form a pair; compressed blocks decode only if both have seen the
    // column's earlier blocks in the same order.
    std::vector<ColumnBlockEncoder> encoders(columns, ColumnBlockEncoder{});
    std::vector<RowBlockDecoder> decoders(columns, RowBlockDecoder{});
    // Decoders that count a block's bytes only when the next block needs
    // them, as the call layer's do: each row block stays until the next one
    // is decoded.
    std::vector<RowBlockDecoder> deferring(columns, RowBlockDecoder{});
    for (RowBlockDecoder& d : deferring) d.defer_statistics = 1;
    Bytes kept;
    for (uint32_t block = 0; block < 30; ++block) {
      // One row block: the columns' blocks back to back.
      Bytes row_block;
      std::vector<std::vector<Value>> expected;
      // One row block in eight sets keep, and the same flag goes to every encoder and both decoder
      // sets, as EncodeColumnBlock requires.
      const int keep = maker.Pick(8) == 0;
      for (uint32_t c = 0; c < columns; ++c) {
        std::vector<Value> values = maker.Make();
        BlockForm form = forms[maker.Pick(5)];
        BlockCompression compression = compressions[maker.Pick(4)];
        size_t before = row_block.size();
        // Snapshot taken before the call, so a refusal can be checked to leave the statistics
        // untouched.
        Bytes statistics = Statistics(encoders[c]);
        if (!Encode(&encoders[c], values, form, &row_block, compression, keep)) {
          // Refused forms leave no trace; the smallest form always fits.
          ASSERT_EQ(row_block.size(), before);
          ASSERT_EQ(Statistics(encoders[c]), statistics);
          ASSERT_EQ(
              Encode(&encoders[c], values, BlockForm::kSmallest, &row_block, compression, keep), 1);
        }
        // An empty column is left out of the tallies; its bare header 0x0000 would otherwise count
        // as the fixed form.
        if (!values.empty()) {
          // The big-endian header holds the compression flag in bit 15, D in bits 5 to 14, W in
          // bits 1 to 4 and N in bit 0.
          uint32_t header = (row_block[before] << 8) | row_block[before + 1];
          compressed_blocks += (header >> 15) & 1;
          // Header 1 is all null, no W or D bits is fixed length, any D bit is a dictionary, and
          // anything else is packed lengths; for example 0x0005 (N 1, W 2) counts as 2.
          forms_seen[header == 1 ? 1 : (header & 0x7FFE) == 0 ? 0 : (header & 0x7FE0) ? 3 : 2]++;
        }
        expected.push_back(std::move(values));
      }
      // Both decoder sets read the same bytes, so deferred counting must decode every later
      // compressed block exactly as immediate counting does.
      for (std::vector<RowBlockDecoder>* set : {&decoders, &deferring}) {
        uint32_t pos = 0;
        for (uint32_t c = 0; c < columns; ++c) {
          const uint32_t rows = static_cast<uint32_t>(expected[c].size());
          // Each decode reports the bytes its column block took, which is where the next column's
          // block starts.
          uint32_t consumed;
          ASSERT_EQ(
              DecodeRowBlock(&(*set)[c], row_block.data() + pos,
                             static_cast<uint32_t>(row_block.size()) - pos, rows, &consumed, keep),
              1)
              << "trial " << trial << " block " << block << " column " << c;
          pos += consumed;
          for (uint32_t r = 0; r < rows; ++r) {
            // ColumnMaker values are at most 799 bytes, so this buffer always holds them whole.
            uint8_t buffer[1000];
            int32_t n = NextBlockValue(&(*set)[c], buffer, sizeof buffer);
            Value got = n < 0 ? Value() : Value(std::string(buffer, buffer + n));
            ASSERT_EQ(got, expected[c][r])
                << "trial " << trial << " block " << block << " column " << c << " row " << r;
          }
        }
        ASSERT_EQ(pos, row_block.size());
      }
      // The bytes stay alive while the next row block is decoded, since the deferring decoders
      // still read them then; dropping them sooner would leave those decoders reading freed
      // memory.
      kept = std::move(row_block);
    }
    for (uint32_t c = 0; c < columns; ++c) {
      FreeColumnBlockEncoder(&encoders[c]);
      FreeRowBlock(&decoders[c]);
      FreeRowBlock(&deferring[c]);
    }
  }
  // Makes sure the random draws really exercise compression and each of the four forms, so the
  // test cannot pass without them.
  EXPECT_GT(compressed_blocks, 200);
  for (uint32_t f = 0; f < 4; ++f) EXPECT_GT(forms_seen[f], 50) << "form " << f;
}

struct LimitCase {
  const char* name;
  std::vector<Value> values;
  BlockForm form;
  int result;
};

// Produces "0", "1", ... repeating every `distinct` rows, which gives exactly `distinct`
// dictionary entries when rows is at least distinct.
std::vector<Value> Cycle(uint32_t distinct, uint32_t rows) {
  std::vector<Value> v;
  for (uint32_t i = 0; i < rows; ++i) v.push_back(std::to_string(i % distinct));
  return v;
}

TEST(ColumnBlockEncoderTest, FormsTheClientCannotReadAreRefused) {
  const std::string long_value(65536, 'x');
  const std::string longest(kMaxBlockValue, 'z');
  // Cycle(4, 32768) has 4 entries, so 2-bit indices times 32768 rows give 65536 bits, exactly
  // kMaxIndexBits; one more row exceeds it. With a null present a value's length is L + packed -
  // 1, so the longest is 65535 + 32767 - 1 = 98301; without a null one byte more fits. Lengths 0
  // and 32767 use all 15 bits, leaving no packed step for a null, but a dictionary still takes
  // them because its entry lengths need no null step.
  const LimitCase cases[] = {
      {"index bits at 65536", Cycle(4, 32768), BlockForm::kDictionary, 1},
      {"index bits past 65536", Cycle(4, 32769), BlockForm::kDictionary, 0},
      {"index bits past 65536, smallest form", Cycle(4, 32769), BlockForm::kSmallest, 1},
      {"1023 entries", Cycle(1023, 2046), BlockForm::kDictionary, 1},
      {"1024 entries", Cycle(1024, 2048), BlockForm::kDictionary, 0},
      {"fixed length 65536", {long_value, long_value}, BlockForm::kFixedLength, 0},
      {"65536 bytes counted from 65535", {long_value, long_value}, BlockForm::kSmallest, 1},
      {"the longest value, a null beside it", {longest, {}}, BlockForm::kPackedLengths, 1},
      {"one byte longer", {longest + "z", {}}, BlockForm::kPackedLengths, 0},
      {"one byte longer, alone", {longest + "z"}, BlockForm::kSmallest, 1},
      {"two bytes longer, alone", {longest + "zz"}, BlockForm::kSmallest, 0},
      {"length spread of 15 bits", {"", std::string(32767, 'y')}, BlockForm::kPackedLengths, 1},
      {"length spread of 16 bits", {"", std::string(32768, 'y')}, BlockForm::kSmallest, 0},
      {"15 bits and a null slot", {"", std::string(32767, 'y'), {}}, BlockForm::kPackedLengths, 0},
      {"15 bits and a null, by dictionary",
       {"", std::string(32767, 'y'), {}},
       BlockForm::kSmallest,
       1},
      {"fixed length with a null", {"ab", {}}, BlockForm::kFixedLength, 0},
      {"fixed length with two lengths", {"ab", "abc"}, BlockForm::kFixedLength, 0},
      {"all null with a value", {{}, "a"}, BlockForm::kAllNull, 0},
      {"dictionary of nulls only", {{}, {}}, BlockForm::kDictionary, 0},
      {"packed lengths of nulls only", {{}, {}}, BlockForm::kPackedLengths, 1},
  };
  for (const LimitCase& c : cases) {
    // A fresh encoder per case makes every case a first block, so none is compressed.
    ColumnBlockEncoder e{};
    Bytes out;
    EXPECT_EQ(Encode(&e, c.values, c.form, &out), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_TRUE(out.empty()) << c.name;
    }
    if (c.result == 1) {
      RowBlockDecoder d{};
      uint32_t consumed;
      EXPECT_EQ(DecodeRowBlock(&d, out.data(), static_cast<uint32_t>(out.size()),
                               static_cast<uint32_t>(c.values.size()), &consumed, 0),
                1)
          << c.name;
      EXPECT_EQ(consumed, out.size()) << c.name;
      for (const Value& v : c.values) {
        const uint8_t* at = nullptr;
        // Reads by view, because the longest values are far beyond any stack buffer.
        int32_t n = NextBlockValueView(&d, &at);
        ASSERT_EQ(n, v ? static_cast<int32_t>(v->size()) : -1) << c.name;
        if (v) {
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(at), v->size()), *v) << c.name;
        }
      }
      FreeRowBlock(&d);
    }
    FreeColumnBlockEncoder(&e);
  }
}

// The row-block builder keeps a column's lengths within what
// BlockLengthsFit allows, and must then be able to encode them, nulls
// included.
TEST(ColumnBlockEncoderTest, LengthsThatFitEncode) {
  // With a null present, min 0 and max 32766 fit, while 32767 would need a 16-bit packed length; a
  // minimum above 65535, such as 70000, still fits while max stays within 98301; min above max
  // never fits.
  const struct {
    uint32_t min, max;
    bool fits;
  } cases[] = {
      {0, 32766, true},     {0, 32767, false},     {10, 32776, true},
      {65535, 98301, true}, {65535, 98302, false}, {70000, 98301, true},
      {98301, 98301, true}, {98302, 98302, false}, {5, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    EXPECT_EQ(BlockLengthsFit(c.min, c.max), c.fits);
    // Each pair that fits is encoded with a null between its two lengths, so the null step has to
    // fit as well.
    if (!c.fits || c.min > c.max) continue;
    ColumnBlockEncoder e{};
    Bytes out;
    EXPECT_EQ(Encode(&e, {std::string(c.min, 'a'), {}, std::string(c.max, 'b')},
                     BlockForm::kSmallest, &out),
              1);
    FreeColumnBlockEncoder(&e);
  }
  // A length below -1 is neither a value nor a null, and it must be refused.
  BlockValue bad{nullptr, -2};
  ColumnBlockEncoder e{};
  Bytes out;
  EXPECT_EQ(EncodeColumnBlock(&e, &bad, 1, BlockForm::kSmallest, BlockCompression::kNone, 0, &out),
            0);
}

TEST(ColumnBlockEncoderTest, SmallestFormAndCompressionChoices) {
  struct Case {
    const char* name;
    std::vector<Value> values;
    Bytes expected;
  };
  // After the header comes a 16-bit L, except for the all-null header 1 and a block of no rows. In
  // "null and two lengths", 0b110100 read from its low bits gives 0 (null), 1 (L + 0 = 1) and 3 (L
  // + 2 = 3); "one repeated value" is a one-entry dictionary (0x0020) that needs no index bits.
  const Case cases[] = {
      {"all null", {{}, {}, {}}, {0x00, 0x01}},
      {"equal lengths", {"ab", "cd"}, {0x00, 0x00, 0x00, 0x02, 'a', 'b', 'c', 'd'}},
      {"one repeated value", {"abc", "abc", "abc"}, {0x00, 0x20, 0x00, 0x03, 'a', 'b', 'c'}},
      {"null and two lengths",
       {{}, "a", "bcd"},
       {0x00, 0x05, 0x00, 0x01, 0b110100, 'a', 'b', 'c', 'd'}},
      {"no rows", {}, {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    ColumnBlockEncoder e{};
    Bytes out;
    ASSERT_EQ(Encode(&e, c.values, BlockForm::kSmallest, &out, BlockCompression::kIfSmaller), 1);
    EXPECT_EQ(out, c.expected) << c.name;  // a first block is never compressed
    FreeColumnBlockEncoder(&e);
  }

  // A repetitive column compresses from its second block on, when it pays.
  std::vector<Value> text(200, std::string("aaaaaaab"));
  text[7] = "qwertyui";
  ColumnBlockEncoder e{};
  Bytes first, second, third;
  ASSERT_EQ(Encode(&e, text, BlockForm::kFixedLength, &first, BlockCompression::kIfSmaller), 1);
  ASSERT_EQ(Encode(&e, text, BlockForm::kFixedLength, &second, BlockCompression::kIfSmaller), 1);
  // The 4 bytes are the 2-byte header and the 2-byte L; the data is 200 times 8 bytes.
  EXPECT_EQ(first.size(), 4u + 1600);
  EXPECT_EQ(second[0] & 0x80, 0x80);
  EXPECT_LT(second.size(), 400u);
  // Unseen bytes all through: the code would be longer than the data.
  std::vector<Value> other(200, std::string("zzzzzzzz"));
  // The statistics so far came only from blocks without a single 'z', so every byte would need an
  // escape.
  ASSERT_EQ(Encode(&e, other, BlockForm::kFixedLength, &third, BlockCompression::kIfSmaller), 1);
  EXPECT_EQ(third[0] & 0x80, 0);
  FreeColumnBlockEncoder(&e);
}

// Distinct values of `length` bytes (`count` at most 26 to the power of
// the length), alike in their first, middle and last eight bytes when
// `alike`.
std::vector<Value> Distinct(uint32_t count, uint32_t length, bool alike, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Value> v;
  for (uint32_t i = 0; i < count; ++i) {
    std::string s(length, '\0');
    for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    if (alike)
      s.replace(0, 8, "samehead")
          .replace((length - 8) / 2, 8, "samemidl")
          .replace(length - 8, 8, "sametail");
    // The number in letters, where the values are not alike.
    const uint32_t from = alike ? 8 : 0;
    // Writes i in base 26, lowest digit first, into up to 8 bytes (after the head when alike),
    // which keeps the values distinct for up to 26 to the 8th; a 1-byte value holds only one
    // digit.
    for (uint32_t at = from, rest = i; at < std::min(length, from + 8); ++at, rest /= 26)
      s[at] = static_cast<char>('a' + rest % 26);
    v.push_back(s);
  }
  return v;
}

// `values`, then `repeats` of them again from the first on.
std::vector<Value> ThenRepeats(std::vector<Value> values, uint32_t repeats) {
  // values.size() grows by one each turn and always exceeds i, so i % size is just i; past the
  // original count this picks an earlier copy, so the copies still cycle through the originals.
  // `values` must not be empty.
  for (uint32_t i = 0; i < repeats; ++i) values.push_back(values[i % values.size()]);
  return values;
}

// Where the dictionary cannot pay, the smallest form is found without
// comparing every value whole; whatever it skips, the block must be the
// smallest of the forms asked for one by one (the earlier on a tie).
TEST(ColumnBlockEncoderTest, SmallestFormIsTheSmallestOfTheFormsAskedForOneByOne) {
  const BlockForm forms[] = {BlockForm::kAllNull, BlockForm::kFixedLength,
                             BlockForm::kPackedLengths, BlockForm::kDictionary};
  // Encodes the column in each explicit form with a fresh encoder and keeps the first strictly
  // smaller result, so on a tie the earlier form wins; kSmallest must produce exactly those bytes.
  auto check = [&](const std::string& name, const std::vector<Value>& values) {
    Bytes best;
    for (BlockForm f : forms) {
      ColumnBlockEncoder e{};
      Bytes out;
      // Any successful block has at least its 2-byte header, so an empty `best` means no form has
      // succeeded yet.
      if (Encode(&e, values, f, &out) && (best.empty() || out.size() < best.size())) best = out;
      FreeColumnBlockEncoder(&e);
    }
    ColumnBlockEncoder e{};
    Bytes smallest;
    EXPECT_EQ(Encode(&e, values, BlockForm::kSmallest, &smallest), 1) << name;
    EXPECT_EQ(smallest, best) << name;
    FreeColumnBlockEncoder(&e);
    // Whether the block holds a dictionary (D in bits 5 to 14).
    return smallest.size() > 2 && ((smallest[0] << 8 | smallest[1]) & 0x7FE0) != 0;
  };
  // 40 distinct 30-byte values repeated to 240 rows, then every third row from row 0 made null.
  std::vector<Value> nulls_among = ThenRepeats(Distinct(40, 30, false, 5), 200);
  for (size_t i = 0; i < nulls_among.size(); i += 3) nulls_among[i] = std::nullopt;
  std::vector<Value> short_ones;
  // Length 1 + i % 7 and letter i % 5 repeat together every 35 rows, so the 300 rows hold 35
  // distinct values.
  for (uint32_t i = 0; i < 300; ++i) short_ones.push_back(std::string(1 + i % 7, 'a' + i % 5));
  const struct {
    const char* name;
    std::vector<Value> values;
    bool dictionary;
  } cases[] = {
      {"200-byte values, repeats only in the last rows",
       ThenRepeats(Distinct(250, 200, false, 1), 50), true},
      // Eight 1-byte values in 5 entries: their 3-bit indices cost as much
      // as the repeats save. Seven in 4 entries: 2-bit indices, one byte less.
      {"one repeat too few", ThenRepeats(Distinct(5, 1, false, 2), 3), false},
      {"one byte smaller by dictionary", ThenRepeats(Distinct(4, 1, false, 2), 3), true},
      {"distinct values alike where a glance looks", Distinct(300, 200, true, 3), false},
      {"values alike where a glance looks, half repeats",
       ThenRepeats(Distinct(150, 200, true, 4), 150), true},
      {"as many distinct values as a dictionary holds", Cycle(1023, 2046), true},
      {"more distinct values than a dictionary holds",
       ThenRepeats(Distinct(1100, 12, false, 6), 2000), false},
      {"nulls among repeats", nulls_among, true},
      {"values of 1 to 7 bytes", short_ones, true},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.name, c.values), c.dictionary) << c.name;
  ColumnMaker maker(99);
  // Drawn columns are only compared with the best explicit form, whichever form that is.
  for (uint32_t i = 0; i < 300; ++i) check("drawn column " + std::to_string(i), maker.Make());
}

TEST(ColumnBlockEncoderTest, ColumnBlocksTravelInTheRowBlockReply) {
  // Three columns over two replies; the second reply's blocks compress.
  const std::vector<std::vector<Value>> columns = {
      {"alpha", "beta", "alpha", "gamma"}, {{}, "1", {}, "22"}, {"xxxx", "yyyy", "xxxx", "xxxx"}};
  // Encoders and decoders live across both replies, so the second reply's blocks compress with
  // statistics counted from the first.
  std::vector<ColumnBlockEncoder> encoders(3, ColumnBlockEncoder{});
  std::vector<RowBlockDecoder> decoders(3, RowBlockDecoder{});
  for (int reply = 0; reply < 2; ++reply) {
    Bytes blocks;
    for (size_t c = 0; c < columns.size(); ++c)
      ASSERT_EQ(Encode(&encoders[c], columns[c], BlockForm::kSmallest, &blocks,
                       BlockCompression::kAlways),
                1);
    LnaRowBlock sent{0, 12, static_cast<uint32_t>(blocks.size()), blocks.data(),
                     static_cast<uint32_t>(blocks.size())};
    wire_test::BufPtr buf = wire_test::NewBuf();
    // Round trip through the XDR writer and reader, so the blocks are decoded from the received
    // copy.
    ASSERT_EQ(XdrPutRowBlock(buf.get(), &sent), 1);
    LnaRowBlock got;
    ASSERT_EQ(XdrRowBlock(buf.get(), &got), 1);
    uint32_t pos = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
      uint32_t consumed;
      ASSERT_EQ(
          DecodeRowBlock(&decoders[c], got.bytes + pos, got.data_length - pos, 4, &consumed, 0), 1);
      // kAlways cannot compress the first reply because no statistics exist yet; every column of
      // the second reply must be compressed.
      EXPECT_EQ(reply == 1, (got.bytes[pos] & 0x80) != 0) << "column " << c;
      pos += consumed;
      for (const Value& expected : columns[c]) {
        uint8_t buffer[16];
        int32_t n = NextBlockValue(&decoders[c], buffer, sizeof buffer);
        EXPECT_EQ(n < 0 ? Value() : Value(std::string(buffer, buffer + n)), expected);
      }
    }
    EXPECT_EQ(pos, got.data_length);
    // `got` holds its received bytes until freed here.
    XdrFreeRowBlock(&got);
  }
  for (size_t c = 0; c < columns.size(); ++c) {
    FreeColumnBlockEncoder(&encoders[c]);
    FreeRowBlock(&decoders[c]);
  }
}

}  // namespace
