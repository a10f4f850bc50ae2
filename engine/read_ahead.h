// Reading threads for the walk. The walk hands them the files it will reach
// next (ReadAhead::Submit), in its own order; each thread opens, sizes and
// signs one file at a time with a FileSigner of its own, and the walk takes
// the results when it reaches each file (Wait), so that what the walk does
// with them, and in which order, is what it would do reading them itself.
// At most a bounded number of files is read ahead. Stopping (also by the
// destructor) ends the threads at once: files not started are never read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "fingerprint/signature.h"

// What a reading thread is asked to do with a file.
enum READ_KIND {
  READ_SIZE_ONLY = 0,      // a file the walk does not examine: its size
  READ_SIGN = 1,           // SearchFile
  READ_SIGN_CHECKSUM = 2,  // SearchFileWithChecksum, the bytes kept when one reading held them
};

class ThreadDirectory;

struct ReadJob {
  char path[260];
  READ_KIND kind;
  ThreadDirectory* dir = nullptr;  // the file's directory, held while the job is
  // Results, once done.
  unsigned long size = 0;
  int opened = 0;           // the file opened for reading
  FileSignature signature;  // its pointer to the bytes is not used: see `whole`
  bool has_whole = false;
  std::vector<unsigned char> whole;
  unsigned short date = 0;  // of the open file (READ_SIGN_CHECKSUM)
  std::atomic<bool> done{false};
};

class ReadAhead {
 public:
  // Starts `threads_wanted` reading threads (fewer when the system refuses more;
  // Threads() tells). Signatures follow the run's settings as they are now.
  explicit ReadAhead(int threads_wanted);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  int Threads() const { return static_cast<int>(threads.size()); }
  // Whether another file may be handed over now.
  bool Room() const { return outstanding < kAhead; }
  // Whether the files ahead have run down to half the look-ahead: handing
  // them over in batches lets idle threads be woken once a batch.
  bool Low() const { return outstanding <= kAhead / 2; }
  // Wakes the idle threads for the files handed over since the last call.
  void Flush();
  // Queues a file (of the directory dir, when given: it is held until the
  // job is done with); the job belongs to the caller, who keeps it until
  // done and then releases it with Done. Idle threads take it after the
  // next Flush (or Wait).
  ReadJob* Submit(const char* path, READ_KIND kind, ThreadDirectory* dir = nullptr);
  // Waits until the job is done.
  void Wait(ReadJob* job);
  // The caller is finished with the job.
  void Done(ReadJob* job);
  // Ends the threads at once; queued jobs are dropped unread.
  void Stop();

  // Files read ahead at most.
  static const int kAhead = 64;

 private:
  struct Worker {
    ReadAhead* owner;
    FileSigner signer;  // made on the walk's thread, with the settings of now
  };
  static void ThreadMain(void* worker);
  void Work(FileSigner& signer);

  std::mutex lock;
  std::condition_variable queued;
  std::condition_variable finished;
  std::deque<ReadJob*> waiting;  // submitted, not yet taken
  std::vector<std::thread> threads;
  std::vector<Worker*> workers;
  int outstanding = 0;                           // submitted and not yet released (the walk's thread only)
  int idle = 0;                                  // threads waiting for a file
  std::vector<ReadJob*> batch;                   // handed over, not yet queued (the walk's thread only)
  std::atomic<const ReadJob*> awaited{nullptr};  // the job the walk waits for, if it sleeps
  bool stopping = false;
};

// The number of reading threads for a walk of the list of directories: the
// run setting read_threads, or else SENTRINE_THREADS, or else a choice by the
// machine: one on a single core or when the first listed drive lies on a
// rotating disk, otherwise as many as the cores up to the point where more
// threads stopped paying (kMaxDefaultThreads). Measured with the engine
// benchmark on a 50,000-file tree: with a warm cache the walk's own thread
// sets the pace from two or three readers on (four were slower by 10 to
// 25%); with a cold cache three readers took 0.46 and four 0.39 of the
// reference's time. Three serves both.
int ReadThreadsFor(const char* list);
const int kMaxDefaultThreads = 3;
