// Whole create and verify runs of the engine on generated trees, against a
// single-threaded reference program that only walks the tree and reads
// what the default mode must read (bench/reference.c "fl": the first and
// last 4096 bytes of each selected file; "default" adds a whole read of
// every COM and EXE file for the repair checksum; "+sizes" adds a status
// query of every file not selected, which the walk's percentage needs on
// POSIX; "whole" reads every selected file whole, "whole+sha" also hashes
// every byte with libcrypto's SHA-256, at one thread and at as many as the
// "@default" steps read with ("@N"): the hashing limit), the usual way to
// hash many files with every core ("peer-TOOL": find lists the same
// selected files, xargs hands them to TOOL, 200 at a time, in as many
// processes at once as the process may use cores; b2sum, md5sum,
// sha256sum and b3sum, each where installed), and the companion
// check in a directory of 5,000 executables with a search path of three
// directories of 3,000 entries each (there also without
// the check, for the check's own cost). The trees come from bench/mktree.c:
// the same size always gives the same tree. Both programs are built with
// this one (targets bench_reference and bench_mktree) and found beside it.
//
// Create and verify run at one reading thread ("@1", SENTRINE_THREADS=1)
// and at the number the engine chooses on this machine ("@default"; set
// SENTRINE_BENCH_THREADS to run that column at a given number instead).
// "verify-110" is the same verify with 110 programs changed (and changed
// back afterwards).
// The create and verify steps derive the database's key as a run does (the
// default rounds); the companion steps keep that fixed cost short.
//
// Environment:
//   SENTRINE_BENCH_WORK    work directory for trees and databases (kept
//                          between runs; default /tmp/sentrine-engine-bench)
//   SENTRINE_BENCH_SIZES   tree sizes, comma-separated (default
//                          10000,50000); a size ending in "s" is a tree of
//                          small files (1 to 8 KiB), as 1000000s
//   SENTRINE_BENCH_REPS    rounds (default 5)
//   SENTRINE_BENCH_COLD    1: drop the page cache before every step (needs
//                          the right to write /proc/sys/vm/drop_caches)
//   SENTRINE_BENCH_THREADS reading threads of the "@default" steps (default:
//                          the engine's own choice)
//
// Each round runs every step once, one after the other, so that the steps
// of a round meet the same machine: the table gives each step's median
// time and, against each reference, the median of its ratios round by round
// (a shared machine's speed drifts; ratios within a round hold), the
// median processor time (user and system, all threads) and the peak
// resident memory. Every step is a process of its own, timed whole from its
// start to its end, like the reference program: this program runs itself
// with --step=NAME.
//
// Goals (warm cache, 50,000 files): with strong digests (the default),
// create and verify at the default at most the time of the whole reading
// at one thread; without ("-nostrong"), create at the default at most 0.6x
// and verify at most 0.5x of the reference's default reading with four
// cores or more, at one thread at most 1.2x. With strong digests, create and
// verify at the default at most half the time of the fastest peer in the
// same round. Cold cache: at most 0.7x. Small-file
// trees: per-file cost within 1.3x of the smallest tree's, peak memory
// below 256 MiB at 1,000,000 files. A verify with 110 findings within 1.1x
// of the same verify without.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include "bench/bench_settings.h"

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
#include "engine/read_ahead.h"
#include "fingerprint/signature.h"
#include "platform/cores.h"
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
  std::vector<double> cpu;  // user and system seconds
  unsigned long files = 0;  // files the walk met
  long peak_kib = 0;        // process peak resident memory after the step
};
std::map<std::string, Series> series;

void Record(const std::string& key, double seconds, double cpu, unsigned long files, long peak_kib) {
  Series& s = series[key];
  s.seconds.push_back(seconds);
  s.cpu.push_back(cpu);
  s.files = files;
  s.peak_kib = std::max(s.peak_kib, peak_kib);
}

// Runs args as a child process, its output thrown away, and waits for it:
// its wall time, processor time and peak resident memory. True when it
// ended with 0.
bool RunChild(const std::vector<std::string>& args, double* seconds, long* peak_kib, double* cpu = nullptr) {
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
  if (cpu)
    *cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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

// The companion steps compare per-file costs in one directory of 5,000
// files: there the key derivation, a fixed cost of every run (the database's
// authentication), is kept as short as the tests keep it.
bool short_key = false;

void ApplySettings(const std::string& list, const std::string& search_path, int create) {
  BenchDefaultSettings(list, search_path, create);
  if (short_key) finger_auth_iterations = 2;
}

bool RunCreate(const std::string& db, const std::string& list, const std::string& search_path,
               double* seconds, bool companion = true, bool strong = true) {
  fs::remove(db + "/FINGERP.SNF");
  fs::remove(db + "/GENREP.SNR");
  ApplySettings(list, search_path, 1);
  strong_digest = strong ? 1 : 0;
  flags.companion_check = companion ? 1 : 0;
  walked = 0;
  CREATEFINGER code = CF_OK;
  int ok = 0;
  *seconds = Seconds([&] { ok = CreateFinger(CRCName, CountingCallback, &code); });
  return ok == 1 && code == CF_OK;
}

bool RunVerify(const std::string& list, const std::string& search_path, double* seconds,
               bool companion = true) {
  ApplySettings(list, search_path, 0);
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

// The programs built with this one, beside it.
std::string Beside(const char* name) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / name).string();
}

// A tree size: n files, small ones when the size was given as "<n>s".
struct TreeSize {
  int n;
  bool small;
  std::string Name() const { return std::to_string(n) + (small ? "s" : ""); }
};

TreeSize ParseSize(const std::string& text) {
  return TreeSize{std::atoi(text.c_str()), !text.empty() && text.back() == 's'};
}

std::string EnsureTree(const TreeSize& size) {
  std::string tree = kWork + "/tree" + size.Name();
  if (fs::exists(tree + ".done")) return tree;
  fs::remove_all(tree);
  double seconds = 0;
  long peak = 0;
  std::vector<std::string> args = {Beside("bench_mktree"), tree, std::to_string(size.n)};
  if (size.small) args.push_back("small");
  if (!RunChild(args, &seconds, &peak)) return "";
  std::ofstream(tree + ".done") << size.n;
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

const char* const kTreeSteps[] = {"reference-fl",
                                  "reference-default",
                                  "reference-fl+sizes",
                                  "reference-default+sizes",
                                  "reference-whole",
                                  "reference-whole+sha",
                                  "reference-whole+sha@N",
                                  "peer-b2sum",
                                  "peer-md5sum",
                                  "peer-sha256sum",
                                  "peer-b3sum",
                                  "create@1",
                                  "verify@1",
                                  "verify-110@1",
                                  "create@default",
                                  "verify@default",
                                  "verify-110@default",
                                  "create-nostrong@1",
                                  "verify-nostrong@1",
                                  "create-nostrong@default",
                                  "verify-nostrong@default"};
const int kFindings = 110;

// The step's name without the thread count, and whether it runs at one
// reading thread.
std::string BaseStep(const std::string& step, bool* one_thread) {
  const std::size_t at = step.find('@');
  if (one_thread) *one_thread = at != std::string::npos && step.compare(at, std::string::npos, "@1") == 0;
  return at == std::string::npos ? step : step.substr(0, at);
}

// The first kFindings COM and EXE files of the tree, in name order.
std::vector<fs::path> FindingFiles(const std::string& tree) {
  std::vector<fs::path> all;
  for (const auto& e : fs::recursive_directory_iterator(tree)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".EXE" || ext == ".COM") && e.file_size() > 64)
      all.push_back(e.path());
  }
  std::sort(all.begin(), all.end());
  if (all.size() > std::size_t(kFindings)) all.resize(kFindings);
  return all;
}

// Flips byte 1 of each file (a second time undoes it).
void FlipFindings(const std::vector<fs::path>& files) {
  for (const fs::path& p : files) {
    std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
    char c = 0;
    f.seekg(1);
    f.read(&c, 1);
    c = char(c ^ 0x5A);
    f.seekp(1);
    f.write(&c, 1);
  }
}

// One step on the tree, in this process; false when it could not be run.
bool TreeStep(const std::string& db, const std::string& step, double* seconds) {
  const std::string base = BaseStep(step, nullptr);
  if (base == "create") return RunCreate(db, "C:\\", "", seconds);
  if (base == "create-nostrong") return RunCreate(db, "C:\\", "", seconds, true, false);
  if (!fs::exists(db + "/FINGERP.SNF")) return false;
  if (base == "verify" || base == "verify-nostrong") return RunVerify("C:\\", "", seconds);
  // The files of "verify-110" were changed by the harness before this
  // process started, and are changed back after it.
  return base == "verify-110" && RunVerify("C:\\", "", seconds);
}

// What the walk met in a step's process, handed back through a file.
std::string WalkedFile() { return kWork + "/walked.txt"; }

// Empties the page cache when SENTRINE_BENCH_COLD asks for it.
void MaybeDropCaches() {
  if (Env("SENTRINE_BENCH_COLD", "0") != "1") return;
  if (std::system("sync") != 0) return;
  std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
}

// The reading threads of the "@default" steps with strong digests on the
// tree: they hash every byte they read.
int DefaultThreads(const std::string& tree) {
  const std::string chosen = Env("SENTRINE_BENCH_THREADS", "");
  if (!chosen.empty()) return std::max(1, std::atoi(chosen.c_str()));
  MapDrives(tree, kWork + "/db-threads");
  unsetenv("SENTRINE_THREADS");
  read_threads = 0;
  return ReadThreadsFor("C:\\", true);
}

// The peer hashing tools: where each is installed, if it is.
std::string PeerTool(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    const std::string path = dir + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

bool IsPeer(const std::string& step) { return step.compare(0, 5, "peer-") == 0; }

// The shell command of a peer step: the selected files of the tree (the
// reference's extension list) hashed by the tool with every core.
std::string PeerCommand(const std::string& tool, const std::string& tree) {
  std::string names;
  for (const char* ext :
       {"bin", "com", "exe", "ov?", "sys", "xtp", "app", "dll", "fon", "386", "bat", "pif", "nlm"})
    names += std::string(names.empty() ? "" : " -o") + " -iname '*." + ext + "'";
  return "find '" + tree + "' -type f \\(" + names + " \\) -print0 | xargs -0 -P " +
         std::to_string(AvailableCores()) + " -n 200 " + tool + " >/dev/null";
}

// One step as a process of its own: the reference program, or this program
// with --step=STEP/SIZE, at the step's reading threads.
bool TimedStep(const std::string& step, const TreeSize& size, const std::string& tree, double* seconds,
               double* cpu, long* peak_kib, unsigned long* files) {
  *files = 0;
  MaybeDropCaches();
  if (IsPeer(step)) {
    const std::string tool = PeerTool(step.substr(5));
    return RunChild({"/bin/sh", "-c", PeerCommand(tool, tree)}, seconds, peak_kib, cpu);
  }
  if (step.compare(0, 10, "reference-") == 0) {
    // "@N": read and hashed by as many threads as the "@default" steps read with.
    const std::string mode = BaseStep(step.substr(10), nullptr);
    std::vector<std::string> args = {Beside("bench_reference"), mode, tree};
    if (step.find("@N") != std::string::npos) args.push_back(std::to_string(DefaultThreads(tree)));
    return RunChild(args, seconds, peak_kib, cpu);
  }
  bool one_thread = false;
  BaseStep(step, &one_thread);
  const std::string chosen = Env("SENTRINE_BENCH_THREADS", "");
  if (one_thread) {
    setenv("SENTRINE_THREADS", "1", 1);
  } else if (!chosen.empty()) {
    setenv("SENTRINE_THREADS", chosen.c_str(), 1);
  } else {
    unsetenv("SENTRINE_THREADS");
  }
  fs::remove(WalkedFile());
  // The programs a findings step finds changed, outside its process.
  static std::map<std::string, std::vector<fs::path>> findings;
  const bool with_findings = BaseStep(step, nullptr) == "verify-110";
  if (with_findings) {
    if (!findings.count(tree)) findings[tree] = FindingFiles(tree);
    FlipFindings(findings[tree]);
  }
  const bool ok = RunChild({"/proc/self/exe", "--step=" + step + "/" + size.Name()}, seconds, peak_kib, cpu);
  if (with_findings) FlipFindings(findings[tree]);
  unsetenv("SENTRINE_THREADS");
  if (!ok) return false;
  std::ifstream(WalkedFile()) >> *files;
  return true;
}

// Every step once a round; the round's time is what the harness sees.
void TreeRound(benchmark::State& state, const TreeSize& size) {
  std::string tree = EnsureTree(size);
  if (tree.empty()) {
    state.SkipWithError("the tree could not be made (bench_mktree)");
    return;
  }
  for (auto _ : state) {
    double round = 0;
    for (const char* step : kTreeSteps) {
      double seconds = 0, cpu = 0;
      long peak = 0;
      unsigned long files = 0;
      if (IsPeer(step) && PeerTool(std::string(step).substr(5)).empty()) continue;  // not installed
      if (!TimedStep(step, size, tree, &seconds, &cpu, &peak, &files)) {
        state.SkipWithError((std::string(step) + " failed").c_str());
        return;
      }
      Record(std::string(step) + "/" + size.Name(), seconds, cpu, files, peak);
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
  short_key = true;
  return step[0] == 'c' ? RunCreate(db, "C:\\BIGDIR", search_path, seconds, check)
                        : RunVerify("C:\\BIGDIR", search_path, seconds, check);
}

void CompanionRound(benchmark::State& state) {
  EnsureCompanionTree();
  for (auto _ : state) {
    double round = 0;
    for (const char* step : kCompanionSteps) {
      double seconds = 0, cpu = 0;
      long peak = 0;
      unsigned long files = 0;
      fs::remove(WalkedFile());
      if (!RunChild({"/proc/self/exe", std::string("--step=companion-") + step}, &seconds, &peak, &cpu)) {
        state.SkipWithError((std::string("companion-") + step + " failed").c_str());
        return;
      }
      std::ifstream(WalkedFile()) >> files;
      Record(std::string("companion-") + step, seconds, cpu, files, peak);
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
    const TreeSize size = ParseSize(name.substr(slash + 1));
    const std::string tree = EnsureTree(size);
    if (tree.empty()) return 2;
    const std::string step = name.substr(0, slash);
    const std::string db =
        kWork + "/db" + size.Name() + (step.find("nostrong") != std::string::npos ? "-nostrong" : "");
    MapDrives(tree, db);
    ok = TreeStep(db, step, &seconds);
  }
  std::ofstream(WalkedFile()) << walked;
  return ok ? 0 : 1;
}

std::vector<TreeSize> Sizes() {
  std::vector<TreeSize> sizes;
  std::string list = Env("SENTRINE_BENCH_SIZES", "10000,50000");
  for (std::size_t pos = 0; pos < list.size();) {
    std::size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    sizes.push_back(ParseSize(list.substr(pos, end - pos)));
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
  std::printf("%-32s %9.3f %8lu %9.2f", key.c_str(), median, f.files, PerFileUs(f));
  for (const Series* ref : refs) {
    if (ref && ref != &f) {
      std::printf(" %8.2fx", PairedRatio(f, *ref));
    } else {
      std::printf(" %9s", "-");
    }
  }
  std::printf(" %8.3f %8.1f\n", Median(f.cpu), double(f.peak_kib) / 1024);
}

// The ratio of a step to another, round by round, when both ran.
void PrintRatio(const char* what, const std::string& a, const std::string& b, const char* goal) {
  const Series* sa = Find(a);
  const Series* sb = Find(b);
  if (sa && sb) std::printf("%-52s %6.2fx  (goal %s)\n", what, PairedRatio(*sa, *sb), goal);
}

void PrintTable(const std::vector<TreeSize>& sizes) {
  std::printf(
      "\n%d rounds%s; seconds are medians, ratios the median of the ratios within each round;\n"
      "cpu is user and system seconds of all threads, peak the resident MiB\n",
      series.empty() ? 0 : int(series.begin()->second.seconds.size()),
      Env("SENTRINE_BENCH_COLD", "0") == "1" ? ", cold cache" : ", warm cache");
  // What the engine chooses for a walk of the first tree.
  const std::string chosen = Env("SENTRINE_BENCH_THREADS", "");
  if (chosen.empty()) {
    MapDrives(kWork + "/tree" + sizes.front().Name(), kWork + "/db" + sizes.front().Name());
    unsetenv("SENTRINE_THREADS");
    read_threads = 0;
    std::printf(
        "reading threads at the default: %d with strong digests, %d without (the engine's choice here)\n",
        ReadThreadsFor("C:\\", true), ReadThreadsFor("C:\\"));
  } else {
    std::printf("reading threads at the default: %s (SENTRINE_BENCH_THREADS)\n", chosen.c_str());
  }
  std::printf("%-32s %9s %8s %9s %9s %9s %9s %9s %8s %8s\n", "step", "seconds", "files", "us/file", "vs fl",
              "vs dflt", "vs fl+sz", "vs dflt+sz", "cpu", "peak");
  for (const TreeSize& size : sizes) {
    const std::string s = "/" + size.Name();
    const std::vector<const Series*> refs = {Find("reference-fl" + s), Find("reference-default" + s),
                                             Find("reference-fl+sizes" + s),
                                             Find("reference-default+sizes" + s)};
    for (const char* step : kTreeSteps) {
      if (const Series* f = Find(step + s)) PrintRow(step + s, *f, refs);
    }
  }
  for (const char* step :
       {"companion-create", "companion-verify", "companion-create-nocheck", "companion-verify-nocheck"}) {
    if (const Series* f = Find(step)) PrintRow(step, *f, {nullptr, nullptr, nullptr, nullptr});
  }
  std::printf("\n");
  for (const TreeSize& size : sizes) {
    const std::string s = "/" + size.Name();
    const std::string ref = "reference-default" + s;
    const std::string at = " (" + size.Name() + ")";
    PrintRatio(("create@default / reference default" + at).c_str(), "create@default" + s, ref, "<= 0.6x");
    PrintRatio(("verify@default / reference default" + at).c_str(), "verify@default" + s, ref, "<= 0.5x");
    PrintRatio(("create@1 / reference default" + at).c_str(), "create@1" + s, ref, "<= 1.2x");
    PrintRatio(("verify@1 / reference default" + at).c_str(), "verify@1" + s, ref, "<= 1.2x");
    // On POSIX a one-thread walk makes the status query of every file that
    // the percentage needs: the reading with the same queries, beside.
    for (const char* step : {"create@1", "verify@1"})
      PrintRatio((std::string(step) + " / reference default+sizes" + at).c_str(), step + s,
                 "reference-default+sizes" + s, "none; the same status queries");
    PrintRatio(("verify-110@default / verify@default" + at).c_str(), "verify-110@default" + s,
               "verify@default" + s, "<= 1.1x");
    // With strong digests every selected file is read whole and hashed:
    // against the whole reading, and against the hashing limit at one
    // thread and at every core.
    const std::string whole = "reference-whole" + s, sha1 = "reference-whole+sha" + s,
                      shan = "reference-whole+sha@N" + s;
    for (const char* step : {"create@default", "verify@default"}) {
      PrintRatio((std::string(step) + " / reference whole" + at).c_str(), step + s, whole, "<= 1.0x");
      PrintRatio((std::string(step) + " / reference whole+sha@N" + at).c_str(), step + s, shan,
                 "none; the hashing limit at as many threads");
    }
    for (const char* step : {"create@1", "verify@1"})
      PrintRatio((std::string(step) + " / reference whole+sha" + at).c_str(), step + s, sha1,
                 "none; the hashing limit at one thread");
    PrintRatio(("reference whole+sha / reference whole" + at).c_str(), sha1, whole, "none; hashing's cost");
    // Against the fastest peer of each round.
    Series fastest;
    for (const char* peer : kTreeSteps) {
      const Series* p = IsPeer(peer) ? Find(peer + s) : nullptr;
      if (!p) continue;
      if (fastest.seconds.empty()) {
        fastest = *p;
      } else {
        for (std::size_t i = 0; i < fastest.seconds.size() && i < p->seconds.size(); ++i)
          fastest.seconds[i] = std::min(fastest.seconds[i], p->seconds[i]);
      }
    }
    if (!fastest.seconds.empty()) {
      series["peer-fastest" + s] = fastest;
      std::printf("fastest peer of each round (%s): median %.3f s\n", size.Name().c_str(),
                  Median(fastest.seconds));
      for (const char* step : {"create@default", "verify@default"})
        PrintRatio((std::string(step) + " / fastest peer" + at).c_str(), step + s, "peer-fastest" + s,
                   "<= 0.5x");
    }
    // Without strong digests the runs stay where they were.
    PrintRatio(("create-nostrong@default / reference default" + at).c_str(), "create-nostrong@default" + s,
               ref, "<= 0.6x");
    PrintRatio(("verify-nostrong@default / reference default" + at).c_str(), "verify-nostrong@default" + s,
               ref, "<= 0.5x");
    PrintRatio(("create-nostrong@1 / reference default" + at).c_str(), "create-nostrong@1" + s, ref,
               "<= 1.2x");
    PrintRatio(("verify-nostrong@1 / reference default" + at).c_str(), "verify-nostrong@1" + s, ref,
               "<= 1.2x");
  }
  if (sizes.size() >= 2) {
    const std::string a = sizes.front().Name(), b = sizes.back().Name();
    for (const char* step : {"create@default", "verify@default", "create@1", "verify@1"}) {
      const Series* sa = Find(std::string(step) + "/" + a);
      const Series* sb = Find(std::string(step) + "/" + b);
      if (sa && sb && PerFileUs(*sa) > 0)
        std::printf("%s per-file cost %s/%s: %.2fx (goal <= 1.3x)\n", step, b.c_str(), a.c_str(),
                    PerFileUs(*sb) / PerFileUs(*sa));
    }
  }
  const std::string base = sizes.front().Name();
  for (const char* step : {"create", "verify"}) {
    const Series* tree = Find(std::string(step) + "@1/" + base);
    const Series* dir = Find(std::string("companion-") + step);
    if (tree && dir)
      std::printf("%s per-file cost, companion directory / tree %s average: %.2fx (goal <= 2x)\n", step,
                  base.c_str(), PerFileUs(*dir) / PerFileUs(*tree));
    // Every file of the companion directory is a COM or EXE file with a
    // repair record, where most of the tree's files are not selected at all;
    // the runs without the check show what the check itself adds.
    const Series* off = Find(std::string("companion-") + step + "-nocheck");
    if (dir && off)
      std::printf(
          "%s companion check's own cost in the companion directory: %.2f us/file (%.2f with, %.2f "
          "without)\n",
          step, PerFileUs(*dir) - PerFileUs(*off), PerFileUs(*dir), PerFileUs(*off));
  }
  long peak = 0;
  for (const TreeSize& size : sizes)
    for (const char* step : kTreeSteps)
      if (std::strncmp(step, "reference-", 10) != 0)
        if (const Series* f = Find(std::string(step) + "/" + size.Name())) peak = std::max(peak, f->peak_kib);
  std::printf(
      "peak resident memory of the create and verify runs: %.1f MiB (goal < 256 MiB at 1,000,000 files)\n",
      double(peak) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--step=", 7) == 0) return RunStep(argv[1] + 7);
  const std::vector<TreeSize> sizes = Sizes();
  const int rounds = std::max(1, std::atoi(Env("SENTRINE_BENCH_REPS", "5").c_str()));
  for (const TreeSize& size : sizes) {
    benchmark::RegisterBenchmark(("round/" + size.Name()).c_str(),
                                 [size](benchmark::State& st) { TreeRound(st, size); })
        ->Iterations(1)
        ->Repetitions(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  if (Env("SENTRINE_BENCH_COMPANION", "1") == "1")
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
