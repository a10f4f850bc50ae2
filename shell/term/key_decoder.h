// Turning the bytes a terminal sends into keys. Arrow and paging keys arrive
// as escape sequences ("ESC [ A", "ESC O B", "ESC [ 5 ~"); the Esc key alone
// is a lone ESC byte, told apart from the start of a sequence by a short
// pause after it.
#pragma once

#include <deque>
#include <string>

enum KeyKind {
  KEY_CHAR,  // an ordinary byte (letters, digits, other text bytes)
  KEY_ENTER,
  KEY_ESC,
  KEY_BACKSPACE,
  KEY_KILL_LINE,  // Ctrl-U
  KEY_UP,
  KEY_DOWN,
  KEY_PAGE_UP,
  KEY_PAGE_DOWN,
  KEY_HOME,
  KEY_END,
};

struct Key {
  KeyKind kind = KEY_CHAR;
  unsigned char ch = 0;  // the byte, for KEY_CHAR
};

class KeyDecoder {
 public:
  // How long after a lone ESC byte it is taken as the Esc key.
  static const long long kEscWaitMs = 40;

  // Bytes read at time now_ms.
  void Feed(const char* bytes, int n, long long now_ms);
  // The next complete key, if any. An ESC that began a sequence still
  // incomplete at now_ms is held until kEscWaitMs have passed without more
  // bytes; then it is the Esc key and the bytes after it are keys of their
  // own.
  bool Next(Key* key, long long now_ms);
  // Drops every key and byte not yet taken (typed before a question that
  // must not be answered by them).
  void Clear() {
    pending_.clear();
    keys_.clear();
  }
  // True while an ESC is held waiting for the rest of a sequence.
  bool Holding() const { return !pending_.empty() && pending_[0] == '\x1b'; }

 private:
  void Decode(bool flush);

  std::string pending_;  // bytes not yet decoded
  long long last_feed_ms_ = 0;
  std::deque<Key> keys_;
};
