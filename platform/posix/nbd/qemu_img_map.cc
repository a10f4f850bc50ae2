#include "platform/posix/nbd/qemu_img_map.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/nbd/nbd_server.h"

extern char** environ;

namespace {

// A map longer than this is not used: its extents would cost more memory
// than reading through the server costs time.
const size_t kLargestMap = size_t(4) << 20;

// Runs argv (searched on the path) with its output into *out and its errors
// to /dev/null; true when it ended with 0 and said no more than kLargestMap.
bool Output(const std::vector<const char*>& argv, std::string* out) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  bool whole = spawned == 0;
  char buf[65536];
  while (whole) {
    const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(buf, size_t(n));
    if (out->size() > kLargestMap) whole = false;
  }
  close(pipe_fds[0]);  // a map cut short ends qemu-img at its next write
  int status = 0;
  if (spawned == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  return whole && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<ContainerExtent> QemuImgMap(const std::string& native, const char* format, uint64_t disk_size,
                                        uint64_t file_size) {
  const std::string file = QemuFileName(native);
  std::string text;
  std::vector<ContainerExtent> extents;
  if (!Output({"qemu-img", "map", "-f", format, "--output=human", "--", file.c_str(), nullptr}, &text) ||
      !ParseContainerMap(text, file, disk_size, file_size, &extents))
    extents.clear();
  return extents;
}
