/*
 * Derives a key on a second thread while the caller goes on. Start sets the inputs and Take waits
 * for the result. The shared members have no lock; joining the thread is what orders access to
 * them.
 */
#include "fingerprint/finger_auth_ahead.h"

#include <algorithm>

#include "platform/random_bytes.h"
#include "platform/thread_start.h"

FingerAuthKeyAhead::~FingerAuthKeyAhead() { Join(); }

int FingerAuthKeyAhead::Start(const char* text) {
  // An earlier derivation must end before its inputs and key are overwritten.
  Join();
  key = FingerAuthKey();
  if (!PlatformRandomBytes(salt, sizeof salt)) return 0;
  iterations = finger_auth_iterations ? finger_auth_iterations : 1;
  password = text;
  if (!StartThread(&thread, &FingerAuthKeyAhead::Derive, this)) Derive(this);
  return 1;
}

const FingerAuthKey& FingerAuthKeyAhead::Take() {
  Join();
  return key;
}

void FingerAuthKeyAhead::Derive(void* self) {
  FingerAuthKeyAhead* ahead = static_cast<FingerAuthKeyAhead*>(self);
  FingerAuthDerive(ahead->password.c_str(), ahead->salt, ahead->iterations, &ahead->key);
  std::fill(ahead->password.begin(), ahead->password.end(), '\0');
}

void FingerAuthKeyAhead::Join() {
  if (thread.joinable()) thread.join();
}
