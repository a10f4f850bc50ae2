#include "platform/thread_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/directory.h"
#include "platform/posix/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string ReadThrough(const char* name, const ThreadDirectory* dir) {
  ThreadFile file(name, dir);
  if (!file.OpenRead()) return "(does not open)";
  std::string bytes(64, 0);
  bytes.resize(file.Read(reinterpret_cast<unsigned char*>(&bytes[0]), 64));
  return bytes;
}

// A directory swapped for a link elsewhere once its listing was read: the
// reading threads' directory is the one listed, never the link's target.
TEST(ThreadDirectoryTest, WhileListedItIsTheDirectoryTheListingReads) {
  ScratchDir dir;
  ScopedEnv drives("SENTRINE_DRIVES", ("C=" + dir.path() + "/root").c_str());
  dir.Write("root/APP/OWN.COM", "listed");
  dir.Write("outside/OWN.COM", "outside");

  W32Directory listing("C:\\APP\\*.*");
  listing.First();
  ASSERT_FALSE(listing.End());
  ASSERT_EQ(std::rename(dir.Native("root/APP").c_str(), dir.Native("moved").c_str()), 0);
  ASSERT_EQ(symlink(dir.Native("outside").c_str(), dir.Native("root/APP").c_str()), 0);

  ThreadDirectory* listed = ThreadDirectory::Open("C:\\APP");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(ReadThrough("C:\\APP\\OWN.COM", listed), "listed");
  listed->Retain();
  listed->Release();
  EXPECT_EQ(ReadThrough("C:\\APP\\OWN.COM", listed), "listed") << "still held";
  listed->Release();

  // Listed no more, the name leads where it leads now.
  for (listing.Next(); !listing.End(); listing.Next()) {
  }
  ThreadDirectory* by_name = ThreadDirectory::Open("C:\\APP");
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(ReadThrough("C:\\APP\\OWN.COM", by_name), "outside");
  by_name->Release();
}

}  // namespace
