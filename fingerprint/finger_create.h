// The fingerprint database writer of the create run. Records of each kind
// collect in a temporary file of their own ("FIN" prefix) so the sections can
// be written in a fixed order whatever order the records arrive in. Each
// temporary file stays open for appending (buffered) while records arrive;
// Finish
// (or the destructor) assembles the database beside its final name and puts
// it in place atomically, only when every section was written whole.
#pragma once

#include <cstdio>
#include <string>

#include "platform/file.h"
#include "support/memory.h"

// Why a writer gave up after construction (`failure`).
enum FINGER_CREATE_FAILURE {
  FC_FAIL_NONE = 0,
  FC_FAIL_WRITE = 1,      // a temporary or the final file could not be written whole
  FC_FAIL_TOO_MANY = 2,   // more records than a database the reader opens can hold
  FC_FAIL_FINISHED = 3,   // Finish already ran; the writer takes no more records
};

class FingerCreate : public MemoryBase {
 public:
  // Creates the empty placeholder and the four temporary files. The caller
  // reads `status` next: 0 usable; 1 the named file already exists (it is not
  // touched); 2 it cannot be created (nothing of ours is left on disk).
  explicit FingerCreate(const char* name);
  // Calls Finish when it has not run yet.
  ~FingerCreate() override;

  // Appends the options list from the run settings; password is the prepared
  // password text (only its check value is stored). 1, or 0 when the writer
  // is not usable or the record could not be written.
  int AddOptions(char* password);
  // Appends a sector record. 1 or 0 as AddOptions.
  int AddSector(unsigned short drive, unsigned short cylinder, unsigned short head,
                unsigned short sector, unsigned long signature);
  // Appends a file record with the file's PathName and Size. 0, writing
  // nothing, when the file cannot be opened for reading (the writer stays
  // usable); 0 as AddOptions otherwise.
  int AddFile(File& file, unsigned long signature);
  // Appends a hidden-companion record. 1 or 0 as AddOptions.
  int AddHidden(char* name);

  // Writes the database: 1 when it is complete, durable and in place. On 0
  // there is no database at the name (the placeholder is removed) and
  // `failure` says why. The temporary files are gone afterwards either way.
  // Only the first call does the work; later calls answer the same.
  int Finish();

  int status;
  int failure;  // FINGER_CREATE_FAILURE; a failed writer ignores further records
  char* final_name;
  char* files_tmp;
  char* sectors_tmp;
  char* options_tmp;
  char* hidden_tmp;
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

 private:
  int CanAdd() const;
  // Appends one record to a temporary file's stream; any failure fails the
  // writer.
  int Append(std::FILE* out, const std::string& record, unsigned long* counter,
             unsigned long* bytes);
  // Creates a temporary file and opens it for appending.
  int CreateTemp(char** name, std::FILE** out);
  // Flushes and closes the four streams; 1 when all of them succeed.
  int CloseTemps();
  void RemoveTemps();
  int WriteFinal();

  // The open temporary files, null once closed.
  std::FILE* files_out;
  std::FILE* sectors_out;
  std::FILE* options_out;
  std::FILE* hidden_out;
  int finished;       // Finish ran
  int finish_result;  // its answer
};
