/*
 * Finds the password credential and loads a password from a file's first line.
 * CredentialPasswordFile only yields a path, or an empty string; ReadPasswordFile opens a path
 * once and checks type and permissions on that descriptor before reading, so the file checked is
 * the file read.
 */
#include "shell/term/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/run_settings.h"
#include "run/password.h"

namespace {

const char kCredentialName[] = "password";

}  // namespace

std::string CredentialPasswordFile(const char* credentials_directory) {
  if (!credentials_directory || !credentials_directory[0]) return "";
  std::string path = credentials_directory;
  if (path.back() != '/') path += '/';
  path += kCredentialName;
  struct stat st;
  // lstat looks at the entry itself, so a link gives a path too, even a dangling one;
  // ReadPasswordFile then refuses it with a message.
  return lstat(path.c_str(), &st) == 0 ? path : "";
}

int ReadPasswordFile(const std::string& path, std::string* password, std::string* error) {
  password->clear();
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the S_ISREG
  // test then turns away.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    *error = "the password file " + path + " cannot be read: " + std::strerror(errno);
    return 0;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = "the password file " + path + " is not a regular file";
    return 0;
  }
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    close(fd);
    *error = "the password file " + path +
             " may be read or written by others than its owner; make it readable by its owner only "
             "(chmod 600)";
    return 0;
  }
  // One byte more than a password may have, to tell a too long one.
  char buf[PASSWORD_BUFFER + 1];
  size_t got = 0;
  while (got < sizeof buf) {
    ssize_t n = read(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  size_t end = 0;
  while (end < got && buf[end] != '\n' && buf[end] != '\r') ++end;
  // Without a line end in a full buffer, the rest of the line is unknown, so it counts as too
  // long.
  const bool whole_line = end < got || got < sizeof buf;
  std::string line(buf, end);
  std::memset(buf, 0, sizeof buf);
  // The size test is still needed: PASSWORD_BUFFER characters and a line feed just fill buf and
  // count as whole, yet are one character over.
  if (!whole_line || line.size() > size_t(PASSWORD_BUFFER - 1)) {
    *error = "the password in " + path + " is too long: at most " + std::to_string(PASSWORD_BUFFER - 1) +
             " characters";
  } else if (line.find('\0') != std::string::npos) {
    *error = "the password in " + path + " holds a NUL byte";
  } else if (line.size() < size_t(PASSWORD_MIN)) {
    *error = "the password in " + path + " is shorter than " + std::to_string(PASSWORD_MIN) + " characters";
  } else {
    password->swap(line);
    return 1;
  }
  line.assign(line.size(), '\0');
  return 0;
}
