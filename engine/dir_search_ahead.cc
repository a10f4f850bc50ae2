// The walk of one list entry with reading threads. A plan of the walk runs
// ahead of it on a thread of its own: it lists the directories in the order
// the walk enters them, tests them against the ignore lists, lists each for
// the companion check, and hands every file to the reading threads as it
// meets it, so that they read the files the walk will reach next (never
// more than ReadAhead's look-ahead). The walk then goes through the plan's events
// in order and does what SearchDir does at each: the same calls, callbacks,
// records and percentages in the same order, with each file's reading taken
// from its thread. Only the plan touches listings; only the walk touches the
// databases, the lists, the companion check's state and the signature
// globals. Should no thread start for the plan, the entry is walked as
// without reading threads.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/run_settings.h"
#include "engine/companion_check.h"
#include "engine/dir_search.h"
#include "engine/prepared_file.h"
#include "fingerprint/summary_data.h"
#include "platform/thread_file.h"
#include "platform/thread_start.h"
#include "port/slice.h"

namespace {

enum WALK_EVENT { EV_ENTER, EV_FILE, EV_LEAVE, EV_PASSED, EV_UNNAMED };

// EV_ENTER: a directory entered (ignored: left out at once), with its name
// and its listing for the companion check; EV_FILE: a file, with its
// reading; EV_LEAVE: the directory entered last is done; EV_PASSED: the
// directory entered last was not the one listed; EV_UNNAMED: an entry no
// path can name. The last two carry their text. Small, and made into
// vectors that the plan and the walk hand back and forth, so that neither
// allocates for a file.
struct WalkEvent {
  WALK_EVENT kind;
  bool ignored;
  ReadJob* job;
  CompanionListing* own;
  std::string text;
};

WalkEvent MakeEvent(WALK_EVENT kind) { return WalkEvent{kind, false, nullptr, nullptr, std::string()}; }

// What an event not acted on holds.
void Drop(WalkEvent& ev, ReadAhead& ahead) {
  if (ev.job) ahead.Done(ev.job);
  ev.job = nullptr;
  CompanionDropListing(ev.own);
  ev.own = nullptr;
}

// Events planned beyond this many, directories without files among them,
// make the plan wait for the walk as a full look-ahead of files does.
const std::size_t kMaxEventsAhead = 4096;
// Events are handed to the walk in groups of this many.
const std::size_t kHandOver = 16;

}  // namespace

// The plan: a stack of the directories being listed, the events planned and
// not yet handed over, and those handed over and not yet taken.
class WalkPlan {
 public:
  WalkPlan(DirSearch& walker, HFINGERFILE* h, ReadAhead& ahead, Directory& top)
      : walker(walker), h(h), ahead(ahead), top(top), list_for_companion(flags.companion_check != 0) {}
  ~WalkPlan() {
    for (Frame& f : stack)
      if (f.open) f.open->Release();
    for (WalkEvent& ev : planned) Drop(ev, ahead);
    for (WalkEvent& ev : handed) Drop(ev, ahead);
  }
  WalkPlan(const WalkPlan&) = delete;
  WalkPlan& operator=(const WalkPlan&) = delete;

  // Plans on a thread of its own; false when none starts.
  bool Start();
  // Moves the events planned so far to out (empty), waiting for some; false
  // once the plan is done and all are taken.
  bool Take(std::vector<WalkEvent>& out);
  // Ends the planning (the caller has stopped the reading threads first, so
  // that the plan waits for no room); events not taken stay for the
  // destructor.
  void Stop();

 private:
  struct Frame {
    Directory* dir;
    char name[260];
    bool fresh;             // the current entry is not yet planned
    ThreadDirectory* open;  // for the readers, or null
  };
  static void ThreadMain(void* plan);
  void Run();
  // Plans the next entry of the innermost directory (or the top). False
  // when the tree is planned whole.
  bool Step();
  void Enter(Directory& dir);
  // Makes the events planned so far the walk's (the caller holds no lock).
  void HandOver(bool finished);

  DirSearch& walker;
  HFINGERFILE* h;
  ReadAhead& ahead;
  Directory& top;
  const bool list_for_companion;
  bool top_entered = false;
  std::vector<Frame> stack;
  std::vector<WalkEvent> planned;  // the planner's
  std::thread thread;
  bool threaded = false;
  std::atomic<bool> stop{false};

  std::mutex lock;
  std::condition_variable ready;  // for the walk: events handed over, or the end
  std::condition_variable taken;  // for the planner: the walk took events
  std::vector<WalkEvent> handed;  // handed over, not taken
  bool done = false;              // the plan is complete (all events handed over)
  bool walk_waits = false;
  bool planner_waits = false;
};

void WalkPlan::Enter(Directory& dir) {
  WalkEvent ev = MakeEvent(EV_ENTER);
  char name[260];
  dir.Name(name);
  ev.ignored = walker.Ignored(name) != 0;
  ev.text = name;
  if (ev.ignored) {
    planned.push_back(std::move(ev));
    return;
  }
  dir.First();
  // The directory is open and read whole now: the readers and the
  // companion check use that reading.
  Frame f{&dir, {0}, true, ThreadDirectory::Open(name)};
  std::strcpy(f.name, name);
  if (list_for_companion) ev.own = CompanionListDirectory(name);
  planned.push_back(std::move(ev));
  if (dir.PassedOver()) {
    WalkEvent passed = MakeEvent(EV_PASSED);
    passed.text = name;
    planned.push_back(std::move(passed));
  }
  stack.push_back(f);
}

bool WalkPlan::Step() {
  if (!top_entered) {
    top_entered = true;
    Enter(top);
    return true;
  }
  if (stack.empty()) return false;
  Frame& f = stack.back();
  if (f.fresh) {
    f.fresh = false;
  } else {
    f.dir->Next();
  }
  if (f.dir->End()) {
    planned.push_back(MakeEvent(EV_LEAVE));
    if (f.open) f.open->Release();
    stack.pop_back();
    return true;
  }
  if (f.dir->CurrentIs() == DIRECTORY_UNNAMED) {
    char native[SUMMARY_PASSED_OVER_TEXT];
    f.dir->CurrentUnnamed(native, sizeof native);
    WalkEvent ev = MakeEvent(EV_UNNAMED);
    ev.text = native;
    planned.push_back(std::move(ev));
    return true;
  }
  if (f.dir->CurrentIs() == 0) {
    File* file = f.dir->CurrentFile();
    if (!file) return true;
    char path[260];
    file->PathName(path);
    WalkEvent ev = MakeEvent(EV_FILE);
    ev.job = ahead.Submit(path, walker.ReadKindOf(*file, h), f.open);
    planned.push_back(std::move(ev));
  } else {
    Directory* sub = f.dir->CurrentDirectory();
    if (sub) Enter(*sub);  // f may move: not used after this
  }
  return true;
}

void WalkPlan::HandOver(bool finished) {
  ahead.Flush();
  bool wake;
  {
    std::unique_lock<std::mutex> hold(lock);
    for (WalkEvent& ev : planned) handed.push_back(std::move(ev));
    if (finished) done = true;
    wake = walk_waits;
    if (wake) ready.notify_one();
    // Far enough ahead of the walk: the plan waits until it takes events.
    if (!finished && handed.size() >= kMaxEventsAhead) {
      planner_waits = true;
      taken.wait(hold, [&] { return stop.load() || handed.size() < kMaxEventsAhead / 2; });
      planner_waits = false;
    }
  }
  planned.clear();
}

void WalkPlan::Run() {
  bool more = true;
  while (more && !stop.load()) {
    if (!ahead.Room()) {
      HandOver(false);
      if (!ahead.WaitForRoom()) break;
    }
    more = Step();
    if (planned.size() >= kHandOver) HandOver(false);
  }
  HandOver(true);
}

void WalkPlan::ThreadMain(void* plan) { static_cast<WalkPlan*>(plan)->Run(); }

bool WalkPlan::Start() {
  threaded = StartThread(&thread, &WalkPlan::ThreadMain, this) != 0;
  return threaded;
}

bool WalkPlan::Take(std::vector<WalkEvent>& out) {
  bool wake;
  {
    std::unique_lock<std::mutex> hold(lock);
    walk_waits = true;
    ready.wait(hold, [&] { return !handed.empty() || done; });
    walk_waits = false;
    // The walk's emptied vector goes back to the plan: the two vectors keep
    // their room.
    out.swap(handed);
    wake = planner_waits;
  }
  if (wake) taken.notify_one();
  return !out.empty();
}

void WalkPlan::Stop() {
  if (!threaded) return;
  stop.store(true);
  { std::lock_guard<std::mutex> hold(lock); }
  taken.notify_one();
  thread.join();
  threaded = false;
}

unsigned short DirSearch::SearchDirAhead(Directory& top, HFINGERFILE* h, FINGER_CALLBACK callback,
                                         ReadAhead& ahead) {
  WalkPlan plan(*this, h, ahead, top);
  if (!plan.Start()) return SearchDir(top, h, callback, 0);
  std::vector<WalkEvent> events;  // taken from the plan; those from next on not yet acted on
  std::size_t next = 0;
  std::vector<std::string> entered;  // the directories entered, innermost last
  unsigned short bits = 0;
  bool first = true;
  bool stopped = false;
  for (;;) {
    if (next == events.size()) {
      events.clear();
      next = 0;
      if (!plan.Take(events)) break;
    }
    WalkEvent& ev = events[next];
    // Before every entry of a directory but the list entry itself: a stop
    // ends the directories entered, innermost first, as SearchDir returns.
    if (!first && ev.kind != EV_LEAVE && ev.kind != EV_PASSED && h->stopped) {
      stopped = true;
      break;
    }
    first = false;
    ++next;
    if (ev.kind == EV_ENTER) {
      Slice(SLICE_ENGINE);
      if (!ev.ignored) {
        CompanionAdoptListing(ev.text.c_str(), ev.own);
        ev.own = nullptr;
        entered.push_back(std::move(ev.text));
      }
    } else if (ev.kind == EV_PASSED || ev.kind == EV_UNNAMED) {
      ReportPassedOver(ev.text.c_str(), h, callback);
    } else if (ev.kind == EV_LEAVE) {
      CompanionLeaveDirectory(entered.back().c_str());
      entered.pop_back();
    } else {
      ReadJob* job = ev.job;
      ev.job = nullptr;
      ahead.Wait(job);
      W32File real(job->path, W32FileReadOnly::kSizeOnDemand);
      PreparedFile file(real, *job);
      prepared = job;
      bits |= VisitFile(entered.back().c_str(), file, h, callback);
      prepared = nullptr;
      ahead.Done(job);
    }
  }
  if (stopped || !entered.empty()) {
    // Stopped: the readers stop at once (a file being read is finished
    // first), then the plan; the directories entered are left, and what was
    // planned beyond is dropped.
    ahead.Stop();
    plan.Stop();
    for (auto it = entered.rbegin(); it != entered.rend(); ++it) CompanionLeaveDirectory(it->c_str());
    for (std::size_t i = next; i < events.size(); ++i) Drop(events[i], ahead);
    events.clear();
  }
  plan.Stop();
  return bits;
}
