#include "shell/term/key_decoder.h"

namespace {

Key Make(KeyKind kind, unsigned char ch = 0) {
  Key k;
  k.kind = kind;
  k.ch = ch;
  return k;
}

// The key of a complete control sequence (final byte and its parameter
// text), or false for sequences this program does not use.
bool SequenceKey(char final_byte, const std::string& params, Key* key) {
  switch (final_byte) {
    case 'A': *key = Make(KEY_UP); return true;
    case 'B': *key = Make(KEY_DOWN); return true;
    case 'H': *key = Make(KEY_HOME); return true;
    case 'F': *key = Make(KEY_END); return true;
    case '~': {
      // "ESC [ n ~" keys, by the number n.
      static const struct {
        const char* params;
        KeyKind kind;
      } numbered[] = {{"5", KEY_PAGE_UP}, {"6", KEY_PAGE_DOWN}, {"1", KEY_HOME},
                      {"7", KEY_HOME},    {"4", KEY_END},       {"8", KEY_END}};
      for (const auto& n : numbered) {
        if (params == n.params) {
          *key = Make(n.kind);
          return true;
        }
      }
      return false;
    }
    default: return false;
  }
}

}  // namespace

void KeyDecoder::Feed(const char* bytes, int n, long long now_ms) {
  if (n <= 0) return;
  pending_.append(bytes, size_t(n));
  last_feed_ms_ = now_ms;
  Decode(false);
}

bool KeyDecoder::Next(Key* key, long long now_ms) {
  if (keys_.empty() && Holding() && now_ms - last_feed_ms_ >= kEscWaitMs) Decode(true);
  if (keys_.empty()) return false;
  *key = keys_.front();
  keys_.pop_front();
  return true;
}

void KeyDecoder::Decode(bool flush) {
  size_t i = 0;
  while (i < pending_.size()) {
    unsigned char b = static_cast<unsigned char>(pending_[i]);
    if (b != 0x1B) {
      if (b == '\r' || b == '\n')
        keys_.push_back(Make(KEY_ENTER));
      else if (b == 0x7F || b == 0x08)
        keys_.push_back(Make(KEY_BACKSPACE));
      else if (b == 0x15)
        keys_.push_back(Make(KEY_KILL_LINE));
      else
        keys_.push_back(Make(KEY_CHAR, b));
      ++i;
      continue;
    }
    // ESC: a sequence "ESC [ params final" or "ESC O final", or the Esc key.
    if (i + 1 >= pending_.size()) {
      if (!flush) break;  // wait for what follows
      keys_.push_back(Make(KEY_ESC));
      ++i;
      continue;
    }
    char intro = pending_[i + 1];
    if (intro != '[' && intro != 'O') {
      keys_.push_back(Make(KEY_ESC));
      ++i;
      continue;
    }
    size_t j = i + 2;
    std::string params;
    if (intro == '[') {
      while (j < pending_.size() && static_cast<unsigned char>(pending_[j]) >= 0x20 &&
             static_cast<unsigned char>(pending_[j]) <= 0x3F)
        params += pending_[j++];
    }
    if (j >= pending_.size()) {
      if (!flush) break;  // the sequence is still arriving
      keys_.push_back(Make(KEY_ESC));
      ++i;
      continue;
    }
    Key key;
    if (SequenceKey(pending_[j], params, &key)) keys_.push_back(key);
    i = j + 1;
  }
  pending_.erase(0, i);
}
