// Repairing and analysing a 4 MiB EXE program changed each of the ways the
// repair strategies undo, and one change none of them can undo.
//
// Counters per iteration:
//   file_read    bytes read from the changed file itself
//   passes       file_read / the changed file's size
//   all_read     every byte the process read (the candidates' checksums and
//                the repair database included), from /proc/self/io
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "platform/file.h"
#include "repair/file_repair.h"
#include "repair/repair_create.h"
#include "repair/repair_read.h"
#include "tests/support/test_programs.h"

namespace {

// 4,194,304 - 512 = 4,193,792 bytes, handed to MakeExeProgram as the size of the load module.
const std::size_t kModule = (std::size_t(4) << 20) - 512;

// Counts the bytes read through a changed file's object.
class CountingFile : public File {
 public:
  explicit CountingFile(const char* name) : inner(name, -1) {}
  void FileName(char* out) override { inner.FileName(out); }
  void PathName(char* out) override { inner.PathName(out); }
  unsigned long Size() override { return inner.Size(); }
  int OpenRead() override { return inner.OpenRead(); }
  void Close() override { inner.Close(); }
  // Adds what the inner read returned, not what was asked for, so a short read at the end of the
  // file counts only its real bytes. Reads through any other file object don't show up here;
  // ProcessBytesRead covers those.
  unsigned long Read(unsigned char* buf, unsigned long n) override {
    const unsigned long got = inner.Read(buf, n);
    bytes += got;
    return got;
  }
  int SeekStart(unsigned long pos) override { return inner.SeekStart(pos); }
  unsigned long Tell() override { return inner.Tell(); }

  W32File inner;
  unsigned long long bytes = 0;
};

// The kernel's rchar counter includes reads served from the page cache, so warm runs count like
// cold ones. It only grows, so callers take the difference of two calls, which also takes in the
// small read of /proc/self/io itself. Without that file the result is 0.
unsigned long long ProcessBytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  unsigned long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// infected is the whole changed image put on disk, and repairable is the exact value RepairFile
// must return for it; any other result stops the benchmark with an error.
struct Case {
  const char* label;
  const char* name;
  std::string infected;
  int repairable;
};

// The program with one byte in the middle of its load module changed.
std::string Changed(std::string program) {
  // Flips the lowest bit of one byte in the by-value copy, so the size stays the same and the
  // caller's program is untouched.
  program[program.size() / 2] ^= 1;
  return program;
}

// Shared by all the benchmarks. The drive mapping and the configuration come first, then the
// database is built from the unchanged programs, and the reader opens it last.
struct Scene {
  std::string dir;
  std::string original;
  std::vector<Case> cases;
  RepairRead* reader = nullptr;

  // B: is mapped to dir through SENTRINE_DRIVES, so Dos("APPEND.EXE") and Put("APPEND.EXE", ...)
  // reach the same file.
  static std::string Dos(const char* name) { return std::string("B:\\") + name; }
  void Put(const char* name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }

  Scene() {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char made[] = "/tmp/sentrine-repair-bench-XXXXXX";
    dir = mkdtemp(made) ? made : "";
    std::filesystem::create_directories(dir + "/tmp");
    setenv("SENTRINE_DRIVES", ("B=" + dir).c_str(), 1);
    setenv("TMP", (dir + "/tmp").c_str(), 1);
    ResetConfigForTests();
    std::strcpy(Password, "BENCHMARKKEY");
    original = MakeExeProgram(32, 0, 0x10, kModule, 7);
    cases = {
        {"append", "APPEND.EXE", InfectAppend(original, true, 4096, 1), 1},
        {"starter", "STARTER.EXE", InfectPrepend(original, 4096, 2), 1},
        {"topsy", "TOPSY.EXE", InfectTopsy(original, 4096, 3), 1},
        {"exe_insert", "INSERT.EXE", InfectInsert(original, 512, 4096, 4), 1},
        {"unrepairable", "NONE.EXE", InfectAppend(Changed(original), true, 4096, 5), 0},
    };
    RepairCreate* writer = new (MEMORY_FAR) RepairCreate(Dos("REPAIR.DAT").c_str());
    // Each program must be on disk unchanged while its checksum and record are taken; only then
    // does the changed image replace it under the same name.
    for (const Case& c : cases) {
      Put(c.name, original);
      W32File file(Dos(c.name).c_str(), -1);
      uint32_t sum = 0;
      RepairChecksum(file, &sum);
      writer->AddFile(file, sum);
      Put(c.name, c.infected);
    }
    writer->Finish();
    delete writer;
    reader = new (MEMORY_FAR) RepairRead(Dos("REPAIR.DAT").c_str());
  }
  ~Scene() {
    delete reader;
    std::filesystem::remove_all(dir);
  }
};

// Built on the first call, so the setup runs once and only if a benchmark needs it; the destructor
// removes the directory at exit.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

void Run(benchmark::State& state, int analyse_only) {
  Scene& scene = TheScene();
  const Case& c = scene.cases[std::size_t(state.range(0))];
  state.SetLabel(c.label);
  if (!scene.reader || !scene.reader->valid) {
    state.SkipWithError("no repair database");
    return;
  }
  scene.Put(c.name, c.infected);
  unsigned long long file_read = 0, all_read = 0;
  for (auto _ : state) {
    // A repair alters the file, so the changed image is put back before each iteration, off the
    // clock. Analysing alone makes do with the one written before the loop.
    if (!analyse_only) {
      state.PauseTiming();
      scene.Put(c.name, c.infected);
      state.ResumeTiming();
    }
    const unsigned long long before = ProcessBytesRead();
    CountingFile file(Scene::Dos(c.name).c_str());
    char side[260];
    if (scene.reader->RepairFile(file, side, analyse_only) != c.repairable) {
      state.SkipWithError("unexpected repair result");
      break;
    }
    all_read += ProcessBytesRead() - before;
    file_read += file.bytes;
  }
  // Guards the divisions when the loop stopped before completing an iteration.
  const double n = double(state.iterations() ? state.iterations() : 1);
  state.counters["file_read"] = double(file_read) / n;
  // For example, 83,968,000 bytes over 10 iterations on a changed file of 4,198,400 bytes gives 2
  // passes.
  state.counters["passes"] = double(file_read) / n / double(c.infected.size());
  state.counters["all_read"] = double(all_read) / n;
}

void BM_Analyse(benchmark::State& state) { Run(state, 1); }
void BM_Repair(benchmark::State& state) { Run(state, 0); }

// One strategy alone, analysing the change it undoes.
void BM_StrategyAlone(benchmark::State& state) {
  using Strategy = int (RepairRead::*)(File&, char*, const repair_struct*, int);
  // Indexed by the same argument as Scene::cases, so the order must match its first four entries.
  // The fifth case has no strategy, hence DenseRange(0, 3) below.
  static const Strategy kStrategies[] = {&RepairRead::RepairAppend, &RepairRead::RepairStarter,
                                         &RepairRead::RepairTopsy, &RepairRead::RepairEXEInsert};
  Scene& scene = TheScene();
  const Case& c = scene.cases[std::size_t(state.range(0))];
  state.SetLabel(c.label);
  scene.Put(c.name, c.infected);
  unsigned long long file_read = 0;
  for (auto _ : state) {
    CountingFile file(Scene::Dos(c.name).c_str());
    repair_struct rec;
    char side[260];
    // GetEXEData fills rec, which the strategy then works from, so it must succeed first; whatever
    // it reads through file counts too. The final 1 asks for analysis only, so one Put before the
    // loop is enough.
    if (!scene.reader || !scene.reader->GetEXEData(file, rec) ||
        (scene.reader->*kStrategies[state.range(0)])(file, side, &rec, 1) != 1) {
      state.SkipWithError("strategy failed");
      break;
    }
    file_read += file.bytes;
  }
  const double n = double(state.iterations() ? state.iterations() : 1);
  state.counters["file_read"] = double(file_read) / n;
  state.counters["passes"] = double(file_read) / n / double(c.infected.size());
}

BENCHMARK(BM_Analyse)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repair)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrategyAlone)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
