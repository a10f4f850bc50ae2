// Files that are listed but cannot be read: never recorded or compared with
// a signature left over from another file.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "tests/support/test_programs.h"

namespace {

class UnreadableFileDeathTest : public EngineScene {
 protected:
#ifdef _WIN32
  // A file that no one else may open while the test holds it (no sharing):
  // unreadable for the engine in this very process.
  void AsUnprivileged(const std::function<std::string()>& body) { EXPECT_EQ("", body()); }
  void Lock(const char* rel) {
    locks[rel] = CreateFileA(dir.Native(rel).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, locks[rel]);
  }
  void Unlock(const char* rel) {
    CloseHandle(locks[rel]);
    locks.erase(rel);
  }
  void TearDown() override {
    for (auto& l : locks) CloseHandle(l.second);
    locks.clear();
    EngineScene::TearDown();
  }
  std::map<std::string, HANDLE> locks;
#else
  // Runs body as an unprivileged user (root reads every file whatever its
  // mode) and expects it to end with exit code 0; body prints what failed.
  void AsUnprivileged(const std::function<std::string()>& body) {
    const bool root = geteuid() == 0;
    if (root) {
      for (const char* rel : {"", "c", "c/APP", "d", "tmp"}) chmod(dir.Native(rel).c_str(), 0777);
      for (const char* rel : {"c/APP/REC.EXE", "c/APP/UNR.EXE"})
        EXPECT_EQ(chown(dir.Native(rel).c_str(), 65534, 65534), 0);
    }
    EXPECT_EXIT(
        {
          if (root && (setgid(65534) != 0 || setuid(65534) != 0)) std::exit(3);
          std::string failures = body();
          std::fputs(failures.c_str(), stderr);
          std::exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  void Lock(const char* rel) { chmod(dir.Native(rel).c_str(), 0); }
  void Unlock(const char* rel) { chmod(dir.Native(rel).c_str(), 0644); }
#endif
  static std::string Check(bool ok, const std::string& what) { return ok ? "" : what + "\n"; }
};

TEST_F(UnreadableFileDeathTest, NotRecordedThenChangedOrNewOrSkippedWithNetvol) {
  Put("APP\\REC.EXE", MakeExeProgram(2, 0, 0, 900, 1));
  Put("APP\\UNR.EXE", MakeExeProgram(2, 0, 0, 900, 2));
  Put("APP\\OK.COM", MakeComProgram(900, 0x20, 3));
  AsUnprivileged([this] {
    std::string f;
    // Create: the unreadable file gets no record and counts as passed over.
    Lock("c/APP/UNR.EXE");
    CREATEFINGER code;
    f += Check(Create(&code) == 1 && code == CF_OK, "create");
    f += Check(StatusOf("APP\\UNR.EXE") == STATUS_SKIPPED, "create: UNR.EXE not skipped");
    f += Check(StatusOf("APP\\REC.EXE") == STATUS_OK, "create: REC.EXE");

    // Verify: a recorded file that cannot be read is changed beyond repair,
    // an unrecorded one new.
    Lock("c/APP/REC.EXE");
    HFINGERFILE* h = Verify();
    if (!h) return f + "verify\n";
    f += Check(StatusOf("APP\\REC.EXE") == STATUS_NON_REPAIR, "REC.EXE not changed beyond repair");
    f += Check(StatusOf("APP\\UNR.EXE") == STATUS_NEW, "UNR.EXE not new");
    f += Check(StatusOf("APP\\OK.COM") == STATUS_OK, "OK.COM");
    f += Check(List(h, SUM_NON_REPAIR) == std::vector<std::string>{"C:\\APP\\REC.EXE"}, "non_repair list");
    f += Check(List(h, SUM_NEW) == std::vector<std::string>{"C:\\APP\\UNR.EXE"}, "new list");
    f += Check(List(h, SUM_REPAIRABLE).empty() && List(h, SUM_DELETED).empty(), "other lists");
    DestroyVerifyEngine(h);

    // With "/NETVOL" both are passed over and listed nowhere.
    network_volume = 1;
    h = Verify();
    if (!h) return f + "verify /NETVOL\n";
    f += Check(StatusOf("APP\\REC.EXE") == STATUS_SKIPPED, "NETVOL: REC.EXE");
    f += Check(StatusOf("APP\\UNR.EXE") == STATUS_SKIPPED, "NETVOL: UNR.EXE");
    f += Check(List(h, SUM_NON_REPAIR).empty() && List(h, SUM_NEW).empty(), "NETVOL: lists");
    DestroyVerifyEngine(h);

    // Readable again and unchanged: clean.
    Unlock("c/APP/REC.EXE");
    network_volume = 0;
    h = Verify();
    if (!h) return f + "verify again\n";
    f += Check(StatusOf("APP\\REC.EXE") == STATUS_OK, "REC.EXE readable again");
    DestroyVerifyEngine(h);
    return f;
  });
}

}  // namespace
