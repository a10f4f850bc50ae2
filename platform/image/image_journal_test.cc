/*
 * Checks the journal's bytes, its parser, a whole write operation and the recovery after a crash,
 * against a host in memory that can be made to fail from a chosen call on. The tests of operations
 * start from Image(); Operate runs the fixed list Writes() through a JournaledImage, and Applied
 * makes the same changes on a plain string. Those two strings are the only states a crash may
 * leave, so comparing with them shows a half-written image at once.
 */
#include "platform/image/image_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/image/image_host_testing.h"
#include "support/hex_text.h"

namespace {

// Three sectors and a short last one, each byte telling where it is.
std::string Image() {
  std::string s(3 * 512 + 100, '\0');
  // i * 7 alone repeats every 256 bytes, so each sector would hold the same bytes; i / 512 sets
  // them apart, with byte 0 holding 0 and byte 512 holding 1.
  for (size_t i = 0; i < s.size(); ++i) s[i] = char(i * 7 + i / 512);
  return s;
}

struct Write {
  uint64_t offset;
  std::string bytes;
};

// Two writes across sector borders, one into the short last sector, and one
// that writes a sector the operation already wrote.
const std::vector<Write>& Writes() {
  // The first write covers bytes 500 to 529 in sectors 0 and 1, the second the image's last ten,
  // 1626 to 1635, and the third 510 to 513, on top of the first.
  static const std::vector<Write> kWrites = {
      {500, std::string(30, 'A')},
      {1536 + 90, std::string(10, 'B')},
      {510, std::string(4, 'C')},
  };
  return kWrites;
}

std::string Applied(std::string image) {
  // Each replacement is as long as what it replaces, so the size stays; the order matters, since
  // the Cs must end over the As.
  for (const Write& w : Writes()) image.replace(size_t(w.offset), w.bytes.size(), w.bytes);
  return image;
}

// Runs the operation; 1 when it committed.
int Operate(MemoryImageHost& host) {
  JournaledImage op(host, host.ImageSize());
  for (const Write& w : Writes())
    if (!op.Write(w.offset, w.bytes.data(), w.bytes.size())) return 0;
  return op.Commit();
}

}  // namespace

TEST(ImageJournal, HeaderAndEntryLayout) {
  // No two bytes of these numbers are the same, so a swapped field or a wrong byte order shows in
  // the hex.
  const std::string header =
      JournalHeader(0x0102030405060708ull, 0x1112131415161718ull, 0x2122232425262728ull);
  EXPECT_EQ(HexText(header),
            "534e554e444f0d0a"  // mark
            "01000000"          // version
            "00020000"          // sector size
            "0807060504030201"  // image size
            "1817161514131211"  // identity
            "2827262524232221"  // nonce
            "63ff27b7"          // CRC-32 of the 40 bytes before
            "00000000");
  ASSERT_EQ(header.size(), kJournalHeaderSize);
  // A container's disk: the other mark, under the header's checksum.
  EXPECT_EQ(HexText(JournalHeader(0x0102030405060708ull, 0x1112131415161718ull, 0x2122232425262728ull, true)),
            "534e554e44430d0a"  // mark
            "01000000"          // version
            "00020000"          // sector size
            "0807060504030201"  // the disk's size
            "1817161514131211"  // identity
            "2827262524232221"  // nonce
            "c40df8f5"          // CRC-32 of the 40 bytes before
            "00000000");
  EXPECT_EQ(HexText(JournalEntryBytes(header, 0x200, "abc")),
            "0002000000000000"  // offset
            "03000000"          // length
            "0a7f806f"          // CRC-32 from the header's over the 12 bytes and the old bytes
            "616263");
}

TEST(ImageJournal, ParseKeepsTheSoundEntriesBeforeATornOne) {
  const std::string header = JournalHeader(4096, 9, 1);
  const std::string first = JournalEntryBytes(header, 0, std::string(512, 'x'));
  const std::string second = JournalEntryBytes(header, 1024, std::string(512, 'y'));
  const std::string whole = header + first + second;
  // The header ends at 48, the first entry at 48 + 528 = 576 and the second at 1104. A cut at 575
  // leaves no entry and a tail, one at 576 a single entry and no tail.
  for (size_t cut = kJournalHeaderSize; cut <= whole.size(); ++cut) {
    ParsedJournal parsed;
    ASSERT_EQ(ParseJournal(whole.substr(0, cut), &parsed), kJournalSound) << cut;
    const size_t expected = cut < header.size() + first.size() ? 0 : cut < whole.size() ? 1 : 2;
    ASSERT_EQ(parsed.entries.size(), expected) << cut;
    const bool at_border = cut == header.size() || cut == header.size() + first.size() || cut == whole.size();
    EXPECT_EQ(parsed.torn_tail, !at_border) << cut;
  }
  ParsedJournal parsed;
  ASSERT_EQ(ParseJournal(whole, &parsed), kJournalSound);
  EXPECT_EQ(parsed.image_size, 4096u);
  EXPECT_EQ(parsed.image_identity, 9u);
  EXPECT_EQ(parsed.entries[1].offset, 1024u);
  EXPECT_EQ(parsed.entries[1].old_bytes, std::string(512, 'y'));
}

TEST(ImageJournal, ParseStopsAtAnEntryThatIsNotThisJournals) {
  const std::string header = JournalHeader(4096, 9, 1);
  const std::string good = JournalEntryBytes(header, 0, "old");
  struct Case {
    const char* what;
    std::string entry;
  };
  std::string flipped = JournalEntryBytes(header, 512, "old");
  // Old bytes start at 16, after the entry's header, so this changes the 'l' of "old" and leaves
  // the stored sum as it was.
  flipped[17] ^= 1;
  // The last three entries carry a right checksum and are stopped by the range tests instead: 4095
  // + 3 passes 4096, and n must lie from 1 to 512. The entry of the earlier journal was summed
  // under nonce 2 instead of 1.
  const Case cases[] = {
      {"a changed old byte", flipped},
      {"an entry of an earlier journal", JournalEntryBytes(JournalHeader(4096, 9, 2), 512, "old")},
      {"an entry past the image", JournalEntryBytes(header, 4095, "old")},
      {"an entry longer than a sector", JournalEntryBytes(header, 0, std::string(513, 'z'))},
      {"an empty entry", JournalEntryBytes(header, 0, "")},
  };
  for (const Case& c : cases) {
    ParsedJournal parsed;
    // A sound entry follows the bad one, yet one entry is expected, since parsing never steps over
    // what it refuses.
    ASSERT_EQ(ParseJournal(header + good + c.entry + good, &parsed), kJournalSound) << c.what;
    EXPECT_EQ(parsed.entries.size(), 1u) << c.what;
    EXPECT_TRUE(parsed.torn_tail) << c.what;
  }
}

TEST(ImageJournal, ParseTellsATornHeaderFromAForeignFile) {
  const std::string header = JournalHeader(4096, 9, 1);
  std::string bad_sum = header;
  // Byte 20 lies in the image size, so the mark still stands while the header's sum fails.
  bad_sum[20] ^= 1;
  struct Case {
    std::string bytes;
    JournalParse expected;
  };
  const Case cases[] = {
      {"", kJournalTornHeader},
      {header.substr(0, 5), kJournalTornHeader},
      {header.substr(0, 47), kJournalTornHeader},
      {std::string(48, '\0'), kJournalTornHeader},
      {bad_sum, kJournalTornHeader},
      {"some other file that happens to carry the journal's name", kJournalForeign},
  };
  for (const Case& c : cases) {
    ParsedJournal parsed;
    EXPECT_EQ(ParseJournal(c.bytes, &parsed), c.expected) << HexText(c.bytes);
  }
}

TEST(ImageJournal, AnOperationJournalsEachSectorOnceAndEndsWithoutAJournal) {
  MemoryImageHost host(Image());
  {
    JournaledImage op(host, host.ImageSize());
    for (const Write& w : Writes()) ASSERT_TRUE(op.Write(w.offset, w.bytes.data(), w.bytes.size()));
    EXPECT_EQ(op.sectors(), 3u);  // sectors 0, 1 and the short one
    ASSERT_TRUE(host.has_journal());
    ParsedJournal parsed;
    ASSERT_EQ(ParseJournal(host.journal(), &parsed), kJournalSound);
    ASSERT_EQ(parsed.entries.size(), 3u);
    EXPECT_FALSE(parsed.torn_tail);
    EXPECT_EQ(parsed.entries[0].offset, 0u);
    EXPECT_EQ(parsed.entries[0].old_bytes, Image().substr(0, 512));
    EXPECT_EQ(parsed.entries[1].offset, 512u);
    EXPECT_EQ(parsed.entries[2].offset, 1536u);
    EXPECT_EQ(parsed.entries[2].old_bytes, Image().substr(1536));
    ASSERT_TRUE(op.Commit());
  }
  EXPECT_FALSE(host.has_journal());
  EXPECT_EQ(host.image(), Applied(Image()));
}

TEST(ImageJournal, ACrashAtAnyStepLeavesTheImageAsBeforeOrAsAfter) {
  // A run with no failure counts the host calls that can fail: four for the first write with the
  // journal's creation, three for the second, one for the third and two for the commit, ten in
  // all. Reads are not counted.
  MemoryImageHost counting(Image());
  ASSERT_TRUE(Operate(counting));
  const int steps = counting.calls();
  ASSERT_GT(steps, 5);
  const MemoryImageHost::Kept kinds[] = {MemoryImageHost::kKeepAll, MemoryImageHost::kLoseUnsynced,
                                         MemoryImageHost::kKeepImageLoseJournal};
  for (int fail = 0; fail <= steps; ++fail) {
    for (MemoryImageHost::Kept kept : kinds) {
      MemoryImageHost host(Image());
      // With fail at 1 the append stores 552 of its 1104 bytes, the header and part of the first
      // entry, and at the last value nothing fails and the operation commits.
      host.FailAfter(fail);
      const int committed = Operate(host);
      MemoryImageHost next = host.AfterCrash(kept);
      size_t undone = 0;
      const ImageRecovery r = RecoverImage(next, &undone);
      ASSERT_TRUE(ImageRecoveryUsable(r)) << fail << " " << kept;
      EXPECT_FALSE(next.has_journal()) << fail << " " << kept;
      // An operation that did not commit may end in either whole state, but never in a mix of the
      // two.
      if (committed) {
        EXPECT_EQ(next.image(), Applied(Image())) << fail << " " << kept;
      } else if (next.image() != Applied(Image())) {
        EXPECT_EQ(next.image(), Image()) << fail << " " << kept;
      }
    }
  }
}

TEST(ImageJournal, AFailedWriteUndoesTheWholeOperationAtOnce) {
  MemoryImageHost host(Image());
  JournaledImage op(host, host.ImageSize());
  ASSERT_TRUE(op.Write(0, "new", 3));
  EXPECT_FALSE(op.Write(host.ImageSize() - 2, "past", 4));  // refused: leaves the image
  EXPECT_EQ(host.image().substr(0, 3), "new");              // a refusal changes nothing yet
  // The host now refuses the journal append and also the undo that Write starts, so the journal
  // stays; once it works again, Abort finishes from the entries kept in op.
  host.FailAfter(0);
  EXPECT_FALSE(op.Write(1024, "more", 4));
  host.FailAfter(-1);
  EXPECT_TRUE(op.Abort());
  EXPECT_EQ(host.image(), Image());
  EXPECT_FALSE(host.has_journal());
  EXPECT_FALSE(op.Write(0, "x", 1));  // a failed operation stays failed
}

TEST(ImageJournal, AnOperationDroppedWithoutCommitIsUndone) {
  MemoryImageHost host(Image());
  {
    JournaledImage op(host, host.ImageSize());
    ASSERT_TRUE(op.Write(700, "changed", 7));
  }
  EXPECT_EQ(host.image(), Image());
  EXPECT_FALSE(host.has_journal());
}

TEST(ImageJournal, AContainersDiskIsJournalledUnderTheContainerMark) {
  MemoryImageHost host(Image());
  host.SetContainerDisk();
  JournaledImage op(host, host.ImageSize());
  ASSERT_TRUE(op.Write(700, "changed", 7));
  ParsedJournal parsed;
  ASSERT_EQ(ParseJournal(host.journal(), &parsed), kJournalSound);
  EXPECT_TRUE(parsed.container);
  EXPECT_EQ(host.journal().substr(0, 8), std::string(kContainerJournalMark, 8));
  ASSERT_EQ(parsed.entries.size(), 1u);
  EXPECT_EQ(parsed.entries[0].offset, 512u);
  ASSERT_TRUE(op.Commit());
  EXPECT_FALSE(host.has_journal());
}

TEST(ImageJournal, WritesStayBeforeTheWritableEnd) {
  MemoryImageHost host(Image());
  JournaledImage op(host, 1024);  // a footer follows the disk
  // 1020 + 4 ends right at 1024 and fits; one byte later does not. The empty write is refused too,
  // because the range is tested before n == 0.
  EXPECT_TRUE(op.Write(1020, "abcd", 4));
  EXPECT_FALSE(op.Write(1021, "abcd", 4));
  EXPECT_FALSE(op.Write(2048, "", 0));
}

TEST(ImageJournal, RecoveryLeavesAJournalOfAnotherImageAlone) {
  const std::string file_header = JournalHeader(Image().size(), 7, 5);
  const std::string disk_header = JournalHeader(Image().size(), 7, 5, true);
  const std::string undo = JournalEntryBytes(file_header, 0, std::string(512, 'u'));
  const std::string disk_undo = JournalEntryBytes(disk_header, 0, std::string(512, 'u'));
  struct Case {
    std::string journal;
    bool container_host;  // the host serves a container's disk
    ImageRecovery expected;
    bool image_changed;
  };
  // Where size or identity is changed, the undo entry was still summed under file_header and would
  // not parse as sound; the header's fields alone bring the answer.
  const Case cases[] = {
      {file_header + undo, false, kRecoveryRolledBack, true},
      {JournalHeader(Image().size() + 1, 7, 5) + undo, false, kRecoveryOtherImage, false},
      {JournalHeader(Image().size(), 8, 5) + undo, false, kRecoveryOtherImage, false},
      {file_header.substr(0, 30), false, kRecoveryTornIgnored, false},
      {"#!/bin/sh\necho not a journal\n", false, kRecoveryForeign, false},
      // A container's journal goes back only through its reader, and a
      // file's never through one.
      {disk_header + disk_undo, true, kRecoveryRolledBack, true},
      {disk_header + disk_undo, false, kRecoveryOtherImage, false},
      {file_header + undo, true, kRecoveryOtherImage, false},
      {disk_header.substr(0, 7), false, kRecoveryTornIgnored, false},
  };
  for (const Case& c : cases) {
    MemoryImageHost host(Image());
    if (c.container_host) host.SetContainerDisk();
    host.PutJournal(c.journal);
    // Starts at 9 so that a 0 afterwards shows RecoverImage set it, even where it left the journal
    // alone.
    size_t undone = 9;
    EXPECT_EQ(RecoverImage(host, &undone), c.expected) << HexText(c.journal.substr(0, 48));
    EXPECT_EQ(host.image() != Image(), c.image_changed);
    EXPECT_EQ(undone, c.image_changed ? 1u : 0u);
    EXPECT_EQ(host.has_journal(), !ImageRecoveryUsable(c.expected));
  }
}
