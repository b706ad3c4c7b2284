#include "race/ghost_cipher.h"

// The Blowfish calls are OpenSSL's low-level ones: the cipher itself lives in
// the legacy provider of the high-level interface, which a system need not
// have configured.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <cstring>

CipherContext::CipherContext() : schedule(new BF_KEY{}) {}

CipherContext::~CipherContext() { delete static_cast<BF_KEY*>(schedule); }

void CipherSetKey(CipherContext* context, const uint8_t* key, size_t length,
                  const uint8_t vector[kCipherVectorBytes]) {
  BF_set_key(static_cast<BF_KEY*>(context->schedule), static_cast<int>(length), key);
  std::memcpy(context->vector, vector, kCipherVectorBytes);
  context->position = 0;
}

namespace {

void Run(CipherContext* context, uint8_t* out, const uint8_t* in, size_t length, int mode) {
  // The call takes a long count; a payload is far below it.
  BF_cfb64_encrypt(in, out, static_cast<long>(length), static_cast<BF_KEY*>(context->schedule), context->vector,
                   &context->position, mode);
}

}  // namespace

void CipherEncrypt(CipherContext* context, uint8_t* out, const uint8_t* in, size_t length) {
  Run(context, out, in, length, BF_ENCRYPT);
}

void CipherDecrypt(CipherContext* context, uint8_t* out, const uint8_t* in, size_t length) {
  Run(context, out, in, length, BF_DECRYPT);
}

void CipherDigest(uint8_t digest[kCipherDigestBytes], const void* data, size_t length) {
  unsigned int size = 0;
  if (!EVP_Digest(data, length, digest, &size, EVP_sha1(), nullptr) || size != kCipherDigestBytes)
    std::memset(digest, 0, kCipherDigestBytes);
}

bool CipherDigestEqual(const uint8_t a[kCipherDigestBytes], const uint8_t b[kCipherDigestBytes]) {
  return std::memcmp(a, b, kCipherDigestBytes) == 0;
}
