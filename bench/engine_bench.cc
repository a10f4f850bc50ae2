// Whole create and verify runs of the engine on generated trees of 10,000 and
// 100,000 files (about 40% selected by the default extensions), against a
// reference that only walks the tree and reads what the default mode must
// read (limit.c "fl": the first and last 4096 bytes of each selected file;
// "default" adds a whole read of every COM and EXE file for the repair
// checksum), and the companion check in a directory of 5,000 executables
// with a search path of three directories of 3,000 entries each (there also
// without the check, for the check's own cost).
//
// Environment:
//   SENTRINE_BENCH_WORK    work directory for trees and databases (kept
//                          between runs; default /tmp/sentrine-engine-bench)
//   SENTRINE_BENCH_MKTREE  the tree generator (mktree.py); required
//   SENTRINE_BENCH_LIMIT   the built reference program (limit.c); optional
//   SENTRINE_BENCH_SIZES   tree sizes, comma-separated (default 10000,100000)
//   SENTRINE_BENCH_REPS    repetitions of each step, the best counting
//                          (default 3)
//
// Goals: per-file cost of the larger tree within 1.3x of the smaller one's;
// peak resident memory under 100 MiB at 100,000 files; create and verify
// each within 1.5x of the reference; per-file cost in the companion
// directory within 2x of the tree's average.
//
// The progress percentage adds up the size of every file met, and a POSIX
// listing gives no sizes: each file that is not selected costs a status
// query the reference program never makes. The "+sizes" references
// (bench/status_reference.h) add those queries to the reference reading,
// so that the table shows both what the rule itself costs and the runs
// against the least work they must do here.
#include <benchmark/benchmark.h>

#include "bench/bench_settings.h"
#include "bench/status_reference.h"
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "engine/engine.h"
#include "fingerprint/signature.h"
#include "repair/scramble.h"
#include "support/memory.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

const std::string kWork = Env("SENTRINE_BENCH_WORK", "/tmp/sentrine-engine-bench");

// Figures of one measured step, best of its repetitions.
struct Figure {
  double seconds = 0;
  unsigned long files = 0;  // files the walk met
  long peak_kib = 0;        // process peak resident memory after the step
};
std::map<std::string, Figure> figures;

long PeakKib() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Keep(const std::string& key, double seconds, unsigned long files) {
  Figure& f = figures[key];
  if (f.seconds == 0 || seconds < f.seconds) {
    f.seconds = seconds;
    f.files = files;
  }
  f.peak_kib = PeakKib();
}

unsigned long walked = 0;
void CountingCallback(unsigned short, char*, STATUS, HFINGERFILE*) { ++walked; }

int BenchPassword() {
  std::strcpy(Password, "BENCHMARKKEY");
  return 1;
}



// Maps C: to the tree and D: to a database directory of its own.
void MapDrives(const std::string& tree, const std::string& db) {
  fs::create_directories(db);
  fs::create_directories(kWork + "/tmp");
  setenv("SENTRINE_DRIVES", ("C=" + tree + ";D=" + db).c_str(), 1);
  setenv("TMP", (kWork + "/tmp").c_str(), 1);
  unsetenv("SENTRINE_DISKS");  // no sectors: the runs measure files
}

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool RunCreate(const std::string& db, const std::string& list, const std::string& search_path, double* seconds,
               bool companion = true) {
  fs::remove(db + "/FINGERP.SNF");
  fs::remove(db + "/GENREP.SNR");
  BenchDefaultSettings(list, search_path, 1);
  flags.companion_check = companion ? 1 : 0;
  walked = 0;
  CREATEFINGER code = CF_UNUSED;
  int ok = 0;
  *seconds = Seconds([&] { ok = CreateFinger(CRCName, CountingCallback, &code); });
  return ok == 1 && code == CF_OK;
}

bool RunVerify(const std::string& list, const std::string& search_path, double* seconds, bool companion = true) {
  BenchDefaultSettings(list, search_path, 0);
  walked = 0;
  bool ok = true;
  *seconds = Seconds([&] {
    LOADFINGER code;
    HFINGERFILE* h = InitVerifyEngine(CRCName, &code);
    if (!h || !InitFinger(h, BenchPassword)) {
      ok = false;
      DestroyVerifyEngine(h);
      return;
    }
    flags.use_repair_db = 1;
    flags.companion_check = companion ? 1 : 0;
    unsigned short percent;
    char text[64];
    STATUS status;
    while (ScanSector(h, percent, text, status)) {
    }
    DoScan(h, CountingCallback);
    DestroyVerifyEngine(h);
  });
  return ok;
}

std::string EnsureTree(int n) {
  std::string tree = kWork + "/tree" + std::to_string(n);
  if (fs::exists(tree + ".done")) return tree;
  std::string mktree = Env("SENTRINE_BENCH_MKTREE", "");
  if (mktree.empty()) return "";
  fs::remove_all(tree);
  std::string cmd = "python3 '" + mktree + "' create '" + tree + "' --n " + std::to_string(n) + " --seed 1 >/dev/null";
  if (std::system(cmd.c_str()) != 0) return "";
  std::ofstream(tree + ".done") << n;
  return tree;
}

// C:\BIGDIR: 5,000 small executables; C:\P1..P3: 3,000 entries each, one in
// ten sharing a base name with a program of BIGDIR.
std::string EnsureCompanionTree() {
  std::string tree = kWork + "/companion";
  if (fs::exists(tree + ".done")) return tree;
  fs::remove_all(tree);
  fs::create_directories(tree + "/BIGDIR");
  std::string body(2048, 'x');
  char name[64];
  for (int i = 0; i < 5000; ++i) {
    std::snprintf(name, sizeof name, "/BIGDIR/PRG%05d.%s", i, i % 3 == 0 ? "COM" : "EXE");
    body[0] = char(i);
    body[1] = char(i >> 8);
    std::ofstream(tree + name, std::ios::binary) << body;
  }
  for (int p = 1; p <= 3; ++p) {
    fs::create_directories(tree + "/P" + std::to_string(p));
    for (int i = 0; i < 3000; ++i) {
      if (i % 10 == 0)
        std::snprintf(name, sizeof name, "/P%d/PRG%05d.HLP", p, (i * 7 + p * 13) % 5000);
      else
        std::snprintf(name, sizeof name, "/P%d/F%d_%04d.%s", p, p, i, i % 2 ? "DLL" : "TXT");
      std::ofstream(tree + name, std::ios::binary) << "data";
    }
  }
  std::ofstream(tree + ".done") << 1;
  return tree;
}

void TreeStep(benchmark::State& state, int n, const std::string& step) {
  std::string tree = EnsureTree(n);
  if (tree.empty()) {
    state.SkipWithError("set SENTRINE_BENCH_MKTREE to mktree.py");
    return;
  }
  std::string db = kWork + "/db" + std::to_string(n);
  MapDrives(tree, db);
  std::string key = step + "/" + std::to_string(n);
  for (auto _ : state) {
    double seconds = 0;
    bool ok = false;
    if (step == "reference-fl" || step == "reference-default") {
      std::string limit = Env("SENTRINE_BENCH_LIMIT", "");
      if (limit.empty()) {
        state.SkipWithError("set SENTRINE_BENCH_LIMIT to the built limit.c");
        return;
      }
      std::string cmd = "'" + limit + "' " + (step == "reference-fl" ? "fl" : "default") + " '" + tree + "' 2>/dev/null";
      seconds = Seconds([&] { ok = std::system(cmd.c_str()) == 0; });
      walked = 0;
    } else if (step == "reference-fl+sizes" || step == "reference-default+sizes") {
      BenchDefaultSettings("C:\\", "", 1);  // the default extension list
      seconds = TimeStatusReference(tree, step == "reference-default+sizes");
      ok = seconds >= 0;
      walked = 0;
    } else if (step == "create") {
      ok = RunCreate(db, "C:\\", "", &seconds);
    } else {
      if (!fs::exists(db + "/FINGERP.SNF")) RunCreate(db, "C:\\", "", &seconds);
      ok = RunVerify("C:\\", "", &seconds);
    }
    if (!ok) {
      state.SkipWithError("run failed");
      return;
    }
    state.SetIterationTime(seconds);
    Keep(key, seconds, walked);
  }
  state.counters["files"] = double(figures[key].files);
}

// step "create" or "verify"; with "-nocheck" the same run without the
// companion check, so that the check's own cost shows.
void CompanionStep(benchmark::State& state, const std::string& step) {
  std::string tree = EnsureCompanionTree();
  const bool check = step.find("-nocheck") == std::string::npos;
  const bool create = step.compare(0, 6, "create") == 0;
  std::string db = kWork + (check ? "/dbcompanion" : "/dbcompanion-nocheck");
  MapDrives(tree, db);
  const std::string search_path = "C:\\P1;C:\\P2;C:\\P3";
  for (auto _ : state) {
    double seconds = 0;
    bool ok = create ? RunCreate(db, "C:\\BIGDIR", search_path, &seconds, check)
                     : (fs::exists(db + "/FINGERP.SNF") || RunCreate(db, "C:\\BIGDIR", search_path, &seconds, check)) &&
                           RunVerify("C:\\BIGDIR", search_path, &seconds, check);
    if (!ok) {
      state.SkipWithError("run failed");
      return;
    }
    state.SetIterationTime(seconds);
    Keep("companion-" + step, seconds, walked);
  }
}

std::vector<int> Sizes() {
  std::vector<int> sizes;
  std::string list = Env("SENTRINE_BENCH_SIZES", "10000,100000");
  for (std::size_t pos = 0; pos < list.size();) {
    std::size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    sizes.push_back(std::atoi(list.substr(pos, end - pos).c_str()));
    pos = end + 1;
  }
  return sizes;
}

double PerFileUs(const Figure& f) { return f.files ? f.seconds / double(f.files) * 1e6 : 0; }

void PrintTable(const std::vector<int>& sizes) {
  std::printf("\n%-30s %10s %9s %12s %10s %9s %9s %9s %9s\n", "step", "seconds", "files", "files/s", "us/file",
              "vs fl", "vs dflt", "vs fl+sz", "vs dflt+sz");
  for (int n : sizes) {
    const std::string s = std::to_string(n);
    const Figure* fl = figures.count("reference-fl/" + s) ? &figures["reference-fl/" + s] : nullptr;
    const Figure* dflt = figures.count("reference-default/" + s) ? &figures["reference-default/" + s] : nullptr;
    const Figure* fl_sizes =
        figures.count("reference-fl+sizes/" + s) ? &figures["reference-fl+sizes/" + s] : nullptr;
    const Figure* dflt_sizes =
        figures.count("reference-default+sizes/" + s) ? &figures["reference-default+sizes/" + s] : nullptr;
    for (const char* step :
         {"reference-fl", "reference-default", "reference-fl+sizes", "reference-default+sizes", "create", "verify"}) {
      std::string key = std::string(step) + "/" + s;
      if (!figures.count(key)) continue;
      const Figure& f = figures[key];
      std::printf("%-30s %10.3f %9lu %12.0f %10.2f", key.c_str(), f.seconds, f.files,
                  f.files ? double(f.files) / f.seconds : 0.0, PerFileUs(f));
      // The runs against each reference; a "+sizes" reference against its
      // bare one, for what the status queries cost.
      const bool with_sizes = std::strstr(step, "+sizes") != nullptr;
      for (const Figure* ref : {fl, dflt, fl_sizes, dflt_sizes}) {
        const bool bare = ref == fl || ref == dflt;
        const bool own = with_sizes && bare && (std::strstr(step, "fl") != nullptr) == (ref == fl);
        if (ref && (f.files || own)) {
          std::printf(" %8.2fx", f.seconds / ref->seconds);
        } else {
          std::printf(" %9s", "-");
        }
      }
      std::printf("   peak %.1f MiB\n", double(f.peak_kib) / 1024);
    }
  }
  for (const char* step :
       {"companion-create", "companion-verify", "companion-create-nocheck", "companion-verify-nocheck"}) {
    if (!figures.count(step)) continue;
    const Figure& f = figures[step];
    std::printf("%-30s %10.3f %9lu %12.0f %10.2f %9s %9s %9s %9s   peak %.1f MiB\n", step, f.seconds, f.files,
                double(f.files) / f.seconds, PerFileUs(f), "-", "-", "-", "-", double(f.peak_kib) / 1024);
  }
  if (sizes.size() >= 2) {
    const std::string a = std::to_string(sizes.front()), b = std::to_string(sizes.back());
    for (const char* step : {"create", "verify"}) {
      std::string ka = std::string(step) + "/" + a, kb = std::string(step) + "/" + b;
      if (figures.count(ka) && figures.count(kb))
        std::printf("%s per-file cost %s/%s: %.2fx (goal <= 1.3x)\n", step, b.c_str(), a.c_str(),
                    PerFileUs(figures[kb]) / PerFileUs(figures[ka]));
    }
  }
  const std::string base = std::to_string(sizes.front());
  for (const char* step : {"create", "verify"}) {
    std::string tree_key = std::string(step) + "/" + base, dir_key = std::string("companion-") + step;
    if (figures.count(tree_key) && figures.count(dir_key))
      std::printf("%s per-file cost, companion directory / tree %s average: %.2fx (goal <= 2x)\n", step,
                  base.c_str(), PerFileUs(figures[dir_key]) / PerFileUs(figures[tree_key]));
    // Every file of the companion directory is a COM or EXE file with a
    // repair record, where most of the tree's files are not selected at all;
    // the runs without the check show what the check itself adds.
    std::string off_key = dir_key + "-nocheck";
    if (figures.count(dir_key) && figures.count(off_key))
      std::printf("%s companion check's own cost in the companion directory: %.2f us/file (%.2f with, %.2f without)\n",
                  step, PerFileUs(figures[dir_key]) - PerFileUs(figures[off_key]), PerFileUs(figures[dir_key]),
                  PerFileUs(figures[off_key]));
  }
  std::printf("process peak resident memory: %.1f MiB (goal < 100 MiB at 100,000 files)\n",
              double(PeakKib()) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = Sizes();
  const int reps = std::max(1, std::atoi(Env("SENTRINE_BENCH_REPS", "3").c_str()));
  for (int n : sizes) {
    for (const char* step :
         {"reference-fl", "reference-default", "reference-fl+sizes", "reference-default+sizes", "create", "verify"}) {
      std::string s = step;
      benchmark::RegisterBenchmark((std::string(step) + "/" + std::to_string(n)).c_str(),
                                   [n, s](benchmark::State& st) { TreeStep(st, n, s); })
          ->Iterations(1)
          ->Repetitions(reps)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const char* step : {"create", "verify", "create-nocheck", "verify-nocheck"}) {
    std::string s = step;
    benchmark::RegisterBenchmark((std::string("companion-") + step).c_str(),
                                 [s](benchmark::State& st) { CompanionStep(st, s); })
        ->Iterations(1)
        ->Repetitions(reps)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable(sizes);
  return 0;
}
