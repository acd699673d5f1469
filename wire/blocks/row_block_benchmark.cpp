// Throughput of Huffman decoding and of decoding a 10,000-value column block,
// against zlib's inflate of the same value data; and the server's cost of
// encoding a whole result into row blocks.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/memory/memory.h"
#include "wire/blocks/huffman.h"
#include "wire/blocks/huffman_encoder.h"
#include "wire/blocks/row_block.h"
#include "wire/blocks/row_block_encoder.h"

namespace {

constexpr uint32_t kValues = 10000;

// Two columns of the kinds a result holds, short enough that a compressed
// block's code stays below 65536 bytes: set 0 a word and a small number
// (repetitive, which suits inflate's matches), set 1 numbers up to a million.
std::vector<std::string> Column(int set, uint32_t seed) {
  static const char* const kWords[] = {"North",  "Trading", "Ltd",   "Street", "Avenue", "Main",
                                       "Supply", "Company", "Order", "Paid",   "Open",   "West",
                                       "Lake",   "Hill",    "Park",  "Road",   "Group",  "Smith"};
  std::mt19937 rng(seed);
  std::vector<std::string> values;
  for (uint32_t i = 0; i < kValues; ++i) {
    if (set == 1) {
      values.push_back(std::to_string(rng() % 1000000));
      continue;
    }
    std::string v;
    v += kWords[rng() % (sizeof kWords / sizeof *kWords)];
    v += ' ' + std::to_string(rng() % 100);
    values.push_back(v);
  }
  return values;
}

std::vector<BlockValue> View(const std::vector<std::string>& values) {
  std::vector<BlockValue> view;
  for (const std::string& v : values)
    view.push_back({reinterpret_cast<const uint8_t*>(v.data()), static_cast<int32_t>(v.size())});
  return view;
}

std::vector<uint8_t> Join(const std::vector<std::string>& values) {
  std::vector<uint8_t> data;
  for (const std::string& v : values) data.insert(data.end(), v.begin(), v.end());
  return data;
}

// The previous block gives the statistics; the current one is what travels.
struct Fixture {
  std::vector<std::string> previous;
  std::vector<std::string> current;
  std::vector<uint8_t> data;
  uint16_t statistics[kHuffmanTableSize] = {};
  uint16_t table[kHuffmanTableSize] = {};
  std::vector<uint8_t> code;
  std::vector<uint8_t> deflated;
  std::vector<uint8_t> plain_block;
  std::vector<uint8_t> compressed_block;

  explicit Fixture(int set)
      : previous(Column(set, 1)), current(Column(set, 2)), data(Join(current)) {
    std::vector<uint8_t> before = Join(previous);
    CountBlockBytes(statistics, before.data(), static_cast<uint32_t>(before.size()));
    BuildHuffmanTable(table, statistics);
    HuffmanEncode(table, data.data(), static_cast<uint32_t>(data.size()), &code);

    uLongf size = compressBound(data.size());
    deflated.resize(size);
    compress2(deflated.data(), &size, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
    deflated.resize(size);

    std::vector<BlockValue> prev_view = View(previous), view = View(current);
    ColumnBlockEncoder plain{}, packed{};
    std::vector<uint8_t> scratch;
    EncodeColumnBlock(&plain, view.data(), kValues, BlockForm::kSmallest, BlockCompression::kNone,
                      0, &plain_block);
    EncodeColumnBlock(&packed, prev_view.data(), kValues, BlockForm::kSmallest,
                      BlockCompression::kNone, 0, &scratch);
    EncodeColumnBlock(&packed, view.data(), kValues, BlockForm::kSmallest,
                      BlockCompression::kAlways, 0, &compressed_block);
    FreeColumnBlockEncoder(&plain);
    FreeColumnBlockEncoder(&packed);
  }
};

const Fixture& Data(int64_t set) {
  static const Fixture sets[2] = {Fixture(0), Fixture(1)};
  return sets[set];
}

void BM_HuffmanDecode(benchmark::State& state) {
  const Fixture& f = Data(state.range(0));
  std::vector<uint8_t> out(f.data.size());
  for (auto _ : state) {
    int32_t n = HuffmanDecode(f.table, f.code.data(), static_cast<uint32_t>(f.code.size()),
                              out.data(), static_cast<uint32_t>(out.size()));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * f.data.size());
  state.counters["ratio"] = static_cast<double>(f.code.size()) / f.data.size();
}
BENCHMARK(BM_HuffmanDecode)->Arg(0)->Arg(1);

void BM_ZlibInflate(benchmark::State& state) {
  const Fixture& f = Data(state.range(0));
  std::vector<uint8_t> out(f.data.size());
  z_stream z{};
  inflateInit(&z);
  for (auto _ : state) {
    inflateReset(&z);
    z.next_in = const_cast<Bytef*>(f.deflated.data());
    z.avail_in = static_cast<uInt>(f.deflated.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    benchmark::DoNotOptimize(rc);
    benchmark::ClobberMemory();
  }
  inflateEnd(&z);
  state.SetBytesProcessed(state.iterations() * f.data.size());
  state.counters["ratio"] = static_cast<double>(f.deflated.size()) / f.data.size();
}
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1);

// DecodeRowBlock, then every value handed out into a buffer.
void DecodeBlock(benchmark::State& state, const std::vector<uint8_t>& block, bool compressed) {
  const Fixture& f = Data(state.range(0));
  RowBlockDecoder d{};
  d.statistics = static_cast<uint16_t*>(MemAlloc(kHuffmanTableSize * sizeof(uint16_t)));
  uint8_t buffer[256];
  for (auto _ : state) {
    if (compressed) std::memcpy(d.statistics, f.statistics, 256 * sizeof(uint16_t));
    uint32_t consumed;
    if (!DecodeRowBlock(&d, block.data(), static_cast<uint32_t>(block.size()), kValues, &consumed,
                        0)) {
      state.SkipWithError("decode failed");
      break;
    }
    for (uint32_t i = 0; i < kValues; ++i)
      benchmark::DoNotOptimize(NextBlockValue(&d, buffer, sizeof buffer));
    benchmark::ClobberMemory();
  }
  FreeRowBlock(&d);
  state.SetBytesProcessed(state.iterations() * f.data.size());
  state.counters["wire"] = static_cast<double>(block.size()) / f.data.size();
}

void BM_DecodeRowBlockCompressed(benchmark::State& state) {
  if ((Data(state.range(0)).compressed_block[0] & 0x80) == 0) {
    state.SkipWithError("the block did not compress");
    return;
  }
  DecodeBlock(state, Data(state.range(0)).compressed_block, true);
}
BENCHMARK(BM_DecodeRowBlockCompressed)->Arg(0)->Arg(1);

void BM_DecodeRowBlockPlain(benchmark::State& state) {
  DecodeBlock(state, Data(state.range(0)).plain_block, false);
}
BENCHMARK(BM_DecodeRowBlockPlain)->Arg(0)->Arg(1);

// A result of 200,000 rows of an integer, a double, a 20- and a
// 200-character text, its values as velsrv hands them to the encoder, cut
// into 63 KB row blocks as velsrv cuts them.
constexpr uint32_t kResultRows = 200000;
constexpr uint32_t kResultColumns = 4;
constexpr uint32_t kArrayBuffer = 63 * 1024;
constexpr uint32_t kColumnOverhead = 8;  // header, fixed length, padding
constexpr uint32_t kValueOverhead = 2;   // a packed length or index at most

void PutBigEndian(std::string* out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<char>(v >> (8 * i)));
}

// An integer's block form: none for 0, one byte for 1 to 256, two for
// -5536 to 59999 (offset by 5536), four otherwise.
std::string IntegerBytes(int32_t v) {
  std::string out;
  if (v >= 1 && v <= 256)
    out.push_back(static_cast<char>(v - 1));
  else if (v >= -5536 && v <= 59999 && v != 0)
    PutBigEndian(&out, static_cast<uint32_t>(v + 5536), 2);
  else if (v != 0)
    PutBigEndian(&out, static_cast<uint32_t>(v), 4);
  return out;
}

// A double's: big-endian, the trailing run of one byte cut to one.
std::string DoubleBytes(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::string out;
  if (bits == 0) return out;
  PutBigEndian(&out, bits, 8);
  while (out.size() > 1 && out[out.size() - 1] == out[out.size() - 2]) out.pop_back();
  return out;
}

// Each column's values back to back, as velsrv lays out a block's column.
struct Result {
  std::vector<uint8_t> bytes[kResultColumns];
  std::vector<BlockValue> columns[kResultColumns];
  std::vector<uint32_t> block_starts;  // the first row of each block, then the end

  Result() {
    std::mt19937 rng(7);
    const char hex[] = "0123456789abcdef";
    std::vector<std::string> cells(kResultColumns);
    uint32_t used = 0;
    const uint32_t budget = kArrayBuffer - kColumnOverhead * kResultColumns;
    for (uint32_t n = 1; n <= kResultRows; ++n) {
      char text[32];
      std::snprintf(text, sizeof text, "item %015u", n);
      cells[0] = IntegerBytes(static_cast<int32_t>(n));
      cells[1] = DoubleBytes(n + (2 * (n % 4) + 1) / 8.0);
      cells[2] = text;
      cells[3].assign(200, '0');
      for (char& c : cells[3]) c = hex[rng() % 16];
      uint32_t row_bytes = 0;
      for (uint32_t c = 0; c < kResultColumns; ++c) {
        bytes[c].insert(bytes[c].end(), cells[c].begin(), cells[c].end());
        columns[c].push_back({nullptr, static_cast<int32_t>(cells[c].size())});
        row_bytes += static_cast<uint32_t>(cells[c].size()) + kValueOverhead;
      }
      if (n == 1 || used + row_bytes > budget) {
        block_starts.push_back(n - 1);
        used = 0;
      }
      used += row_bytes;
    }
    block_starts.push_back(kResultRows);
    for (uint32_t c = 0; c < kResultColumns; ++c) {
      const uint8_t* at = bytes[c].data();
      for (BlockValue& v : columns[c]) {
        v.data = at;
        at += v.length;
      }
    }
  }
};

// Arg 0: compression off, as velsrv runs by default; 1: compressed blocks
// where they are smaller.
void BM_EncodeResult(benchmark::State& state) {
  static const Result result;
  const BlockCompression compression =
      state.range(0) ? BlockCompression::kIfSmaller : BlockCompression::kNever;
  std::vector<uint8_t> out;
  size_t wire = 0;
  for (auto _ : state) {
    ColumnBlockEncoder encoders[kResultColumns] = {};
    wire = 0;
    for (size_t b = 0; b + 1 < result.block_starts.size(); ++b) {
      const uint32_t first = result.block_starts[b];
      const uint32_t rows = result.block_starts[b + 1] - first;
      out.clear();
      for (uint32_t c = 0; c < kResultColumns; ++c) {
        if (!EncodeColumnBlock(&encoders[c], result.columns[c].data() + first, rows,
                               BlockForm::kSmallest, compression, 0, &out)) {
          state.SkipWithError("encode failed");
          break;
        }
      }
      wire += out.size();
      benchmark::DoNotOptimize(out.data());
    }
    for (ColumnBlockEncoder& e : encoders) FreeColumnBlockEncoder(&e);
  }
  state.SetItemsProcessed(state.iterations() * kResultRows);
  state.counters["per_row"] = benchmark::Counter(
      kResultRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["blocks"] = static_cast<double>(result.block_starts.size() - 1);
  state.counters["wire_bytes"] = static_cast<double>(wire);
}
BENCHMARK(BM_EncodeResult)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
