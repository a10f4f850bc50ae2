/*
 * Runs FSplit over a table of DOS and native paths and compares the three parts it hands back.
 */
#include <gtest/gtest.h>

#include "platform/disk.h"

namespace {

TEST(FSplit, Table) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\SENTRINE\\WSENTR32.EXE", "C:\\SENTRINE\\", "WSENTR32", ".EXE"},
      {"/opt/sentrine/sentrine", "/opt/sentrine/", "sentrine", ""},
      {"C:PROG.A.B", "C:", "PROG.A", ".B"},
      {"C:\\DIR.X\\NAME", "C:\\DIR.X\\", "NAME", ""},
      {"FILE.TXT", "", "FILE", ".TXT"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    char d[260], n[260], e[260];
    FSplit(c.path, d, n, e);
    EXPECT_STREQ(d, c.dir) << c.path;
    EXPECT_STREQ(n, c.name) << c.path;
    EXPECT_STREQ(e, c.ext) << c.path;
  }
  // Each output may be null and is then skipped; the call passes simply by returning.
  FSplit("C:\\X\\Y.Z", nullptr, nullptr, nullptr);
}

}  // namespace
