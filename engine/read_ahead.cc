#include "engine/read_ahead.h"

#include <cstdlib>
#include <cstring>

#include "config/run_settings.h"
#include "engine/steady_read.h"
#include "platform/cores.h"
#include "platform/thread_file.h"
#include "platform/thread_start.h"

ReadAhead::ReadAhead(int threads_wanted, bool hashing)
    : ahead(hashing ? kAheadHashing : kAhead),
      low(ahead - ahead / 4),
      slots(static_cast<std::size_t>(ahead)) {
  threads.reserve(threads_wanted > 0 ? static_cast<std::size_t>(threads_wanted) : 0);
  for (int i = 0; i < threads_wanted; ++i) {
    Worker* w = new Worker(this);
    std::thread t;
    if (!StartThread(&t, &ReadAhead::ThreadMain, w)) {
      delete w;
      break;
    }
    workers.push_back(w);
    threads.push_back(std::move(t));
  }
}

ReadAhead::~ReadAhead() {
  // Jobs still submitted are the caller's; those never taken are dropped.
  Stop();
  for (Worker* w : workers) delete w;
}

void ReadAhead::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
    waiting.clear();
  }
  queued.notify_all();
  finished.notify_all();
  room.notify_all();
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
  threads.clear();
}

ReadJob* ReadAhead::Submit(const char* path, READ_KIND kind, ThreadDirectory* dir) {
  // Jobs are released in the order they were submitted, and never more
  // than `ahead` are out: the slot `ahead` submissions back is free again
  // (and the first free one after it otherwise).
  ReadJob* job = &slots[submitted++ % slots.size()];
  while (job->in_use.load()) job = &slots[submitted++ % slots.size()];
  job->in_use.store(true);
  job->dir = nullptr;
  job->size = 0;
  job->opened = 0;
  job->signature = FileSignature();
  job->has_whole = false;
  job->date = 0;
  job->changing = false;
  job->hash = ContentHash();
  job->attributes = StrongAttributes();
  job->done.store(false);
  if (dir) {
    dir->Retain();
    job->dir = dir;
  }
  std::strncpy(job->path, path, sizeof job->path - 1);
  job->path[sizeof job->path - 1] = 0;
  job->kind = kind;
  ++outstanding;
  batch.push_back(job);
  return job;
}

void ReadAhead::Flush() {
  if (batch.empty()) return;
  bool wake;
  {
    std::lock_guard<std::mutex> hold(lock);
    // Once stopped, files handed over are never read.
    if (!stopping) waiting.insert(waiting.end(), batch.begin(), batch.end());
    wake = idle > 0;
  }
  batch.clear();
  // Threads that are busy take the files when they are done: only idle ones
  // need waking, and the first one woken wakes the next, so that waking
  // costs the planner one call.
  if (wake) queued.notify_one();
}

bool ReadAhead::WaitForRoom() {
  std::unique_lock<std::mutex> hold(lock);
  // Said before looking, so that the walk releasing the job that makes room
  // either is seen to have made it or sees that the planner waits.
  planner_waits.store(true);
  room.wait(hold, [&] { return stopping || Low(); });
  planner_waits.store(false);
  return !stopping;
}

void ReadAhead::Wait(ReadJob* job) {
  if (job->done.load(std::memory_order_acquire)) return;
  // The file is mostly being read by now: look a little while before going
  // to sleep.
  for (int i = 0; i < 200; ++i) {
    if (job->done.load(std::memory_order_acquire)) return;
  }
  // Said before looking again, so that the thread that finishes the job
  // either is seen to have finished it or sees that it is awaited.
  std::unique_lock<std::mutex> hold(lock);
  awaited.store(job);
  finished.wait(hold, [&] { return job->done.load() || stopping; });
  awaited.store(nullptr);
}

void ReadAhead::Done(ReadJob* job) {
  if (job->dir) job->dir->Release();
  job->dir = nullptr;
  if (job->has_whole) held -= job->whole.size();
  job->has_whole = false;
  // A large file's bytes are not kept for the next job of the slot.
  if (job->whole.capacity() > kKeptCapacity) std::vector<unsigned char>().swap(job->whole);
  job->in_use.store(false);
  if (--outstanding == low && planner_waits.load()) {
    // Taking the lock waits for the planner to be asleep.
    { std::lock_guard<std::mutex> hold(lock); }
    room.notify_one();
  }
}

bool ReadAhead::Hold(std::size_t bytes) {
  std::size_t now = held.load();
  do {
    if (now + bytes > kHeldBytes) return false;
  } while (!held.compare_exchange_weak(now, now + bytes));
  return true;
}

void ReadAhead::ThreadMain(void* worker) {
  Worker* w = static_cast<Worker*>(worker);
  w->owner->Work(*w);
}

ReadJob* ReadAhead::Take(bool wait, bool* stopped) {
  ReadJob* job;
  bool wake_next;
  {
    std::unique_lock<std::mutex> hold(lock);
    while (wait && !stopping && waiting.empty()) {
      ++idle;
      queued.wait(hold);
      --idle;
    }
    if (stopping) {
      *stopped = true;
      return nullptr;
    }
    if (waiting.empty()) return nullptr;
    job = waiting.front();
    waiting.pop_front();
    wake_next = !waiting.empty() && idle > 0;
  }
  if (wake_next) queued.notify_one();
  return job;
}

void ReadAhead::Work(Worker& w) {
  HashLane* const lanes = w.lanes;
  for (;;) {
    // Free lanes take files while there are any; a thread waits for one
    // only with nothing of its own left to read.
    bool stopped = false;
    for (int i = 0; i < 2 && !stopped; ++i) {
      while (!lanes[i].job) {
        ReadJob* job = Take(!lanes[0].job && !lanes[1].job, &stopped);
        if (!job) break;
        StartLane(lanes[i], job);
      }
    }
    // Files taken are finished even once stopped.
    if (lanes[0].job && lanes[1].job) {
      HashBoth(lanes[0], lanes[1]);
    } else if (lanes[0].job || lanes[1].job) {
      HashAlone(lanes[0].job ? lanes[0] : lanes[1]);
    } else if (stopped) {
      return;
    }
  }
}

void ReadAhead::StartLane(HashLane& lane, ReadJob* job) {
  if (!MakesDigest(job->kind)) {
    ReadAtOnce(lane.signer, job);
    return;
  }
  lane.job = job;
  lane.file.emplace(job->path, job->dir);
  lane.check.Start(&job->changing);
  BeginReading(lane);
}

void ReadAhead::ReadAtOnce(FileSigner& signer, ReadJob* job) {
  ThreadFile file(job->path, job->dir);
  if (job->kind != READ_SIZE_ONLY) {
    const bool whole = ReadsWhole(job->kind);
    ReadSteadily(
        file,
        [&] {
          return whole ? signer.SignWithChecksum(file, &job->signature) : signer.Sign(file, &job->signature);
        },
        &job->changing);
  }
  Conclude(job, file);
}

void ReadAhead::BeginReading(HashLane& lane) {
  ReadJob* job = lane.job;
  // Bytes that are kept come from one reading of the whole file, as the
  // walk's own reading gives them.
  const unsigned long read_size = KeepsBytes(job->kind) ? 0 : kLaneRead;
  for (;;) {
    lane.digest.Reset();
    lane.at = nullptr;
    lane.left = 0;
    int result = 0;
    // Only a repair record wants the checksum.
    if (lane.signer.BeginWhole(*lane.file, &job->signature, &job->hash, job->kind != READ_SIGN_STRONG,
                               read_size, &result))
      return;
    if (!lane.check.Again(*lane.file)) break;
  }
  Conclude(job, *lane.file);
  lane.file.reset();
  lane.job = nullptr;
}

void ReadAhead::EndReading(HashLane& lane) {
  lane.signer.EndWhole(&lane.digest);
  if (lane.check.Again(*lane.file)) {
    BeginReading(lane);
    return;
  }
  Conclude(lane.job, *lane.file);
  lane.file.reset();
  lane.job = nullptr;
}

bool ReadAhead::Refill(HashLane& lane) {
  while (lane.left < SHA256_BLOCK) {
    if (lane.left > 0) lane.digest.Add(lane.at, lane.left);
    lane.left = 0;
    if (!lane.signer.MoreWhole()) {
      EndReading(lane);
      return false;
    }
    lane.left = lane.signer.NextWhole(&lane.at);
  }
  return true;
}

void ReadAhead::HashBoth(HashLane& a, HashLane& b) {
  if (!Refill(a) || !Refill(b)) return;
  const unsigned long blocks = (a.left < b.left ? a.left : b.left) / SHA256_BLOCK;
  ContentDigest::AddBlocksPair(a.digest, a.at, b.digest, b.at, blocks);
  a.at += blocks * SHA256_BLOCK;
  a.left -= blocks * SHA256_BLOCK;
  b.at += blocks * SHA256_BLOCK;
  b.left -= blocks * SHA256_BLOCK;
}

void ReadAhead::HashAlone(HashLane& lane) {
  if (!Refill(lane)) return;
  lane.digest.Add(lane.at, lane.left);
  lane.left = 0;
}

void ReadAhead::Conclude(ReadJob* job, File& file) {
  if (ReadsWhole(job->kind)) {
    if (MakesDigest(job->kind)) job->attributes = StrongAttributesOf(job->path);
    // The signer's buffer serves its next file: the bytes are copied,
    // within the bound of bytes held ahead.
    if (KeepsBytes(job->kind) && job->signature.whole && Hold(job->signature.whole_size)) {
      job->whole.assign(job->signature.whole, job->signature.whole + job->signature.whole_size);
      job->has_whole = true;
    }
    job->signature.whole = nullptr;
  }
  job->opened = job->signature.set_crc;
  job->size = file.Size();
  if (ReadsWhole(job->kind) && job->opened) job->date = file.Date();
  // Done with the directory: its last user closes it here rather than on
  // the walk's thread.
  if (job->dir) job->dir->Release();
  job->dir = nullptr;
  job->done.store(true);
  if (awaited.load() == job) {
    // The walk is asleep on it or about to be: taking the lock waits for
    // it to sleep.
    { std::lock_guard<std::mutex> hold(lock); }
    finished.notify_one();
  }
}

int ReadThreadsFor(const char* list, bool hashing) {
  int n = read_threads;
  if (const char* env = std::getenv("SENTRINE_THREADS")) {
    const int v = std::atoi(env);
    if (n == 0 && v > 0) n = v;
  }
  if (n > 0) return n > 64 ? 64 : n;
  const unsigned cores = AvailableCores();
  if (cores <= 1) return 1;
  // The first entry's drive ("C:..."): a rotating disk reads one file at a
  // time best.
  char drive[4] = {0};
  if (list) {
    while (*list == ';') ++list;
    if (list[0] && list[1] == ':') {
      drive[0] = list[0];
      drive[1] = ':';
      drive[2] = '\\';
      if (DriveIsRotational(drive)) return 1;
    }
  }
  // The walk and its plan keep a core busy between them.
  const unsigned readers = cores <= 3 ? 2 : cores - 1;
  const unsigned most = unsigned(hashing ? kMaxDefaultHashingThreads : kMaxDefaultThreads);
  return int(readers < most ? readers : most);
}
