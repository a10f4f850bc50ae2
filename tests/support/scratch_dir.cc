#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

// Under base when it is given, else under SENTRINE_SCRATCH when that is set
// (under Wine it lies on a drive that no test gives a fixture tree of its
// own: tests/wine/env.sh), else under the system's temporary directory.
ScratchDir::ScratchDir() : ScratchDir(std::string()) {}

ScratchDir::ScratchDir(const std::string& base_in) {
  const char* base_env = std::getenv("SENTRINE_SCRATCH");
  std::error_code ec;
  fs::path base = !base_in.empty()        ? fs::path(base_in)
                  : base_env && *base_env ? fs::path(base_env)
                                          : fs::temp_directory_path(ec);
  fs::create_directories(base, ec);
  std::random_device seed;
  std::mt19937_64 random(seed() ^ (static_cast<unsigned long long>(seed()) << 32));
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // create_directory makes a new directory only: a name already taken is
  // passed over.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "sentrine-test-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const fs::path made = base / name;
    if (fs::create_directory(made, ec)) {
      path_ = made.string();
      return;
    }
  }
  path_ = (base / "sentrine-test-unmade").string();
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
