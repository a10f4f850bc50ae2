// A verify run only reads the checked tree: the repair analysis of changed
// programs gives its answers without building files beside them, so a tree
// that cannot be written to gets the same lists, and no file or directory
// of the tree changes, times included.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "tests/support/test_programs.h"

namespace {

struct Lists {
  std::vector<std::string> repairable, non_repair, new_files, deleted;
  bool operator==(const Lists& o) const {
    return repairable == o.repairable && non_repair == o.non_repair && new_files == o.new_files &&
           deleted == o.deleted;
  }
};

// Every entry of a host tree with its size and modification and change
// times to the nanosecond.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
#ifdef _WIN32
  // Sizes and last write times, as Windows keeps them (to 100 ns).
  auto add = [&](const std::string& path) {
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(path, ec);
    if (ec) return;
    const bool file = std::filesystem::is_regular_file(path, ec);
    out[path] = (file ? std::to_string(std::filesystem::file_size(path, ec)) : std::string("dir")) + " " +
                std::to_string(when.time_since_epoch().count());
  };
#else
  auto add = [&](const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    out[path] = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
                std::to_string(st.st_ctim.tv_nsec) + " " + std::to_string(st.st_mode);
  };
#endif
  add(root);
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) add(e.path().string());
  return out;
}

class VerifyWritesNothingDeathTest : public EngineScene {
 protected:
  // Programs changed every way the repair strategies undo, one changed
  // beyond repair and one longer by more than 32 bytes with its recorded
  // date and time (suspicious).
  void MakeInfectedTree() {
    const std::string com = MakeComProgram(1000, 0x200, 1);
    const std::string exe = MakeExeProgram(2, 0, 0x40, 3000, 2);
    const std::string exe32 = MakeExeProgram(32, 1, 8, 3000, 3);
    const std::string plain = MakeComProgram(900, 0x100, 4);
    infected = {
        {"APP\\APPEND.COM", com, InfectAppend(com, false, 500, 11)},
        {"APP\\FRONT.COM", com, InfectPrepend(com, 700, 12)},
        {"APP\\TOPSY.COM", com, InfectTopsy(com, 600, 15)},
        {"APP\\APPEND.EXE", exe, InfectAppend(exe, true, 800, 16)},
        {"APP\\FRONT.EXE", exe, InfectPrepend(exe, 700, 17)},
        {"APP\\INSERT.EXE", exe32, InfectInsert(exe32, 512, 800, 19)},
        {"APP\\BROKEN.COM", plain, FillerBytes(plain.size(), 30)},
        {"APP\\LONGER.EXE", exe, FillerBytes(exe.size() + 64, 31)},
        {"APP\\SAME.COM", plain, plain},
    };
    for (const auto& f : infected) Put(f[0], f[1]);
    CreateOk();
    for (const auto& f : infected) Put(f[0], f[2]);
  }

  Lists VerifyLists() {
    Lists l;
    HFINGERFILE* h = Verify();
    if (!h) return l;
    l.repairable = List(h, SUM_REPAIRABLE);
    l.non_repair = List(h, SUM_NON_REPAIR);
    l.new_files = List(h, SUM_NEW);
    l.deleted = List(h, SUM_DELETED);
    DestroyVerifyEngine(h);
    return l;
  }

  std::vector<std::vector<std::string>> infected;
};

TEST_F(VerifyWritesNothingDeathTest, AReadOnlyTreeGetsTheSameListsAndNothingChanges) {
  MakeInfectedTree();
  const std::string tree = dir.Native("c");
  const std::map<std::string, std::string> before = Snapshot(tree);
  const Lists writable = VerifyLists();
  std::vector<std::string> repairable = writable.repairable, non_repair = writable.non_repair;
  std::sort(repairable.begin(), repairable.end());
  std::sort(non_repair.begin(), non_repair.end());
  EXPECT_EQ(repairable,
            (std::vector<std::string>{"C:\\APP\\APPEND.COM", "C:\\APP\\APPEND.EXE", "C:\\APP\\FRONT.COM",
                                      "C:\\APP\\FRONT.EXE", "C:\\APP\\INSERT.EXE", "C:\\APP\\TOPSY.COM"}));
  EXPECT_EQ(non_repair, (std::vector<std::string>{"C:\\APP\\BROKEN.COM", "C:\\APP\\LONGER.EXE"}));
  EXPECT_EQ(StatusOf("APP\\LONGER.EXE"), STATUS_SUSPICIOUS);
  EXPECT_EQ(StatusOf("APP\\SAME.COM"), STATUS_OK);
  EXPECT_EQ(Snapshot(tree), before) << "a verify changed the checked tree";

#ifndef _WIN32
  // The same tree, read-only to the verifying user: root writes anywhere,
  // so the run takes an ordinary user's identity.
  for (const char* rel : {"", "c", "d", "tmp"}) chmod(dir.Native(rel).c_str(), 0777);
  for (const char* rel : {"d/FINGERP.SNF", "d/GENREP.SNR"}) chmod(dir.Native(rel).c_str(), 0644);
  chmod(dir.Native("c/APP").c_str(), 0555);
  chmod(tree.c_str(), 0555);
  const std::map<std::string, std::string> locked = Snapshot(tree);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::exit(3);
        const Lists read_only = VerifyLists();
        std::string failures;
        if (!(read_only == writable)) failures += "the read-only tree got other lists\n";
        if (Snapshot(tree) != locked) failures += "the read-only tree changed\n";
        std::fputs(failures.c_str(), stderr);
        std::exit(failures.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  chmod(tree.c_str(), 0755);
  chmod(dir.Native("c/APP").c_str(), 0755);
#endif
}

}  // namespace
