// The cipher of the ghost files, over OpenSSL's libcrypto: Blowfish in 64-bit
// cipher-feedback mode for the payload, SHA-1 for its digest.
//
// A context holds the key schedule, the 8-byte initialisation vector and the
// feedback position; every file is enciphered from position 0 with the same
// key and vector, so a reader and a writer that set the same key agree.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kCipherDigestBytes = 20;
constexpr size_t kCipherVectorBytes = 8;

struct CipherContext {
  CipherContext();
  ~CipherContext();
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;

  void* schedule;  // the Blowfish key schedule
  uint8_t vector[kCipherVectorBytes] = {};
  int position = 0;  // the feedback position within the 8-byte block
};

// Takes the key (1..56 bytes) and the vector, and starts at position 0.
void CipherSetKey(CipherContext* context, const uint8_t* key, size_t length,
                  const uint8_t vector[kCipherVectorBytes]);
// Enciphers or deciphers length bytes from in to out (they may be the same
// buffer), carrying the vector and position on.
void CipherEncrypt(CipherContext* context, uint8_t* out, const uint8_t* in, size_t length);
void CipherDecrypt(CipherContext* context, uint8_t* out, const uint8_t* in, size_t length);

// The SHA-1 digest of the bytes.
void CipherDigest(uint8_t digest[kCipherDigestBytes], const void* data, size_t length);
bool CipherDigestEqual(const uint8_t a[kCipherDigestBytes], const uint8_t b[kCipherDigestBytes]);
