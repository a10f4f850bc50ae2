/*
 * Fills a buffer with random bytes from getrandom on Linux, and from /dev/urandom for whatever is
 * still lacking.
 */
#include "platform/random_bytes.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

#include "platform/posix/native_ops.h"

int PlatformRandomBytes(void* out, std::size_t n) {
  unsigned char* p = static_cast<unsigned char*>(out);
  std::size_t got = 0;
#if defined(__linux__)
  while (got < n) {
    const ssize_t r = getrandom(p + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;  // no such call: the device below
    }
    got += static_cast<std::size_t>(r);
  }
  if (got == n) return 1;
#endif
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  // Bytes already obtained are kept and only the rest is read; a short read makes the whole call
  // fail.
  const std::size_t more = NativeReadFull(fd, p + got, n - got);
  close(fd);
  return more == n - got ? 1 : 0;
}
