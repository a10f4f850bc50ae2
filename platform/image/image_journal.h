// Every write into a disk image goes through an undo journal beside it.
// Before the first write to a sector in an operation, the sector's old
// bytes are appended to the journal and the journal is made durable; only
// then is the image written. At the end the image is made durable and the
// journal removed. An operation that never ended (a crash, a kill, a power
// cut) leaves the journal, and the next open of the image puts the old bytes
// back before anything reads it: the image is then as it was before the
// operation, never half written.
//
// The journal (all numbers little-endian):
//   header, 48 bytes:
//     0  8  mark "SNUNDO\r\n", or "SNUNDC\r\n" when the image is a
//           container (qcow2, VMDK, ...): its offsets and size are then
//           those of the disk the container's reader serves, and only such
//           a reader may put the bytes back (never into the file itself)
//     8  4  format version, 1
//    12  4  sector size the entries are cut at, 512
//    16  8  the image file's size (a container's: its disk's size)
//    24  8  the image file's identity (ImageHost::ImageIdentity)
//    32  8  a number new for every journal, so that the entries of an
//           earlier journal whose bytes the file system hands back cannot
//           pass for this one's
//    40  4  CRC-32 of bytes 0-39
//    44  4  zero
//   then entries, each 16 bytes followed by the old bytes:
//     0  8  offset in the image file (a container's: in its disk)
//     8  4  n, the number of old bytes (1 to 512; less than 512 only for an
//           image's last, short sector)
//    12  4  CRC-32 of bytes 0-11 and the n old bytes, started from the
//           header's CRC-32 in place of 0
// A journal torn before its header was durable undoes nothing (no image
// byte was written before that) and is removed. Bytes after the last entry
// whose checksum holds are an entry torn while it was written: its sector
// was not written yet, so it is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/image/image_host.h"

const size_t kJournalHeaderSize = 48;
const size_t kJournalEntryHeaderSize = 16;
const uint32_t kJournalSectorSize = 512;
const char kJournalMark[9] = "SNUNDO\r\n";
const char kContainerJournalMark[9] = "SNUNDC\r\n";

struct JournalEntry {
  uint64_t offset = 0;
  std::string old_bytes;
};

enum JournalParse {
  kJournalSound = 0,   // a header and entries (the last may have been torn off)
  kJournalTornHeader,  // shorter than its header, or its header's checksum fails
  kJournalForeign,     // not a journal of this program at all
};

struct ParsedJournal {
  uint64_t image_size = 0;
  uint64_t image_identity = 0;
  bool container = false;  // the container mark: offsets in a container's disk
  std::vector<JournalEntry> entries;
  bool torn_tail = false;  // bytes after the last sound entry
};

JournalParse ParseJournal(const std::string& bytes, ParsedJournal* out);
// The header of a new journal (with the container mark when container).
std::string JournalHeader(uint64_t image_size, uint64_t image_identity, uint64_t nonce,
                          bool container = false);
// One entry, checksummed against the header it follows.
std::string JournalEntryBytes(const std::string& header, uint64_t offset, const std::string& old_bytes);

// What opening an image found beside it.
enum ImageRecovery {
  kRecoveryNone = 0,     // no journal: the last operation ended
  kRecoveryRolledBack,   // an unfinished operation was undone
  kRecoveryTornIgnored,  // a journal torn before anything was written, removed
  kRecoveryForeign,      // a file under the journal's name that is no journal: left alone
  kRecoveryOtherImage,   // a journal of another image (size, identity or container mark differ): left alone
  kRecoveryFailed,       // the journal could not be read, or the undo not written
};
// Whether the image may be read (and written) after the recovery.
inline bool ImageRecoveryUsable(ImageRecovery r) {
  return r == kRecoveryNone || r == kRecoveryRolledBack || r == kRecoveryTornIgnored;
}

// Puts back what an unfinished operation wrote into the image, and removes
// its journal. *sectors (when not null) receives the number of entries
// undone. Undoing again after a crash in the middle of this is harmless.
ImageRecovery RecoverImage(ImageHost& host, size_t* sectors);

// One write operation on an image, after RecoverImage found it usable.
// Writes stay within [0, writable_end) (a fixed VHD's footer is no part of
// the disk). A failed write undoes the whole operation at once; an
// operation dropped without Commit is undone too.
class JournaledImage {
 public:
  JournaledImage(ImageHost& host, uint64_t writable_end) : host_(host), end_(writable_end) {}
  ~JournaledImage();
  JournaledImage(const JournaledImage&) = delete;
  JournaledImage& operator=(const JournaledImage&) = delete;

  int Read(uint64_t offset, void* buf, size_t n) const;
  // 1 when the bytes are in the image; 0 when refused or failed (the
  // operation is then undone and every later call fails).
  int Write(uint64_t offset, const void* data, size_t n);
  // Makes the image durable and removes the journal; 1 when done. An
  // operation that wrote nothing has nothing to do.
  int Commit();
  // Puts the old bytes back and removes the journal; 1 when done (when not,
  // the journal stays for the next open).
  int Abort();
  // The number of sectors the operation has journaled.
  size_t sectors() const { return entries_.size(); }

 private:
  int Journal(uint64_t offset, size_t n);

  ImageHost& host_;
  uint64_t end_;
  std::string header_;  // empty until the journal exists
  std::vector<JournalEntry> entries_;
  std::set<uint64_t> journaled_;  // sector numbers whose old bytes are in the journal
  bool failed_ = false;
  bool open_ = false;  // a journal stands beside the image
};
