// The disk inside a container image (qcow2, VMDK, VHDX, dynamic VHD, VDI,
// qcow), read and written through qemu-nbd, which the program starts itself
// for the image through libnbd with socket activation: no root, no kernel
// module, no socket anyone else can reach. The format found in the image's
// header is named to the server, which never guesses one.
//
// Reads go to read-only servers (a few, one connection each, so that the
// reading threads do not queue behind one another), shared by every reader
// of the image in the process while the file stays the same (device, inode,
// size and change time); the bytes that qemu-img map shows to lie in the
// file as they are (platform/image/container_map.h) are read from the file
// itself once the map is made, in the background, behind the first server. qemu's own image locks apply:
// while another program (a running virtual machine) has the image open for writing, it is not read, since its
// disk may change under the check; while this program reads it, no virtual machine starts on it. A write
// operation ends the process's own readers of the image first (they hold the lock a writer needs, and their
// view of the container's tables would be stale after it) and they start afresh at the next read. Every
// server ends with the run: when the process exits normally its servers are ended and waited for; killed, its
// servers see their connection close and end.
//
// A build without libnbd refuses containers (kContainerNotBuilt).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/block_source.h"
#include "platform/image/disk_container.h"
#include "platform/image/image_host.h"
#include "platform/image/image_journal.h"
#include "platform/posix/image_host_file.h"

enum ContainerProblem {
  kContainerOk = 0,
  kContainerNotBuilt,        // this build reads no containers
  kContainerNoFormat,        // no reader for this kind (a damaged VHD footer, a differencing VHD)
  kContainerNoServer,        // qemu-nbd is not installed (Debian package qemu-utils)
  kContainerInUse,           // another program (a virtual machine) has the image open for writing
  kContainerUnreadable,      // qemu-nbd does not open it (a damaged container, a missing backing file)
  kContainerForeignBacking,  // a backing image named as a network location or as options for qemu
};

// The disk of the container image native, whose header says container;
// null with *problem saying why.
std::shared_ptr<const BlockSource> ContainerDisk(const std::string& native, ImageContainer container,
                                                 ContainerProblem* problem);

// The host of one write operation on the disk inside the container image
// native: reads and writes of the disk through a writable server, the undo
// journal beside the file (offsets in the disk, under the container mark),
// what an unfinished operation left put back first. Refused as
// PosixImageHost::Open refuses, and besides while another program holds
// qemu's lock on the image (kImageLocked).
std::unique_ptr<ImageHost> OpenContainerHost(const std::string& native, ImageContainer container,
                                             ImageWriteCheck* check, ImageRecovery* recovery = nullptr,
                                             size_t* undone = nullptr);

// Waits for the map of the disk of native that is being made in the
// background (the bytes that lie in the file itself, read from it directly
// once it is there; till then from the server): true when it is there and
// maps some. For tests, which must know which way a read went.
bool WaitForContainerMap(const std::string& native);

class ContainerReader;

// While it lives, this process's own servers of the image native are
// ended (and reads of it wait), so that a look at the image's locks sees
// only those of other programs.
class ContainerReadersPaused {
 public:
  explicit ContainerReadersPaused(const std::string& native);
  ~ContainerReadersPaused();
  ContainerReadersPaused(const ContainerReadersPaused&) = delete;
  ContainerReadersPaused& operator=(const ContainerReadersPaused&) = delete;

 private:
  std::vector<std::shared_ptr<ContainerReader>> paused_;
};
