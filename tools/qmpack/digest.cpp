// The SHA-256 of a file's bytes (archive.h), by the system's own hashing:
// OpenSSL's libcrypto on Linux, CNG (bcrypt) on Windows.
#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <cstdio>

#include "tools/qmpack/archive.h"

namespace qmpack {

// Each platform's branch leaves 32 raw bytes in digest and its outcome in ok, so the check and the
// hex loop serve both. The result is 64 lower-case digits; a failure throws.
std::string Sha256Hex(const Bytes& data) {
  unsigned char digest[32];
#ifdef _WIN32
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The chain stops at the first call that fails. Both handles start as null, so the clean-up can
  // tell which to close, and it runs before the throw.
  bool ok = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
            BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
            BCryptHashData(hash, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(data.size()), 0) == 0 &&
            BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
  if (hash) BCryptDestroyHash(hash);
  if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
#else
  unsigned int length = 0;
  bool ok = EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) == 1 && length == 32;
#endif
  if (!ok) throw InputError("cannot compute a SHA-256 sum");
  std::string hex;
  for (unsigned char b : digest) {
    char two[3];
    // The width keeps a leading zero: byte 10 gives "0a".
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

}  // namespace qmpack
