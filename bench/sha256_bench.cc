// The database's key derivation (PBKDF2-HMAC-SHA-256 at the default 200,000
// rounds, one key and two side by side) and SHA-256 throughput over 1 MiB,
// alone and two messages side by side (the reading threads' way), each with
// the portable compression (path 0) and with the CPU's SHA instructions
// (path 1, skipped where the CPU has none).
#include <benchmark/benchmark.h>

#include <vector>

#include "crypto/sha256.h"
#include "fingerprint/finger_auth.h"

namespace {

// False (with the benchmark marked skipped) when the path cannot run here.
bool ChoosePath(benchmark::State& state) {
  const bool portable = state.range(0) == 0;
  if (!portable && !Sha256HardwareAvailable()) {
    state.SkipWithError("no SHA instructions on this CPU");
    return false;
  }
  Sha256UsePortable(portable);
  return true;
}

void BM_Pbkdf2(benchmark::State& state) {
  if (!ChoosePath(state)) return;
  const unsigned char salt[FINGER_AUTH_SALT] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char key[SHA256_SIZE];
  for (auto _ : state) {
    Pbkdf2HmacSha256("XBENCHMARKPASSWORD", 18, salt, sizeof salt, FINGER_AUTH_DEFAULT_ITERATIONS, key,
                     sizeof key);
    benchmark::DoNotOptimize(key);
  }
  Sha256UsePortable(false);
}
BENCHMARK(BM_Pbkdf2)->ArgName("hardware")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The two keys of a database (its authentication and its strong digests),
// derived side by side.
void BM_Pbkdf2Two(benchmark::State& state) {
  if (!ChoosePath(state)) return;
  const unsigned char salt_a[FINGER_AUTH_SALT] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const unsigned char salt_b[FINGER_AUTH_SALT] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  unsigned char a[SHA256_SIZE], b[SHA256_SIZE];
  for (auto _ : state) {
    Pbkdf2HmacSha256Two("XBENCHMARKPASSWORD", 18,
                        Pbkdf2Job{salt_a, sizeof salt_a, FINGER_AUTH_DEFAULT_ITERATIONS, a},
                        Pbkdf2Job{salt_b, sizeof salt_b, FINGER_AUTH_DEFAULT_ITERATIONS, b});
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  Sha256UsePortable(false);
}
BENCHMARK(BM_Pbkdf2Two)->ArgName("hardware")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_Sha256(benchmark::State& state) {
  if (!ChoosePath(state)) return;
  std::vector<unsigned char> data(1 << 20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
  unsigned char digest[SHA256_SIZE];
  for (auto _ : state) {
    Sha256 h;
    h.Update(data.data(), data.size());
    h.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  Sha256UsePortable(false);
}
BENCHMARK(BM_Sha256)->ArgName("hardware")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// Two messages of 1 MiB side by side; the bytes are both messages'.
void BM_Sha256Pair(benchmark::State& state) {
  if (!ChoosePath(state)) return;
  std::vector<unsigned char> a(1 << 20), b(1 << 20);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<unsigned char>(i * 131 + 7);
    b[i] = static_cast<unsigned char>(i * 17 + 3);
  }
  unsigned char digest[SHA256_SIZE];
  for (auto _ : state) {
    Sha256 ha, hb;
    Sha256::UpdateBlocksPair(ha, a.data(), hb, b.data(), a.size() / SHA256_BLOCK);
    ha.Final(digest);
    benchmark::DoNotOptimize(digest);
    hb.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size() + b.size()));
  Sha256UsePortable(false);
}
BENCHMARK(BM_Sha256Pair)->ArgName("hardware")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
