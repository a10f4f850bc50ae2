#include "engine/read_ahead.h"

#include <cstdlib>
#include <cstring>

#include "config/run_settings.h"
#include "engine/steady_read.h"
#include "platform/cores.h"
#include "platform/thread_file.h"
#include "platform/thread_start.h"

ReadAhead::ReadAhead(int threads_wanted) : slots(kAhead) {
  threads.reserve(threads_wanted > 0 ? static_cast<std::size_t>(threads_wanted) : 0);
  for (int i = 0; i < threads_wanted; ++i) {
    Worker* w = new Worker{this, {}};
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
  // than kAhead are out: the slot kAhead submissions back is free again
  // (and the first free one after it otherwise).
  ReadJob* job = &slots[submitted++ % kAhead];
  while (job->in_use.load()) job = &slots[submitted++ % kAhead];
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
  if (--outstanding == kLow && planner_waits.load()) {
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
  w->owner->Work(w->signer);
}

void ReadAhead::Work(FileSigner& signer) {
  for (;;) {
    ReadJob* job;
    bool wake_next;
    {
      std::unique_lock<std::mutex> hold(lock);
      while (!stopping && waiting.empty()) {
        ++idle;
        queued.wait(hold);
        --idle;
      }
      if (stopping) return;
      job = waiting.front();
      waiting.pop_front();
      wake_next = !waiting.empty() && idle > 0;
    }
    if (wake_next) queued.notify_one();
    ThreadFile file(job->path, job->dir);
    if (job->kind == READ_SIZE_ONLY) {
      job->size = file.Size();
    } else {
      const bool whole = ReadsWhole(job->kind);
      ReadSteadily(
          file,
          [&] {
            // Only a repair record wants the checksum.
            return whole ? signer.SignWithChecksum(file, &job->signature,
                                                   MakesDigest(job->kind) ? &job->hash : nullptr,
                                                   job->kind != READ_SIGN_STRONG)
                         : signer.Sign(file, &job->signature);
          },
          &job->changing);
      if (whole) {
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
    }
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
