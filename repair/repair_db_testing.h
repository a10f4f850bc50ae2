// Test fixture for the repair database: a scratch directory mapped as drive
// C:, a temporary directory (TMP) of its own, helpers to write files, build
// databases with RepairCreate and look at a database's unscrambled bytes.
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
#include "support/byte_reader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

class RepairDbScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfigForTests();
    ResetSignatureForTests();
    ResetScrambleForTests();
    FaultReset();
    std::strcpy(Password, "REPAIRDBTESTKEY");
    flags.signature_mode = SIGN_CHECKSUM;
    flags.sample_step = 5;
    flags.turbo = 1;
    std::filesystem::create_directories(dir.Native("c"));
    std::filesystem::create_directories(dir.Native("tmp"));
    SetDrives(("C=" + dir.Native("c")).c_str());
    SetEnv("TMP", dir.Native("tmp").c_str());
  }

  void TearDown() override {
    FaultReset();
    SetDrives("");
    UnsetEnv("TMP");
    SetDisks("");
  }

  // A file on drive C: ("DOS\\X.COM" is C:\DOS\X.COM).
  void Put(const std::string& name, const std::string& bytes) { dir.Write("c/" + Native(name), bytes); }
  std::string Get(const std::string& name) { return dir.Read("c/" + Native(name)); }
  bool Has(const std::string& name) { return std::filesystem::exists(dir.Native("c/" + Native(name))); }
  static std::string Dos(const std::string& name) { return "C:\\" + name; }
  static std::string Native(std::string name) {
    for (char& c : name)
      if (c == '\\') c = '/';
    return name;
  }

  // Names in a directory of the scratch tree ("tmp", "c").
  std::vector<std::string> Listing(const std::string& rel) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Native(rel)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Adds the files (names on C:) to a new database at C:\REPAIR.DAT.
  void Create(const std::vector<std::string>& files, int sectors = 0) {
    RepairCreate writer(Dos("REPAIR.DAT").c_str());
    ASSERT_EQ(writer.valid, 1);
    for (const std::string& f : files) {
      W32FileReadOnly file(Dos(f).c_str(), -1);
      writer.AddFile(file, ChecksumOf(f));
    }
    for (int i = 0; i < sectors; ++i) {
      unsigned char data[2048];
      for (int k = 0; k < 2048; ++k) data[k] = static_cast<unsigned char>(k * 7 + i);
      writer.AddSector(0x80, 0, uint16_t(i), 1, data, RepairSectorChecksum(data));
    }
    ASSERT_EQ(writer.Finish(), 1);
  }

  // The repair checksum of a file on C:.
  static unsigned long ChecksumOf(const std::string& name) {
    W32FileReadOnly file(Dos(name).c_str(), -1);
    uint32_t sum = 0;
    EXPECT_EQ(RepairChecksum(file, &sum), 1) << name;
    return sum;
  }

  std::string Db() { return Get("REPAIR.DAT"); }

  // The database with everything from offset 42 on unscrambled.
  static std::string Plain(std::string bytes) {
    if (bytes.size() < 42) return bytes;
    unsigned short saved = encryption_checksum;
    encryption_checksum = DecodeU16(reinterpret_cast<const unsigned char*>(bytes.data()) + 38);
    InitDecr();
    ScrambleBytes(reinterpret_cast<unsigned char*>(&bytes[42]), uint32_t(bytes.size() - 42), 42);
    encryption_checksum = saved;
    InitDecr();
    return bytes;
  }
  // The reverse: scrambles a plain image with the seed at offset 38.
  static std::string Scrambled(std::string plain) { return Plain(std::move(plain)); }

  static uint32_t U32At(const std::string& s, size_t at) {
    return DecodeU32(reinterpret_cast<const unsigned char*>(s.data()) + at);
  }
  static uint16_t U16At(const std::string& s, size_t at) {
    return DecodeU16(reinterpret_cast<const unsigned char*>(s.data()) + at);
  }

  ScratchDir dir;
};

// Deterministic pseudo-random bytes.
inline std::string Noise(size_t size, unsigned seed) {
  std::string p(size, '\0');
  uint32_t x = seed * 2654435761u + 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345;
    p[i] = char(x >> 23);
  }
  return p;
}

// A COM program of `size` bytes; when entry is nonzero it starts with a near
// jump to that offset, otherwise its first byte is no jump.
inline std::string ComBytes(size_t size, uint16_t entry, unsigned seed) {
  std::string p = Noise(size, seed);
  if (entry && size >= 3) {
    p[0] = char(0xE9);
    EncodeU16(reinterpret_cast<unsigned char*>(&p[1]), uint16_t(entry - 3));
  } else if (size > 0 && (unsigned char)p[0] == 0xE9) {
    p[0] = char(0x90);
  }
  return p;
}

// An EXE program of `size` bytes: a 28-byte MZ header claiming `paragraphs`
// header paragraphs with entry CS:IP, the rest pseudo-random.
inline std::string ExeBytes(size_t size, uint16_t paragraphs, uint16_t cs, uint16_t ip, unsigned seed) {
  std::string p = Noise(size, seed + 1000);
  if (size >= 28) {
    unsigned char* h = reinterpret_cast<unsigned char*>(&p[0]);
    h[0] = 'M';
    h[1] = 'Z';
    EncodeU16(h + 8, paragraphs);
    EncodeU16(h + 20, ip);
    EncodeU16(h + 22, cs);
  }
  return p;
}
