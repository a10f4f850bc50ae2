// A build without libnbd: container images are refused, and there are no
// servers to pause.
#include "platform/posix/container_disk.h"

// Gives each caller a failure at once without looking at the image: a null result with a reason,
// which here depends on whether ImageContainerFormat knows a format for the container.
std::shared_ptr<const BlockSource> ContainerDisk(const std::string&, ImageContainer container,
                                                 ContainerProblem* problem) {
  *problem = ImageContainerFormat(container) ? kContainerNotBuilt : kContainerNoFormat;
  return nullptr;
}

std::unique_ptr<ImageHost> OpenContainerHost(const std::string&, ImageContainer, ImageWriteCheck* check,
                                             ImageRecovery* recovery, size_t* undone) {
  // recovery and undone may be null; check must not be, as it is written untested.
  if (recovery) *recovery = kRecoveryNone;
  if (undone) *undone = 0;
  *check = kImageNoContainerReader;
  return nullptr;
}

bool WaitForContainerMap(const std::string&) { return false; }

class ContainerReader {};

ContainerReadersPaused::ContainerReadersPaused(const std::string&) {}

ContainerReadersPaused::~ContainerReadersPaused() = default;
