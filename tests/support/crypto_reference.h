// An independent SHA-256, HMAC-SHA256 and PBKDF2-HMAC-SHA256 for the tests
// to check our own against: libcrypto on POSIX, the system's CNG (bcrypt)
// on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
// after windows.h, whose types it uses
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

namespace crypto_reference {

#ifdef _WIN32
namespace detail {
// CNG refuses null buffers even of length 0.
inline PUCHAR Bytes(const void* p) {
  // Static, so that the address is still good after the return. The const_cast is there because
  // CNG declares its input buffers without const.
  static UCHAR none = 0;
  return p ? static_cast<PUCHAR>(const_cast<void*>(p)) : &none;
}
// Plain SHA-256 and HMAC share this path. HMAC differs in two places that must agree: the flag
// when the provider is opened and the key when the hash is created. Without hmac the key is
// ignored.
inline bool Hash(bool hmac, const void* key, std::size_t key_len, const void* m, std::size_t n,
                 unsigned char out[32]) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr,
                                  hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0) != 0)
    return false;
  // Stays null when BCryptCreateHash fails, which is how the clean-up knows whether there is a
  // hash to destroy.
  BCRYPT_HASH_HANDLE h = nullptr;
  bool ok =
      BCryptCreateHash(alg, &h, nullptr, 0, hmac ? Bytes(key) : nullptr, hmac ? ULONG(key_len) : 0, 0) == 0;
  // Each step runs only if those before it succeeded. The output length must be the digest's own,
  // 32 bytes.
  ok = ok && BCryptHashData(h, Bytes(m), ULONG(n), 0) == 0 && BCryptFinishHash(h, out, 32, 0) == 0;
  // The hash goes before the provider it was made from.
  if (h) BCryptDestroyHash(h);
  BCryptCloseAlgorithmProvider(alg, 0);
  return ok;
}
}  // namespace detail

inline bool Sha256(const void* m, std::size_t n, unsigned char out[32]) {
  return detail::Hash(false, nullptr, 0, m, n, out);
}
inline bool HmacSha256(const void* key, std::size_t key_len, const void* m, std::size_t n,
                       unsigned char out[32]) {
  return detail::Hash(true, key, key_len, m, n, out);
}
inline bool Pbkdf2(const void* password, std::size_t password_len, const void* salt, std::size_t salt_len,
                   uint32_t iterations, unsigned char* out, std::size_t out_len) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  // PBKDF2 uses HMAC as its pseudorandom function, so the provider needs the HMAC flag here as
  // well.
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
    return false;
  const bool ok =
      BCryptDeriveKeyPBKDF2(alg, detail::Bytes(password), ULONG(password_len), detail::Bytes(salt),
                            ULONG(salt_len), iterations, out, ULONG(out_len), 0) == 0;
  BCryptCloseAlgorithmProvider(alg, 0);
  return ok;
}
#else
inline bool Sha256(const void* m, std::size_t n, unsigned char out[32]) {
  unsigned int len = 0;
  // EVP_Digest answers 1 on success. The length check confirms that all 32 bytes of out were
  // written.
  return EVP_Digest(m, n, out, &len, EVP_sha256(), nullptr) == 1 && len == 32;
}
inline bool HmacSha256(const void* key, std::size_t key_len, const void* m, std::size_t n,
                       unsigned char out[32]) {
  unsigned int len = 0;
  // HMAC answers a pointer, null on failure, which the && turns into false. The key length is
  // narrowed to int, so it must fit in one.
  return HMAC(EVP_sha256(), key, int(key_len), static_cast<const unsigned char*>(m), n, out, &len) &&
         len == 32;
}
inline bool Pbkdf2(const void* password, std::size_t password_len, const void* salt, std::size_t salt_len,
                   uint32_t iterations, unsigned char* out, std::size_t out_len) {
  // Success is exactly 1. The password, salt and output lengths and the iteration count are all
  // passed as int and must fit.
  return PKCS5_PBKDF2_HMAC(static_cast<const char*>(password), int(password_len),
                           static_cast<const unsigned char*>(salt), int(salt_len), int(iterations),
                           EVP_sha256(), int(out_len), out) == 1;
}
#endif

}  // namespace crypto_reference
