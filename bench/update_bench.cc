// Accepting 1,000 findings one after another through the engine's
// UpdateFile: new COM files (UT_NEW), so every acceptance rewrites both the
// fingerprint and the repair database, on a verify handle whose walk found
// them. The database pair is as large as the 16-bit file counts allow: it
// holds 64,535 COM files before the first acceptance and 65,535 after the
// last. The yardstick is a plain copy of both database files forced to the
// disk; the goal is a cost per update within 2x of it.
//
// The tree and the databases (made once by CreateFinger) are kept between
// runs; every repetition starts from the same databases.
//
// Environment:
//   UPDATE_BENCH_DIR    work directory (default: update_bench_tmp in the
//                       current directory, so on the disk under test)
//   UPDATE_BENCH_FILES  files in the databases after the last update
//                       (default 65535, the most a 16-bit count holds)
#include <benchmark/benchmark.h>

#include <unistd.h>
#include "bench/bench_settings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "engine/engine.h"
#include "fingerprint/signature.h"
#include "platform/stdio_file.h"
#include "repair/repair_read.h"
#include "repair/scramble.h"
#include "support/memory.h"
#include "tests/support/test_programs.h"

namespace fs = std::filesystem;

namespace {

const int kUpdates = 1000;
const int kPerDirectory = 500;

int FinalFiles() {
  const char* v = std::getenv("UPDATE_BENCH_FILES");
  const int n = v && *v ? std::atoi(v) : 65535;
  return n > kUpdates && n <= 65535 ? n : 65535;
}

const int kFinal = FinalFiles();
const int kRecorded = kFinal - kUpdates;

std::string WorkDir() {
  const char* d = std::getenv("UPDATE_BENCH_DIR");
  return d && *d ? d : (fs::current_path() / "update_bench_tmp").string();
}
const std::string kWork = WorkDir();
const std::string kTree = kWork + "/tree" + std::to_string(kFinal);  // drive C:
const std::string kNewAside = kWork + "/new" + std::to_string(kFinal);
const std::string kDb = kWork + "/db" + std::to_string(kFinal);  // drive D:
const std::string kPristine = kDb + "/pristine";

int BenchPassword() {
  std::strcpy(Password, "BENCHMARKKEY");
  return 1;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A COM program of 300 to 1,300 bytes starting with a jump, so its repair
// record has start, end and entry bytes.
std::string Program(int i) {
  return MakeComProgram(300 + std::size_t(i % 1000), uint16_t(0x40 + i % 200), uint32_t(i));
}

// C:\T\D<k>\P<i>.COM for the recorded files; C:\NEW\N<i>.COM, the files
// accepted later, is kept outside the tree until the databases exist.
void MakeTree() {
  if (fs::exists(kTree + ".done")) return;
  fs::remove_all(kTree);
  fs::remove_all(kNewAside);
  char name[64];
  for (int i = 0; i < kRecorded; ++i) {
    std::snprintf(name, sizeof name, "/T/D%03d", i / kPerDirectory);
    if (i % kPerDirectory == 0) fs::create_directories(kTree + name);
    std::snprintf(name, sizeof name, "/T/D%03d/P%06d.COM", i / kPerDirectory, i);
    WriteFile(kTree + name, Program(i));
  }
  fs::create_directories(kNewAside);
  for (int i = 0; i < kUpdates; ++i) {
    std::snprintf(name, sizeof name, "/N%06d.COM", i);
    WriteFile(kNewAside + name, Program(kRecorded + i));
  }
  std::ofstream(kTree + ".done") << kRecorded;
}

void MapDrives() {
  fs::create_directories(kWork + "/tmp");
  setenv("SENTRINE_DRIVES", ("C=" + kTree + ";D=" + kDb).c_str(), 1);
  setenv("TMP", (kWork + "/tmp").c_str(), 1);
  unsetenv("SENTRINE_DISKS");  // no sectors: the updates measured are file updates
}

void CountingCallback(unsigned short, char*, STATUS, HFINGERFILE*) {}

// The databases of the recorded files, made by a create run without the
// new files in the tree; afterwards the new files join the tree.
bool MakeDatabases() {
  MakeTree();
  MapDrives();
  if (!fs::exists(kDb + ".done")) {
    if (fs::exists(kTree + "/NEW")) fs::rename(kTree + "/NEW", kNewAside);
    fs::remove_all(kDb);
    fs::create_directories(kPristine);
    BenchDefaultSettings("C:\\", "", 1);
    CREATEFINGER code = CF_OK;
    if (CreateFinger(CRCName, CountingCallback, &code) != 1 || code != CF_OK) return false;
    fs::copy_file(kDb + "/FINGERP.SNF", kPristine + "/FINGERP.SNF");
    fs::copy_file(kDb + "/GENREP.SNR", kPristine + "/GENREP.SNR");
    std::ofstream(kDb + ".done") << kRecorded;
  }
  if (!fs::exists(kTree + "/NEW")) fs::rename(kNewAside, kTree + "/NEW");
  return true;
}

void RestoreDatabases() {
  for (const char* name : {"FINGERP.SNF", "GENREP.SNR"})
    fs::copy_file(kPristine + "/" + name, kDb + "/" + name, fs::copy_options::overwrite_existing);
}

std::uintmax_t PairSize(const std::string& dir) {
  return fs::file_size(dir + "/FINGERP.SNF") + fs::file_size(dir + "/GENREP.SNR");
}

// A verify run up to the result list: the handle and the new files it found.
HFINGERFILE* VerifyRun(std::vector<std::string>* found) {
  BenchDefaultSettings("C:\\", "", 0);
  LOADFINGER code;
  HFINGERFILE* h = InitVerifyEngine(CRCName, &code);
  if (!h || !InitFinger(h, BenchPassword) || !h->read->repair) {
    DestroyVerifyEngine(h);
    return nullptr;
  }
  flags.use_repair_db = 1;  // applied again over the stored settings
  unsigned short percent;
  char text[64];
  STATUS status;
  while (ScanSector(h, percent, text, status)) {
  }
  DoScan(h, CountingCallback);
  char path[1024];
  found->clear();
  for (int ok = SummaryFirst(h, SUM_NEW, path); ok; ok = SummaryNext(h, SUM_NEW, path))
    found->push_back(path);
  return h;
}

struct Figures {
  double update_seconds = 0;  // best total of the 1,000 acceptances
  std::uintmax_t bytes_before = 0, bytes_after = 0;
} figures;

void BM_Accept1000NewComFiles(benchmark::State& state) {
  if (!MakeDatabases()) {
    state.SkipWithError("the create run failed");
    return;
  }
  for (auto _ : state) {
    RestoreDatabases();
    std::vector<std::string> found;
    HFINGERFILE* h = VerifyRun(&found);
    if (!h || found.size() != std::size_t(kUpdates)) {
      DestroyVerifyEngine(h);
      state.SkipWithError("the verify run did not find the new files");
      return;
    }
    figures.bytes_before = PairSize(kDb);
    const auto start = std::chrono::steady_clock::now();
    int accepted = 0;
    for (const std::string& path : found) {
      UF_ERROR error = UF_NONE;
      accepted += UpdateFile(h, path.c_str(), UT_NEW, &error);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // UpdateFile answers for the fingerprint database only: the repair
    // database must have taken every file as well.
    repair_struct first, last;
    const bool repaired = h->read->repair->GetCOMDataByName(found.front().c_str(), first) &&
                          h->read->repair->GetCOMDataByName(found.back().c_str(), last);
    DestroyVerifyEngine(h);
    if (accepted != kUpdates || !repaired) {
      state.SkipWithError("an update failed");
      return;
    }
    figures.bytes_after = PairSize(kDb);
    state.SetIterationTime(seconds);
    if (figures.update_seconds == 0 || seconds < figures.update_seconds) figures.update_seconds = seconds;
  }
  state.SetItemsProcessed(state.iterations() * kUpdates);
  state.counters["files_before"] = kRecorded;
  state.counters["files_after"] = kFinal;
}
BENCHMARK(BM_Accept1000NewComFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The yardstick: both database files as they are before the first update,
// copied in 64 KiB pieces to new files beside them, with or without forcing
// them to the disk.
void PlainCopy(benchmark::State& state, bool sync) {
  if (!MakeDatabases()) {
    state.SkipWithError("the create run failed");
    return;
  }
  std::vector<char> piece(64 * 1024);
  for (auto _ : state) {
    for (const char* name : {"FINGERP.SNF", "GENREP.SNR"}) {
      std::FILE* in = std::fopen((kPristine + "/" + name).c_str(), "rb");
      std::FILE* out = PlatformFopen((kDb + "/COPY." + name).c_str(), "wb");
      if (!in || !out) {
        state.SkipWithError("cannot copy");
        return;
      }
      std::size_t n;
      while ((n = std::fread(piece.data(), 1, piece.size(), in)) > 0) PlatformFwrite(piece.data(), 1, n, out);
      if (sync) PlatformFsync(out);
      PlatformFclose(out);
      std::fclose(in);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * PairSize(kPristine)));
}
void BM_PlainCopyOfBothSynced(benchmark::State& state) { PlainCopy(state, true); }
void BM_PlainCopyOfBothUnsynced(benchmark::State& state) { PlainCopy(state, false); }
BENCHMARK(BM_PlainCopyOfBothSynced)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyOfBothUnsynced)->Iterations(50)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's real time per iteration (in nanoseconds), best of
// its repetitions, so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double t = run.real_accumulated_time * 1e9 / double(run.iterations);
      const std::string key = run.run_name.function_name;
      if (!ns.count(key) || t < ns[key]) ns[key] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& ns = reporter.ns;
  if (figures.update_seconds > 0) {
    const double per_update = figures.update_seconds / kUpdates * 1e9;
    std::printf(
        "\nAccepting %d new COM files (fingerprint and repair database), %d -> %d files, "
        "%.1f -> %.1f MiB in both files:\n",
        kUpdates, kRecorded, kFinal, double(figures.bytes_before) / (1 << 20),
        double(figures.bytes_after) / (1 << 20));
    std::printf("  %.2f s in all, %.2f ms per update\n", figures.update_seconds, per_update / 1e6);
    for (const char* copy : {"BM_PlainCopyOfBothSynced", "BM_PlainCopyOfBothUnsynced"}) {
      if (!ns.count(copy)) continue;
      std::printf("  %-27s %.2f ms; per update / copy = %.2fx%s\n", copy + 3, ns[copy] / 1e6,
                  per_update / ns[copy], std::strstr(copy, "Unsynced") ? "" : " (goal <= 2x)");
    }
  }
  benchmark::Shutdown();
  return 0;
}
