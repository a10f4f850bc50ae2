/*
 * Reaches an image file through a qemu-nbd child by way of libnbd, whose functions are looked up
 * at run time and kept in one table for the whole process. Start checks that both the program and
 * the library are there, connects, and builds the object from the size and block limits the server
 * reports. Read and Write check the range, widen it to whole blocks where needed and pass it to
 * Aligned, which cuts it into requests. Results are 1 for done and 0 for failed.
 */
#include "platform/posix/nbd/nbd_server.h"

#include <dlfcn.h>
#include <libnbd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads larger than this go as several requests (qemu-nbd takes 32 MiB).
const size_t kLargestRequest = size_t(8) << 20;

// libnbd, opened when the first container is served: linked, it and the
// libraries it needs (TLS, XML, Unicode) would be loaded and bound at the
// start of every run, also of the many that read no container.
struct NbdLibrary {
  // decltype only takes the type from libnbd.h and makes no reference to the function, so the
  // program needs no linking against the library.
  decltype(&::nbd_create) create;
  decltype(&::nbd_connect_systemd_socket_activation) connect_systemd_socket_activation;
  decltype(&::nbd_get_size) get_size;
  decltype(&::nbd_is_read_only) is_read_only;
  decltype(&::nbd_get_block_size) get_block_size;
  decltype(&::nbd_pread) pread;
  decltype(&::nbd_pwrite) pwrite;
  decltype(&::nbd_flush) flush;
  decltype(&::nbd_shutdown) shutdown;
  decltype(&::nbd_close) close;
};

template <typename F>
bool Bind(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(library, name));
  return *out != nullptr;
}

// The library's calls; null when it cannot be opened (it is then treated
// as a missing server).
const NbdLibrary* Nbd() {
  // The static's initializer runs once, so its result, null included, holds for the rest of the
  // run. The library is not closed after success, as the table points into it.
  static const NbdLibrary* loaded = [] {
    void* library = dlopen("libnbd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return static_cast<const NbdLibrary*>(nullptr);
    static NbdLibrary f;
    // One missing function makes the whole table unusable, so callers need no test of single
    // pointers.
    const bool all =
        Bind(library, "nbd_create", &f.create) &&
        Bind(library, "nbd_connect_systemd_socket_activation", &f.connect_systemd_socket_activation) &&
        Bind(library, "nbd_get_size", &f.get_size) && Bind(library, "nbd_is_read_only", &f.is_read_only) &&
        Bind(library, "nbd_get_block_size", &f.get_block_size) && Bind(library, "nbd_pread", &f.pread) &&
        Bind(library, "nbd_pwrite", &f.pwrite) && Bind(library, "nbd_flush", &f.flush) &&
        Bind(library, "nbd_shutdown", &f.shutdown) && Bind(library, "nbd_close", &f.close);
    return all ? static_cast<const NbdLibrary*>(&f) : nullptr;
  }();
  return loaded;
}

}  // namespace

std::string QemuFileName(const std::string& native) { return native[0] == '/' ? native : "./" + native; }

int QemuNbdInstalled() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::string::size_type at = 0;
  // <= lets a trailing colon count as a last, empty entry, which like any empty entry means the
  // current directory: "/bin:" tries /bin, then ".".
  while (at <= dirs.size()) {
    std::string::size_type end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end == at ? "." : dirs.substr(at, end - at);
    if (access((dir + "/qemu-nbd").c_str(), X_OK) == 0) return 1;
    at = end + 1;
  }
  return 0;
}

NbdServer* NbdServer::Start(const std::string& native, const char* format, bool read_only, Outcome* why) {
  *why = kRefused;
  if (native.empty() || !format) return nullptr;
  const NbdLibrary* nbd = Nbd();
  if (!QemuNbdInstalled() || !nbd) {
    *why = kNoServer;
    return nullptr;
  }
  nbd_handle* h = nbd->create();
  if (!h) return nullptr;
  // argv keeps pointers into this string, so it must outlive the connect call.
  const std::string file = QemuFileName(native);
  std::vector<const char*> argv = {"qemu-nbd", "-f", format};
  if (read_only) argv.push_back("-r");
  argv.push_back("--");
  argv.push_back(file.c_str());
  argv.push_back(nullptr);
  // Stays -1 when the connection fails; get_size also reports failure as a negative number, so one
  // test below covers both.
  int64_t size = -1;
  if (nbd->connect_systemd_socket_activation(h, const_cast<char**>(argv.data())) == 0)
    size = nbd->get_size(h);
  // A server that serves the image read-only when asked to write it would
  // refuse every write of the operation.
  if (size < 0 || (!read_only && nbd->is_read_only(h) != 0)) {
    // No NbdServer owns the handle yet, so it is closed here; *why is still kRefused.
    nbd->close(h);
    return nullptr;
  }
  // Zero or a negative answer means no usable limit: the block then counts as 1 byte and requests
  // are capped by kLargestRequest alone.
  const int64_t smallest = nbd->get_block_size(h, LIBNBD_SIZE_MINIMUM);
  const int64_t largest = nbd->get_block_size(h, LIBNBD_SIZE_MAXIMUM);
  *why = kStarted;
  return new NbdServer(h, uint64_t(size), smallest > 1 ? uint64_t(smallest) : 1,
                       largest > 0 ? std::min(kLargestRequest, size_t(largest)) : kLargestRequest);
}

NbdServer::~NbdServer() {
  Nbd()->shutdown(h_, 0);
  Nbd()->close(h_);
}

int NbdServer::Aligned(uint64_t offset, void* buf, size_t n, bool write) {
  for (size_t done = 0; done < n;) {
    // With largest_ at 8 MiB, 20 MiB go as 8, 8 and 4. If a later step fails, the earlier ones
    // have already taken effect.
    const size_t step = std::min(n - done, largest_);
    char* at = static_cast<char*>(buf) + done;
    const int failed =
        write ? Nbd()->pwrite(h_, at, step, offset + done, 0) : Nbd()->pread(h_, at, step, offset + done, 0);
    if (failed == -1) return 0;
    done += step;
  }
  return 1;
}

int NbdServer::Read(uint64_t offset, void* buf, size_t n) {
  // Testing offset first keeps size_ - offset from wrapping, and offset + n is not computed before
  // the range is known to fit.
  if (offset > size_ || n > size_ - offset) return 0;
  if (n == 0) return 1;
  if (align_ == 1 || (offset % align_ == 0 && n % align_ == 0)) return Aligned(offset, buf, n, false);
  // The blocks around the range, read whole.
  const uint64_t first = offset / align_ * align_;
  // With blocks of 4096, 100 bytes at 5000 give first 4096 and end 8192; the copy starts 904 bytes
  // in. The end is held to the disk's size.
  const uint64_t end = std::min(size_, (offset + n + align_ - 1) / align_ * align_);
  std::vector<char> whole(size_t(end - first));
  if (!Aligned(first, whole.data(), whole.size(), false)) return 0;
  std::memcpy(buf, whole.data() + (offset - first), n);
  return 1;
}

int NbdServer::Write(uint64_t offset, const void* buf, size_t n) {
  if (offset > size_ || n > size_ - offset) return 0;
  if (n == 0) return 1;
  if (align_ == 1 || (offset % align_ == 0 && n % align_ == 0))
    return Aligned(offset, const_cast<void*>(buf), n, true);
  // The blocks around the range: read, changed, written back.
  const uint64_t first = offset / align_ * align_;
  const uint64_t end = std::min(size_, (offset + n + align_ - 1) / align_ * align_);
  std::vector<char> whole(size_t(end - first));
  // The neighbouring bytes must be read first, since the write below sends them back along with
  // the new ones.
  if (!Aligned(first, whole.data(), whole.size(), false)) return 0;
  std::memcpy(whole.data() + (offset - first), buf, n);
  return Aligned(first, whole.data(), whole.size(), true);
}

int NbdServer::Flush() { return Nbd()->flush(h_, 0) == 0; }
