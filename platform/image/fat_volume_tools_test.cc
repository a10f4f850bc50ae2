// Volumes made by mkfs.fat and filled by mtools, read back entry for entry
// against what mtools itself lists and extracts. The tools are Linux
// programs: under Windows these tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/block_window.h"
#include "platform/image/fat_volume.h"
#include "platform/image/memory_source.h"
#include "tests/support/scratch_dir.h"

#ifndef _WIN32
#include "tests/support/disk_tools.h"
#endif

namespace {

#ifndef _WIN32

struct Seen {
  bool directory = false;
  uint32_t size = 0;
  std::string bytes;
  bool operator==(const Seen& o) const {
    return directory == o.directory && size == o.size && bytes == o.bytes;
  }
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tools see UTC (mcopy -m keeps a file's time as DOS local time) and
// UTF-8 names.
const char kToolEnv[] = "TZ=UTC LC_ALL=C.UTF-8 ";

bool HaveTools() {
  return std::system(
             "{ command -v mkfs.fat && command -v mcopy && command -v mattrib && command -v mdir; } "
             ">/dev/null 2>&1") == 0;
}

// Every entry below dir ("" the root), by '/'-joined path.
void WalkVolume(const FatVolume& vol, const std::string& dir, std::map<std::string, Seen>* out,
                std::map<std::string, FatEntry>* entries) {
  FatListing l;
  ASSERT_EQ(vol.List(dir.c_str(), &l), 1) << dir;
  EXPECT_TRUE(l.skipped.empty()) << dir;
  for (const FatEntry& e : l.entries) {
    const std::string path = dir + "/" + e.name;
    Seen s;
    s.directory = e.IsDirectory();
    (*entries)[path] = e;
    if (s.directory) {
      WalkVolume(vol, path, out, entries);
    } else {
      FatFile f;
      ASSERT_EQ(vol.OpenFile(e, &f), 1) << path;
      s.size = e.size;
      s.bytes.assign(e.size, '\0');
      // Uneven pieces, so that reads start and end inside clusters.
      for (uint64_t at = 0; at < e.size; at += 1000) {
        const size_t n = size_t(std::min<uint64_t>(1000, e.size - at));
        ASSERT_EQ(vol.Read(f, at, &s.bytes[size_t(at)], n), int64_t(n)) << path;
      }
    }
    (*out)[path] = s;
  }
}

std::map<std::string, Seen> WalkHost(const std::string& root) {
  std::map<std::string, Seen> out;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    Seen s;
    s.directory = item.is_directory();
    if (!s.directory) {
      s.bytes = ReadWhole(item.path().string());
      s.size = uint32_t(s.bytes.size());
    }
    out[item.path().string().substr(root.size())] = s;
  }
  return out;
}

struct Layout {
  const char* what;
  int type;
  int size_kb;
  int sectors_per_cluster;
  int offset_sectors;  // the volume's start inside the image (mkfs.fat --offset)
};

class FatToolsTest : public ::testing::TestWithParam<Layout> {};

TEST_P(FatToolsTest, ListsReadsAndAttributesMatchTheTools) {
  if (!HaveTools()) GTEST_SKIP() << "mkfs.fat and mtools are not installed";
  const Layout& p = GetParam();
  ScratchDir dir;
  const std::string in = dir.Native("in");
  dir.Write("in/readme.txt", "hello\n");
  dir.Write("in/A long file name.txt", std::string(3000, 'x'));
  dir.Write(
      "in/Stra\xC3\x9F"
      "e.txt",
      "z");
  dir.Write("in/Mixed.Case.Name.tar.gz", "gz");
  dir.Write("in/HIDDEN.SYS", "h");
  dir.Write("in/RO.TXT", "r");
  dir.Write("in/deep/l1/l2/l3/l4/l5/l6/l7/leaf.bin", "leaf");
  for (int i = 0; i < 120; ++i)
    dir.Write("in/many/file number " + std::to_string(i) + ".txt", std::to_string(i));
  std::string big;
  for (int i = 0; i < 70000; ++i) big += char(i * 7 + (i >> 8));
  dir.Write("in/big.bin", big);
  dir.Write("pre/gap1.bin", std::string(5000, '1'));
  dir.Write("pre/gap2.bin", std::string(5000, '2'));
  dir.Write("later/big2.bin", big.substr(0, 20000));

  const std::string img = dir.Native("disk.img");
  const std::string i = " " + MtoolsImage(img, p.offset_sectors) + " ";
  const std::string t = kToolEnv;
  ASSERT_TRUE(RunTool("truncate -s " + std::to_string(p.size_kb * 1024 + p.offset_sectors * 512) + " " +
                      ShellQuote(img)));
  ASSERT_TRUE(FormatFat(img, p.type, p.offset_sectors, uint64_t(p.size_kb) * 2,
                        "-S 512 -n SENTRIN -s " + std::to_string(p.sectors_per_cluster)));
  ASSERT_TRUE(RunTool(t + "touch -d '2001-02-03 04:05:06' " + ShellQuote(in + "/readme.txt")));
  // gap1 is deleted after the others are in, so big2 fills its hole and
  // continues past them: a file in more than one run.
  ASSERT_TRUE(RunTool(t + "mcopy" + i + ShellQuote(dir.Native("pre/gap1.bin")) + " " +
                      ShellQuote(dir.Native("pre/gap2.bin")) + " ::/"));
  ASSERT_TRUE(RunTool(t + "mcopy -s -m" + i + ShellQuote(in) + "/* ::/"));
  ASSERT_TRUE(RunTool(t + "mdel" + i + "::/gap1.bin"));
  ASSERT_TRUE(RunTool(t + "mcopy" + i + ShellQuote(dir.Native("later/big2.bin")) + " ::/"));
  ASSERT_TRUE(RunTool(t + "mattrib" + i + "+h +s ::/HIDDEN.SYS"));
  ASSERT_TRUE(RunTool(t + "mattrib" + i + "+r ::/RO.TXT"));
  ASSERT_TRUE(RunTool(t + "mattrib" + i + "+h ::/deep/l1"));
  ASSERT_TRUE(RunTool("mkdir " + ShellQuote(dir.Native("out"))));
  ASSERT_TRUE(RunTool(t + "mcopy -s -n -m" + i + "::/ " + ShellQuote(dir.Native("out")) + "/"));
  // The listings go through tee: the tool runner keeps a command's own output.
  ASSERT_TRUE(RunTool(t + "mattrib -/" + i + ":: | tee " + ShellQuote(dir.Native("attrib.txt"))));
  ASSERT_TRUE(RunTool(t + "mdir -a" + i + ":: | tee " + ShellQuote(dir.Native("mdir.txt"))));

  MemorySource file(ReadWhole(img));
  BlockWindow window(file, uint64_t(p.offset_sectors) * 512, uint64_t(p.size_kb) * 1024);
  FatVolume vol(window);
  ASSERT_EQ(vol.status(), kFatOpenOk);
  EXPECT_EQ(vol.fat_type(), p.type);
  EXPECT_EQ(vol.cluster_size(), 512u * p.sectors_per_cluster);
  EXPECT_EQ(vol.label(), "SENTRIN");

  std::map<std::string, Seen> seen;
  std::map<std::string, FatEntry> entries;
  WalkVolume(vol, "", &seen, &entries);
  EXPECT_EQ(seen, WalkHost(dir.Native("out")));
  EXPECT_EQ(seen.count("/deep/l1/l2/l3/l4/l5/l6/l7/leaf.bin"), 1u);
  EXPECT_EQ(seen.count("/Stra\xC3\x9F"
                       "e.txt"),
            1u);
  EXPECT_EQ(seen.count("/readme.txt"), 1u);

  // On FAT32 mtools takes clusters from where it last stopped, not from the hole.
  FatFile big2;
  ASSERT_EQ(vol.OpenFile(entries["/big2.bin"], &big2), 1);
  if (p.type != 32) {
    EXPECT_GE(big2.runs.size(), 2u);
  }

  const FatEntry& readme = entries["/readme.txt"];
  EXPECT_EQ(readme.date, (21 << 9) | (2 << 5) | 3);
  EXPECT_EQ(readme.time, (4 << 11) | (5 << 5) | 3);

  // mattrib -/ lines: the attribute letters, then "::/path".
  std::ifstream attrib(dir.Native("attrib.txt"));
  int checked = 0;
  for (std::string line; std::getline(attrib, line);) {
    const size_t colon = line.find("::/");
    if (colon == std::string::npos || line.size() == colon + 3) continue;
    const std::string path = line.substr(colon + 2);
    const std::string letters = line.substr(0, colon);
    ASSERT_EQ(entries.count(path), 1u) << path;
    const uint8_t a = entries[path].attributes;
    EXPECT_EQ(letters.find('A') != std::string::npos, (a & kFatArchive) != 0) << path;
    EXPECT_EQ(letters.find('H') != std::string::npos, (a & kFatHidden) != 0) << path;
    EXPECT_EQ(letters.find('S') != std::string::npos, (a & kFatSystem) != 0) << path;
    EXPECT_EQ(letters.find('R') != std::string::npos, (a & kFatReadOnly) != 0) << path;
    ++checked;
  }
  EXPECT_EQ(checked, int(entries.size()));
  EXPECT_EQ(entries["/HIDDEN.SYS"].attributes & (kFatHidden | kFatSystem), kFatHidden | kFatSystem);

  // mdir's root listing: the 8.3 name (base, extension) and the long name
  // when there is one; and the free space.
  std::ifstream listing(dir.Native("mdir.txt"));
  // A row: base, extension (absent for some), size or <DIR>, date, time,
  // then the long name when there is one. Sizes have spaces between groups
  // of digits, so the date is what the columns are found by.
  const std::regex row(R"(^(\S+) +(\S+ +)?.*\d{4}-\d\d-\d\d +\d+:\d\d *(.*?) *$)");
  const std::regex free_row(R"(^ +([\d ]+) bytes free)");
  int rows = 0;
  for (std::string line; std::getline(listing, line);) {
    std::smatch m;
    if (std::regex_match(line, m, free_row)) {
      std::string digits = m[1];
      digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
      EXPECT_EQ(uint64_t(vol.free_clusters()) * vol.cluster_size(), std::stoull(digits));
      continue;
    }
    if (!std::regex_match(line, m, row)) continue;
    std::string short_name = m[1];
    std::string ext = m[2];
    ext.erase(std::remove(ext.begin(), ext.end(), ' '), ext.end());
    if (!ext.empty() && ext != "<DIR>" && ext.find_first_not_of("0123456789") != std::string::npos)
      short_name += "." + ext;
    const std::string name = m.str(3).empty() ? short_name : m.str(3);
    ASSERT_EQ(entries.count("/" + name), 1u) << line;
    std::string upper = short_name;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    EXPECT_EQ(entries["/" + name].short_name, upper) << line;
    ++rows;
  }
  EXPECT_GT(rows, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FatToolsTest,
    ::testing::Values(Layout{"fat12", 12, 1440, 1, 0}, Layout{"fat12_offset", 12, 2000, 4, 63},
                      Layout{"fat16", 16, 16384, 4, 0}, Layout{"fat16_offset", 16, 32768, 2, 2048},
                      Layout{"fat32", 32, 40960, 1, 0}, Layout{"fat32_offset", 32, 66000, 1, 2048}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.what); });

#else

TEST(FatToolsTest, NeedsTheLinuxTools) { GTEST_SKIP() << "mkfs.fat and mtools run on the Linux host only"; }

#endif

}  // namespace
