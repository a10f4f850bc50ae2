// Fingerprint database costs: CheckFile lookups against databases of
// 10,000, 65,535 (the most the 16-bit counts allow) and 100,000 records, with
// the time per lookup compared between the sizes; opening (parse and index);
// and 1,000 accepted findings in a 100,000-file database against plain
// copies of the same file. Files go to FINGER_BENCH_DIR (default: a folder
// in the current directory, so on the disk under test rather than in memory).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "config/flags.h"
#include "config/run_settings.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/finger_read.h"
#include "platform/file.h"
#include "platform/stdio_file.h"
#include "support/byte_reader.h"

namespace {

namespace fs = std::filesystem;

std::string BenchDir() {
  const char* d = std::getenv("FINGER_BENCH_DIR");
  std::string dir = d && *d ? d : (fs::current_path() / "finger_bench_tmp").string();
  fs::create_directories(dir);
  return dir;
}

std::string FileName(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "C:\\APPS\\DIR%04d\\PROGRAM%06d.EXE", i / 50, i);
  return name;
}

uint32_t SignatureOf(int i) { return uint32_t(i) * 2654435761u; }

// A database of n file records, as the writer lays it out (the counts are
// 16-bit and hold n modulo 65536 beyond 65535; the reader walks the records).
std::string DatabaseImage(int n) {
  std::string files;
  for (int i = 0; i < n; ++i) files += FingerFileRecord(FileName(i).c_str(), 1000 + i, SignatureOf(i));
  std::string options;
  FingerPutItem(options, FP_OPTIONS_BEGIN, 12);
  FingerPutItem(options, FP_REPAIR_NAME, 0);
  FingerPutItem(options, FP_OPTIONS_END, 0);
  const uint32_t files_at = 76;
  const uint32_t options_at = files_at + 6 + uint32_t(files.size()) + 6;
  const uint32_t hidden_at = options_at + uint32_t(options.size());
  std::string image(finger_mark, FINGER_MARK_SIZE);
  FingerPutItem(image, FP_FORMAT, 4);
  AppendU16(image, 0);
  AppendU16(image, 1);
  FingerPutItem(image, FP_DIRECTORY, 16);
  AppendU32(image, 64);
  AppendU32(image, files_at);
  AppendU32(image, options_at);
  AppendU32(image, hidden_at);
  FingerPutItem(image, FP_SECTORS, 0);
  FingerPutItem(image, FP_SECTORS_END, 0);
  FingerPutItem(image, FP_FILES, uint16_t(n));
  image += files;
  FingerPutItem(image, FP_OPTIONS, 0);
  image += options;
  FingerPutItem(image, FP_HIDDEN, 0);
  FingerPutItem(image, FP_END, 0);
  return image;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string DatabaseFile(int n) {
  const std::string path = BenchDir() + "/CHECK" + std::to_string(n) + ".SNF";
  if (!fs::exists(path)) WriteFile(path, DatabaseImage(n));
  return path;
}

// A file as the directory walk hands it over: only its name is asked for.
class NamedFile : public File {
 public:
  void FileName(char* out) override { std::strcpy(out, name); }
  void PathName(char* out) override { std::strcpy(out, name); }
  unsigned long Size() override { return 0; }
  int OpenRead() override { return 0; }
  void Close() override {}
  unsigned long Read(unsigned char*, unsigned long) override { return 0; }
  int SeekStart(unsigned long) override { return 0; }
  unsigned long Tell() override { return 0; }
  const char* name = "";
};

// The verify walk meets files in the order the create walk stored them;
// the random order is the worst case for the caches.
void CheckFiles(benchmark::State& state, bool random_order) {
  const int n = int(state.range(0));
  FingerRead reader(DatabaseFile(n).c_str());
  if (reader.status != 0) {
    state.SkipWithError("database did not open");
    return;
  }
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  if (random_order) std::shuffle(order.begin(), order.end(), std::mt19937(7));
  // The names one after another in one block, in the order they are looked
  // up, as a walk hands them over: only the reader's own accesses are random.
  std::vector<char> names;
  std::vector<uint32_t> signatures;
  for (int i : order) {
    const std::string name = FileName(i);
    names.insert(names.end(), name.c_str(), name.c_str() + name.size() + 1);
    signatures.push_back(SignatureOf(i));
  }
  NamedFile file;
  size_t at = 0, k = 0;
  for (auto _ : state) {
    file.name = names.data() + at;
    if (reader.CheckFile(nullptr, file, signatures[k]) != FINGER_SAME) {
      state.SkipWithError("wrong answer");
      break;
    }
    at += std::strlen(file.name) + 1;
    if (++k == signatures.size()) at = k = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CheckFileWalkOrder(benchmark::State& state) { CheckFiles(state, false); }
void BM_CheckFileRandomOrder(benchmark::State& state) { CheckFiles(state, true); }
BENCHMARK(BM_CheckFileWalkOrder)->Arg(10000)->Arg(65535)->Arg(100000);
BENCHMARK(BM_CheckFileRandomOrder)->Arg(10000)->Arg(65535)->Arg(100000);

// Opening reads the whole file, parses it and builds the index: linear.
void BM_Open(benchmark::State& state) {
  const std::string path = DatabaseFile(int(state.range(0)));
  for (auto _ : state) {
    FingerRead reader(path.c_str());
    benchmark::DoNotOptimize(reader.status);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Open)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

const int kUpdates = 1000;
const int kUpdateDbFiles = 100000;

// 1,000 accepted new files, one after another, each a whole changed copy
// written beside the database, synced and put in place.
void BM_Accept1000NewFiles(benchmark::State& state) {
  const std::string dir = BenchDir();
  const std::string db = dir + "/UPDATE.SNF";
  const std::string program = dir + "/NEWPROG.EXE";
  WriteFile(program, std::string(20000, 'p'));
  flags = InitialFlags();
  flags.signature_mode = SIGN_CHECKSUM;
  flags.turbo = 1;
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(db, DatabaseImage(kUpdateDbFiles));
    FingerRead reader(db.c_str());
    W32FileReadOnly file(program.c_str(), -1);
    state.ResumeTiming();
    for (int i = 0; i < kUpdates; ++i)
      if (!reader.UpdateNew(file)) {
        state.SkipWithError("update failed");
        break;
      }
  }
  state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_Accept1000NewFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

// The yardstick: a plain copy of the same database file, with and without
// forcing it to the disk.
void PlainCopy(benchmark::State& state, bool sync) {
  const std::string dir = BenchDir();
  const std::string from = dir + "/COPYFROM.SNF";
  const std::string to = dir + "/COPYTO.SNF";
  WriteFile(from, DatabaseImage(kUpdateDbFiles));
  std::vector<char> piece(64 * 1024);
  for (auto _ : state) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = PlatformFopen(to.c_str(), "wb");
    size_t n;
    while ((n = std::fread(piece.data(), 1, piece.size(), in)) > 0) PlatformFwrite(piece.data(), 1, n, out);
    if (sync) PlatformFsync(out);
    PlatformFclose(out);
    std::fclose(in);
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_PlainCopySynced(benchmark::State& state) { PlainCopy(state, true); }
void BM_PlainCopyUnsynced(benchmark::State& state) { PlainCopy(state, false); }
BENCHMARK(BM_PlainCopySynced)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyUnsynced)->Iterations(200)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's real time per iteration (in nanoseconds) so the
// ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        ns[run.benchmark_name()] = run.real_accumulated_time * 1e9 / double(run.iterations);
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
  auto ratio = [&](const std::string& a, const std::string& b) {
    return ns.count(a) && ns.count(b) && ns[b] > 0 ? ns[a] / ns[b] : 0.0;
  };
  for (const char* order : {"WalkOrder", "RandomOrder"}) {
    const std::string base = std::string("BM_CheckFile") + order + "/";
    const double r = ratio(base + "100000", base + "10000");
    if (r > 0)
      std::printf("CheckFile %s: per lookup, 100,000 records / 10,000 records = %.2fx (goal <= 1.5x)\n",
                  order, r);
  }
  const std::string update = "BM_Accept1000NewFiles/iterations:1";
  if (ns.count(update)) {
    const double per_update = ns[update] / kUpdates;
    std::printf("Accepting %d new files in a %d-file database: %.2f s in all, %.2f ms per update\n", kUpdates,
                kUpdateDbFiles, ns[update] / 1e9, per_update / 1e6);
    const std::string synced = "BM_PlainCopySynced/iterations:200";
    const std::string unsynced = "BM_PlainCopyUnsynced/iterations:200";
    if (ns.count(synced))
      std::printf("  per update / synced plain copy   = %.2fx (goal <= 2x)\n", per_update / ns[synced]);
    if (ns.count(unsynced))
      std::printf("  per update / unsynced plain copy = %.2fx\n", per_update / ns[unsynced]);
  }
  benchmark::Shutdown();
  return 0;
}
