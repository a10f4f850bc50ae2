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
//   SENTRINE_BENCH_REPS    rounds (default 5)
//
// Each round runs every step once, one after the other, so that the steps
// of a round meet the same machine: the table gives each step's median
// time and, against each reference, the median of its ratios round by round
// (a shared machine's speed drifts; ratios within a round hold). Every step
// is a process of its own, timed whole from its start to its end, like the
// reference program: this program runs itself with --step=NAME.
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
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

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

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

const std::string kWork = Env("SENTRINE_BENCH_WORK", "/tmp/sentrine-engine-bench");

// The times of one step, a round each, with what the walk met.
struct Series {
  std::vector<double> seconds;
  unsigned long files = 0;  // files the walk met
  long peak_kib = 0;        // process peak resident memory after the step
};
std::map<std::string, Series> series;

void Record(const std::string& key, double seconds, unsigned long files, long peak_kib) {
  Series& s = series[key];
  s.seconds.push_back(seconds);
  s.files = files;
  s.peak_kib = std::max(s.peak_kib, peak_kib);
}

// Runs args as a child process, its output thrown away, and waits for it:
// its wall time and peak resident memory. True when it ended with 0.
bool RunChild(const std::vector<std::string>& args, double* seconds, long* peak_kib) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return false;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of a's times over b's, round by round.
double PairedRatio(const Series& a, const Series& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.seconds.size() && i < b.seconds.size(); ++i)
    if (b.seconds[i] > 0) ratios.push_back(a.seconds[i] / b.seconds[i]);
  return Median(ratios);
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
  CREATEFINGER code = CF_OK;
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

const char* const kTreeSteps[] = {"reference-fl", "reference-default", "reference-fl+sizes",
                                  "reference-default+sizes", "create", "verify"};

// One step on the tree, in this process; false when it could not be run.
bool TreeStep(const std::string& tree, const std::string& db, const std::string& step, double* seconds) {
  if (step == "reference-fl+sizes" || step == "reference-default+sizes") {
    BenchDefaultSettings("C:\\", "", 1);  // the default extension list
    *seconds = TimeStatusReference(tree, step == "reference-default+sizes");
    walked = 0;
    return *seconds >= 0;
  }
  if (step == "create") return RunCreate(db, "C:\\", "", seconds);
  return step == "verify" && fs::exists(db + "/FINGERP.SNF") && RunVerify("C:\\", "", seconds);
}

// What the walk met in a step's process, handed back through a file.
std::string WalkedFile() { return kWork + "/walked.txt"; }

// One step as a process of its own: the reference program, or this program
// with --step=STEP/N.
bool TimedStep(const std::string& step, int n, const std::string& tree, double* seconds, long* peak_kib,
               unsigned long* files) {
  *files = 0;
  if (step == "reference-fl" || step == "reference-default") {
    const std::string limit = Env("SENTRINE_BENCH_LIMIT", "");
    return !limit.empty() && RunChild({limit, step == "reference-fl" ? "fl" : "default", tree}, seconds, peak_kib);
  }
  fs::remove(WalkedFile());
  if (!RunChild({"/proc/self/exe", "--step=" + step + "/" + std::to_string(n)}, seconds, peak_kib)) return false;
  std::ifstream(WalkedFile()) >> *files;
  return true;
}

// Every step once a round; the round's time is what the harness sees.
void TreeRound(benchmark::State& state, int n) {
  std::string tree = EnsureTree(n);
  if (tree.empty()) {
    state.SkipWithError("set SENTRINE_BENCH_MKTREE to mktree.py");
    return;
  }
  for (auto _ : state) {
    double round = 0;
    for (const char* step : kTreeSteps) {
      double seconds = 0;
      long peak = 0;
      unsigned long files = 0;
      if (!TimedStep(step, n, tree, &seconds, &peak, &files)) {
        if (std::strncmp(step, "reference-", 10) == 0 && Env("SENTRINE_BENCH_LIMIT", "").empty()) continue;
        state.SkipWithError((std::string(step) + " failed").c_str());
        return;
      }
      Record(std::string(step) + "/" + std::to_string(n), seconds, files, peak);
      round += seconds;
    }
    state.SetIterationTime(round);
  }
}

const char* const kCompanionSteps[] = {"create", "create-nocheck", "verify", "verify-nocheck"};

// One run in the companion directory, in this process: create or verify,
// with "-nocheck" without the check, so that the check's own cost shows.
bool CompanionStep(const std::string& step, double* seconds) {
  std::string tree = EnsureCompanionTree();
  const bool check = step.find("-nocheck") == std::string::npos;
  std::string db = kWork + (check ? "/dbcompanion" : "/dbcompanion-nocheck");
  MapDrives(tree, db);
  const std::string search_path = "C:\\P1;C:\\P2;C:\\P3";
  return step[0] == 'c' ? RunCreate(db, "C:\\BIGDIR", search_path, seconds, check)
                        : RunVerify("C:\\BIGDIR", search_path, seconds, check);
}

void CompanionRound(benchmark::State& state) {
  EnsureCompanionTree();
  for (auto _ : state) {
    double round = 0;
    for (const char* step : kCompanionSteps) {
      double seconds = 0;
      long peak = 0;
      unsigned long files = 0;
      fs::remove(WalkedFile());
      if (!RunChild({"/proc/self/exe", std::string("--step=companion-") + step}, &seconds, &peak)) {
        state.SkipWithError((std::string("companion-") + step + " failed").c_str());
        return;
      }
      std::ifstream(WalkedFile()) >> files;
      Record(std::string("companion-") + step, seconds, files, peak);
      round += seconds;
    }
    state.SetIterationTime(round);
  }
}

// --step=NAME: runs one step in this process (NAME as in the table) and
// leaves what its walk met in WalkedFile(); exit code 0 when it ran.
int RunStep(const std::string& name) {
  double seconds = 0;
  bool ok = false;
  if (name.compare(0, 10, "companion-") == 0) {
    ok = CompanionStep(name.substr(10), &seconds);
  } else {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return 2;
    const int n = std::atoi(name.c_str() + slash + 1);
    const std::string tree = EnsureTree(n);
    if (tree.empty()) return 2;
    const std::string db = kWork + "/db" + std::to_string(n);
    MapDrives(tree, db);
    ok = TreeStep(tree, db, name.substr(0, slash), &seconds);
  }
  std::ofstream(WalkedFile()) << walked;
  return ok ? 0 : 1;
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

double PerFileUs(const Series& s) { return s.files ? Median(s.seconds) / double(s.files) * 1e6 : 0; }

const Series* Find(const std::string& key) {
  auto it = series.find(key);
  return it == series.end() ? nullptr : &it->second;
}

void PrintRow(const std::string& key, const Series& f, const std::vector<const Series*>& refs) {
  const double median = Median(f.seconds);
  std::printf("%-30s %10.3f %9lu %12.0f %10.2f", key.c_str(), median, f.files, f.files ? double(f.files) / median : 0.0,
              PerFileUs(f));
  for (const Series* ref : refs) {
    if (ref && ref != &f) {
      std::printf(" %8.2fx", PairedRatio(f, *ref));
    } else {
      std::printf(" %9s", "-");
    }
  }
  std::printf("   peak %.1f MiB\n", double(f.peak_kib) / 1024);
}

void PrintTable(const std::vector<int>& sizes) {
  std::printf("\n%d rounds; seconds are medians, ratios the median of the ratios within each round\n",
              series.empty() ? 0 : int(series.begin()->second.seconds.size()));
  std::printf("%-30s %10s %9s %12s %10s %9s %9s %9s %9s\n", "step", "seconds", "files", "files/s", "us/file",
              "vs fl", "vs dflt", "vs fl+sz", "vs dflt+sz");
  for (int n : sizes) {
    const std::string s = "/" + std::to_string(n);
    const std::vector<const Series*> refs = {Find("reference-fl" + s), Find("reference-default" + s),
                                             Find("reference-fl+sizes" + s), Find("reference-default+sizes" + s)};
    for (const char* step : kTreeSteps) {
      if (const Series* f = Find(step + s)) PrintRow(step + s, *f, refs);
    }
  }
  for (const char* step :
       {"companion-create", "companion-verify", "companion-create-nocheck", "companion-verify-nocheck"}) {
    if (const Series* f = Find(step)) PrintRow(step, *f, {nullptr, nullptr, nullptr, nullptr});
  }
  if (sizes.size() >= 2) {
    const std::string a = std::to_string(sizes.front()), b = std::to_string(sizes.back());
    for (const char* step : {"create", "verify"}) {
      const Series* sa = Find(std::string(step) + "/" + a);
      const Series* sb = Find(std::string(step) + "/" + b);
      if (sa && sb)
        std::printf("%s per-file cost %s/%s: %.2fx (goal <= 1.3x)\n", step, b.c_str(), a.c_str(),
                    PerFileUs(*sb) / PerFileUs(*sa));
    }
  }
  const std::string base = std::to_string(sizes.front());
  for (const char* step : {"create", "verify"}) {
    const Series* tree = Find(std::string(step) + "/" + base);
    const Series* dir = Find(std::string("companion-") + step);
    if (tree && dir)
      std::printf("%s per-file cost, companion directory / tree %s average: %.2fx (goal <= 2x)\n", step,
                  base.c_str(), PerFileUs(*dir) / PerFileUs(*tree));
    // Every file of the companion directory is a COM or EXE file with a
    // repair record, where most of the tree's files are not selected at all;
    // the runs without the check show what the check itself adds.
    const Series* off = Find(std::string("companion-") + step + "-nocheck");
    if (dir && off)
      std::printf("%s companion check's own cost in the companion directory: %.2f us/file (%.2f with, %.2f without)\n",
                  step, PerFileUs(*dir) - PerFileUs(*off), PerFileUs(*dir), PerFileUs(*off));
  }
  long peak = 0;
  for (int n : sizes)
    for (const char* step : {"create", "verify"})
      if (const Series* f = Find(std::string(step) + "/" + std::to_string(n))) peak = std::max(peak, f->peak_kib);
  std::printf("peak resident memory of the create and verify runs: %.1f MiB (goal < 100 MiB at 100,000 files)\n",
              double(peak) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--step=", 7) == 0) return RunStep(argv[1] + 7);
  std::vector<int> sizes = Sizes();
  const int rounds = std::max(1, std::atoi(Env("SENTRINE_BENCH_REPS", "5").c_str()));
  for (int n : sizes) {
    benchmark::RegisterBenchmark(("round/" + std::to_string(n)).c_str(),
                                 [n](benchmark::State& st) { TreeRound(st, n); })
        ->Iterations(1)
        ->Repetitions(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("companion-round", CompanionRound)
      ->Iterations(1)
      ->Repetitions(rounds)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable(sizes);
  return 0;
}
