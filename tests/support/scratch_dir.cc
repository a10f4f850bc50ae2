#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : ScratchDir(std::string()) {}

ScratchDir::ScratchDir(const std::string& base) {
  if (!base.empty()) {
    std::string templ = (fs::path(base) / "sentrine-test-XXXXXX").string();
    if (char* made = mkdtemp(templ.data())) {
      path_ = made;
      return;
    }
  }
  std::string templ = (fs::temp_directory_path() / "sentrine-test-XXXXXX").string();
  char* made = mkdtemp(templ.data());
  path_ = made ? made : templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string ScratchDir::Native(const std::string& rel) const { return path_ + "/" + rel; }

void ScratchDir::Write(const std::string& rel, const std::string& bytes) const {
  fs::path p = Native(rel);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

std::string ScratchDir::Read(const std::string& rel) const {
  std::ifstream in(Native(rel), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
