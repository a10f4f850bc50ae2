// The walk of one list entry with reading threads. A plan of the walk runs
// ahead of it on the walk's own thread: it lists the directories in the
// order the walk enters them, tests them against the ignore lists, and
// hands every file to the reading threads as it meets it, so that they read
// the files the walk will reach next (never more than ReadAhead::kAhead).
// The walk then goes through the plan's events in order and does what
// SearchDir does at each: the same calls, callbacks, records and
// percentages in the same order, with each file's reading taken from its
// thread. Only the plan touches listings; only the walk touches the
// databases, the lists and the signature globals.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/companion_check.h"
#include "engine/dir_search.h"
#include "engine/prepared_file.h"
#include "fingerprint/summary_data.h"
#include "platform/thread_file.h"
#include "port/slice.h"

namespace {

enum WALK_EVENT { EV_ENTER, EV_FILE, EV_LEAVE, EV_PASSED, EV_UNNAMED };

// EV_ENTER: a directory entered (ignored: left out at once); EV_FILE: a
// file, with its reading; EV_LEAVE: the directory entered last is done;
// EV_PASSED: the directory entered last was not the one listed; EV_UNNAMED:
// an entry no path can name. The last two carry their text.
struct WalkEvent {
  WALK_EVENT kind;
  bool ignored;
  char dirname[260];
  ReadJob* job;
  std::string text;
};

}  // namespace

// The plan: a stack of the directories being listed, and the events not yet
// taken by the walk.
class WalkPlan {
 public:
  WalkPlan(DirSearch& walker, HFINGERFILE* h, ReadAhead& ahead) : walker(walker), h(h), ahead(ahead) {}
  ~WalkPlan() {
    for (Frame& f : stack)
      if (f.open) f.open->Release();
  }
  WalkPlan(const WalkPlan&) = delete;
  WalkPlan& operator=(const WalkPlan&) = delete;
  // Plans until the readers are a full look-ahead in front of the walk, or
  // the tree is planned whole.
  void Fill();
  void Enter(Directory& dir);
  std::deque<WalkEvent> events;

 private:
  struct Frame {
    Directory* dir;
    char name[260];
    bool started;
    ThreadDirectory* open;  // for the readers, or null
  };
  DirSearch& walker;
  HFINGERFILE* h;
  ReadAhead& ahead;
  std::vector<Frame> stack;
};

void WalkPlan::Enter(Directory& dir) {
  WalkEvent ev{EV_ENTER, false, {0}, nullptr, std::string()};
  dir.Name(ev.dirname);
  ev.ignored = walker.Ignored(ev.dirname) != 0;
  events.push_back(ev);
  if (!ev.ignored) {
    Frame f{&dir, {0}, false, ThreadDirectory::Open(ev.dirname)};
    std::strcpy(f.name, ev.dirname);
    stack.push_back(f);
  }
}

void WalkPlan::Fill() {
  // Topped up in batches, unless the walk has nothing left to take.
  if (!ahead.Low() && !events.empty()) return;
  while (!stack.empty() && ahead.Room()) {
    Frame& f = stack.back();
    if (!f.started) {
      f.dir->First();
      f.started = true;
      if (f.dir->PassedOver()) {
        WalkEvent ev{EV_PASSED, false, {0}, nullptr, f.name};
        events.push_back(ev);
      }
    } else {
      f.dir->Next();
    }
    if (f.dir->End()) {
      WalkEvent ev{EV_LEAVE, false, {0}, nullptr, std::string()};
      std::strcpy(ev.dirname, f.name);
      events.push_back(ev);
      if (f.open) f.open->Release();
      stack.pop_back();
      continue;
    }
    if (f.dir->CurrentIs() == DIRECTORY_UNNAMED) {
      char native[SUMMARY_PASSED_OVER_TEXT];
      f.dir->CurrentUnnamed(native, sizeof native);
      WalkEvent ev{EV_UNNAMED, false, {0}, nullptr, native};
      events.push_back(ev);
      continue;
    }
    if (f.dir->CurrentIs() == 0) {
      File* file = f.dir->CurrentFile();
      if (!file) continue;
      char path[260];
      file->PathName(path);
      WalkEvent ev{EV_FILE, false, {0}, nullptr, std::string()};
      ev.job = ahead.Submit(path, walker.ReadKindOf(*file, h), f.open);
      events.push_back(ev);
    } else {
      Directory* sub = f.dir->CurrentDirectory();
      if (sub) Enter(*sub);  // f may move: not used after this
    }
  }
  ahead.Flush();
}

unsigned short DirSearch::SearchDirAhead(Directory& top, HFINGERFILE* h, FINGER_CALLBACK callback,
                                         ReadAhead& ahead) {
  WalkPlan plan(*this, h, ahead);
  plan.Enter(top);
  std::vector<WalkEvent> taken;  // the directories entered, innermost last
  taken.reserve(64);
  unsigned short bits = 0;
  bool first = true;
  for (;;) {
    if (plan.events.empty()) {
      plan.Fill();
      if (plan.events.empty()) break;
    }
    WalkEvent ev = plan.events.front();
    plan.events.pop_front();
    // Before every entry of a directory but the list entry itself: a stop
    // ends the directories entered, innermost first, as SearchDir returns.
    if (!first && ev.kind != EV_LEAVE && ev.kind != EV_PASSED && h->stopped) {
      plan.events.push_front(ev);  // its reading may still be going on
      break;
    }
    first = false;
    if (ev.kind == EV_ENTER) {
      Slice(SLICE_ENGINE);
      if (ev.ignored) continue;
      taken.push_back(ev);
      continue;
    }
    if (ev.kind == EV_PASSED || ev.kind == EV_UNNAMED) {
      ReportPassedOver(ev.text.c_str(), h, callback);
      continue;
    }
    if (ev.kind == EV_LEAVE) {
      CompanionLeaveDirectory(taken.back().dirname);
      taken.pop_back();
      continue;
    }
    // Keep the readers busy while this file's reading is awaited.
    plan.Fill();
    ReadJob* job = ev.job;
    ahead.Wait(job);
    W32File real(job->path, W32FileReadOnly::kSizeOnDemand);
    PreparedFile file(real, *job);
    prepared = job;
    bits |= VisitFile(taken.back().dirname, file, h, callback);
    prepared = nullptr;
    ahead.Done(job);
  }
  if (!plan.events.empty() || !taken.empty()) {
    // Stopped: the readers stop at once (a file being read is finished
    // first), the directories entered are left, and what was planned beyond
    // is dropped.
    ahead.Stop();
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) CompanionLeaveDirectory(it->dirname);
    for (WalkEvent& ev : plan.events)
      if (ev.job) ahead.Done(ev.job);
    plan.events.clear();
  }
  return bits;
}
