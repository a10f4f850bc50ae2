#include "shell/term/image_mapping.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "crypto/sha256.h"
#include "msgfile/message_ids.h"
#include "platform/image/partition_map.h"
#include "platform/posix/image_drives.h"
#include "platform/posix/image_file.h"
#include "platform/posix/image_host_file.h"
#include "run/message_format.h"

namespace {

const char* NoteText(PartitionNote note) {
  switch (note) {
    case NOTE_ENTRY_OUTSIDE: return "lies outside the disk or its extended partition and is left out";
    case NOTE_CHAIN_LOOP: return "leads back into the chain of logical drives: the chain ends there";
    case NOTE_CHAIN_OUTSIDE:
      return "leads out of the extended partition: the chain of logical drives ends there";
    case NOTE_CHAIN_DAMAGED:
      return "has a damaged extended boot record: the chain of logical drives ends there";
    case NOTE_CHAIN_TOO_LONG: return "is one logical drive too many: the chain ends there";
    case NOTE_GPT_PRIMARY_BAD: return "the primary GPT is damaged; the backup GPT is used";
    case NOTE_GPT_BACKUP_BAD: return "the backup GPT is damaged; the primary GPT is used";
    case NOTE_GPT_BOTH_BAD: return "both GPT headers are damaged; the disk has no usable partitions";
  }
  return "is damaged";
}

const char* FatStatusText(FatOpenStatus status) {
  switch (status) {
    case kFatOpenOk: return "it reads";
    case kFatOpenReadFailed: return "its boot sector or FAT cannot be read";
    case kFatOpenNotFat: return "it holds no FAT boot sector";
    case kFatOpenBadSectorSize: return "its boot sector gives an impossible sector size";
    case kFatOpenBadClusterSize: return "its boot sector gives an impossible cluster size";
    case kFatOpenBadReservedSectors: return "its boot sector gives no reserved sectors";
    case kFatOpenBadFatCount: return "its boot sector gives an impossible number of FATs";
    case kFatOpenBadFatSize: return "its FAT is too small for its clusters";
    case kFatOpenBadRootEntries: return "its root directory size does not fit its FAT type";
    case kFatOpenBadTotalSectors: return "it has no data area";
    case kFatOpenLargerThanSource: return "the volume is larger than its partition";
    case kFatOpenBadRootCluster: return "its root directory lies outside the volume";
    case kFatOpenBadVersion: return "it is a FAT32 version this program does not know";
    case kFatOpenTooManyClusters: return "it has more clusters than the FAT cache takes";
  }
  return "it does not read";
}

std::string Line(const char* format, const std::string& a, const std::string& b = "",
                 const std::string& c = "") {
  char text[1024];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str(), c.c_str());
  return std::string(text) + "\n";
}

// "FILE#N": the partition when the text after the last '#' is a number.
void SplitImageArgument(const std::string& image_arg, std::string* file, int* partition) {
  *file = image_arg;
  *partition = -1;
  const std::string::size_type hash = image_arg.rfind('#');
  if (hash == std::string::npos || hash + 1 == image_arg.size() || image_arg.size() - hash > 5) return;
  if (image_arg.find_first_not_of("0123456789", hash + 1) != std::string::npos) return;
  *file = image_arg.substr(0, hash);
  *partition = std::atoi(image_arg.c_str() + hash + 1);
}

const char* WriteCheckText(ImageWriteCheck check) {
  switch (check) {
    case kImageWritable: return "it can be written";
    case kImageCannotOpen: return "it cannot be opened";
    case kImageReadOnly: return "it cannot be opened for writing";
    case kImageOnLoopDevice: return "it is attached to a loop device";
    case kImageMounted: return "one of its partitions is mounted";
    case kImageLocked: return "another program (a virtual machine?) holds a lock on it";
    case kImageJournalLeft: return "the undo journal beside it belongs to another image or is no journal";
    case kImageJournalFailed: return "its undo journal cannot be read or undone";
    case kImageNoContainerReader:
      return "it is a container image, and qemu-nbd (package qemu-utils) is missing";
    case kImageContainerRefused: return "qemu-nbd does not open it for writing";
  }
  return "it cannot be written";
}

// Puts back what an unfinished repair left in the image, before anything
// reads it; *note tells what was done.
int RecoverImageBeforeMapping(const std::string& image, std::string* note, std::string* error) {
  size_t undone = 0;
  ImageWriteCheck check;
  switch (RecoverImageFile(image, &undone, &check)) {
    case kRecoveryNone: return 1;
    case kRecoveryRolledBack:
      *note = Line("sentrine: an unfinished write into %s was undone (%s sectors put back from %s)", image,
                   std::to_string(undone), ImageJournalPath(image));
      return 1;
    case kRecoveryTornIgnored:
      *note = Line("sentrine: %s was left before anything was written into %s; it is removed",
                   ImageJournalPath(image), image);
      return 1;
    case kRecoveryForeign:
    case kRecoveryOtherImage:
      *note = Line(
          "sentrine: %s is no undo journal of %s; it is left alone, and the image is not written "
          "while it is there",
          ImageJournalPath(image), image);
      return 1;
    case kRecoveryFailed: break;
  }
  *error = Line("sentrine: %s holds an unfinished write that cannot be undone now: %s", image,
                WriteCheckText(check == kImageWritable ? kImageJournalFailed : check));
  return 0;
}

// Why a container image's server did not read it; empty where the
// image is not read at all.
std::string ContainerError(const std::string& image, ImageContainer container, ContainerProblem problem) {
  char text[256];
  switch (problem) {
    case kContainerNoServer:
      FormatMessageText(text, sizeof text, kMsgImageNeedsQemuNbd, image.c_str(),
                        ImageContainerName(container));
      break;
    case kContainerInUse: FormatMessageText(text, sizeof text, kMsgImageContainerInUse, image.c_str()); break;
    case kContainerUnreadable:
      FormatMessageText(text, sizeof text, kMsgImageContainerUnreadable, image.c_str(),
                        ImageContainerName(container));
      break;
    case kContainerForeignBacking:
      FormatMessageText(text, sizeof text, kMsgImageForeignBacking, image.c_str());
      break;
    case kContainerNoFormat:
      if (container != IMAGE_DIFFERENCING_VHD) return "";
      FormatMessageText(text, sizeof text, kMsgImageDifferencingVhd, image.c_str());
      break;
    case kContainerOk:
    case kContainerNotBuilt: return "";
  }
  return std::string(text) + "\n";
}

}  // namespace

int MapImage(const std::string& image_arg, const char* old_disks, ImageMapping* out, std::string* error) {
  std::string file;
  int only = -1;
  SplitImageArgument(image_arg, &file, &only);
  char absolute[PATH_MAX];
  if (file.empty() || !realpath(file.c_str(), absolute)) {
    *error = Line("sentrine: the disk image %s cannot be found", file);
    return 0;
  }
  out->image = absolute;
  if (out->image.find_first_of(";=") != std::string::npos) {
    *error = Line("sentrine: the disk image's path %s holds ';' or '=', which the drive mapping cannot hold",
                  out->image);
    return 0;
  }
  std::string recovered;
  if (!RecoverImageBeforeMapping(out->image, &recovered, error)) return 0;
  ImageContainer container;
  ContainerProblem problem = kContainerOk;
  std::unique_ptr<ImageDisk> disk = OpenImageDisk(out->image, &container, nullptr, &problem);
  if (!disk) {
    *error = ContainerError(out->image, container, problem);
    if (error->empty())
      *error = container == IMAGE_RAW
                   ? Line("sentrine: the disk image %s cannot be read", out->image)
                   : Line(
                         "sentrine: %s is a %s image, which this program does not read; convert it to a raw "
                         "image first (qemu-img convert -O raw)",
                         out->image, ImageContainerName(container));
    return 0;
  }
  PartitionMap map;
  ReadPartitionMap(*disk, &map);
  out->text = recovered + Line("Disk image %s (%s):", out->image,
                               map.scheme == SCHEME_GPT   ? "GPT"
                               : map.scheme == SCHEME_MBR ? "MBR"
                                                          : "no partition table");
  for (const PartitionNoteAt& n : map.notes)
    out->text += n.number ? Line("  partition %s %s", std::to_string(n.number), NoteText(n.note))
                          : Line("  %s", NoteText(n.note));

  std::vector<const Partition*> order;
  if (only >= 0) {
    const Partition* p = FindPartition(map, static_cast<unsigned>(only));
    if (!p) {
      *error = out->text +
               Line("sentrine: the disk image %s has no partition %s", out->image, std::to_string(only));
      return 0;
    }
    order.push_back(p);
  } else {
    order = DosLetterOrder(map);
  }
  char letter = 'C';
  out->drives.clear();
  for (const Partition* p : order) {
    const std::string number = std::to_string(p->number);
    if (p->kind == KIND_NTFS) {
      out->text += Line("  partition %s (NTFS) is passed over: NTFS volumes are not read yet", number);
      continue;
    }
    ImageContainer again;
    ImageDrive::Problem problem;
    FatOpenStatus status;
    int fd = -1;
    std::unique_ptr<ImageDisk> partition_disk = OpenImageDisk(out->image, &again, &fd);
    std::shared_ptr<const ImageDrive> drive(
        ImageDrive::Open(std::move(partition_disk), p->number, &problem, &status, fd).release());
    if (!drive) {
      out->text += Line("  partition %s is passed over: %s", number, FatStatusText(status));
      continue;
    }
    if (letter > 'Z') {
      out->text += Line("  partition %s is passed over: no drive letter is left", number);
      continue;
    }
    out->text += Line("  %s: partition %s, FAT%s", std::string(1, letter), number,
                      std::to_string(drive->volume().fat_type()));
    // The run uses the volume opened here.
    KeepImageDrive(out->image, p->number, drive);
    if (!out->drives.empty()) out->drives += ";";
    out->drives += std::string(1, letter) + "=0x80#" + number;
    ++letter;
  }
  if (out->drives.empty()) {
    *error = out->text + Line("sentrine: the disk image %s has no FAT partition to check", out->image);
    return 0;
  }
  out->disks = "0x80=" + out->image;
  if (old_disks && *old_disks) out->disks += std::string(";") + old_disks;
  return 1;
}

std::string ImageDatabaseDir(const std::string& state_dir, const std::string& image) {
  // The readable part: the path's last 48 characters with every character
  // other than letters, digits, '.', '-' and '_' made '_'; the digest of
  // the whole path keeps paths apart that read alike.
  std::string name = image.size() > 48 ? image.substr(image.size() - 48) : image;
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
  for (std::size_t i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return state_dir + "images/" + name + "-" + hex + "/";
}
