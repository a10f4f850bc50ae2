/*
 * Checks the UTF-8 test, the exact text of finding and summary lines, and the collecting of a
 * changed-attributes finding. The line tests fill a JsonRun by hand with a fixed start time, so
 * whole lines can be compared, field order included. The last test goes through the engine's
 * summary list instead, with a handle built on the stack.
 */
#include "shell/term/json_findings.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "fingerprint/finger_handle.h"
#include "fingerprint/summary_data.h"

namespace {

TEST(JsonFindings, Utf8IsWellFormedOnly) {
  const struct {
    const char* bytes;
    bool utf8;
  } cases[] = {
      {"", true},
      {"C:\\DOS\\X.COM", true},
      {"\x01\x1f\x7f", true},
      {"\xc3\xa9", true},
      {"\xe2\x82\xac", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
      {"\xe9", false},              // Latin-1
      {"\x80", false},              // a continuation byte alone
      {"\xe2\x82", false},          // cut short
      {"\xc0\xaf", false},          // overlong '/'
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", false},
      {"\xc3\xa9\xff", false},
  };
  // The bytes become a std::string up to the first NUL, so a case holding a NUL byte would be cut
  // short here.
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(JsonFindings, SectorFindingAndSummaryLayout) {
  JsonRun run;
  run.started = 946684800;  // 1 January 2000
  run.verified = true;
  run.complete = true;
  run.database = "/nonexistent/FINGERP.SNF";
  JsonFinding f;
  f.summary_type = SUM_SECTORS;
  f.is_sector = true;
  f.drive = 128, f.cylinder = 0, f.head = 1, f.sector = 1;
  f.text = "Drive 128, cylinder 0, head 1, sector 1";
  run.findings.push_back(f);
  run.files_unchanged = 5;
  run.files_changed = 0;
  // The sector finding has a sector object in place of dos_path and native_path. The database name
  // is already a native path, so both database fields show the same text.
  EXPECT_EQ(FindingLine(run, f),
            "{\"type\":\"finding\",\"group\":\"changed_sector\",\"event_id\":6005,\"time\":\"2000-01-01T00:"
            "00:00Z\","
            "\"database\":\"/nonexistent/FINGERP.SNF\",\"database_native\":\"/nonexistent/FINGERP.SNF\","
            "\"sector\":{\"drive\":128,\"cylinder\":0,\"head\":1,\"sector\":1},"
            "\"text\":\"Drive 128, cylinder 0, head 1, sector 1\"}\n");
  // Groups without findings must still be listed with 0. The exit code 3 is simply the argument
  // passed in; SummaryLine does not work it out from the findings.
  EXPECT_EQ(
      SummaryLine(run, 3),
      "{\"type\":\"summary\",\"time\":\"2000-01-01T00:00:00Z\",\"database\":\"/nonexistent/FINGERP.SNF\","
      "\"database_native\":\"/nonexistent/"
      "FINGERP.SNF\",\"verified\":true,\"complete\":true,\"sectors_not_checked\":[],"
      "\"counts\":{\"changed_repairable\":0,"
      "\"changed_not_repairable\":0,\"changed_sector\":1,\"deleted\":0,\"hidden_companion\":0,\"new\":0,"
      "\"changed_attributes\":0},"
      "\"findings\":1,\"files_unchanged\":5,\"files_changed\":0,\"exit_code\":3}\n");
  // The drives whose sectors could not be read.
  run.complete = false;
  // An incomplete run is combined with exit code 0 to show that SummaryLine reports each value as
  // given and does not derive one from the other. Only the part of the line that changed is
  // searched for.
  run.sectors_not_checked = {128};
  EXPECT_NE(SummaryLine(run, 0).find("\"complete\":false,\"sectors_not_checked\":[128],\"counts\""),
            std::string::npos);
}

// A changed-attributes finding names the file in dos_path and has both
// values in its text.
TEST(JsonFindings, ChangedAttributesGiveThePathAndTheLine) {
  // The path ends before the two spaces and the bracket; dos_path must hold just that part, while
  // text keeps the whole line.
  const char line[] =
      "C:\\BIN\\LS.EXE  (attributes: mode 0755 owner 0 group 0, now mode 4755 owner 0 group 0)";
  READ_FINGER read;
  read.changed_attributes = new (MEMORY_FAR) SummaryData();
  ASSERT_EQ(1, read.changed_attributes->AddString(line));
  HFINGERFILE h;
  h.read = &read;
  h.stopped = 1;
  const std::vector<JsonFinding> found = CollectFindings(&h);
  // Exactly one finding also shows that the groups left unset in read add nothing.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].summary_type, SUM_ATTRIBUTES);
  EXPECT_EQ(found[0].dos_path, "C:\\BIN\\LS.EXE");
  EXPECT_EQ(found[0].text, line);
  JsonRun run;
  run.started = 946684800;
  JsonFinding f = found[0];
  f.has_native = false;  // the drive mapping is the host's
  // With no database named, the line has an empty database field and no database_native.
  // Backslashes are doubled twice in the expected text, once for JSON and once for the C++
  // literal.
  EXPECT_EQ(FindingLine(run, f),
            "{\"type\":\"finding\",\"group\":\"changed_attributes\",\"event_id\":6006,"
            "\"time\":\"2000-01-01T00:00:00Z\",\"database\":\"\",\"dos_path\":\"C:\\\\BIN\\\\LS.EXE\","
            "\"text\":\"C:\\\\BIN\\\\LS.EXE  (attributes: mode 0755 owner 0 group 0, now mode 4755 owner 0 "
            "group 0)\"}\n");
  // The list was allocated by this test, so it is freed here. h is destroyed before read, being
  // declared later, and by then neither holds a pointer to something the test has given up.
  delete read.changed_attributes;
  read.changed_attributes = nullptr;
  h.read = nullptr;
}

}  // namespace
