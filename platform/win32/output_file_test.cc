#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/stdio_file.h"
#include "platform/win32/win32_testing.h"

namespace {

using OutputFileWin32 = Win32Scene;

// A device under a file's name (NUL, CON, also inside a directory) would
// take the output, or be replaced by a file: it is refused. A file on the
// drive is replaced whole through its DOS name.
TEST_F(OutputFileWin32, DevicesAreRefusedAndFilesReplaced) {
  for (const char* name :
       {"NUL", "CON", "C:\\NUL", "C:\\DOS\\CON", "c:\\dos\\nul.rep", "COM1", "LPT2.TXT", "\\\\.\\PIPE\\x"}) {
    EXPECT_EQ(OutputTargetOf(name), OUTPUT_TARGET_REFUSED) << name;
    OutputFile out(name);
    EXPECT_EQ(out.stream(), nullptr) << name;
    EXPECT_TRUE(out.refused()) << name;
  }
  // Names that only begin like a device are files.
  for (const char* name : {"C:\\CONSOLE.REP", "C:\\COM10", "C:\\NULL.TXT"})
    EXPECT_EQ(OutputTargetOf(name), OUTPUT_TARGET_USABLE) << name;
  std::filesystem::create_directories(dir.Native("c/OUT"));
  EXPECT_EQ(OutputTargetOf("C:\\OUT"), OUTPUT_TARGET_REFUSED) << "a directory";
  Put("SENTRINE.REP", "old report");
  OutputFile out("C:\\SENTRINE.REP");
  ASSERT_NE(out.stream(), nullptr);
  ASSERT_EQ(PlatformFwrite("new", 1, 3, out.stream()), 3u);
  EXPECT_EQ(out.Commit(), 1);
  EXPECT_EQ(Get("SENTRINE.REP"), "new");
}

}  // namespace
