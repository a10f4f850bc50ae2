// The key of a new authentication block, derived on a thread of its own
// while the create run walks the disk: the derivation takes its many rounds
// by design, and the run needs the key only when the database is written.
#pragma once

#include <string>
#include <thread>

#include "fingerprint/finger_auth.h"

class FingerAuthKeyAhead {
 public:
  FingerAuthKeyAhead() = default;
  ~FingerAuthKeyAhead();  // waits for a derivation under way
  FingerAuthKeyAhead(const FingerAuthKeyAhead&) = delete;
  FingerAuthKeyAhead& operator=(const FingerAuthKeyAhead&) = delete;

  // Starts a key for the password text over a fresh random salt with
  // finger_auth_iterations (on the calling thread should no thread start).
  // 0 when the system's random source failed: no block can then be made.
  int Start(const char* text);
  // The key, once derived (not ready when Start was not called or failed).
  const FingerAuthKey& Take();

 private:
  static void Derive(void* self);
  void Join();

  std::string password;  // for the thread; wiped once the key is made
  unsigned char salt[FINGER_AUTH_SALT] = {0};
  uint32_t iterations = 0;
  FingerAuthKey key;
  std::thread thread;
};
