/*
 * Turns a disk image argument into drive letters, disk entries and a text for the user, and names
 * the database directory that belongs to an image. MapImage splits off a partition number,
 * resolves the path, has an unfinished write undone and only then opens the image and reads its
 * partition map. It then opens a volume for each chosen partition, gives letters to those that
 * open and hands these drives to KeepImageDrive. The helpers above it turn status values into
 * lines from the message file, which therefore has to be loaded first.
 */
#include "shell/term/image_mapping.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "crypto/sha256.h"
#include "msgfile/message_ids.h"
#include "msgfile/messages.h"
#include "platform/image/partition_map.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/image_file.h"
#include "platform/posix/image_host_file.h"
#include "run/message_format.h"

namespace {

// The switch has no default, so a compiler that warns about enumerations can point out a new note
// without a text; any other value gets the general text at the end.
const char* NoteText(PartitionNote note) {
  switch (note) {
    case NOTE_ENTRY_OUTSIDE: return Msg(kMsgPartEntryOutside);
    case NOTE_CHAIN_LOOP: return Msg(kMsgPartChainLoop);
    case NOTE_CHAIN_OUTSIDE: return Msg(kMsgPartChainOutside);
    case NOTE_CHAIN_DAMAGED: return Msg(kMsgPartChainDamaged);
    case NOTE_CHAIN_TOO_LONG: return Msg(kMsgPartChainTooLong);
    case NOTE_GPT_PRIMARY_BAD: return Msg(kMsgGptPrimaryBad);
    case NOTE_GPT_BACKUP_BAD: return Msg(kMsgGptBackupBad);
    case NOTE_GPT_BOTH_BAD: return Msg(kMsgGptBothBad);
  }
  return Msg(kMsgPartDamaged);
}

// MapImage asks for this whenever a drive did not open for a reason other than NTFS, so even
// kFatOpenOk needs an answer and gets the general one.
const char* FatStatusText(FatOpenStatus status) {
  switch (status) {
    case kFatOpenReadFailed: return Msg(kMsgFatReadFailed);
    case kFatOpenNotFat: return Msg(kMsgFatNoBootSector);
    case kFatOpenBadSectorSize: return Msg(kMsgFatBadSectorSize);
    case kFatOpenBadClusterSize: return Msg(kMsgFatBadClusterSize);
    case kFatOpenBadReservedSectors: return Msg(kMsgFatNoReservedSectors);
    case kFatOpenBadFatCount: return Msg(kMsgFatBadFatCount);
    case kFatOpenBadFatSize: return Msg(kMsgFatTooSmall);
    case kFatOpenBadRootEntries: return Msg(kMsgFatBadRootEntries);
    case kFatOpenBadTotalSectors: return Msg(kMsgFatNoDataArea);
    case kFatOpenLargerThanSource: return Msg(kMsgFatLargerThanPartition);
    case kFatOpenBadRootCluster: return Msg(kMsgFatBadRootCluster);
    case kFatOpenBadVersion: return Msg(kMsgFatUnknownVersion);
    case kFatOpenTooManyClusters: return Msg(kMsgFatTooManyClusters);
    case kFatOpenOk: break;  // the image did not open again
  }
  return Msg(kMsgFatDoesNotRead);
}

// Message `number` with up to three texts inserted, as one line. The
// message file's rules allow these messages text insertions only; paths may
// make the line longer than a message.
std::string Line(unsigned number, const std::string& a, const std::string& b = "",
                 const std::string& c = "") {
  // A longer text is cut at 1023 bytes; the newline is added afterwards, so a cut line still ends.
  // All three texts are passed even when the message takes fewer, since printf ignores surplus
  // arguments.
  char text[1024];
  std::snprintf(text, sizeof text, Msg(number), a.c_str(), b.c_str(), c.c_str());
  return std::string(text) + "\n";
}

// A line of the mapping, under its heading.
std::string Indented(unsigned number, const std::string& a, const std::string& b = "",
                     const std::string& c = "") {
  return "  " + Line(number, a, b, c);
}

// A line that the program says in its own name: why the image cannot be
// mapped, or what was done to it first.
std::string ProgramLine(unsigned number, const std::string& a, const std::string& b = "",
                        const std::string& c = "") {
  return "sentrine: " + Line(number, a, b, c);
}

// "FILE#N": the partition when the text after the last '#' is a number.
void SplitImageArgument(const std::string& image_arg, std::string* file, int* partition) {
  *file = image_arg;
  *partition = -1;
  // The last '#' counts, so "a#b#5" is partition 5 of the file "a#b".
  const std::string::size_type hash = image_arg.rfind('#');
  // The '#' and what follows may be 5 characters at most, which allows partitions 0 to 9999 and
  // keeps atoi far from overflow. "disk#12345" and "disk#" are taken whole as file names.
  if (hash == std::string::npos || hash + 1 == image_arg.size() || image_arg.size() - hash > 5) return;
  if (image_arg.find_first_not_of("0123456789", hash + 1) != std::string::npos) return;
  *file = image_arg.substr(0, hash);
  *partition = std::atoi(image_arg.c_str() + hash + 1);
}

// What follows the file system in a mapped drive's line.
std::string WriteRefusalText(ImageVolumeRefusal refusal) {
  // Each text brings its own leading space because it is appended directly to the volume's kind; a
  // writable volume adds nothing.
  switch (refusal) {
    case kVolumeWritable: break;
    case kVolumeHibernated: return std::string(" ") + Msg(kMsgImageReadOnlyHibernated);
    case kVolumeUncleanJournal: return std::string(" ") + Msg(kMsgImageReadOnlyUncleanJournal);
    case kVolumeDirty: return std::string(" ") + Msg(kMsgImageReadOnlyDirty);
  }
  return "";
}

const char* WriteCheckText(ImageWriteCheck check) {
  switch (check) {
    case kImageCannotOpen: return Msg(kMsgImageCannotOpen);
    case kImageReadOnly: return Msg(kMsgImageReadOnly);
    case kImageOnLoopDevice: return Msg(kMsgImageOnLoopDevice);
    case kImageMounted: return Msg(kMsgImageMounted);
    case kImageLocked: return Msg(kMsgImageLocked);
    case kImageJournalLeft: return Msg(kMsgImageJournalLeft);
    case kImageJournalFailed: return Msg(kMsgImageJournalFailed);
    case kImageNoContainerReader: return Msg(kMsgImageNoContainerReader);
    case kImageContainerRefused: return Msg(kMsgImageContainerRefused);
    case kImageWritable: break;  // the caller names the journal's failure instead
  }
  return Msg(kMsgImageNotWritable);
}

// Puts back what an unfinished repair left in the image, before anything
// reads it; *note tells what was done.
int RecoverImageBeforeMapping(const std::string& image, std::string* note, std::string* error) {
  size_t undone = 0;
  ImageWriteCheck check;
  switch (RecoverImageFile(image, &undone, &check)) {
    case kRecoveryNone: return 1;
    case kRecoveryRolledBack:
      *note = ProgramLine(kMsgImageWriteUndone, image, std::to_string(undone), ImageJournalPath(image));
      return 1;
    case kRecoveryTornIgnored:
      *note = ProgramLine(kMsgImageJournalRemoved, ImageJournalPath(image), image);
      return 1;
    // A file that is not this image's journal does not stop the mapping: it is named in the note
    // and reading goes on. Only kRecoveryFailed makes the function return 0.
    case kRecoveryForeign:
    case kRecoveryOtherImage:
      *note = ProgramLine(kMsgImageJournalForeign, ImageJournalPath(image), image);
      return 1;
    case kRecoveryFailed: break;
  }
  *error = ProgramLine(kMsgImageWriteNotUndone, image,
                       WriteCheckText(check == kImageWritable ? kImageJournalFailed : check));
  return 0;
}

// Why a container image's server did not read it; empty where the
// image is not read at all.
std::string ContainerError(const std::string& image, ImageContainer container, ContainerProblem problem) {
  switch (problem) {
    case kContainerNoServer: return ProgramLine(kMsgImageNeedsQemuNbd, image, ImageContainerName(container));
    case kContainerInUse: return ProgramLine(kMsgImageContainerInUse, image);
    case kContainerUnreadable:
      return ProgramLine(kMsgImageContainerUnreadable, image, ImageContainerName(container));
    case kContainerForeignBacking: return ProgramLine(kMsgImageForeignBacking, image);
    // Only a differencing VHD has a message of its own here; for other containers the empty result
    // makes MapImage use its general container message.
    case kContainerNoFormat:
      if (container != IMAGE_DIFFERENCING_VHD) return "";
      return ProgramLine(kMsgImageDifferencingVhd, image);
    case kContainerOk:
    case kContainerNotBuilt: break;
  }
  return "";
}

}  // namespace

// The results count only when 1 is returned: image and text are written along the way and stay
// filled when a later step fails.
int MapImage(const std::string& image_arg, const char* old_disks, ImageMapping* out, std::string* error) {
  std::string file;
  // -1 stands for no partition asked for; 0 cannot, because it is the number of a volume that
  // fills an image without a partition table.
  int only = -1;
  SplitImageArgument(image_arg, &file, &only);
  char absolute[PATH_MAX];
  // realpath needs an existing file and a buffer of PATH_MAX bytes. It also resolves symbolic
  // links, so one image gives one path for the journal and for KeepImageDrive, however the user
  // named it.
  if (file.empty() || !realpath(file.c_str(), absolute)) {
    *error = ProgramLine(kMsgImageNotFound, file);
    return 0;
  }
  out->image = absolute;
  // These two characters separate the entries of the disks string, as in
  // "0x80=/a.img;0x81=/b.img"; a path containing one would be split in the wrong place.
  if (out->image.find_first_of(";=") != std::string::npos) {
    *error = ProgramLine(kMsgImagePathUnusable, out->image);
    return 0;
  }
  std::string recovered;
  if (!RecoverImageBeforeMapping(out->image, &recovered, error)) return 0;
  ImageContainer container;
  ContainerProblem problem = kContainerOk;
  std::unique_ptr<ImageDisk> disk = OpenImageDisk(out->image, &container, nullptr, &problem);
  if (!disk) {
    *error = ContainerError(out->image, container, problem);
    // An empty text means that no special reason applies, so the message depends only on whether
    // the image is raw or a container.
    if (error->empty())
      *error = container == IMAGE_RAW
                   ? ProgramLine(kMsgImageUnreadable, out->image)
                   : ProgramLine(kMsgImageContainer, out->image, ImageContainerName(container));
    return 0;
  }
  PartitionMap map;
  ReadPartitionMap(*disk, &map);
  out->text = recovered + Line(kMsgImageHeading, out->image,
                               map.scheme == SCHEME_GPT   ? "GPT"
                               : map.scheme == SCHEME_MBR ? "MBR"
                                                          : Msg(kMsgImageNoTable));
  for (const PartitionNoteAt& n : map.notes)
    out->text += n.number ? Indented(kMsgImagePartitionNote, std::to_string(n.number), NoteText(n.note))
                          : "  " + std::string(NoteText(n.note)) + "\n";

  std::vector<const Partition*> order;
  if (only >= 0) {
    const Partition* p = FindPartition(map, static_cast<unsigned>(only));
    // The heading and notes gathered so far go in front of the error, since a note may explain why
    // the partition is absent.
    if (!p) {
      *error = out->text + ProgramLine(kMsgImageNoSuchPartition, out->image, std::to_string(only));
      return 0;
    }
    order.push_back(p);
  } else {
    order = DosLetterOrder(map);
  }
  // DOS keeps A: and B: for floppies. The letter advances only when a drive was made, so a
  // partition passed over leaves no gap and the next one moves up.
  char letter = 'C';
  out->drives.clear();
  for (const Partition* p : order) {
    const std::string number = std::to_string(p->number);
    ImageContainer again;
    // This is the drive's problem and hides the container's variable of the same name outside the
    // loop.
    ImageDrive::Problem problem;
    FatOpenStatus status;
    std::string ntfs_reason;
    int fd = -1;
    // Each partition gets a disk object of its own because ImageDrive::Open takes it over. It is
    // opened in a separate statement so that fd is set before it is passed on; the arguments of a
    // single call have no fixed order of evaluation.
    std::unique_ptr<ImageDisk> partition_disk = OpenImageDisk(out->image, &again, &fd);
    std::shared_ptr<const ImageDrive> drive(
        ImageDrive::Open(std::move(partition_disk), p->number, &problem, &status, fd, &ntfs_reason)
            .release());
    if (!drive) {
      if (problem == ImageDrive::NO_NTFS)
        out->text += Indented(kMsgImageNtfsNotBuilt, number);
      else if (problem == ImageDrive::NOT_NTFS)
        out->text += Indented(kMsgImageNtfsDoesNotMount, number, ntfs_reason);
      else
        out->text += Indented(kMsgImagePassedOver, number, FatStatusText(status));
      continue;
    }
    // Tested after opening, so a volume that does not read is still listed with its real reason.
    // The loop goes on past Z: so that the remaining partitions are listed as well.
    if (letter > 'Z') {
      out->text += Indented(kMsgImagePassedOver, number, Msg(kMsgImageNoLetterLeft));
      continue;
    }
    out->text += Indented(kMsgImageDrive, std::string(1, letter), number,
                          drive->volume().Kind() + WriteRefusalText(drive->volume().WriteRefusal()));
    // The run uses the volume opened here.
    KeepImageDrive(out->image, p->number, drive);
    if (!out->drives.empty()) out->drives += ";";
    out->drives += std::string(1, letter) + "=0x80#" + number;
    ++letter;
  }
  // This also covers a map without partitions, where the loop did not run at all.
  if (out->drives.empty()) {
    *error = out->text + ProgramLine(kMsgImageNoFatPartition, out->image);
    return 0;
  }
  out->disks = "0x80=" + out->image;
  // An empty old value is treated like null, so no stray ';' ends the list.
  if (old_disks && *old_disks) out->disks += std::string(";") + old_disks;
  return 1;
}

std::string ImageDatabaseDir(const std::string& state_dir, const std::string& image) {
  // The readable part: the path's last 48 characters with every character
  // other than letters, digits, '.', '-' and '_' made '_'; the digest of
  // the whole path keeps paths apart that read alike.
  std::string name = image.size() > 48 ? image.substr(image.size() - 48) : image;
  // Bytes outside ASCII are replaced one by one, so a two-byte UTF-8 letter becomes "__". The
  // leading '/' also becomes '_' and is stripped below with any dots, which makes "/srv/a.img"
  // into "srv_a.img".
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  while (!name.empty() && (name[0] == '_' || name[0] == '.')) name.erase(0, 1);
  Sha256 sha;
  sha.Update(image.data(), image.size());
  unsigned char digest[SHA256_SIZE];
  sha.Final(digest);
  char hex[17];
  // Each call writes two digits and a null that the next call overwrites; the last one, at offset
  // 14, puts its null in hex[16], the end of the array.
  for (std::size_t i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return state_dir + "images/" + name + "-" + hex + "/";
}
