// The bundled sample in a scratch directory, with the environment that maps
// drive C: to its tree, drive D: to a directory for the databases and the
// first hard disk to its image.
#pragma once

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/term/program_run.h"

class SampleFixture {
 public:
  SampleFixture();

  const std::string& path() const { return dir_.path(); }
  std::string Native(const std::string& rel) const { return dir_.Native(rel); }
  std::string Read(const std::string& rel) const { return dir_.Read(rel); }

  // SENTRINE_DRIVES, SENTRINE_DISKS and an empty SENTRINE_PATH, plus extra.
  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const;
  // The database switches every run here uses, followed by more.
  static std::vector<std::string> Args(const std::vector<std::string>& more);

  // A create run of drive C: with the sample's password, no terminal.
  Finished Create(const std::vector<std::string>& more = {}) const;
  // A verify run with the password, no terminal.
  Finished Verify(const std::vector<std::string>& more = {}) const;
  // Changes the sample the ways viruses do.
  void Infect() const;

 private:
  ScratchDir dir_;
};

extern const char kPassword[];
