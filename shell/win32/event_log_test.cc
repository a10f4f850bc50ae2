/*
 * Tests CEventLog against a fake ADVAPI32. The Fake functions, gathered in kFake, note each call
 * in the global rec and answer as its scripted fields say. A test sets those fields, drives a
 * CEventLog built on kFake, then checks the order of the calls and the values they carried. The
 * fixture resets rec before each test.
 */
#include "shell/win32/event_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What the event log asked of ADVAPI32, and how the fake answers.
struct Recorded {
  // One text per call in the order made; tests index into it, so a new call in the event log
  // shifts the later positions.
  std::vector<std::string> calls;
  WORD type = 0, category = 0, count = 0;
  DWORD id = 0;
  bool had_sid = false;
  std::string first_string;
  // Scripted answers.
  bool register_ok = true;
  bool user_ok = true;
  DWORD lookup_errors[2] = {0, 0};  // nonzero: that lookup fails with it
  int lookups = 0;
  DWORD sid_size_asked = 0;
  DWORD error = 0;
};
// Global because the fakes are plain function pointers and get no context argument to find their
// test by.
Recorded rec;

HANDLE WINAPI FakeRegister(LPCSTR server, LPCSTR source) {
  rec.calls.push_back(std::string("register ") + (server ? server : "(local)") + " " + source);
  if (!rec.register_ok) {
    rec.error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // The value is never used as a real handle; it only has to be non-null, or the destructor would
  // skip the deregistration.
  return HANDLE(0x1234);
}
BOOL WINAPI FakeDeregister(HANDLE) {
  rec.calls.push_back("deregister");
  return TRUE;
}
BOOL WINAPI FakeReport(HANDLE, WORD type, WORD category, DWORD id, PSID sid, WORD count, DWORD,
                       LPCSTR* strings, LPVOID) {
  rec.calls.push_back("report");
  rec.type = type;
  rec.category = category;
  rec.id = id;
  rec.had_sid = sid != nullptr;
  rec.count = count;
  // Copied into a string, because the array belongs to the caller; with count 0 strings isn't
  // touched.
  rec.first_string = count ? strings[0] : "";
  return TRUE;
}
BOOL WINAPI FakeUserName(LPSTR name, LPDWORD size) {
  rec.calls.push_back("username");
  if (!rec.user_ok) return FALSE;
  // Six characters and the terminating null make the 7 reported as the size.
  std::strcpy(name, "tester");
  *size = 7;
  return TRUE;
}
BOOL WINAPI FakeLookup(LPCSTR, LPCSTR account, PSID, LPDWORD sid_size, LPSTR, LPDWORD, PSID_NAME_USE) {
  rec.calls.push_back(std::string("lookup ") + account + " " + std::to_string(*sid_size));
  // The index alternates between the two scripted errors: the first lookup reads entry 0, the
  // retry entry 1, and a third would read entry 0 again.
  DWORD failure = rec.lookup_errors[rec.lookups++ % 2];
  if (failure) {
    rec.error = failure;
    // Differs from the 16 of FakeSidLength, so the recorded calls show whether the retry took over
    // the new size.
    if (failure == ERROR_INSUFFICIENT_BUFFER) *sid_size = 28;
    return FALSE;
  }
  return TRUE;
}
DWORD WINAPI FakeSidLength(UCHAR n) {
  rec.sid_size_asked = n;
  // The true length of a SID with two sub-authorities, 8 + 2 * 4, whatever n is; n itself is
  // checked through sid_size_asked.
  return 16;
}
DWORD WINAPI FakeLastError() { return rec.error; }

const EventLogCalls kFake = {FakeRegister, FakeDeregister, FakeReport,   FakeUserName,
                             FakeLookup,   FakeSidLength,  FakeLastError};

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override { rec = Recorded(); }
};

// The inner block ends the log's life before the checks, so the deregistration is already
// recorded.
TEST_F(EventLogTest, RegistersTheSourceOnTheLocalMachineAndDeregistersAtTheEnd) {
  {
    CEventLog log(6, "Tarnwickware", kFake);
    EXPECT_EQ(log.last_error, 0u);
    EXPECT_EQ(log.default_category, 6);
  }
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], "register (local) Tarnwickware");
  EXPECT_EQ(rec.calls[1], "deregister");
}

TEST_F(EventLogTest, AFailedRegistrationKeepsTheErrorOnly) {
  rec.register_ok = false;
  CEventLog log(6, "Tarnwickware", kFake);
  EXPECT_EQ(log.source, nullptr);
  EXPECT_EQ(log.last_error, DWORD(ERROR_ACCESS_DENIED));
}

// Bits 30 and 31 alone decide: 0x80001770 and 0x80001775 differ in the low bits and are both
// warnings.
TEST_F(EventLogTest, EntryTypeFollowsTheSeverityBits) {
  struct Case {
    DWORD id;
    WORD type;
  } cases[] = {
      {0x00001770, EVENTLOG_INFORMATION_TYPE}, {0x40001770, EVENTLOG_INFORMATION_TYPE},
      {0x80001770, EVENTLOG_WARNING_TYPE},     {0x80001775, EVENTLOG_WARNING_TYPE},
      {0xC0001770, EVENTLOG_ERROR_TYPE},
  };
  for (const Case& c : cases) EXPECT_EQ(EventTypeOf(c.id), c.type) << std::hex << c.id;
}

TEST_F(EventLogTest, AnEntryCarriesCategoryIdentifierUserAndText) {
  CEventLog log(6, "Tarnwickware", kFake);
  LPCSTR strings[1] = {"C:\\DOS\\HELLO.COM"};
  log.ReportAnEvent(0x80001772, 0, 1, strings);
  EXPECT_EQ(rec.type, EVENTLOG_WARNING_TYPE);
  EXPECT_EQ(rec.category, 6);  // 0 means the default
  EXPECT_EQ(rec.id, 0x80001772u);
  EXPECT_TRUE(rec.had_sid);
  EXPECT_EQ(rec.count, 1);
  EXPECT_EQ(rec.first_string, "C:\\DOS\\HELLO.COM");
  EXPECT_EQ(rec.sid_size_asked, 2u);
  // Entry 0 is the registration made by the constructor.
  EXPECT_EQ(rec.calls[1], "username");
  EXPECT_EQ(rec.calls[2], "lookup tester 16");
  EXPECT_EQ(log.last_error, 0u);
}

TEST_F(EventLogTest, ATooSmallIdentifierBufferIsMadeAgainWithTheSizeReported) {
  rec.lookup_errors[0] = ERROR_INSUFFICIENT_BUFFER;
  CEventLog log(6, "Tarnwickware", kFake);
  LPCSTR strings[1] = {"x"};
  log.ReportAnEvent(0x80001770, 3, 1, strings);
  // Register, username, two lookups and report make five; ASSERT stops the test here if there are
  // fewer, before the indexing below.
  ASSERT_GE(rec.calls.size(), 5u);
  EXPECT_EQ(rec.calls[2], "lookup tester 16");
  EXPECT_EQ(rec.calls[3], "lookup tester 28");
  EXPECT_EQ(rec.calls[4], "report");
  EXPECT_TRUE(rec.had_sid);
  // A category other than 0 is passed on, not replaced by the default 6.
  EXPECT_EQ(rec.category, 3);
}

TEST_F(EventLogTest, AnUnresolvableUserGivesAnEntryWithoutIdentifier) {
  // Not a buffer-size error, so there is no second lookup and the report follows at once.
  rec.lookup_errors[0] = ERROR_NONE_MAPPED;
  CEventLog log(6, "Tarnwickware", kFake);
  LPCSTR strings[1] = {"x"};
  log.ReportAnEvent(0x80001770, 0, 1, strings);
  EXPECT_EQ(rec.calls.back(), "report");
  EXPECT_FALSE(rec.had_sid);
  // The fake report succeeds, so the lookup's error is still there.
  EXPECT_EQ(log.last_error, DWORD(ERROR_NONE_MAPPED));

  // The first log is still alive; a fresh record keeps its calls out of the checks on log2.
  rec = Recorded();
  rec.user_ok = false;
  CEventLog log2(6, "Tarnwickware", kFake);
  log2.ReportAnEvent(0x80001770, 0, 1, strings);
  EXPECT_EQ(rec.calls.back(), "report");
  EXPECT_FALSE(rec.had_sid);
}

}  // namespace
