/*
 * Builds and parses the undo journal's bytes, puts them back after a crash, and carries one write
 * operation on an image. A Write goes through Journal, which saves and syncs the old bytes of
 * sectors not yet covered, before the image changes; Commit or Abort then ends the operation and
 * removes the journal. ParseJournal reads the same layout for RecoverImage, which has to run
 * first, since a journal left standing can make CreateJournal fail. open_ tells whether a journal
 * is to be removed, and failed_ bars further writes and a commit.
 */
#include "platform/image/image_journal.h"

#include <algorithm>
#include <cstring>

#include "platform/random_bytes.h"
#include "support/byte_reader.h"
#include "support/crc32.h"

namespace {

uint32_t Crc(uint32_t start, const std::string& bytes, size_t from, size_t n) {
  return Crc32Update(start, reinterpret_cast<const unsigned char*>(bytes.data()) + from, n);
}

void AppendU64(std::string& out, uint64_t v) {
  AppendU32(out, uint32_t(v));
  AppendU32(out, uint32_t(v >> 32));
}

uint64_t DecodeU64(const unsigned char* p) { return DecodeU32(p) | (uint64_t(DecodeU32(p + 4)) << 32); }

// Zeros, or the start of the mark: what a header cut short by a crash
// holds (some file systems hand back zeros for bytes never made durable).
bool LooksTorn(const std::string& bytes) {
  // Only the bytes present are compared: five bytes are held against the mark's first five, and an
  // empty journal gives n = 0, which matches, so it counts as torn.
  const size_t n = std::min(bytes.size(), sizeof kJournalMark - 1);
  if (std::memcmp(bytes.data(), kJournalMark, n) == 0 ||
      std::memcmp(bytes.data(), kContainerJournalMark, n) == 0)
    return true;
  return std::all_of(bytes.begin(), bytes.begin() + std::min(bytes.size(), kJournalHeaderSize),
                     [](char c) { return c == 0; });
}

}  // namespace

std::string JournalHeader(uint64_t image_size, uint64_t image_identity, uint64_t nonce, bool container) {
  std::string h(container ? kContainerJournalMark : kJournalMark, sizeof kJournalMark - 1);
  AppendU32(h, 1);
  AppendU32(h, kJournalSectorSize);
  AppendU64(h, image_size);
  AppendU64(h, image_identity);
  AppendU64(h, nonce);
  // The five fields after the mark bring h to 40 bytes here, so the sum covers everything before
  // itself.
  AppendU32(h, Crc(0, h, 0, h.size()));
  AppendU32(h, 0);
  return h;
}

std::string JournalEntryBytes(const std::string& header, uint64_t offset, const std::string& old_bytes) {
  std::string e;
  AppendU64(e, offset);
  AppendU32(e, uint32_t(old_bytes.size()));
  // The header's own checksum, which covers the nonce, starts each entry's sum, so an entry made
  // under another nonce does not match.
  const uint32_t seed = DecodeU32(reinterpret_cast<const unsigned char*>(header.data()) + 40);
  AppendU32(e, Crc(Crc(seed, e, 0, 12), old_bytes, 0, old_bytes.size()));
  e += old_bytes;
  return e;
}

JournalParse ParseJournal(const std::string& bytes, ParsedJournal* out) {
  *out = ParsedJournal();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const bool container = bytes.size() >= 8 && std::memcmp(p, kContainerJournalMark, 8) == 0;
  // The length test comes first because the reads after it reach up to byte 43.
  if (bytes.size() < kJournalHeaderSize || DecodeU32(p + 40) != Crc(0, bytes, 0, 40) ||
      (!container && std::memcmp(p, kJournalMark, 8) != 0) || DecodeU32(p + 8) != 1 ||
      DecodeU32(p + 12) != kJournalSectorSize)
    return LooksTorn(bytes) ? kJournalTornHeader : kJournalForeign;
  out->container = container;
  out->image_size = DecodeU64(p + 16);
  out->image_identity = DecodeU64(p + 24);
  const uint32_t seed = DecodeU32(p + 40);
  size_t at = kJournalHeaderSize;
  while (at < bytes.size()) {
    if (bytes.size() - at < kJournalEntryHeaderSize) break;
    const uint64_t offset = DecodeU64(p + at);
    const uint32_t n = DecodeU32(p + at + 8);
    // The entry header is known to fit by now, so the subtraction cannot wrap; a damaged n is
    // refused before the sum reads n bytes.
    if (n == 0 || n > kJournalSectorSize || bytes.size() - at - kJournalEntryHeaderSize < n) break;
    const uint32_t sum = Crc(Crc(seed, bytes, at, 12), bytes, at + kJournalEntryHeaderSize, n);
    if (sum != DecodeU32(p + at + 12)) break;
    if (offset > out->image_size || n > out->image_size - offset) break;
    JournalEntry entry;
    entry.offset = offset;
    entry.old_bytes = bytes.substr(at + kJournalEntryHeaderSize, n);
    out->entries.push_back(std::move(entry));
    at += kJournalEntryHeaderSize + n;
  }
  out->torn_tail = at < bytes.size();
  return kJournalSound;
}

namespace {

// Writes the old bytes back, newest first, so that the oldest copy of a
// sector is what stays.
int PutBack(ImageHost& host, const std::vector<JournalEntry>& entries) {
  for (size_t i = entries.size(); i-- > 0;)
    if (!host.WriteImage(entries[i].offset, entries[i].old_bytes.data(), entries[i].old_bytes.size()))
      return 0;
  // The old bytes must be durable before the caller removes the journal, or a crash in between
  // could lose both.
  return host.SyncImage();
}

}  // namespace

ImageRecovery RecoverImage(ImageHost& host, size_t* sectors) {
  if (sectors) *sectors = 0;
  std::string bytes;
  const int read = host.ReadJournal(&bytes);
  if (read == 0) return kRecoveryNone;
  if (read < 0) return kRecoveryFailed;
  ParsedJournal journal;
  switch (ParseJournal(bytes, &journal)) {
    case kJournalTornHeader: return host.RemoveJournal() ? kRecoveryTornIgnored : kRecoveryFailed;
    case kJournalForeign: return kRecoveryForeign;
    case kJournalSound: break;
  }
  // A container's journal holds offsets in its disk: put back into the file
  // itself (or a file's journal through a container's reader) they would
  // damage what they were to mend.
  if (journal.image_size != host.ImageSize() || journal.image_identity != host.ImageIdentity() ||
      journal.container != (host.ContainerDisk() != 0))
    return kRecoveryOtherImage;
  // When PutBack fails the journal is kept, so the next recovery can start again from the same
  // entries.
  if (!PutBack(host, journal.entries) || !host.RemoveJournal()) return kRecoveryFailed;
  if (sectors) *sectors = journal.entries.size();
  return kRecoveryRolledBack;
}

JournaledImage::~JournaledImage() {
  if (open_) Abort();
}

int JournaledImage::Read(uint64_t offset, void* buf, size_t n) const {
  if (offset > end_ || n > end_ - offset) return 0;
  return host_.ReadImage(offset, buf, n);
}

int JournaledImage::Journal(uint64_t offset, size_t n) {
  std::string append;
  if (header_.empty()) {
    uint64_t nonce = 0;
    if (!PlatformRandomBytes(&nonce, sizeof nonce)) return 0;
    header_ = JournalHeader(host_.ImageSize(), host_.ImageIdentity(), nonce, host_.ContainerDisk() != 0);
    // open_ is still false when this fails, so the Abort that follows leaves a journal it did not
    // create alone.
    if (!host_.CreateJournal()) {
      header_.clear();
      return 0;
    }
    open_ = true;
    append = header_;
  }
  const size_t before = entries_.size();
  // Write has turned away n == 0, which would make offset + n - 1 wrap at offset 0. For offset 500
  // and n 30 the sectors are 500 / 512 = 0 to 529 / 512 = 1.
  for (uint64_t s = offset / kJournalSectorSize; s <= (offset + n - 1) / kJournalSectorSize; ++s) {
    if (journaled_.count(s)) continue;
    JournalEntry entry;
    entry.offset = s * kJournalSectorSize;
    const uint64_t size = host_.ImageSize();
    entry.old_bytes.resize(size_t(std::min<uint64_t>(kJournalSectorSize, size - entry.offset)));
    if (!host_.ReadImage(entry.offset, &entry.old_bytes[0], entry.old_bytes.size())) return 0;
    append += JournalEntryBytes(header_, entry.offset, entry.old_bytes);
    entries_.push_back(std::move(entry));
  }
  if (append.empty()) return 1;
  if (!host_.AppendJournal(append.data(), append.size()) || !host_.SyncJournal()) return 0;
  for (size_t i = before; i < entries_.size(); ++i)
    journaled_.insert(entries_[i].offset / kJournalSectorSize);
  return 1;
}

int JournaledImage::Write(uint64_t offset, const void* data, size_t n) {
  // A refusal here does not set failed_: nothing was touched, and the operation can go on. Testing
  // offset first keeps end_ - offset from wrapping.
  if (failed_ || offset > end_ || n > end_ - offset || end_ > host_.ImageSize()) return 0;
  if (n == 0) return 1;
  if (!Journal(offset, n) || !host_.WriteImage(offset, data, n)) {
    failed_ = true;
    Abort();
    return 0;
  }
  return 1;
}

int JournaledImage::Commit() {
  if (failed_) return 0;
  if (!open_) return 1;
  // The image is synced first: with the journal gone, nothing could undo writes that a crash then
  // lost in part.
  if (!host_.SyncImage() || !host_.RemoveJournal()) {
    failed_ = true;
    Abort();
    return 0;
  }
  open_ = false;
  return 1;
}

int JournaledImage::Abort() {
  failed_ = true;
  if (!open_) return 1;
  // Entries not yet durable in the journal were not written either; putting
  // their old bytes back is harmless.
  if (!PutBack(host_, entries_) || !host_.RemoveJournal()) return 0;
  open_ = false;
  return 1;
}
