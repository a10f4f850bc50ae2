// A create run that replaces the database pair is ended at each of its
// renames in turn, as a kill at that moment would end it. Whatever it
// leaves, a verify run never takes a fingerprint database and a repair
// database of two different runs for a pair: it opens an old or a new pair
// whole, or it refuses the pair and says why, and a new create run mends it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/engine_testing.h"
#include "platform/fault_injection.h"
#include "tests/support/test_programs.h"

namespace {

class DatabasePairEnded : public EngineScene {
 protected:
  void SetUp() override {
    EngineScene::SetUp();
    Put("DOS\\A.COM", MakeComProgram(400, 0x10, 1));
    Put("DOS\\B.EXE", MakeExeProgram(2, 0, 0, 900, 3));
  }
  // What opening the pair answers, in a fresh process state.
  LOADFINGER Open() {
    NewProcess();
    CommonSettings();
    LOADFINGER code = LF_NO_MEMORY;
    HFINGERFILE* h = InitVerifyEngine(CRCName, &code);
    if (h) DestroyVerifyEngine(h);
    CreateSettings();
    return code;
  }
};

TEST_F(DatabasePairEnded, ARunEndedBetweenTheTwoRenamesIsRefusedAtTheNextOpen) {
  CreateOk();
  const std::string old_finger = dir.Read("d/FINGERP.SNF"), old_repair = dir.Read("d/GENREP.SNR");
  Put("DOS\\NEW.COM", MakeComProgram(200, 0x10, 9));
  int refused = 0, whole = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 50);
    SCOPED_TRACE("ended at rename " + std::to_string(nth));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      CreateSettings();
      FaultEndProcessAtNth(FAULT_RENAME, nth);
      CREATEFINGER code = CF_OK;
      _exit(CreateFinger(CRCName, RecordingCallback, &code, 1) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const bool ended = WEXITSTATUS(status) == 86;
    if (!ended) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "the run ended by itself, and well";
    }

    const bool old_f = dir.Read("d/FINGERP.SNF") == old_finger;
    const bool old_r = dir.Read("d/GENREP.SNR") == old_repair;
    const LOADFINGER open = Open();
    if (old_f != old_r) {
      EXPECT_EQ(open, LF_PAIR_INTERRUPTED) << "a mixed pair must not open";
    } else {
      EXPECT_TRUE(open == LF_OK || open == LF_PAIR_INTERRUPTED) << open;
    }
    if (open == LF_PAIR_INTERRUPTED) {
      ++refused;
      // A new create run puts a whole pair in place and the mark goes.
      CREATEFINGER code = CF_NO_MEMORY;
      ASSERT_EQ(CreateFinger(CRCName, RecordingCallback, &code, 1), 1);
      EXPECT_EQ(Open(), LF_OK);
    } else {
      ++whole;
    }
    // Back to the old pair, nothing else beside it, for the next round.
    for (const auto& e : std::filesystem::directory_iterator(dir.Native("d")))
      std::filesystem::remove(e.path());
    dir.Write("d/FINGERP.SNF", old_finger);
    dir.Write("d/GENREP.SNR", old_repair);
    if (!ended) break;
  }
  EXPECT_GT(refused, 0) << "some rename lies between the two databases' renames";
  EXPECT_GT(whole, 0);
}

}  // namespace
