// The fingerprint database reader of the verify run, with its checks and the
// updates that accept findings. The database is read whole when the object
// is made and is not held open, so an update can replace it; lookups go
// through an index built once per database content, so a verify run over N
// files costs time linear in N. Every stored length is checked: a damaged
// or hostile database gives a clean `status` or a check answer of 0.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fingerprint/finger_auth.h"
#include "fingerprint/finger_index.h"
#include "fingerprint/signature.h"
#include "fingerprint/strong_digest.h"
#include "platform/file.h"
#include "platform/file_stamp.h"
#include "support/memory.h"

class HFINGERFILE;  // fingerprint/finger_handle.h: the engine handle carrying the lists

// Check answers (combined by callers with their own bits).
enum FINGER_CHECK {
  FINGER_NO_CHECK = 0,  // status not 0, or the section does not start with its start item
  FINGER_SAME = 1,      // found, signature equal
  FINGER_CHANGED = 2,   // found, signature different
  FINGER_NEW = 64,      // not in the database
  // Found, signature and strong digest equal, the attributes changed (only
  // with strong digests).
  FINGER_ATTRIBUTES = 0x200,
};

// What the authentication block said, once LoadOptions has run with a
// password.
enum FINGER_AUTH_STATE {
  FINGER_AUTH_UNCHECKED = 0,  // not yet known (or the password was wrong)
  FINGER_AUTH_ABSENT = 1,     // no block: a database of the earlier format
  FINGER_AUTH_VALID = 2,      // the block holds: written by the password's holder
  FINGER_AUTH_TAMPERED = 3,   // the right password, and a block that does not hold
};

// For UpdateSector: choose the signature mode from the sector's address
// (mode 2 for the partition sector 0x80/0/0/1, the run's mode otherwise).
const int FINGER_SECTOR_MODE_BY_ADDRESS = -1;

class FingerRead : public MemoryBase {
 public:
  // Opens and validates. The caller reads `status` (FINGER_STATUS, whose
  // values the engine's callers know as 0 usable, 1 older format, 2 not a
  // fingerprint file or damaged beyond use, 3 cannot be opened, 4 no memory).
  explicit FingerRead(const char* name);
  ~FingerRead() override;

  // Without a callback (null): sets RepairName from the stored options (or
  // "GENREP.SNR" when the stored name is empty). With one: restores the
  // stored settings (flags, directory lists, report name, extensions), then
  // takes the built-in key when no_password is stored, else asks through
  // get_password and checks the password against the stored check value.
  // Where the database ends in an authentication block, the block's MAC
  // under that password must hold as well: a database changed by anyone
  // without the password answers 0 with auth_state FINGER_AUTH_TAMPERED.
  // 1 on success; 0 when status is not 0, the options are missing or damaged
  // (nothing is restored then), the user cancelled, the password is wrong or
  // the database was tampered with.
  int LoadOptions(int (*get_password)());

  // Answers FINGER_* for the file's PathName (case ignored; the first
  // matching record wins). The signature decides, and where the record has
  // a strong digest (HasStrong) that must hold too: hash is the content
  // digest of the file read whole (a file not read whole is changed) and
  // attributes are its attributes now; content that holds with attributes
  // that differ answers FINGER_SAME | FINGER_ATTRIBUTES and goes to the
  // handle's changed_attributes list with both values. A new file's path is
  // added to the handle's new_files list when the handle has one.
  unsigned short CheckFile(HFINGERFILE* handle, File& file, unsigned long signature,
                           const ContentHash* hash = nullptr, const StrongAttributes* attributes = nullptr);
  // Answers FINGER_* for a sector; with strong digests its 512 bytes (when
  // given) must match the recorded digest too. A changed sector goes to the
  // handle's changed_sectors list, a new one to new_files as
  // "Sector on device %d  location %d:%d:%d".
  unsigned short CheckSector(HFINGERFILE* handle, unsigned short drive, unsigned short cylinder,
                             unsigned short head, unsigned short sector, unsigned long signature,
                             const unsigned char* bytes = nullptr);

  // The database holds strong digests.
  bool HasStrong() const { return content.strong_pos != 0; }
  // After LoadOptions with the password: starts deriving the strong
  // digests' key (the checks and updates that need it wait for it). 1, or 0
  // when the section's iteration count is out of range.
  int PrepareStrong();
  // The recorded entry of the file named name; 0 when there is none.
  int StrongEntryOf(const char* name, StrongEntry* out) const;
  // Whether content with this digest is what the record of name holds:
  // 1 it is, 0 it is not, -1 the record has no strong digest to tell.
  int StrongHolds(const char* name, const unsigned char digest[SHA256_SIZE]) const;
  // The same for a sector's 512 bytes.
  int StrongSectorHolds(unsigned short drive, unsigned short cylinder, unsigned short head,
                        unsigned short sector, const unsigned char* bytes) const;
  // 1 when name is stored as a hidden companion (case ignored), else 0.
  int CheckHidden(const char* name);

  // Iteration over the stored file names, in stored order. Goto answers 1
  // when the files section is there; GetFileName answers 1 with the name in
  // out (260 bytes) or 0 for a record it cannot give (the iteration goes on);
  // EndOfFileData is nonzero once the stored count has been visited (every
  // record when the count is held at 65535).
  int GotoStartOfFileData();
  int GetFileName(char* out);
  int EndOfFileData();

  // The recorded files a walk met: CheckFile marks the record that
  // answered, and after GetFileName LastFileMet is 1 when its record was
  // marked, so that the deleted-file check need not ask about it. Marks are
  // forgotten by ForgetMetFiles and whenever the contents change.
  void ForgetMetFiles();
  int LastFileMet() const;

  // Updates accepting findings. Each writes a complete changed copy beside
  // the database, forces it to disk and replaces the database with it in one
  // atomic step; the object then answers on the new contents. The copy of
  // an authenticated database ends in a block under the key LoadOptions
  // proved, one generation on; one whose key was not proved is not updated.
  // A database without a block stays without one. 1 when the database was replaced; on 0 the database is
  // byte for byte as it was, the object still answers on it, and no
  // temporary file is left.
  //
  // Adds a record for file (PathName, Size, signature computed now with the
  // loaded settings) first in the files section.
  int UpdateNew(File& file);
  // Removes the first file record whose name equals name (case ignored).
  int UpdateDeleted(const char* name);
  // Adds a hidden record with file's PathName first in the hidden section.
  int UpdateHidden(File& file);
  // Reads the sector again and renews the signature of its record. mode is
  // the signature mode the verify run signs this sector in: 2 for the
  // partition sector, the run's signature_mode for a boot sector, or
  // FINGER_SECTOR_MODE_BY_ADDRESS to decide from the address.
  int UpdateSector(unsigned short drive, unsigned short cylinder, unsigned short head, unsigned short sector,
                   int mode = FINGER_SECTOR_MODE_BY_ADDRESS);

  // 1 when the file at path is still the database this object holds: the
  // same file, size and time as when it was read (or last updated by this
  // object), and the same bytes. Every update checks it first and refuses a
  // database another program has changed meanwhile.
  int OnDiskAsRead();

  // Held updates, for an accept that must change both databases or
  // neither. After BeginHeld (0 when the database is not the one read) the
  // updates change only the object, never the file; StageHeld writes the
  // result as a synced copy beside the database and names it in copy (260
  // bytes; 0 when it cannot be written, and nothing is left). EndHeld(1) is
  // called once the caller has renamed the copy over path; EndHeld(0)
  // brings back the contents as read (the caller deletes a staged copy).
  int BeginHeld();
  int StageHeld(char* copy);
  void EndHeld(int kept);
  // The database's series as its block says (the empty series without
  // one); to be trusted once LoadOptions has proved the block.
  FingerSeries Series() const {
    return content.auth_pos ? FingerBlockSeries(content.bytes + content.auth_pos) : FingerSeries();
  }

  // The parsed database the object answers on (read-only; for checks of it).
  const FingerContent& Content() const { return content; }

  FINGER_STATUS status;
  FINGER_AUTH_STATE auth_state;
  char path[260];
  unsigned long sectors_offset;
  unsigned long files_offset;
  unsigned long options_offset;
  unsigned long hidden_offset;
  unsigned long files_read;
  unsigned long files_total;  // the stored count; a saturated one counts every record

 private:
  // Installs a parsed content as the current one (the old one is freed).
  void Adopt(FingerContent& parsed);
  // Writes content beside the database, syncs it and replaces the database.
  int Replace(FingerContent& next);
  // Writes content beside the database and syncs it; 1 with its name in tmp.
  int WriteCopy(const FingerContent& next, char* tmp);
  // Builds and installs the database made of the current bytes with
  // [cut, cut + cut_len) replaced by insert; the directory offsets at or past
  // the change and the count at count_pos move accordingly. section, kind
  // and record describe the change for the index (a FingerChange).
  int Rewrite(unsigned long cut, unsigned long cut_len, const unsigned char* insert, unsigned long insert_len,
              unsigned long count_pos, int count_delta, int section, int kind, unsigned long record);

  FingerContent content;
  FingerAuthKey auth_key;  // proved by LoadOptions; signs the updates
  // The strong digests' key, derived by PrepareStrong on a thread of its
  // own while the run starts its walk; StrongKey waits for it.
  const FingerAuthKey& StrongKey() const;
  // StrongSeal under StrongKey(), by a sealer kept for the key.
  void SealStrong(const unsigned char content[SHA256_SIZE], unsigned char out[SHA256_SIZE]) const;
  mutable StrongSealer sealer;
  mutable FingerAuthKey sealer_key;  // the key the sealer was made for (not ready: none yet)
  static void DeriveStrong(void* self);
  mutable FingerAuthKey strong_key;
  mutable std::thread strong_thread;
  std::string strong_password;  // for the thread; wiped once the key is made
  uint32_t strong_iterations = 0;
  // The strong key to derive beside the authentication block's (its salt
  // and count set), so that PrepareStrong finds it made; null when the
  // database has no strong digests or their count is out of range.
  FingerAuthKey* StrongKeyBesideBlock();
  bool strong_beside_block = false;
  // The strong entry a file update puts in (48 bytes), made by UpdateNew
  // or UpdateSector before the Rewrite that takes it.
  std::string strong_entry;
  // The strong entry of a file read now: content digest sealed, attributes.
  int StrongEntryNow(File& file, StrongEntry* out);
  FileStamp stamp;            // of the file the content was read from or written to
  unsigned long name_cursor;  // next record of the name iteration
  unsigned long last_name;    // the record GetFileName gave last (+ 1; 0 none)
  std::vector<uint8_t> met;   // by record of the files section, once marked
  bool holding = false;       // between BeginHeld and EndHeld
  bool held_changed = false;  // held_base holds the contents as read
  FingerContent held_base;
};
