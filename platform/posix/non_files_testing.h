// Things that can stand under a file's name without being a regular file,
// for tests of code that must never write through or into them.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

struct NonFile {
  const char* what;
  // Makes the thing at `at`; a link leads to `victim` (a regular file).
  // 0 on success.
  int (*make)(const std::string& at, const std::string& victim);
};

inline const NonFile kNonFiles[] = {
    {"directory", [](const std::string& at, const std::string&) { return mkdir(at.c_str(), 0700); }},
    {"link to a file",
     [](const std::string& at, const std::string& v) { return symlink(v.c_str(), at.c_str()); }},
    {"dangling link",
     [](const std::string& at, const std::string& v) { return symlink((v + ".none").c_str(), at.c_str()); }},
    {"link to a device",
     [](const std::string& at, const std::string&) { return symlink("/dev/null", at.c_str()); }},
    {"FIFO", [](const std::string& at, const std::string&) { return mkfifo(at.c_str(), 0600); }},
};
