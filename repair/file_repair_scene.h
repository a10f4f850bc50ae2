// Test fixture for file repair: a scratch directory mapped as drive R:, a
// temporary directory (TMP) of its own, programs recorded in a repair
// database with RepairCreate and a RepairRead over it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "fingerprint/signature.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "repair/file_repair.h"
#include "repair/repair_create.h"
#include "repair/repair_read.h"
#include "repair/scramble.h"
#include "tests/support/scratch_dir.h"

class FileRepairScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfigForTests();
    ResetSignatureForTests();
    ResetScrambleForTests();
    FaultReset();
    std::strcpy(Password, "REPAIRTESTKEY");
    // The run's own settings, which a repair checksum must leave alone.
    flags.signature_mode = SIGN_CHECKSUM;
    flags.sample_step = 5;
    flags.turbo = 1;
    setenv("SENTRINE_DRIVES", ("R=" + dir.path()).c_str(), 1);
    UseTempDirectory(dir.Native("tmp"));
  }

  void TearDown() override {
    delete reader;
    FaultReset();
    unsetenv("SENTRINE_DRIVES");
    unsetenv("TMP");
  }

  void UseTempDirectory(const std::string& native) {
    std::filesystem::create_directories(native);
    temp_dir = native;
    setenv("TMP", native.c_str(), 1);
  }

  static std::string Dos(const std::string& name) { return "R:\\" + name; }

  void Put(const std::string& name, const std::string& bytes) { dir.Write(name, bytes); }
  std::string Get(const std::string& name) { return dir.Read(name); }

  // Records the programs (already on the drive) in a new repair database
  // with `start_size` start bytes and opens the reader on it. A nonzero
  // checksum_offset records a wrong checksum.
  void Record(const std::vector<std::string>& names, unsigned short start_size = 16,
              uint32_t checksum_offset = 0) {
    RepairCreate* writer = new (MEMORY_FAR) RepairCreate(Dos("REPAIR.DAT").c_str());
    ASSERT_TRUE(writer && writer->valid);
    writer->start_size = start_size;
    for (const std::string& name : names) {
      W32File file(Dos(name).c_str(), -1);
      uint32_t sum = 0;
      ASSERT_EQ(RepairChecksum(file, &sum), 1) << name;
      ASSERT_EQ(writer->AddFile(file, sum + checksum_offset), 1) << name;
    }
    ASSERT_EQ(writer->Finish(), 1);
    delete writer;
    reader = new (MEMORY_FAR) RepairRead(Dos("REPAIR.DAT").c_str());
    ASSERT_TRUE(reader && reader->valid);
  }

  // Names in the drive's directory and in TMP, sorted.
  static std::vector<std::string> Listing(const std::string& native) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(native)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> DriveListing() { return Listing(dir.path()); }
  std::vector<std::string> TempListing() { return Listing(temp_dir); }

  ScratchDir dir;
  std::string temp_dir;
  RepairRead* reader = nullptr;
};
