// The system's generator through CryptoAPI, which every Win32 platform the
// program runs on has (Windows 95 with its updates as well as NT).
#include "platform/random_bytes.h"

#include <windows.h>
#include <wincrypt.h>

int PlatformRandomBytes(void* out, std::size_t n) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
    return 0;
  const BOOL ok = CryptGenRandom(provider, static_cast<DWORD>(n), static_cast<BYTE*>(out));
  CryptReleaseContext(provider, 0);
  return ok ? 1 : 0;
}
