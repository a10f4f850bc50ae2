// Little-endian encoding, a writer of consecutive values, and a checked
// reader over [data, data + size) for stored files that may be damaged: every getter answers false instead of
// reading past the end, and leaves the position unchanged when it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

inline uint16_t DecodeU16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t DecodeU32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void EncodeU16(unsigned char* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void EncodeU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void AppendU16(std::string& out, uint16_t v) {
  unsigned char b[2];
  EncodeU16(b, v);
  out.append(reinterpret_cast<char*>(b), 2);
}
inline void AppendU32(std::string& out, uint32_t v) {
  unsigned char b[4];
  EncodeU32(b, v);
  out.append(reinterpret_cast<char*>(b), 4);
}

// Writes little-endian values one after another into [data, data + size);
// writing past the end is refused and leaves the bytes as they were.
class ByteWriter {
 public:
  ByteWriter(unsigned char* data, size_t size) : data_(data), size_(size), pos_(0) {}

  size_t pos() const { return pos_; }
  bool U16(uint16_t v) {
    if (size_ - pos_ < 2) return false;
    EncodeU16(data_ + pos_, v);
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t v) {
    if (size_ - pos_ < 4) return false;
    EncodeU32(data_ + pos_, v);
    pos_ += 4;
    return true;
  }

 private:
  unsigned char* data_;
  size_t size_;
  size_t pos_;
};

class ByteReader {
 public:
  ByteReader(const unsigned char* data, size_t size) : data_(data), size_(size), pos_(0) {}

  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - pos_; }
  const unsigned char* here() const { return data_ + pos_; }

  bool Seek(size_t pos) {
    if (pos > size_) return false;
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (n > remaining()) return false;
    pos_ += n;
    return true;
  }
  bool U8(uint8_t* v) {
    if (remaining() < 1) return false;
    *v = data_[pos_++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (remaining() < 2) return false;
    *v = DecodeU16(data_ + pos_);
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t* v) {
    if (remaining() < 4) return false;
    *v = DecodeU32(data_ + pos_);
    pos_ += 4;
    return true;
  }
  // Copies n bytes out.
  bool Bytes(void* out, size_t n) {
    if (n > remaining()) return false;
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // A view of the next n bytes without copying.
  bool View(const unsigned char** out, size_t n) {
    if (n > remaining()) return false;
    *out = data_ + pos_;
    pos_ += n;
    return true;
  }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_;
};
