/*
 * Checks the priority mapping, the exact entry text and the answer when there is no syslog socket.
 * A recording sink collects the entries in a vector shared by the file; the test that uses it
 * clears the vector first and removes the sink afterwards.
 */
#include "shell/term/event_log.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

namespace {

struct Entry {
  int priority;
  std::string text;
};
std::vector<Entry> entries;
void Record(int priority, const std::string& text) { entries.push_back({priority, text}); }

TEST(EventLog, SeverityBitsChooseThePriority) {
  struct Case {
    unsigned long id;
    int priority;
  } cases[] = {
      {0x00001770UL, LOG_INFO},     // success
      {0x40001770UL, LOG_INFO},     // informational
      {0x80001770UL, LOG_WARNING},  // the findings
      {0x80001775UL, LOG_WARNING}, {0xC0001770UL, LOG_ERR},
  };
  for (const Case& c : cases) EXPECT_EQ(EventPriority(c.id), c.priority) << std::hex << c.id;
}

TEST(EventLog, EachFindingIsOneEntryWithItsIdentifierAndASafeText) {
  entries.clear();
  SetEventSinkForTests(Record);
  WriteEvent(0x80001770UL, "C:\\DOS\\EDIT.COM");
  // The line feed and the escape byte must come out as visible text, so that the entry stays on
  // one line.
  WriteEvent(0x80001772UL, "C:\\NEW.COM\nforged line\x1b[2J");
  WriteEvent(0x80001775UL, "Drive 128, cylinder 0, head 0, sector 1");
  SetEventSinkForTests(nullptr);
  // An assertion rather than an expectation, because the indexing below needs three entries.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].priority, LOG_WARNING);
  const std::string sd = "[sentrine@32473 source=\"Tarnwickware\" category=\"6\" ";
  EXPECT_EQ(entries[0].text,
            sd + "eventID=\"0x80001770\" code=\"6000\"] event 0x80001770 (6000): changed file, "
                 "can be repaired: C:\\DOS\\EDIT.COM");
  EXPECT_EQ(entries[1].text, sd + "eventID=\"0x80001772\" code=\"6002\"] event 0x80001772 (6002): new file: "
                                  "C:\\NEW.COM\\nforged line\\x1b[2J");
  EXPECT_EQ(entries[2].text,
            sd + "eventID=\"0x80001775\" code=\"6005\"] event 0x80001775 (6005): changed system "
                 "sector: Drive 128, cylinder 0, head 0, sector 1");
}

TEST(EventLog, WithoutASyslogSocketNothingIsLogged) {
  // No sink is installed here, so the socket test decides: this path fails in stat, the next one
  // by its file type.
  SetSyslogSocketForTests("/nonexistent/log");
  EXPECT_EQ(WriteEvent(0x80001770UL, "C:\\X.COM"), 0);
  SetSyslogSocketForTests("/dev/null");  // there, but no socket
  EXPECT_EQ(WriteEvent(0x80001770UL, "C:\\X.COM"), 0);
  // Null puts the default path back for later tests.
  SetSyslogSocketForTests(nullptr);
}

}  // namespace
