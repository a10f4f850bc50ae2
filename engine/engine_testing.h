// Test fixture for whole engine runs: a scratch tree mapped as drive C:
// (SENTRINE_DRIVES), the databases on drive D:, a temporary directory of
// its own, a hard-disk image with a real partition table and a floppy image
// (SENTRINE_DISKS), the run settings a create run starts from, and helpers
// that run the create and the verify engine and record every callback.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/readers.h"
#include "config/run_settings.h"
#include "engine/engine.h"
#include "fingerprint/signature.h"
#include "fingerprint/summary_data.h"
#include "platform/fault_injection.h"
#include "repair/scramble.h"
#include "support/memory.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

struct EngineEvent {
  unsigned short percent;
  std::string path;
  STATUS status;
};

// What the progress callback saw; the callback is a plain function.
inline std::vector<EngineEvent>& EngineEvents() {
  static std::vector<EngineEvent> events;
  return events;
}
// Stop after this many callbacks (0: never).
inline int& StopAfter() {
  static int n = 0;
  return n;
}

// Called with every event as it is recorded (empty: nothing).
inline std::function<void(const EngineEvent&)>& OnEvent() {
  static std::function<void(const EngineEvent&)> hook;
  return hook;
}

inline void RecordingCallback(unsigned short percent, char* path, STATUS status, HFINGERFILE* h) {
  EngineEvents().push_back(EngineEvent{percent, path, status});
  if (OnEvent()) OnEvent()(EngineEvents().back());
  if (StopAfter() && static_cast<int>(EngineEvents().size()) >= StopAfter()) Stop(h);
}

const char kScenePassword[] = "ENGINETESTKEY";

inline int ScenePassword() {
  std::strcpy(Password, kScenePassword);
  return 1;
}

inline char* LocalCopy(const char* text) {
  char* copy = static_cast<char*>(OrvelLocalMalloc(static_cast<unsigned>(std::strlen(text) + 1)));
  std::strcpy(copy, text);
  return copy;
}

class EngineScene : public ::testing::Test {
 protected:
  static constexpr unsigned kDiskSectors = 256;
  static constexpr unsigned kBootLba = 63;  // cylinder 0, head 1, sector 1

  void SetUp() override {
    FaultReset();
    std::filesystem::create_directories(dir.Native("c"));
    std::filesystem::create_directories(dir.Native("d"));
    std::filesystem::create_directories(dir.Native("tmp"));
    SetDrives(("C=" + dir.Native("c") + ";D=" + dir.Native("d")).c_str());
    SetEnv("TMP", dir.Native("tmp").c_str());
    SetSearchPath("");
    MakeDisk(true);
    MakeFloppy();
    SetDisks(("0x80=" + dir.Native("disk.img") + ";0=" + dir.Native("floppy.img")).c_str());
    NewProcess();
    CreateSettings();
  }

  // Undoes all that SetUp set, so the next test starts from nothing.
  void TearDown() override {
    FaultReset();
    SetDrives("");
    SetDisks("");
    SetSearchPath("");
    UnsetEnv("TMP");
    NewProcess();
  }

  // Everything a second start of the program would have fresh.
  void NewProcess() {
    ResetConfigForTests();
    ResetSignatureForTests();
    ResetScrambleForTests();
    ResetEngineForTests();
    EngineEvents().clear();
    StopAfter() = 0;
    OnEvent() = nullptr;
  }

  // The settings the switch readers give with no switches but /D=C:\.
  void CommonSettings() {
    flags.use_repair_db = 1;
    flags.direct_dir_access = 1;
    flags.companion_check = 1;
    std::memcpy(ExecutionOrder, "COMEXEBAT", 9);
    std::strcpy(CRCName, "D:\\FINGERP.SNF");
    std::strcpy(RepairName, "D:\\GENREP.SNR");
    std::strcpy(directories_to_ignore, "C:\\RECYCLED;");
    std::strcpy(Path, search_path.c_str());
  }
  void CreateSettings() {
    CommonSettings();
    subfunction = SUBFUNCTION_CREATE;
    flags.turbo = 1;
    flags.sample_step = 5;
    flags.signature_mode = SIGN_CHECKSUM;
    std::strcpy(directories_to_scan, "C:\\");
    SetExtensions(std::vector<std::string>(std::begin(kDefaultExtensions), std::end(kDefaultExtensions)));
    r_start = r_end = r_entry = 16;
    std::strcpy(Password, kScenePassword);
  }
  void SetExtensions(const std::vector<std::string>& patterns) {
    for (char*& e : EXE_extensions) {
      OrvelLocalFree(e);
      e = nullptr;
    }
    for (std::size_t i = 0; i < patterns.size(); ++i) EXE_extensions[i] = LocalCopy(patterns[i].c_str());
  }

  // A file on drive C: ("DOS\\X.COM" is C:\DOS\X.COM) with a fixed time, so
  // the recorded date and time do not depend on when the test runs.
  void Put(const std::string& name, const std::string& bytes) {
    dir.Write("c/" + Native(name), bytes);
    SetTime(name);
  }
  void SetTime(const std::string& name) {
    SetFileTime(dir.Native("c/" + Native(name)), 1000000000);  // a fixed moment in 2001
  }
  std::string Get(const std::string& name) { return dir.Read("c/" + Native(name)); }
  // The names in a folder of the scratch tree ("c", "d"), sorted.
  std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Native(folder)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Remove(const std::string& name) { std::filesystem::remove(dir.Native("c/" + Native(name))); }
  static std::string Dos(const std::string& name) { return "C:\\" + name; }
  static std::string Native(std::string name) {
    for (char& c : name)
      if (c == '\\') c = '/';
    return name;
  }

  // Hard disk 0x80: a partition table whose first entry (active when asked)
  // starts at cylinder 0, head 1, sector 1, and a boot sector there.
  void MakeDisk(bool active) {
    std::string image(kDiskSectors * 512, '\0');
    for (unsigned i = 0; i < image.size(); ++i) image[i] = char((i * 7 + i / 512) & 0xFF);
    unsigned char* t = reinterpret_cast<unsigned char*>(&image[0x1BE]);
    std::memset(t, 0, 64);
    t[0] = active ? 0x80 : 0x00;
    t[1] = 1;  // head
    t[2] = 1;  // sector 1, cylinder bits 8-9 zero
    t[3] = 0;  // cylinder
    t[4] = 0x06;
    image[510] = 0x55;
    image[511] = char(0xAA);
    WriteImage("disk.img", image);
  }
  void MakeFloppy() {
    std::string image(2 * 18 * 2 * 512, '\0');
    for (unsigned i = 0; i < image.size(); ++i) image[i] = char((i * 11 + 3) & 0xFF);
    WriteImage("floppy.img", image);
  }
  void WriteImage(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir.Native(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Changes one byte of a sector of an image.
  void TouchSector(const std::string& image, unsigned lba, unsigned offset) {
    std::fstream f(dir.Native(image), std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(lba * 512 + offset);
    char c = 0;
    f.read(&c, 1);
    f.seekp(lba * 512 + offset);
    c = char(c ^ 0x5A);
    f.write(&c, 1);
  }

  int Create(CREATEFINGER* code) {
    EngineEvents().clear();
    return CreateFinger(CRCName, RecordingCallback, code);
  }
  void CreateOk() {
    CREATEFINGER code = CF_OK;
    ASSERT_EQ(Create(&code), 1);
    ASSERT_EQ(code, CF_OK);
  }

  // A fresh process opens the database and restores the settings with the
  // scene's password; nothing is checked yet. Null when the open failed.
  HFINGERFILE* OpenVerified() {
    NewProcess();
    CommonSettings();
    LOADFINGER code = LF_NO_MEMORY;
    HFINGERFILE* h = InitVerifyEngine(CRCName, &code);
    EXPECT_EQ(code, LF_OK);
    if (!h) return nullptr;
    EXPECT_EQ(InitFinger(h, ScenePassword), 1);
    return h;
  }
  // Then applies the switches stored settings must not mask, checks the
  // sectors and walks. The handle stays open for the summary and update
  // calls.
  HFINGERFILE* Verify() {
    HFINGERFILE* h = OpenVerified();
    if (!h) return nullptr;
    ApplyNonMaskable();
    unsigned short percent = 0;
    char text[64];
    STATUS status = STATUS_OK;
    int steps = 0;
    while (ScanSector(h, percent, text, status) && steps < 100) ++steps;
    DoScan(h, RecordingCallback);
    return h;
  }
  // Switches that apply over the stored settings (tests add their own).
  virtual void ApplyNonMaskable() {
    flags.use_repair_db = 1;
    flags.direct_dir_access = 1;
    flags.no_partition |= extra_no_partition;
    flags.no_boot |= extra_no_boot;
    flags.network_volume = network_volume;
    std::strcpy(directories_to_ignore, ("C:\\RECYCLED;" + ignore).c_str());
    std::strcpy(exclude_filename, exclude.c_str());
  }

  // Status of the callback for a path (C:\ name), or -1 when not reported.
  int StatusOf(const std::string& name) {
    int status = -1;
    for (const EngineEvent& e : EngineEvents())
      if (e.path == Dos(name)) status = e.status;
    return status;
  }
  int TimesReported(const std::string& name) {
    int n = 0;
    for (const EngineEvent& e : EngineEvents())
      if (e.path == Dos(name)) ++n;
    return n;
  }

  static std::vector<std::string> List(HFINGERFILE* h, SUMMARY_TYPE type) {
    std::vector<std::string> out;
    char buf[1024];
    for (int ok = SummaryFirst(h, type, buf); ok; ok = SummaryNext(h, type, buf)) out.push_back(buf);
    return out;
  }
  static std::vector<SummarySectorStruct> Sectors(HFINGERFILE* h) {
    std::vector<SummarySectorStruct> out;
    char buf[1024];
    for (int ok = SummaryFirst(h, SUM_SECTORS, buf); ok; ok = SummaryNext(h, SUM_SECTORS, buf)) {
      SummarySectorStruct s;
      std::memcpy(&s, buf, sizeof s);
      out.push_back(s);
    }
    return out;
  }

  int extra_no_partition = 0;
  int extra_no_boot = 0;
  int network_volume = 0;
  std::string ignore;
  std::string search_path;  // what the switch reader takes from the environment
  std::string exclude;
  ScratchDir dir;
};
