#include "platform/posix/native_ops.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

std::size_t NativeReadFull(int fd, void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = read(fd, static_cast<char*>(buf) + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t NativeWriteFull(int fd, const void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = write(fd, static_cast<const char*>(buf) + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

void NativeSyncDirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int NativeMoveByCopy(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (in < 0) return 0;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return 0;
  }
  // Assemble the copy under a fresh name beside the target, then put it in
  // place with one rename so that `to` is never seen half written.
  std::string::size_type slash = to.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) + ".mvXXXXXX";
  int out = mkstemp(&temp[0]);
  if (out < 0) {
    close(in);
    return 0;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    std::size_t got = NativeReadFull(in, buf, sizeof buf);
    if (got == 0) break;
    if (NativeWriteFull(out, buf, got) != got) {
      ok = false;
      break;
    }
  }
  ok = ok && fchmod(out, st.st_mode & 07777) == 0 && fsync(out) == 0;
  ok = (close(out) == 0) && ok;
  close(in);
  if (ok) ok = rename(temp.c_str(), to.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return 0;
  }
  NativeSyncDirectoryOf(to);
  unlink(from.c_str());
  return 1;
}

int NativeRenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
  if (errno == EXDEV) {
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return 0;
    return NativeMoveByCopy(from, to);
  }
  if (errno != EINVAL && errno != ENOSYS) return 0;
#endif
  // File systems without the no-replace form: test first, then rename.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return 0;
  if (rename(from.c_str(), to.c_str()) == 0) return 1;
  if (errno == EXDEV) return NativeMoveByCopy(from, to);
  return 0;
}
