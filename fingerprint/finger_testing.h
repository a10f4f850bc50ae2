// Helpers shared by the fingerprint database tests: settings reset, a
// private temporary directory, whole-file reads, hand-made items, and a
// database built with the real writer from files in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "fingerprint/finger_create.h"
#include "fingerprint/finger_format.h"
#include "fingerprint/signature.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "support/byte_reader.h"
#include "support/memory.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

namespace finger_testing {

inline std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Names of the entries of a directory, sorted.
inline std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string Item(uint32_t tag, uint16_t value) {
  std::string s;
  AppendU32(s, tag);
  AppendU16(s, value);
  return s;
}
inline std::string U16(uint16_t v) {
  std::string s;
  AppendU16(s, v);
  return s;
}
inline std::string U32(uint32_t v) {
  std::string s;
  AppendU32(s, v);
  return s;
}
inline uint16_t U16At(const std::string& b, size_t off) {
  return DecodeU16(reinterpret_cast<const unsigned char*>(b.data()) + off);
}
inline uint32_t U32At(const std::string& b, size_t off) {
  return DecodeU32(reinterpret_cast<const unsigned char*>(b.data()) + off);
}

// Records and whole files made by hand, independently of the writer.
inline std::string FileRecord(const std::string& name, uint32_t size, uint32_t sig) {
  const uint16_t n = uint16_t(name.size() + 1);
  return Item(FP_FILE, n + 32) + Item(FP_FILE_NAME, n) + name + std::string(1, '\0') + Item(FP_FILE_SIZE, 4) +
         U32(size) + Item(FP_SIGNATURE, 4) + U32(sig) + Item(FP_FILE_END, 0);
}
inline std::string HiddenRecord(const std::string& name) {
  const uint16_t n = uint16_t(name.size() + 1);
  return Item(FP_HIDDEN_ENTRY, n + 12) + Item(FP_HIDDEN_NAME, n) + name + std::string(1, '\0') +
         Item(FP_HIDDEN_END, 0);
}
inline std::string SectorRecord(uint16_t d, uint16_t c, uint16_t h, uint16_t s, uint32_t sig) {
  return Item(FP_SECTOR, 30) + Item(FP_SECTOR_ADDRESS, 8) + U16(d) + U16(c) + U16(h) + U16(s) +
         Item(FP_SIGNATURE, 4) + U32(sig) + Item(FP_SECTOR_END, 0);
}
// The whole file as the format lays it out.
inline std::string DatabaseImage(const std::string& sectors, uint16_t nsec, const std::string& files,
                                 uint16_t nfiles, const std::string& options, const std::string& hidden,
                                 uint16_t nhidden) {
  const uint32_t files_at = 64 + 6 + uint32_t(sectors.size()) + 6;
  const uint32_t options_at = files_at + 6 + uint32_t(files.size()) + 6;
  const uint32_t hidden_at = options_at + uint32_t(options.size());
  return std::string(finger_mark, 32) + Item(FP_FORMAT, 4) + U16(0) + U16(1) + Item(FP_DIRECTORY, 16) +
         U32(64) + U32(files_at) + U32(options_at) + U32(hidden_at) + Item(FP_SECTORS, nsec) + sectors +
         Item(FP_SECTORS_END, 0) + Item(FP_FILES, nfiles) + files + Item(FP_OPTIONS, 0) + options +
         Item(FP_HIDDEN, nhidden) + hidden + Item(FP_END, 0);
}
// An options list around the given items.
inline std::string OptionsList(const std::string& items) {
  const std::string body = items + Item(FP_OPTIONS_END, 0);
  return Item(FP_OPTIONS_BEGIN, uint16_t(body.size())) + body;
}

inline char* HeapText(const char* s) {
  char* p = static_cast<char*>(OrvelLocalMalloc(unsigned(std::strlen(s) + 1)));
  std::strcpy(p, s);
  return p;
}

// Fresh settings, signature state and faults for each test; temporary files
// go to a directory of the test's own, so a test can see what is left.
class FingerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfigForTests();
    ResetSignatureForTests();
    FaultReset();
    const char* old = std::getenv("TMP");
    had_tmp = old != nullptr;
    if (had_tmp) old_tmp = old;
    std::filesystem::create_directories(tmp_dir());
    std::filesystem::create_directories(scratch.Native("db"));
    SetEnv("TMP", tmp_dir().c_str());
    // Drive C: is a directory of the test's own.
    std::filesystem::create_directories(scratch.Native("c"));
    SetDrives(("C=" + scratch.Native("c")).c_str());
  }
  void TearDown() override {
    FaultReset();
    if (had_tmp)
      SetEnv("TMP", old_tmp.c_str());
    else
      UnsetEnv("TMP");
    SetDrives("");
    SetDisks("");
    ResetConfigForTests();
    ResetSignatureForTests();
    SetFingerMaxFileSizeForTests(0);
  }
  std::string tmp_dir() const { return scratch.Native("tmp"); }
  std::string db() const { return scratch.Native("db/FINGERP.SNF"); }
  // A real file in the scratch directory; answers its path.
  std::string MakeFile(const std::string& rel, const std::string& bytes) {
    scratch.Write(rel, bytes);
    return scratch.Native(rel);
  }
  // A real file on drive C: (dos like "DOS\\X.COM"); answers "C:\\" + dos.
  std::string DosFile(const std::string& dos, const std::string& bytes) {
    std::string rel = dos;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    scratch.Write("c/" + rel, bytes);
    return "C:\\" + dos;
  }
  // Typical create-run settings.
  void CreateSettings() {
    std::strcpy(directories_to_scan, "C:\\;D:\\");
    std::strcpy(directories_to_ignore, "C:\\RECYCLED;");
    std::strcpy(RepairName, "GENREP.SNR");
    std::strcpy(Password, "SECRETPW");
    EXE_extensions[0] = HeapText("COM");
    EXE_extensions[1] = HeapText("EXE");
    flags.signature_mode = 2;
    flags.turbo = 1;
  }

  ScratchDir scratch;
  bool had_tmp = false;
  std::string old_tmp;
};

}  // namespace finger_testing
