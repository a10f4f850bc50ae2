#include "platform/posix/container_disk.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/disk_in_use.h"
#include "platform/fault_injection.h"
#include "platform/posix/image_file.h"
#include "platform/posix/native_ops.h"
#include "platform/posix/nbd/nbd_server.h"
#include "platform/posix/nbd/qemu_img_map.h"

namespace {

// Read-only servers an image gets at most: each reading thread keeps to
// one of them, so that a thread waits only for those that share its server.
const unsigned kReadServers = 4;

// What identifies an image file's contents (a change in place gets a new
// change time; qemu-img and a virtual machine change it so).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec changed {};
  bool SameFile(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
  bool operator==(const FileIdentity& o) const {
    return SameFile(o) && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

bool IdentityOf(const std::string& native, FileIdentity* out) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out->device = st.st_dev;
  out->inode = st.st_ino;
  out->size = st.st_size;
  out->changed = st.st_ctim;
  return true;
}

// Whether every image of native's backing chain that names a backing file
// names one of this machine: a hostile image must not have qemu reach out
// to the network, nor take options from it. Followed through qcow and
// qcow2 images, up to 16 deep; a name that does not read counts as foreign.
bool BackingChainIsLocal(const std::string& native, ImageContainer container) {
  std::string path = native;
  for (int depth = 0; depth < 16; ++depth) {
    std::unique_ptr<HostImageFile> file = HostImageFile::Open(path);
    if (!file) return true;  // a missing backing file: qemu-nbd says so
    if (depth > 0) {
      uint64_t ignored = 0;
      container = InspectImage(*file, &ignored);
    }
    std::string name;
    if (!ImageBackingFile(*file, container, &name) || BackingNameIsLocation(name)) return false;
    if (name.empty()) return true;
    // A relative name is taken from the directory of the image naming it.
    const std::string::size_type slash = path.rfind('/');
    if (name[0] == '/' || slash == std::string::npos) {
      path = name;
    } else {
      path.resize(slash + 1);
      path += name;
    }
  }
  return false;
}

ContainerProblem ProblemOf(NbdServer::Outcome why, const std::string& native) {
  if (why == NbdServer::kNoServer) return kContainerNoServer;
  return DiskInUse(native.c_str(), -1) == DISK_LOCKED ? kContainerInUse : kContainerUnreadable;
}

}  // namespace

// The disk of one container file through read-only servers, started as the
// reading threads need them; paused (servers ended) while this process
// writes the image.
class ContainerReader : public BlockSource {
 public:
  ContainerReader(const std::string& native, const char* format, const FileIdentity& identity)
      : native_(native), format_(format), identity_(identity), owner_(getpid()), slots_(kReadServers) {}
  ~ContainerReader() override {
    EndServers();
    if (mapper_.joinable()) mapper_.join();
  }

  // Starts the first server, and the map behind it; false with *problem
  // when the server does not start.
  bool Begin(ContainerProblem* problem) {
    NbdServer::Outcome why;
    slots_[0].server.reset(NbdServer::Start(native_, format_, true, &why));
    if (!slots_[0].server) {
      *problem = ProblemOf(why, native_);
      return false;
    }
    size_ = slots_[0].server->size();
    StartMapping();
    return true;
  }

  uint64_t Size() const override { return size_; }
  // The pieces of the range that lie in the file itself are read from it,
  // the others from the thread's server.
  int ReadAt(uint64_t offset, void* buf, size_t n) const override {
    if (offset > size_ || n > size_ - offset) return 0;
    if (!Enter()) return 0;
    // Until the map is there (and after a pause), through the servers.
    std::shared_ptr<const FileMap> map = std::atomic_load(&map_);
    if (!map && ServeFromSlot(0, nullptr, 0)) StartMapping();
    int ok = 1;
    char* out = static_cast<char*>(buf);
    for (uint64_t at = offset, end = offset + n; ok && at < end;) {
      uint64_t piece = end - at;
      const ContainerExtent* e = map ? map->Find(at, &piece) : nullptr;
      if (e) {
        const uint64_t from = e->file_offset + (at - e->start);
        ok = NativePreadFull(map->fd, out + (at - offset), size_t(piece), from, map->file_size) == piece;
      } else {
        ok = ServeFromSlot(at, out + (at - offset), size_t(piece));
      }
      at += piece;
    }
    Leave();
    return ok;
  }

  const std::string& native() const { return native_; }
  const FileIdentity& identity() const { return identity_; }
  // Waits (up to ten seconds) for a mapping under way to end; whether the
  // map then has extents.
  bool WaitForMap() const {
    for (int i = 0; i < 10000; ++i) {
      {
        std::lock_guard<std::mutex> lock(map_mutex_);
        std::shared_ptr<const FileMap> map = std::atomic_load(&map_);
        if (map) return !map->extents.empty();
        if (!mapping_) return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // A forked child's copy of its parent's reader shares the parent's
  // connections: it is never used, paused or ended there.
  bool Own() const { return owner_ == getpid(); }

  // Ends the servers and holds reads back until Resume (a read from the
  // pausing thread itself fails rather than waiting for ever).
  void Pause() {
    std::unique_lock<std::mutex> lock(state_);
    ++paused_;
    pauser_ = std::this_thread::get_id();
    idle_.wait(lock, [this] { return active_ == 0; });
    EndServers();
    // Once the servers are gone so is the lock that kept the map true. No
    // read runs now, so none starts a mapping either.
    {
      std::lock_guard<std::mutex> map_lock(map_mutex_);
      ++map_generation_;
      std::atomic_store(&map_, std::shared_ptr<const FileMap>());
    }
    if (mapper_.joinable()) mapper_.join();
  }
  void Resume() {
    std::lock_guard<std::mutex> lock(state_);
    --paused_;
    idle_.notify_all();
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::unique_ptr<NbdServer> server;
  };
  // The extents of the disk in the file, and the file they are read from.
  struct FileMap {
    int fd = -1;
    uint64_t file_size = 0;
    std::vector<ContainerExtent> extents;
    ~FileMap() {
      if (fd >= 0) close(fd);
    }
    // The extent holding at, with *piece cut to what of it the range takes;
    // null when at lies in none (*piece then cut where the next starts).
    const ContainerExtent* Find(uint64_t at, uint64_t* piece) const {
      auto next = std::upper_bound(extents.begin(), extents.end(), at,
                                   [](uint64_t a, const ContainerExtent& e) { return a < e.start; });
      if (next != extents.begin()) {
        const ContainerExtent& e = *(next - 1);
        if (at - e.start < e.length) {
          *piece = std::min(*piece, e.length - (at - e.start));
          return &e;
        }
      }
      if (next != extents.end()) *piece = std::min(*piece, next->start - at);
      return nullptr;
    }
  };

  // Reads n bytes at offset through the calling thread's server, started
  // when it is not running (n 0: only that). A server that fails the read
  // is started again once: a Ctrl-C on the terminal reaches the servers
  // too (they share the program's process group) while the run may go on.
  int ServeFromSlot(uint64_t offset, char* buf, size_t n) const {
    static std::atomic<unsigned> threads_seen{0};
    thread_local const unsigned mine = threads_seen++;
    Slot& slot = slots_[mine % slots_.size()];
    std::lock_guard<std::mutex> lock(slot.mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!slot.server) {
        NbdServer::Outcome why;
        slot.server.reset(NbdServer::Start(native_, format_, true, &why));
      }
      // A server that was started for another size is another image.
      if (!slot.server || slot.server->size() != size_) return 0;
      if (n == 0 || slot.server->Read(offset, buf, n)) return 1;
      slot.server.reset();
    }
    return 0;
  }

  // The map of the file as qemu-img gives it now, its extents within
  // disk_size; empty when it gives none, so that it is not asked again.
  std::shared_ptr<FileMap> MakeMap(uint64_t disk_size) const {
    std::shared_ptr<FileMap> made = std::make_shared<FileMap>();
    made->fd = open(native_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    if (made->fd >= 0 && fstat(made->fd, &st) == 0 && S_ISREG(st.st_mode)) {
      made->file_size = uint64_t(st.st_size);
      made->extents = QemuImgMap(native_, format_, disk_size, made->file_size);
    }
    return made;
  }

  // Has qemu-img map the image in the background (a server of ours runs,
  // so no one else writes it): the map is taken when the file did not
  // change meanwhile and no pause came in between; else an empty one, so
  // that it is not asked again.
  void StartMapping() const {
    std::lock_guard<std::mutex> lock(map_mutex_);
    if (mapping_ || std::atomic_load(&map_)) return;
    if (mapper_.joinable()) mapper_.join();  // ended: it is no longer mapping
    mapping_ = true;
    const unsigned generation = map_generation_;
    FileIdentity before;
    const bool known = IdentityOf(native_, &before);
    mapper_ = std::thread([this, generation, before, known] {
      std::shared_ptr<FileMap> made = MakeMap(size_);
      std::lock_guard<std::mutex> done(map_mutex_);
      FileIdentity now;
      if (!known || !IdentityOf(native_, &now) || !(now == before)) made->extents.clear();
      if (generation == map_generation_) std::atomic_store(&map_, std::shared_ptr<const FileMap>(made));
      mapping_ = false;
    });
  }

  bool Enter() const {
    std::unique_lock<std::mutex> lock(state_);
    if (paused_ && pauser_ == std::this_thread::get_id()) return false;
    idle_.wait(lock, [this] { return paused_ == 0; });
    ++active_;
    return true;
  }
  void Leave() const {
    std::lock_guard<std::mutex> lock(state_);
    if (--active_ == 0) idle_.notify_all();
  }
  void EndServers() {
    for (Slot& slot : slots_) {
      std::lock_guard<std::mutex> lock(slot.mutex);
      slot.server.reset();
    }
  }

  const std::string native_;
  const char* const format_;
  const FileIdentity identity_;
  const pid_t owner_;
  uint64_t size_ = 0;
  mutable std::vector<Slot> slots_;
  mutable std::mutex map_mutex_;
  mutable std::shared_ptr<const FileMap> map_;  // null until mapped, and while paused
  mutable std::thread mapper_;                  // the mapping, under way or ended
  mutable bool mapping_ = false;
  mutable unsigned map_generation_ = 0;  // one more at each pause
  mutable std::mutex state_;
  mutable std::condition_variable idle_;
  mutable unsigned active_ = 0;
  unsigned paused_ = 0;
  std::thread::id pauser_;
};

namespace {

// Every reader the process made: the newest of each image kept for the
// next caller, the older ones while someone still reads them.
struct Readers {
  std::mutex mutex;
  std::vector<std::shared_ptr<ContainerReader>> current;
  std::vector<std::weak_ptr<ContainerReader>> all;
};

Readers& AllReaders() {
  static Readers* readers = new Readers;  // lives as long as the process
  return *readers;
}

// At the end of the run every server is ended and waited for, so that
// none outlives the program (a forked child leaves its parent's alone).
void EndAllServers() {
  Readers& r = AllReaders();
  std::vector<std::shared_ptr<ContainerReader>> live;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const std::weak_ptr<ContainerReader>& w : r.all) {
      std::shared_ptr<ContainerReader> reader = w.lock();
      if (reader && reader->Own()) live.push_back(reader);
    }
  }
  for (const std::shared_ptr<ContainerReader>& reader : live) reader->Pause();
}

// The live readers of the file native names.
std::vector<std::shared_ptr<ContainerReader>> ReadersOf(const std::string& native) {
  FileIdentity file;
  const bool known = IdentityOf(native, &file);
  std::vector<std::shared_ptr<ContainerReader>> found;
  Readers& r = AllReaders();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const std::weak_ptr<ContainerReader>& w : r.all) {
    std::shared_ptr<ContainerReader> reader = w.lock();
    if (reader && reader->Own() &&
        (reader->native() == native || (known && reader->identity().SameFile(file))))
      found.push_back(reader);
  }
  return found;
}

// The disk inside a container written through a writable server, with the
// journal beside the file.
class ContainerHost : public PosixJournalBeside {
 public:
  ContainerHost(const std::string& native, std::unique_ptr<NbdServer> server, uint64_t identity)
      : PosixJournalBeside(native), paused_(native), server_(std::move(server)), identity_(identity) {}
  uint64_t ImageSize() const override { return server_->size(); }
  uint64_t ImageIdentity() const override { return identity_; }
  int ContainerDisk() const override { return 1; }
  int ReadImage(uint64_t offset, void* buf, size_t n) override { return server_->Read(offset, buf, n); }
  int WriteImage(uint64_t offset, const void* buf, size_t n) override {
    return !FaultShouldFail(FAULT_WRITE) && server_->Write(offset, buf, n);
  }
  int SyncImage() override { return !FaultShouldFail(FAULT_FLUSH) && server_->Flush(); }

 private:
  ContainerReadersPaused paused_;  // first made, last ended: the writer ends before the readers resume
  std::unique_ptr<NbdServer> server_;
  uint64_t identity_;
};

}  // namespace

std::shared_ptr<const BlockSource> ContainerDisk(const std::string& native, ImageContainer container,
                                                 ContainerProblem* problem) {
  const char* format = ImageContainerFormat(container);
  FileIdentity identity;
  if (!format || !IdentityOf(native, &identity)) {
    *problem = format ? kContainerUnreadable : kContainerNoFormat;
    return nullptr;
  }
  if (!BackingChainIsLocal(native, container)) {
    *problem = kContainerForeignBacking;
    return nullptr;
  }
  Readers& r = AllReaders();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto it = r.current.begin(); it != r.current.end(); ++it) {
    if ((*it)->native() != native || !(*it)->Own()) continue;
    if ((*it)->identity() == identity) {
      *problem = kContainerOk;
      return *it;
    }
    r.current.erase(it);  // the file changed: its tables are read afresh
    break;
  }
  std::shared_ptr<ContainerReader> reader = std::make_shared<ContainerReader>(native, format, identity);
  if (!reader->Begin(problem)) return nullptr;
  static const bool ended_at_exit = std::atexit(EndAllServers) == 0;
  (void)ended_at_exit;
  r.current.push_back(reader);
  r.all.erase(std::remove_if(r.all.begin(), r.all.end(),
                             [](const std::weak_ptr<ContainerReader>& w) { return w.expired(); }),
              r.all.end());
  r.all.push_back(reader);
  *problem = kContainerOk;
  return reader;
}

bool WaitForContainerMap(const std::string& native) {
  std::shared_ptr<ContainerReader> reader;
  {
    Readers& r = AllReaders();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const std::shared_ptr<ContainerReader>& c : r.current)
      if (c->native() == native && c->Own()) reader = c;
  }
  return reader && reader->WaitForMap();
}

ContainerReadersPaused::ContainerReadersPaused(const std::string& native) : paused_(ReadersOf(native)) {
  for (const std::shared_ptr<ContainerReader>& reader : paused_) reader->Pause();
}

ContainerReadersPaused::~ContainerReadersPaused() {
  for (const std::shared_ptr<ContainerReader>& reader : paused_) reader->Resume();
}

std::unique_ptr<ImageHost> OpenContainerHost(const std::string& native, ImageContainer container,
                                             ImageWriteCheck* check, ImageRecovery* recovery,
                                             size_t* undone) {
  if (recovery) *recovery = kRecoveryNone;
  if (undone) *undone = 0;
  struct stat st;
  const char* format = ImageContainerFormat(container);
  if (!format || stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *check = kImageCannotOpen;
    return nullptr;
  }
  const int fd = open(native.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *check = errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY ? kImageReadOnly
                                                                                     : kImageCannotOpen;
    return nullptr;
  }
  close(fd);
  if (!QemuNbdInstalled()) {
    *check = kImageNoContainerReader;
    return nullptr;
  }
  if (!BackingChainIsLocal(native, container)) {
    *check = kImageContainerRefused;
    return nullptr;
  }
  // With this process's own servers ended, a lock on the image is another
  // program's; qemu's lock then keeps everyone else out while it writes.
  ContainerReadersPaused paused(native);
  *check = ImageWriteCheckOf(DiskInUse(native.c_str(), -1));
  if (*check != kImageWritable) return nullptr;
  NbdServer::Outcome why;
  std::unique_ptr<NbdServer> server(NbdServer::Start(native, format, false, &why));
  if (!server) {
    *check = why == NbdServer::kNoServer                    ? kImageNoContainerReader
             : DiskInUse(native.c_str(), -1) == DISK_LOCKED ? kImageLocked
                                                            : kImageContainerRefused;
    return nullptr;
  }
  std::unique_ptr<ContainerHost> host(new ContainerHost(native, std::move(server), uint64_t(st.st_ino)));
  const ImageRecovery found = RecoverImage(*host, undone);
  if (recovery) *recovery = found;
  if (!ImageRecoveryUsable(found)) {
    *check = found == kRecoveryFailed ? kImageJournalFailed : kImageJournalLeft;
    return nullptr;
  }
  return host;
}
