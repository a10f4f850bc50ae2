// The least-recently-used text cache of the message file.
#include <cstring>

#include "msgfile/messages.h"

MemoryManager cache_mm(30000, "Messages");

int CacheMemoryManagerOK() { return cache_mm.block != nullptr; }

strings_struct::~strings_struct() {
  if (text) cache_mm.Free(text);
}

Cache::Cache(int capacity) : count(0), capacity(capacity), head(nullptr), tail(nullptr) {}

Cache::~Cache() {
  while (head) DeleteLast();
}

// Returns the text's length, or -1 with an empty out. A hit moves the entry to the head even when
// out is null, which is how AddString refreshes a key it already holds. out needs room for the
// length plus a closing zero.
int Cache::GetString(int key, char* out) {
  for (strings_struct* n = head; n; n = n->next) {
    if (n->key != key) continue;
    if (out) {
      std::memcpy(out, n->text, n->length);
      out[n->length] = 0;
    }
    if (n != head) {
      // n is not the head here, so n->prev exists; if n was the tail, its predecessor becomes the
      // tail.
      n->prev->next = n->next;
      if (n->next)
        n->next->prev = n->prev;
      else
        tail = n->prev;
      n->prev = nullptr;
      n->next = head;
      head->prev = n;
      head = n;
    }
    return n->length;
  }
  if (out) out[0] = 0;
  return -1;
}

void Cache::AddString(int key, const char* text, unsigned char length) {
  if (length == 0 || capacity <= 0 || GetString(key, nullptr) >= 0) return;
  if (count >= capacity) DeleteLast();
  // cache_mm is shared by every cache and small: make room by evicting.
  strings_struct* node = new (cache_mm) strings_struct;
  while (!node && count > 0) {
    DeleteLast();
    node = new (cache_mm) strings_struct;
  }
  if (!node) return;
  char* bytes = static_cast<char*>(cache_mm.Allocate(length));
  while (!bytes && count > 0) {
    // The new node is not linked yet, so evicting from the tail cannot delete it.
    DeleteLast();
    bytes = static_cast<char*>(cache_mm.Allocate(length));
  }
  if (!bytes) {
    delete node;
    return;
  }
  std::memcpy(bytes, text, length);
  node->key = key;
  node->length = length;
  node->text = bytes;
  node->next = head;
  if (head)
    head->prev = node;
  else
    tail = node;
  head = node;
  ++count;
}

// Leaves the order alone, unlike GetString, so asking does not protect an entry from eviction.
int Cache::InCache(int key) {
  for (strings_struct* n = head; n; n = n->next) {
    if (n->key == key) return 1;
  }
  return 0;
}

// Unlinks the tail before deleting it; the node's destructor gives the text back to cache_mm. An
// empty list is left as it is.
void Cache::DeleteLast() {
  strings_struct* n = tail;
  if (!n) return;
  tail = n->prev;
  if (tail)
    tail->next = nullptr;
  else
    head = nullptr;
  delete n;
  --count;
}
