// Reading threads for the walk. The walk's planner hands them the files the
// walk will reach next (ReadAhead::Submit), in the walk's order; each thread
// opens, sizes and signs one file at a time with a FileSigner of its own
// (two at a time where it makes their strong digests: HashLane below),
// and the walk takes the results when it reaches each file (Wait), so that
// what the walk does with them, and in which order, is what it would do
// reading them itself. At most a bounded number of files is read ahead: the
// planner waits for room (WaitForRoom). Stopping (also by the destructor)
// ends the threads at once: files not started are never read.
//
// Submit, Flush and WaitForRoom belong to the planner's thread, Wait and Done
// to the walk's; the two may be one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/steady_read.h"
#include "fingerprint/signature.h"
#include "fingerprint/strong_digest.h"
#include "platform/thread_file.h"

// What a reading thread is asked to do with a file.
enum READ_KIND {
  READ_SIZE_ONLY = 0,      // a file the walk does not examine: its size
  READ_SIGN = 1,           // SearchFile
  READ_SIGN_CHECKSUM = 2,  // SearchFileWithChecksum, the bytes kept when one reading held them
  // With the strong digest: every byte read once, hashed, and the file's
  // attributes taken.
  READ_SIGN_STRONG = 3,           // SearchFileWithChecksum, the bytes not kept
  READ_SIGN_CHECKSUM_STRONG = 4,  // READ_SIGN_CHECKSUM and the digest
};

// Whether a kind reads the file whole for its checksum (and so its date is
// that open's), and whether it makes the strong digest.
inline bool ReadsWhole(READ_KIND k) { return k == READ_SIGN_CHECKSUM || k >= READ_SIGN_STRONG; }
inline bool KeepsBytes(READ_KIND k) { return k == READ_SIGN_CHECKSUM || k == READ_SIGN_CHECKSUM_STRONG; }
inline bool MakesDigest(READ_KIND k) { return k >= READ_SIGN_STRONG; }

class ThreadDirectory;

struct ReadJob {
  char path[260];
  READ_KIND kind;
  ThreadDirectory* dir = nullptr;  // the file's directory, held until the file is read
  // Results, once done.
  unsigned long size = 0;
  int opened = 0;           // the file opened for reading
  FileSignature signature;  // its pointer to the bytes is not used: see `whole`
  bool has_whole = false;
  std::vector<unsigned char> whole;
  unsigned short date = 0;  // of the open file (kinds that read it whole)
  ContentHash hash;         // MakesDigest kinds
  StrongAttributes attributes;
  bool changing = false;  // written during both readings (engine/steady_read.h)
  std::atomic<bool> done{false};
  std::atomic<bool> in_use{false};  // submitted and not yet released
};

class ReadAhead {
 public:
  // Starts `threads_wanted` reading threads (fewer when the system refuses more;
  // Threads() tells). Signatures follow the run's settings as they are now.
  // `hashing`: the threads make strong digests, and look further ahead.
  explicit ReadAhead(int threads_wanted, bool hashing = false);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  int Threads() const { return static_cast<int>(threads.size()); }
  // Whether another file may be handed over now.
  bool Room() const { return outstanding.load() < ahead; }
  // Whether the files ahead have run down to half the look-ahead: handing
  // them over in batches lets idle threads be woken once a batch.
  bool Low() const { return outstanding.load() <= low; }
  // Waits until the files ahead have run down to Low, or the threads are
  // stopped (then false).
  bool WaitForRoom();
  // Makes the files handed over since the last call available to the
  // threads, waking one idle thread (which wakes the next, while files wait).
  void Flush();
  // Queues a file (of the directory dir, when given: it is held until the
  // file is read); the job is the caller's until it releases it with Done,
  // which it does in the order of submission. Idle threads take it after
  // the next Flush. Jobs are slots the ReadAhead keeps, taken in turn
  // without allocating; called only while Room().
  ReadJob* Submit(const char* path, READ_KIND kind, ThreadDirectory* dir = nullptr);
  // Waits until the job is done; it must have been flushed.
  void Wait(ReadJob* job);
  // The caller is finished with the job.
  void Done(ReadJob* job);
  // Ends the threads at once; queued jobs are dropped unread.
  void Stop();

  // Files read ahead at most; a waiting planner resumes at a quarter
  // fewer. Deep enough that the walk rarely catches up with the readers
  // while the planner or a reader is being woken. Threads that hash look
  // further ahead, so that one held up (by a large file, or by the
  // scheduler) seldom leaves the others without a second file to hash
  // beside their first: at 512 they had one for 77 to 91% of the bytes of
  // the benchmark's tree, at 2048 for 90 to 100%.
  static const int kAhead = 512;
  static const int kAheadHashing = 2048;
  // Bytes of whole files the jobs ahead hold at most; a file beyond them is
  // read again by the walk when it needs the bytes.
  static const std::size_t kHeldBytes = 32u << 20;
  // What a lane reads at a time of a file whose bytes are not kept: the
  // two lanes' readings stay in the processor's cache until hashed.
  static const unsigned long kLaneRead = 64ul << 10;

 private:
  // A file being read whole for its digest. A thread reads two such files
  // at once, a reading of each in turn, and hashes the two side by side,
  // which takes little more time than one alone (crypto/sha256.h); the
  // lane of the file done first takes the next file handed over.
  struct HashLane {
    ReadJob* job = nullptr;  // null: the lane is free
    FileSigner signer;       // made on the walk's thread, with the settings of now
    std::optional<ThreadFile> file;
    SteadyCheck check;
    ContentDigest digest;
    const unsigned char* at = nullptr;  // the reading's bytes not yet hashed
    unsigned long left = 0;
  };
  struct Worker {
    explicit Worker(ReadAhead* owner) : owner(owner) {}
    ReadAhead* owner;
    HashLane lanes[2];  // the first one's signer also reads the files without a digest
  };
  static void ThreadMain(void* worker);
  // The next file handed over, waiting for one when `wait`; null when there
  // is none, or once stopped (then *stopped is set).
  ReadJob* Take(bool wait, bool* stopped);
  // A job taken into a free lane: a file with a digest to make stays there,
  // any other is read at once.
  void StartLane(HashLane& lane, ReadJob* job);
  // Reads the job's file in one go with signer.
  void ReadAtOnce(FileSigner& signer, ReadJob* job);
  // Begins a reading of the lane's file; one that is over at once is
  // checked as the lane's readings are, and may be the last.
  void BeginReading(HashLane& lane);
  // After the lane's reading: once more, or the job is done.
  void EndReading(HashLane& lane);
  // Until the lane has a block or more to hash: hashes what is less, reads
  // on; false once its reading is over (it was ended).
  bool Refill(HashLane& lane);
  // Hashes the bytes the lanes have, side by side as far as both have them.
  void HashBoth(HashLane& a, HashLane& b);
  void HashAlone(HashLane& lane);
  // Takes the job's results from its file once read, and makes them the
  // walk's.
  void Conclude(ReadJob* job, File& file);
  // Counts bytes against kHeldBytes; false when they would exceed it.
  bool Hold(std::size_t bytes);
  // The bytes a released slot keeps room for.
  static const std::size_t kKeptCapacity = 64u << 10;
  void Work(Worker& w);

  std::mutex lock;
  std::condition_variable queued;
  std::condition_variable finished;
  std::deque<ReadJob*> waiting;  // submitted, not yet taken
  std::vector<std::thread> threads;
  std::vector<Worker*> workers;
  const int ahead;                               // kAhead or kAheadHashing
  const int low;                                 // where a waiting planner resumes
  std::vector<ReadJob> slots;                    // `ahead` jobs, taken in turn
  unsigned long long submitted = 0;              // the planner's
  std::atomic<std::size_t> held{0};              // bytes in the `whole` of jobs not released
  std::condition_variable room;                  // for the planner, in WaitForRoom
  std::atomic<int> outstanding{0};               // submitted and not yet released
  std::atomic<bool> planner_waits{false};        // the planner sleeps in WaitForRoom
  int idle = 0;                                  // threads waiting for a file
  std::vector<ReadJob*> batch;                   // handed over, not yet queued (the planner's)
  std::atomic<const ReadJob*> awaited{nullptr};  // the job the walk waits for, if it sleeps
  bool stopping = false;
};

// The number of reading threads for a walk of the list of directories: the
// run setting read_threads, or else SENTRINE_THREADS, or else a choice by the
// machine: one on a single core or when the first listed drive lies on a
// rotating disk; otherwise one fewer than the cores the process may use
// (the walk and its plan keep one busy), at least two and at most
// kMaxDefaultThreads, where more threads stopped paying. Measured with the
// engine benchmark on a 50,000-file tree with a warm cache, verify and
// create in seconds:
//   2 cores: one reader 0.30 and 0.37, two 0.22 and 0.29, three 0.24, 0.26;
//   4 cores: two 0.16, 0.21; three 0.14, 0.16; four or five 0.14, 0.18;
//   8 cores: four 0.10, 0.10; five to seven 0.09 to 0.10 either;
//   15 cores: five or six 0.10, 0.11; eight or twelve 0.12, 0.12 (the
//   kernel's own contention).
// More readers also read a cold tree faster. Readers that hash every byte
// they read (hashing) are held back by the processor, not the kernel: they
// keep gaining up to kMaxDefaultHashingThreads. Measured the same way,
// 15 cores, strong digests: five readers 0.29 and 0.29, eight 0.19 and
// 0.19, fourteen 0.13 and 0.14.
int ReadThreadsFor(const char* list, bool hashing = false);
const int kMaxDefaultThreads = 5;
const int kMaxDefaultHashingThreads = 14;
