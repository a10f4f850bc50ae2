// The kit's stand-ins as the program meets them: the memory scanner's result
// file, with and without a process holding the test signature.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "tests/support/scratch_dir.h"

namespace {

// Runs the scanner and returns the digit it wrote. The comparison with a one-character string also
// fails when the file is empty or holds anything besides the digit of the exit code.
std::string Scan(const ScratchDir& dir) {
  const std::string cf = "/CF=" + dir.Native("MEM.TXT");
  const char* argv[] = {SENTRINE_QUORIX32, "/WINMEM", "C:", "/WINSAFE", cf.c_str(), nullptr};
  const int code = StartAndWait(SENTRINE_QUORIX32, argv);
  const std::string digit = dir.Read("MEM.TXT");
  EXPECT_EQ(digit, std::string(1, static_cast<char>('0' + code)));
  return digit;
}

TEST(Quorix32, FindsTheTestSignatureInAnotherProcessOnly) {
  ScratchDir dir;
  EXPECT_EQ("0", Scan(dir)) << "the scanner's own memory does not count";

  const std::string ready = dir.Native("READY");
  std::string line = std::string("\"") + SENTRINE_SIGNATURE_HOLDER + "\" \"" + ready + "\"";
  STARTUPINFOA start;
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  PROCESS_INFORMATION holder;
  ASSERT_TRUE(CreateProcessA(SENTRINE_SIGNATURE_HOLDER, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &start, &holder));
  // Polls up to 500 times 10 ms, about five seconds. The holder creates this file only once the
  // signature is in its memory, so an earlier scan could miss it.
  for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i) Sleep(10);
  EXPECT_TRUE(std::filesystem::exists(ready));
  EXPECT_EQ("2", Scan(dir));
  // The holder sleeps without end, so it has to be ended here; the wait keeps the last scan from
  // starting while it still exists.
  TerminateProcess(holder.hProcess, 0);
  WaitForSingleObject(holder.hProcess, INFINITE);
  CloseHandle(holder.hProcess);
  CloseHandle(holder.hThread);
  EXPECT_EQ("0", Scan(dir));
}

TEST(Quorix32, WithoutAResultFileOrAMemorySwitchItCannotCheck) {
  ScratchDir dir;
  // Without /CF= the scanner returns 1 before scanning; with a file but no /WINMEM it still writes
  // the digit 1.
  const char* no_file[] = {SENTRINE_QUORIX32, "/WINMEM", nullptr};
  EXPECT_EQ(1, StartAndWait(SENTRINE_QUORIX32, no_file));
  const std::string cf = "/CF=" + dir.Native("MEM.TXT");
  const char* no_memory[] = {SENTRINE_QUORIX32, cf.c_str(), nullptr};
  EXPECT_EQ(1, StartAndWait(SENTRINE_QUORIX32, no_memory));
  EXPECT_EQ("1", dir.Read("MEM.TXT"));
}

}  // namespace
