/*
 * Samples the pose of a player's car during a race, seals such paths into enciphered,
 * digest-checked files and reads them back. GhostCommand starts, restarts, saves and loads;
 * GhostCapture, called once a frame, appends to gCapture while the record's flag is set. Saving
 * packs the samples for WriteGameFile, and loading unpacks what ReadGameFile returns into gLoaded,
 * which the accessors expose. GhostWrite and GhostSeal build a file image and GhostRead undoes it,
 * so their offsets, key and vector must stay in step.
 */
#include "race/ghost.h"

#include <cstring>
#include <vector>

#include "fs/little_endian.h"
#include "gamedata/gamedb.h"
#include "kernel/frame_timing.h"
#include "race/race_clock.h"
#include "kernel/mob.h"
#include "kernel/registry_values.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/ghost_cipher.h"
#include "race/player_controls.h"

namespace {

constexpr char kGhostTitle[] = "TYROVAST - GHOST";
constexpr size_t kTitleBytes = 32;

// The cipher key is a setting of the machine; without it the game's own key
// is used. The vector is the game's own.
constexpr const char* kGhostRegistryKey = "SOFTWARE\\Grayfield Forge\\TyroVast\\Ghost";
constexpr const char* kGhostKeyValue = "CipherKey";
constexpr int kLocalMachine = 2;
constexpr size_t kKeyBytes = 16;
constexpr uint8_t kDefaultKey[kKeyBytes] = {0x54, 0x79, 0x72, 0x6f, 0x56, 0x61, 0x73, 0x74,
                                            0x47, 0x68, 0x6f, 0x73, 0x74, 0x4b, 0x65, 0x79};
constexpr uint8_t kVector[kCipherVectorBytes] = {0x4c, 0x3d, 0x2e, 0x1f, 0x88, 0x79, 0x6a, 0x5b};

// A payload larger than this is no ghost of this game (twenty times the
// largest capture): it is refused before anything is allocated for it.
constexpr uint32_t kLargestPayload = 20 * uint32_t(kGhostBufferBytes) + uint32_t(kGhostPayloadExtraBytes);

// Payload offsets.
constexpr size_t kInfoOffset = kCipherDigestBytes;  // 20
constexpr size_t kInfoBytes = 32;
constexpr size_t kSampleCountOffset = kInfoOffset + kInfoBytes;  // 52
constexpr size_t kSamplesOffset = kGhostPayloadExtraBytes;        // 56

// The limit is 0 until the capture command sets it, so nothing can be stored before then. An
// overflow puts the count back to 0, so a partial path is not kept.
struct Capture {
  GhostSample samples[kGhostMaxSamples];
  int32_t count = 0;
  int32_t limit = 0;
  uint8_t overflow = 0;
};
Capture gCapture;

struct Loaded {
  GhostSample samples[kGhostMaxSamples];
  int32_t count = 0;
};
Loaded gLoaded;

// The key of the setting: 32 hexadecimal digits. Anything else is the
// operator's mistake; the game's own key then serves, and the log says so
// once.
bool SettingKey(uint8_t key[kKeyBytes]) {
  char text[64] = {};
  if (!RegReadString(kGhostRegistryKey, kGhostKeyValue, text, kLocalMachine)) return false;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bool ok = std::strlen(text) == 2 * kKeyBytes;
  // Two digits make one byte: "4a" gives 4 << 4 | 10 = 74. A bad digit stops the loop with earlier
  // bytes already in key, so the caller must ignore key on false, as SetKey does.
  for (size_t i = 0; ok && i < kKeyBytes; ++i) {
    const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    ok = high >= 0 && low >= 0;
    if (ok) key[i] = uint8_t(high << 4 | low);
  }
  static bool warned = false;
  if (!ok && !warned) {
    warned = true;
    platform::DebugOutput("Ghost: the CipherKey setting is not 32 hexadecimal digits; the game's own key is used\n");
  }
  return ok;
}

// Called anew for each file, as enciphering moves the context's vector and position on. Writer and
// reader both take their key from here, so a file sealed under one setting fails the digest check
// in GhostRead once the setting changes.
void SetKey(CipherContext* context) {
  uint8_t key[kKeyBytes];
  CipherSetKey(context, SettingKey(key) ? key : kDefaultKey, kKeyBytes, kVector);
}

// Lays out 36 bytes: the name, five words and the sample byte count. The count stands where
// info.extra would, and GetInfo reads it back into extra; a change of order here needs the same
// change there.
void PutInfo(std::string& out, const GhostInfo& info, uint32_t sampleBytes) {
  out.append(info.playerName, sizeof info.playerName);
  PutLe32(out, info.track);
  PutLe32(out, info.car);
  PutLe32(out, info.snapshotTag);
  PutLeFloat(out, info.lapRecord);
  PutLe32(out, info.revision);
  PutLe32(out, sampleBytes);
}

GhostInfo GetInfo(const uint8_t* in) {
  GhostInfo info;
  std::memcpy(info.playerName, in, sizeof info.playerName);
  info.track = GetLe32(in + 12);
  info.car = GetLe32(in + 16);
  info.snapshotTag = GetLe32(in + 20);
  info.lapRecord = GetLeFloat(in + 24);
  info.revision = GetLe32(in + 28);
  info.extra = GetLe32(in + 32);
  return info;
}

void PutSample(std::string& out, const GhostSample& s) {
  for (float f : s.position) PutLeFloat(out, f);
  for (float f : s.orientation) PutLeFloat(out, f);
}

GhostSample GetSample(const uint8_t* in) {
  GhostSample s;
  for (int i = 0; i < 3; ++i) s.position[i] = GetLeFloat(in + 4 * i);
  for (int i = 0; i < 4; ++i) s.orientation[i] = GetLeFloat(in + 12 + 4 * i);
  return s;
}

// The bytes from the file's position to its end; false when unknown.
bool BytesLeft(std::FILE* file, long* left) {
  // Measures by seeking to the end and back, so on success the next read continues where it was.
  // After a failure the position may have moved.
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < here || std::fseek(file, here, SEEK_SET) != 0) return false;
  *left = end - here;
  return true;
}

const CarBase* CarOfRecord(int record) {
  if (record < 1 || record > kPlayerCarCount) return nullptr;
  return &gCars[record - 1];
}

}  // namespace

bool GhostWrite(std::string* out, const void* samples, int32_t bytes, const GhostInfo& info, uint8_t* digest) {
  // The upper bound leaves room for the 56 extra bytes, so the payload never exceeds what
  // GhostRead accepts. Whole samples are the caller's duty: GhostRead refuses a count that is not
  // a multiple of 28.
  if (!out || !samples || bytes <= 0 || uint32_t(bytes) > kLargestPayload - kGhostPayloadExtraBytes) return false;
  std::string body;
  PutInfo(body, info, uint32_t(bytes));
  body.append(static_cast<const char*>(samples), size_t(bytes));
  *out = GhostSeal(body, digest);
  return true;
}

std::string GhostSeal(const std::string& body, uint8_t* digest) {
  const uint32_t payloadBytes = uint32_t(kCipherDigestBytes + body.size());
  std::string payload(kCipherDigestBytes, '\0');
  payload += body;
  uint8_t* p = reinterpret_cast<uint8_t*>(payload.data());
  CipherDigest(p, p + kInfoOffset, payloadBytes - kInfoOffset);
  // Copied before the encryption below overwrites p in place, so the caller gets the plain digest.
  if (digest) std::memcpy(digest, p, kCipherDigestBytes);

  // sizeof takes in the terminating zero, so 17 bytes are fixed and GhostRead compares them all;
  // resize fills up to 32.
  std::string header(kGhostTitle, sizeof kGhostTitle);
  header.resize(kTitleBytes, '\0');
  PutLe32(header, payloadBytes);
  PutLe32(header, kGhostVersion);
  CipherContext context;
  SetKey(&context);
  CipherEncrypt(&context, p, p, payloadBytes);
  return header + payload;
}

int32_t GhostRead(std::FILE* file, void* buffer, int32_t size, GhostInfo* info, uint8_t* digest) {
  if (!file) return 0;
  uint8_t header[kGhostHeaderBytes];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return 0;
  if (std::memcmp(header, kGhostTitle, sizeof kGhostTitle) != 0) return 0;
  if (GetLe32(header + kTitleBytes + 4) != kGhostVersion) return 0;
  const uint32_t payloadBytes = GetLe32(header + kTitleBytes);
  long left = 0;
  // The payload must hold its digest, information and count, and be in the
  // file whole.
  if (payloadBytes < kGhostPayloadExtraBytes || payloadBytes > kLargestPayload || !BytesLeft(file, &left) ||
      left < long(payloadBytes))
    return 0;
  std::vector<uint8_t> payload(payloadBytes);
  if (std::fread(payload.data(), 1, payloadBytes, file) != payloadBytes) return 0;
  CipherContext context;
  SetKey(&context);
  CipherDecrypt(&context, payload.data(), payload.data(), payloadBytes);
  uint8_t computed[kCipherDigestBytes];
  // A wrong key garbles digest and body alike, so this one comparison catches a key mismatch as
  // well as a damaged payload.
  CipherDigest(computed, payload.data() + kInfoOffset, payloadBytes - kInfoOffset);
  if (!CipherDigestEqual(computed, payload.data())) return 0;
  // The count must be what the payload holds, in whole samples.
  const uint32_t sampleBytes = GetLe32(payload.data() + kSampleCountOffset);
  // One sample gives a payload of 84 and a count of 28. A matching digest does not vouch for the
  // count, since GhostSeal takes any body.
  if (sampleBytes != payloadBytes - kGhostPayloadExtraBytes || sampleBytes == 0 ||
      sampleBytes % kGhostSampleBytes != 0)
    return 0;
  if (info) *info = GetInfo(payload.data() + kInfoOffset);
  if (digest) std::memcpy(digest, computed, kCipherDigestBytes);
  // A buffer that is too small stays untouched while the full count is still returned, so the
  // caller must compare the result with its size.
  if (buffer && size >= 0 && sampleBytes <= uint32_t(size))
    std::memcpy(buffer, payload.data() + kSamplesOffset, sampleBytes);
  return int32_t(sampleBytes);
}

void GhostCommand(int record, int command) {
  switch (command) {
    case kRecordGhostCapture:
      if (record < 0 || record >= kPlayerControlCount) return;
      gPlayerControls[record].recordingFlags |= kControlGhostCapture;
      gCapture.count = 0;
      gCapture.overflow = 0;
      gCapture.limit = kGhostMaxSamples;
      break;
    case kRecordGhostRestart:
      gCapture.count = 0;
      gCapture.overflow = 0;
      break;
    case kRecordGhostSave: {
      if (!gCapture.overflow && gCapture.count > 0) {
        // The file holds the samples in their little-endian form.
        std::string bytes;
        for (int32_t i = 0; i < gCapture.count; ++i) PutSample(bytes, gCapture.samples[i]);
        if (!WriteGameFile(kGameFileGhost, bytes.data(), int32_t(bytes.size()), record - 1))
          platform::DebugOutput("Ghost: the ghost file was not written\n");
        // Unless the ghost mode is 1, the new path also becomes the loaded ghost, whether or not
        // the file was written.
        if (gGameDb.GetGhostMode() != 1) {
          std::memcpy(gLoaded.samples, gCapture.samples, sizeof(GhostSample) * size_t(gCapture.count));
          gLoaded.count = gCapture.count;
        }
      }
      gCapture.overflow = 0;
      break;
    }
    case kRecordGhostLoad: {
      std::vector<uint8_t> bytes(kGhostBufferBytes);
      const int32_t got = ReadGameFile(kGameFileGhost, bytes.data(), kGhostBufferBytes, 0);
      // Only samples that were copied count: a ghost too large for the buffer
      // gives its information but no samples.
      gLoaded.count = got > 0 && got <= kGhostBufferBytes ? got / kGhostSampleBytes : 0;
      for (int32_t i = 0; i < gLoaded.count; ++i) gLoaded.samples[i] = GetSample(bytes.data() + size_t(i) * kGhostSampleBytes);
      gCapture.overflow = 0;
      break;
    }
    default:
      break;
  }
}

void GhostCapture(int record) {
  if (record < 0 || record >= kPlayerControlCount) return;
  if (!(gPlayerControls[record].recordingFlags & kControlGhostCapture) || gCapture.overflow) return;
  const CarBase* car = CarOfRecord(record);
  if (!car || !car->bodyMob) return;
  // At 60 frames a second the odd frames are skipped, leaving 30 samples a second, so 5400 samples
  // last 180 seconds at either rate.
  if (gSceneFrameRate == 60 && (gFrameCounter & 1)) return;
  // The sample after the last one that fits marks the capture overflowed
  // instead of being written past the buffer.
  if (gCapture.count >= gCapture.limit || gCapture.count >= kGhostMaxSamples) {
    // The whole path is given up, not cut short: with a count of 0 a save writes nothing, and the
    // mark stops further samples until a command or GhostReset clears it.
    gCapture.overflow = 1;
    gCapture.count = 0;
    return;
  }
  GhostSample& s = gCapture.samples[gCapture.count++];
  std::memcpy(s.position, car->bodyMob->position, sizeof s.position);
  std::memcpy(s.orientation, car->bodyMob->orientation, sizeof s.orientation);
}

int32_t GhostCaptureCount() { return gCapture.count; }
bool GhostCaptureOverflowed() { return gCapture.overflow != 0; }
const GhostSample* GhostLoadedSamples() { return gLoaded.samples; }
int32_t GhostLoadedCount() { return gLoaded.count; }

// The sample arrays keep their old contents; the counts alone say how much is valid. Sampling
// needs a new capture command afterwards.
void GhostReset() {
  for (PlayerControl& c : gPlayerControls) c.recordingFlags &= ~kControlGhostCapture;
  gCapture.count = 0;
  gCapture.overflow = 0;
  gCapture.limit = 0;
  gLoaded.count = 0;
}
