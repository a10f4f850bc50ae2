// An image and its journal in memory, with what a crash keeps of them: the
// tests stop an operation at any one host call (that call and every later
// one fail) and then open what a crash left, with the bytes never made
// durable either kept or lost.
#pragma once

#include <cstring>
#include <string>
#include <utility>

#include "platform/image/image_host.h"

class MemoryImageHost : public ImageHost {
 public:
  explicit MemoryImageHost(std::string image, uint64_t identity = 7)
      : image_(image), durable_image_(std::move(image)), identity_(identity) {}

  // What a crash leaves, and how much of it.
  enum Kept { kKeepAll, kLoseUnsynced, kKeepImageLoseJournal };
  MemoryImageHost AfterCrash(Kept kept) const {
    MemoryImageHost next(kept == kLoseUnsynced ? durable_image_ : image_, identity_);
    next.container_ = container_;
    next.durable_image_ = next.image_;
    const bool journal_kept = kept == kKeepAll;
    next.has_journal_ = journal_kept ? has_journal_ : durable_has_journal_;
    next.journal_ = journal_kept ? journal_ : journal_.substr(0, durable_journal_);
    next.durable_has_journal_ = next.has_journal_;
    next.durable_journal_ = next.journal_.size();
    return next;
  }
  // The host calls before the one that fails (-1: none fails). A failing
  // append first writes half of its bytes, as a torn write does.
  void FailAfter(int calls) { budget_ = calls; }
  int calls() const { return calls_; }
  const std::string& image() const { return image_; }
  bool has_journal() const { return has_journal_; }
  const std::string& journal() const { return journal_; }
  void PutJournal(std::string bytes) {
    has_journal_ = durable_has_journal_ = true;
    journal_ = std::move(bytes);
    durable_journal_ = journal_.size();
  }

  // Stands for the disk a container's reader serves.
  void SetContainerDisk() { container_ = true; }

  uint64_t ImageSize() const override { return image_.size(); }
  uint64_t ImageIdentity() const override { return identity_; }
  int ContainerDisk() const override { return container_; }
  int ReadImage(uint64_t offset, void* buf, size_t n) override {
    if (offset > image_.size() || n > image_.size() - offset) return 0;
    std::memcpy(buf, image_.data() + offset, n);
    return 1;
  }
  int WriteImage(uint64_t offset, const void* buf, size_t n) override {
    if (!Step() || offset > image_.size() || n > image_.size() - offset) return 0;
    image_.replace(size_t(offset), n, static_cast<const char*>(buf), n);
    return 1;
  }
  int SyncImage() override {
    if (!Step()) return 0;
    durable_image_ = image_;
    return 1;
  }
  int ReadJournal(std::string* bytes) override {
    if (!has_journal_) return 0;
    *bytes = journal_;
    return 1;
  }
  int CreateJournal() override {
    if (!Step() || has_journal_) return 0;
    has_journal_ = true;
    journal_.clear();
    return 1;
  }
  int AppendJournal(const void* data, size_t n) override {
    const bool ok = Step();
    if (!has_journal_) return 0;
    journal_.append(static_cast<const char*>(data), ok ? n : n / 2);
    return ok ? 1 : 0;
  }
  int SyncJournal() override {
    if (!Step()) return 0;
    durable_has_journal_ = has_journal_;
    durable_journal_ = journal_.size();
    return 1;
  }
  int RemoveJournal() override {
    if (!Step()) return 0;
    has_journal_ = durable_has_journal_ = false;
    journal_.clear();
    durable_journal_ = 0;
    return 1;
  }

 private:
  bool Step() {
    ++calls_;
    if (budget_ < 0) return true;
    if (budget_ == 0) return false;
    --budget_;
    return true;
  }

  std::string image_, durable_image_;
  uint64_t identity_;
  bool container_ = false;
  bool has_journal_ = false, durable_has_journal_ = false;
  std::string journal_;
  size_t durable_journal_ = 0;  // the journal only grows: its durable part is a prefix
  int budget_ = -1;
  int calls_ = 0;
};
