// Small FAT volumes laid out byte by byte for the tests: a sound boot
// sector and empty FATs and root, with helpers that write FAT entries and
// directory entries anywhere, so a test can damage exactly one thing.
// 512-byte sectors, one sector a cluster, two FATs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/byte_reader.h"

class FatTestImage {
 public:
  // type 12 (64 sectors), 16 (4,200 sectors) or 32 (67,000 sectors, root at
  // cluster 2).
  explicit FatTestImage(int type) : type_(type) {
    const uint32_t total = type == 12 ? 64 : type == 16 ? 4200 : 67000;
    reserved_ = type == 32 ? 32 : 1;
    const uint32_t root_entries = type == 12 ? 16 : type == 16 ? 512 : 0;
    const uint32_t root_sectors = root_entries * 32 / 512;
    fat_sectors_ = 1;
    for (int i = 0; i < 8; ++i) {  // the FAT's size and the cluster count settle together
      const uint32_t clusters = total - reserved_ - 2 * fat_sectors_ - root_sectors;
      const uint32_t bytes = type == 12 ? ((clusters + 2) * 3 + 1) / 2 : (clusters + 2) * (type / 8);
      fat_sectors_ = (bytes + 511) / 512;
    }
    data_ = uint64_t(reserved_ + 2 * fat_sectors_ + root_sectors) * 512;
    root_ = type == 32 ? Cluster(2) : uint64_t(reserved_ + 2 * fat_sectors_) * 512;
    bytes.assign(size_t(total) * 512, '\0');
    unsigned char* b = Bytes(0);
    b[0] = 0xEB;
    b[1] = type == 32 ? 0x58 : 0x3C;
    b[2] = 0x90;
    std::memcpy(b + 3, "TESTFAT ", 8);
    EncodeU16(b + 11, 512);
    b[13] = 1;
    EncodeU16(b + 14, uint16_t(reserved_));
    b[16] = 2;
    EncodeU16(b + 17, uint16_t(root_entries));
    if (total < 65536) {
      EncodeU16(b + 19, uint16_t(total));
    } else {
      EncodeU32(b + 32, total);
    }
    b[21] = 0xF8;
    const int ext = type == 32 ? 64 : 36;  // where the extended fields start
    if (type == 32) {
      EncodeU32(b + 36, fat_sectors_);
      EncodeU32(b + 44, 2);
    } else {
      EncodeU16(b + 22, uint16_t(fat_sectors_));
    }
    b[ext + 2] = 0x29;
    std::memcpy(b + ext + 7, "BOOTLABEL  ", 11);
    std::memcpy(b + ext + 18, type == 32 ? "FAT32   " : type == 16 ? "FAT16   " : "FAT12   ", 8);
    b[510] = 0x55;
    b[511] = 0xAA;
    SetFat(0, type == 12 ? 0xFF8 : type == 16 ? 0xFFF8 : 0x0FFFFFF8);
    SetFat(1, End());
    if (type == 32) SetFat(2, End());
  }

  int type() const { return type_; }
  uint64_t root() const { return root_; }
  uint64_t Cluster(uint32_t n) const { return data_ + uint64_t(n - 2) * 512; }
  // The end mark and the bad-cluster mark of this width.
  uint32_t End() const { return type_ == 12 ? 0xFFF : type_ == 16 ? 0xFFFF : 0x0FFFFFFF; }
  uint32_t Bad() const { return type_ == 12 ? 0xFF7 : type_ == 16 ? 0xFFF7 : 0x0FFFFFF7; }
  unsigned char* Bytes(uint64_t at) { return reinterpret_cast<unsigned char*>(&bytes[size_t(at)]); }

  // Sets FAT entry n in both FATs.
  void SetFat(uint32_t n, uint32_t value) {
    for (uint32_t f = 0; f < 2; ++f) {
      unsigned char* fat = Bytes(uint64_t(reserved_ + f * fat_sectors_) * 512);
      if (type_ == 12) {
        unsigned char* p = fat + n * 3 / 2;
        if (n & 1) {
          p[0] = uint8_t((p[0] & 0x0F) | ((value & 0x0F) << 4));
          p[1] = uint8_t(value >> 4);
        } else {
          p[0] = uint8_t(value);
          p[1] = uint8_t((p[1] & 0xF0) | ((value >> 8) & 0x0F));
        }
      } else if (type_ == 16) {
        EncodeU16(fat + n * 2, uint16_t(value));
      } else {
        EncodeU32(fat + n * 4, value);
      }
    }
  }

  // Writes an 8.3 entry (name11: the 11 name bytes, padded with spaces
  // when shorter) into slot of the directory at byte offset dir, dated
  // 2001-02-03 04:05:06.
  void Entry(uint64_t dir, int slot, const char* name11, uint8_t attributes, uint32_t cluster,
             uint32_t size) {
    unsigned char* e = Bytes(dir + uint64_t(slot) * 32);
    std::string name(name11, std::min<size_t>(std::strlen(name11), 11));
    name.resize(11, ' ');
    std::memcpy(e, name.data(), 11);
    e[11] = attributes;
    EncodeU16(e + 20, uint16_t(cluster >> 16));
    EncodeU16(e + 22, uint16_t((4 << 11) | (5 << 5) | 3));
    EncodeU16(e + 24, uint16_t((21 << 9) | (2 << 5) | 3));
    EncodeU16(e + 26, uint16_t(cluster));
    EncodeU32(e + 28, size);
  }
  // Writes a long-name piece: order (with 0x40 on the last piece), the 8.3
  // name's checksum and up to 13 UTF-16 units (the rest zero then 0xFFFF).
  void LongEntry(uint64_t dir, int slot, uint8_t order, uint8_t checksum, const std::u16string& units) {
    static const int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    unsigned char* e = Bytes(dir + uint64_t(slot) * 32);
    std::memset(e, 0, 32);
    e[0] = order;
    e[11] = 0x0F;
    e[13] = checksum;
    for (size_t i = 0; i < 13; ++i) {
      const uint16_t u = i < units.size() ? uint16_t(units[i]) : i == units.size() ? 0 : 0xFFFF;
      EncodeU16(e + kAt[i], u);
    }
  }

  std::string bytes;

 private:
  int type_;
  uint32_t reserved_;
  uint32_t fat_sectors_;
  uint64_t data_;
  uint64_t root_;
};
