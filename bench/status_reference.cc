/*
 * Times one single-threaded, depth-first reading of a directory tree. TimeStatusReference opens
 * the root and starts the clock, Walk sorts the entries, and ReadSelected reads the files that
 * IsExecutable accepts. They share one buffer and one running sum without locking, so two calls
 * must not run at once.
 */
#include "bench/status_reference.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/is_executable.h"

namespace {

const size_t kEdge = 4096;
const size_t kChunk = 1 << 20;
std::vector<unsigned char> buffer(kChunk);
uint64_t sum = 0;  // kept so that no reading can be left out

// Takes one byte in 512, so 4,096 bytes cost eight additions. A failed pread passes -1 and adds
// nothing.
void Add(ssize_t n) {
  for (ssize_t i = 0; i < n; i += 512) sum += buffer[static_cast<size_t>(i)];
}

bool ComOrExe(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && (strcasecmp(dot, ".COM") == 0 || strcasecmp(dot, ".EXE") == 0);
}

void ReadSelected(int dir_fd, const char* name, bool whole_com_exe) {
  const int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    // A file of 8,192 bytes takes one read. One of 8,193 takes two, at offsets 0 and 4,097.
    if (st.st_size <= static_cast<off_t>(2 * kEdge)) {
      Add(pread(fd, buffer.data(), 2 * kEdge, 0));
    } else {
      Add(pread(fd, buffer.data(), kEdge, 0));
      Add(pread(fd, buffer.data(), kEdge, st.st_size - static_cast<off_t>(kEdge)));
    }
    if (whole_com_exe && ComOrExe(name)) {
      ssize_t n;
      for (off_t at = 0; (n = pread(fd, buffer.data(), kChunk, at)) > 0; at += n) Add(n);
    }
  }
  close(fd);
}

// Takes over fd: closedir releases it with the stream, and it is closed directly if fdopendir
// fails.
void Walk(int fd, bool whole_com_exe) {
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (struct dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    unsigned char type = e->d_type;
    struct stat st;
    if (type == DT_UNKNOWN) {
      if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      // DT_LNK here stands for everything else, which neither branch below handles.
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR) {
      const int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) Walk(sub, whole_com_exe);
    } else if (type == DT_REG) {
      // IsExecutable gets a copy, so name stays intact for the calls that follow. strncpy may
      // leave out the terminator, hence the explicit 0.
      char copy[256];
      std::strncpy(copy, name, sizeof copy - 1);
      copy[sizeof copy - 1] = 0;
      if (IsExecutable(copy)) {
        ReadSelected(dirfd(dir), name, whole_com_exe);
      } else if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        sum += static_cast<uint64_t>(st.st_size);
      }
    }
  }
  closedir(dir);
}

}  // namespace

double TimeStatusReference(const std::string& tree, bool whole_com_exe) {
  const int fd = open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  // The clock starts after the root is open, so that step is not timed.
  const auto start = std::chrono::steady_clock::now();
  Walk(fd, whole_com_exe);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
