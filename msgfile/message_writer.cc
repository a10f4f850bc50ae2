/*
 * Lays out a message file in memory and seals it. BuildPlainMessageImage places the header,
 * section index, check table, shared texts and own texts one after another, with absolute offsets
 * in the header and index. SealMessageImage then stores the key and scrambles the part behind it.
 * An empty string carries a refusal through to the caller.
 */
#include "msgfile/message_writer.h"

#include "msgfile/message_format.h"
#include "msgfile/message_scramble.h"
#include "support/byte_reader.h"

namespace {

bool AppendTable(std::string* out, const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    // The length byte 255 marks the end of a table, so 254 is the longest text that can be stored.
    if (t.size() > kMaxMessageText) return false;
    out->push_back(static_cast<char>(t.size()));
    out->append(t);
  }
  out->push_back(static_cast<char>(kTableEnd));
  return true;
}

}  // namespace

std::string BuildPlainMessageImage(const MessageFileContents& c) {
  std::string image(kMessagesHeaderSize, '\0');
  image.replace(0, kMessagesMarkSize, kMessagesMark, kMessagesMarkSize);
  image[kMessagesVersionAt] = static_cast<char>(c.major);
  image[kMessagesVersionAt + 1] = static_cast<char>(c.minor);

  // index, check table, shared texts, own texts
  const uint32_t index_at = kMessagesHeaderSize;
  // Two 6-byte entries (code and offset) and a 2-byte end code follow the header: 136 + 14 = 150.
  const uint32_t check_at = index_at + 6 + 6 + 2;
  std::string checks;
  for (const MessageCheckEntry& e : c.checks) {
    // The reader's FindCheck stops at a length of 0, so an empty name would hide the entries after
    // it.
    if (e.name.empty() || e.name.size() > kMaxMessageText) return std::string();
    checks.push_back(static_cast<char>(e.name.size()));
    checks.append(e.name);
    AppendU32(checks, e.value.size);
    AppendU32(checks, e.value.crc);
  }
  checks.push_back(static_cast<char>(kTableEnd));
  std::string shared, own;
  if (!AppendTable(&shared, c.shared) || !AppendTable(&own, c.own)) return std::string();
  const uint32_t shared_at = check_at + static_cast<uint32_t>(checks.size());
  const uint32_t own_at = shared_at + static_cast<uint32_t>(shared.size());

  EncodeU32(reinterpret_cast<unsigned char*>(&image[kMessagesIndexAt]), index_at);
  EncodeU32(reinterpret_cast<unsigned char*>(&image[kMessagesCheckAt]), check_at);
  AppendU16(image, kSectionShared);
  AppendU32(image, shared_at);
  AppendU16(image, c.own_section);
  AppendU32(image, own_at);
  AppendU16(image, kSectionEnd);
  image += checks;
  image += shared;
  image += own;
  return image;
}

void SealMessageImage(std::string* image) {
  // The sum must be taken over the plain bytes, because the reader descrambles before adding. The
  // key lies at offset 48, ahead of the scrambled part, so storing it does not change the sum.
  unsigned short sum = 0;
  for (std::size_t i = kMessagesScrambledFrom; i < image->size(); ++i) {
    sum = static_cast<unsigned short>(sum + static_cast<unsigned char>((*image)[i]));
  }
  EncodeU16(reinterpret_cast<unsigned char*>(&(*image)[kMessagesKeyAt]), sum);
  unsigned char table[256];
  BuildScrambleTable(sum, table);
  for (std::size_t i = kMessagesScrambledFrom; i < image->size(); ++i) {
    (*image)[i] = static_cast<char>(static_cast<unsigned char>((*image)[i]) ^ table[i & 0xFF]);
  }
}

std::string BuildMessageFile(const MessageFileContents& contents) {
  std::string image = BuildPlainMessageImage(contents);
  if (!image.empty()) SealMessageImage(&image);
  return image;
}
