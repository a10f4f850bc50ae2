// Test fixture for file repair: the repair database scene (drive C: and a
// TMP of its own) with programs recorded by RepairCreate, a RepairRead over
// them, and a temporary directory that can be moved to another volume.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "repair/repair_db_testing.h"

class FileRepairScene : public RepairDbScene {
 protected:
  void SetUp() override {
    RepairDbScene::SetUp();
    temp_dir = dir.Native("tmp");
  }

  void TearDown() override {
    Forget();
    RepairDbScene::TearDown();
  }

  // Sets TMP to a host directory.
  void UseTempDirectory(const std::string& native) {
    temp_dir = native;
    SetEnv("TMP", native.c_str());
  }

  // Records the programs (already on C:) in a new repair database with
  // `start_size` start bytes and opens the reader on it. A nonzero
  // checksum_offset records wrong checksums.
  void Record(const std::vector<std::string>& names, unsigned short start_size = 16,
              uint32_t checksum_offset = 0) {
    RepairCreate writer(Dos("REPAIR.DAT").c_str());
    ASSERT_EQ(writer.valid, 1);
    writer.start_size = start_size;
    for (const std::string& name : names) {
      W32FileReadOnly file(Dos(name).c_str(), -1);
      ASSERT_EQ(writer.AddFile(file, ChecksumOf(name) + checksum_offset), 1) << name;
    }
    ASSERT_EQ(writer.Finish(), 1);
    reader = new (MEMORY_FAR) RepairRead(Dos("REPAIR.DAT").c_str());
    ASSERT_TRUE(reader && reader->valid);
  }

  // Closes the reader and removes its database.
  void Forget() {
    delete reader;
    reader = nullptr;
    std::filesystem::remove(dir.Native("c/REPAIR.DAT"));
  }

  std::vector<std::string> DriveListing() { return Listing("c"); }
  std::vector<std::string> TempListing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp_dir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string temp_dir;
  RepairRead* reader = nullptr;
};
