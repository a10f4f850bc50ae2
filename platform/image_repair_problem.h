// Why the last repair of a file on a disk image drive wrote nothing into
// the image, so that the result list can say why and not only that it
// failed. Back ends without image drives answer IMAGE_REPAIR_OK.
#pragma once

enum ImageRepairProblem {
  IMAGE_REPAIR_OK = 0,     // not refused by the image (or no image involved)
  IMAGE_REPAIR_IN_USE,     // attached to a loop device, mounted, or locked by another program
  IMAGE_REPAIR_READ_ONLY,  // the image file cannot be opened for writing
  IMAGE_REPAIR_DIRTY,      // the volume's dirty flag is set
  IMAGE_REPAIR_NO_ROOM,    // the volume has no room for the repaired file
  IMAGE_REPAIR_JOURNAL,    // an undo journal beside the image is not its own, or cannot be undone
  IMAGE_REPAIR_FAILED,     // the volume is damaged, or reading or writing the image failed
  // NTFS: Windows was hibernated (or shut down with fast startup) on the volume
  IMAGE_REPAIR_HIBERNATED,
  // NTFS: the volume's $LogFile holds changes not yet applied, or cannot be read
  IMAGE_REPAIR_UNCLEAN_JOURNAL,
  // an NTFS volume, and this build has no NTFS library
  IMAGE_REPAIR_NO_NTFS,
  IMAGE_REPAIR_CONTAINER,  // a container image that qemu-nbd did not open for writing (or no qemu-nbd)
};

// The problem of the last candidate put into an image; a new candidate
// clears it.
ImageRepairProblem LastImageRepairProblem();
