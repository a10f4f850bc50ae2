// The fingerprint database writer of the create run. Records of each kind
// collect in a temporary file of their own ("FIN" prefix) so the sections can
// be written in a fixed order whatever order the records arrive in. Each
// temporary file stays open (buffered) while records arrive and is read back
// through the same stream, never reopened by name.
// The database is assembled in a "FIN" file beside its final name, made at
// construction (so a name that cannot be written fails before any work), and
// put in place only when every section was written whole. Nothing stands at
// the final name before that.
#pragma once

#include <cstdio>
#include <string>

#include "fingerprint/finger_auth_ahead.h"
#include "fingerprint/strong_digest.h"
#include "platform/file.h"
#include "support/memory.h"

// Why a writer gave up after construction (`failure`).
enum FINGER_CREATE_FAILURE {
  FC_FAIL_NONE = 0,
  FC_FAIL_WRITE = 1,     // a temporary or the final file could not be written whole
  FC_FAIL_TOO_MANY = 2,  // more records than a database the reader opens can hold
  FC_FAIL_FINISHED = 3,  // Finish already ran; the writer takes no more records
};

class FingerCreate : public MemoryBase {
 public:
  // Creates the file the database is assembled in and the four temporary
  // files. The caller reads `status` next: 0 usable; 1 the named file
  // already exists (it is not touched); 2 it cannot be created (nothing of
  // ours is left on disk). With replace an existing database is not refused:
  // it stays as it is until PutInPlace replaces it.
  explicit FingerCreate(const char* name, int replace = 0);
  // Calls Finish when it has not run yet.
  ~FingerCreate() override;

  // Appends the options list from the run settings; password is the prepared
  // password text (only its check value is stored; it also keys the
  // authentication block that ends the database). 1, or 0 when the writer
  // is not usable or the record could not be written.
  int AddOptions(char* password);
  // Appends a sector record. 1 or 0 as AddOptions. With strong digests
  // (the setting strong_digest when the writer was made) `strong_entry` is the
  // record's entry, its digest the content digest (ContentDigest) that the
  // key seals when the database is written; without one the entry says
  // that no digest was made.
  int AddSector(unsigned short drive, unsigned short cylinder, unsigned short head, unsigned short sector,
                unsigned long signature, const StrongEntry* strong_entry = nullptr);
  // Appends a file record with the file's PathName and Size (and its strong
  // entry as AddSector). 0, writing nothing, when the file cannot be opened
  // for reading (the writer stays usable); 0 as AddOptions otherwise.
  int AddFile(File& file, unsigned long signature, const StrongEntry* strong_entry = nullptr);
  // Appends a hidden-companion record. 1 or 0 as AddOptions.
  int AddHidden(char* name);

  // Writes the database whole and durable beside its name; 1 on success.
  // On 0 `failure` says why and Discard follows.
  int Assemble();
  // After Assemble: puts the database at its name (over the old one only
  // when constructed with replace); 1 on success, 0 leaves the name as it
  // was. Either way the writer is finished afterwards.
  int PutInPlace();
  // Gives the database up: nothing of it is left on disk.
  void Discard();
  // Assemble and PutInPlace: 1 when the database is complete, durable and in
  // place. On 0 nothing of it is left and `failure` says why. Only the first
  // call does the work; later calls answer the same.
  int Finish();

  int status;
  int failure;  // FINGER_CREATE_FAILURE; a failed writer ignores further records
  char* final_name;
  char* assembled;  // the file the database is written in, beside final_name
  int replace;
  int strong;  // the database holds the strong digests
  // The temporary files' names, null where the platform removed them at once.
  char* files_tmp;
  char* sectors_tmp;
  char* options_tmp;
  char* hidden_tmp;
  char* strong_tmp;
  // Records of each kind; a section of more than 65535 stores 65535.
  unsigned long sector_count;
  unsigned long file_count;
  unsigned long options_count;
  unsigned long hidden_count;
  // Bytes appended to each temporary file, for the directory offsets and to
  // prove each section was copied whole.
  unsigned long sectors_bytes;
  unsigned long files_bytes;
  unsigned long options_bytes;
  unsigned long hidden_bytes;
  unsigned long strong_bytes;  // of the file entries' temporary file

 private:
  int CanAdd() const;
  // Appends one record to a temporary file's stream; any failure fails the
  // writer.
  int Append(std::FILE* out, const std::string& record, unsigned long* counter, unsigned long* bytes);
  // Creates a temporary file, open for reading and writing.
  int CreateTemp(char** name, std::FILE** out);
  // Flushes the four streams; 1 when all of them succeed.
  int FlushTemps();
  // Closes them.
  void CloseTemps();
  void RemoveTemps();
  int WriteFinal();
  // The strong section: head, sealed entries, end item; true when written whole.
  bool WriteStrong(std::FILE* out, HmacSha256& mac);
  int Conclude(int result);

  // The open temporary files, null once closed.
  std::FILE* files_out;
  std::FILE* sectors_out;
  std::FILE* options_out;
  std::FILE* hidden_out;
  std::FILE* strong_out;          // file entries, with content digests
  std::string sector_entries;     // the sectors' entries, likewise
  FingerAuthKeyAhead auth;        // the block's key, under way once the options are added
  FingerAuthKeyAhead strong_key;  // the strong digests' key, with a salt of its own
  int finished;                   // Finish ran
  int finish_result;              // its answer
};
