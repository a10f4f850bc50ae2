// Signature throughput per mode over one 8192-byte buffer, and packed DES
// against libcrypto's DES. The packed DES must reach at least half of the
// reference's blocks per second; the ratio is printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config/flags.h"
#include "config/run_settings.h"
#include "crypto/des.h"
#include "fingerprint/signature.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

namespace {

// Both DES benchmarks use this key, so they do the same encryptions.
const uint64_t kKey = 0x133457799BBCDFF1ull;

void BM_Signature(benchmark::State& state) {
  flags.signature_mode = static_cast<int32_t>(state.range(0));
  const unsigned short step = static_cast<unsigned short>(state.range(1));
  // Clears whatever lies beyond the new password's terminator. Mode and password are both in place
  // before initializearrays runs, so anything it derives from them fits this run.
  std::memset(Password, 0, sizeof Password);
  std::strcpy(Password, "XBENCHMARKPASSWORD");
  initializearrays();
  // A fixed pattern, cut to a byte: 7, 138, then 269 - 256 = 13.
  for (unsigned i = 0; i < SIGNATURE_BUFFER_SIZE; ++i) Buffer[i] = static_cast<unsigned char>(i * 131 + 7);
  for (auto _ : state) {
    // Both are reset so that each iteration starts from the same state instead of continuing the
    // last one.
    crc = 0;
    PassIndex = 0;
    MakeCRC(SIGNATURE_BUFFER_SIZE, step);
    benchmark::DoNotOptimize(crc);
  }
  // The full buffer is counted for step 1 and step 5 alike, so their rates compare time per
  // buffer.
  state.SetBytesProcessed(int64_t(state.iterations()) * SIGNATURE_BUFFER_SIZE);
}
BENCHMARK(BM_Signature)
    ->ArgNames({"mode", "step"})
    ->ArgsProduct({{SIGN_SIZES, SIGN_WHOLE_SUM, SIGN_CHECKSUM, SIGN_DES}, {1, 5}});

const int kChain = 1024;

// Each block encrypts the previous cipher text, so no call can be skipped.
void BM_DesPacked(benchmark::State& state) {
  DesKeySchedule schedule;
  DesSetKey(kKey, &schedule);
  uint64_t block = 0x0123456789ABCDEFull;
  for (auto _ : state) {
    for (int i = 0; i < kChain; ++i) block = DesCrypt(block, schedule, 1);
    benchmark::DoNotOptimize(block);
  }
  // This makes the library publish items_per_second, the counter RatioReporter looks up. One
  // iteration counts as 1,024 blocks.
  state.SetItemsProcessed(int64_t(state.iterations()) * kChain);
}
BENCHMARK(BM_DesPacked);

void BM_DesReference(benchmark::State& state) {
  DES_cblock key;
  DesStore(kKey, key);
  DES_key_schedule schedule;
  // The unchecked variant takes the key without testing its parity or looking for weak keys.
  DES_set_key_unchecked(&key, &schedule);
  DES_cblock block;
  DesStore(0x0123456789ABCDEFull, block);
  for (auto _ : state) {
    // Input and output are the same block, which gives the same chaining as in BM_DesPacked.
    for (int i = 0; i < kChain; ++i) DES_ecb_encrypt(&block, &block, &schedule, DES_ENCRYPT);
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kChain);
}
BENCHMARK(BM_DesReference);

// The console table, plus the blocks-per-second ratio of the two DES runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}
  // Prints the runs as usual, then picks out the two DES rates by exact name. Runs without an item
  // rate, such as BM_Signature, are passed over, and a later run of the same name replaces the
  // earlier rate.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      const std::string name = run.benchmark_name();
      if (name == "BM_DesPacked") packed_ = rate->second.value;
      if (name == "BM_DesReference") reference_ = rate->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A rate stays 0 if its benchmark was filtered out, and then no ratio is printed. Rates of 30
    // and 40 million give 0.75, which is "met".
    if (packed_ > 0 && reference_ > 0)
      std::printf("DES blocks/s: packed %.0f, reference %.0f, ratio %.2f (goal: at least 0.50) %s\n", packed_,
                  reference_, packed_ / reference_, packed_ / reference_ >= 0.5 ? "met" : "MISSED");
  }

 private:
  double packed_ = 0, reference_ = 0;
};

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the custom reporter can be passed in.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
