// A fresh directory under the system's temporary directory for one test,
// removed with everything in it when the object goes.
#pragma once

#include <string>

class ScratchDir {
 public:
  ScratchDir();
  // Under base, or under the temporary directory when base is not a
  // writable directory.
  explicit ScratchDir(const std::string& base);
  ~ScratchDir();
  const std::string& path() const { return path_; }
  // path() + "/" + rel
  std::string Native(const std::string& rel) const;
  // Writes bytes to path()/rel, creating parent directories.
  void Write(const std::string& rel, const std::string& bytes) const;
  std::string Read(const std::string& rel) const;

 private:
  std::string path_;
};
