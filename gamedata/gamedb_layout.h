// The byte layouts of the game database: the file "data\qz.db", the shared
// area a network host sends, and the whole-object image of an attract copy.
// Each record's layout is written once, as a list of its fields in stored
// order, and serves writing, reading and the size checks below. All values
// are little-endian; pointers are written as zero and read back as null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "fs/little_endian.h"
#include "gamedata/gamedb.h"

namespace gamedb_layout {

// Section sizes.
constexpr size_t kSettingsBytes = 240;
constexpr size_t kRacerBytes = 60;
constexpr size_t kPlayerSlotBytes = 176;
constexpr size_t kSnapshotBytes = 128;
constexpr size_t kRaceSetupBytes = 232;
constexpr size_t kBookkeepingBytes = 116;
constexpr size_t kEntrantBytes = 124;
constexpr size_t kTeamBytes = 112;
constexpr size_t kCarRecordBytes = 1128;
constexpr size_t kTrackRecordBytes = 40412;
constexpr size_t kRecordEntryBytes = 28;
constexpr size_t kRosterBytes = 100;

// The total is typed in, not summed, so a change to any record in the file needs this number
// changed too. With 13 cars, 20 racers and 24 tracks it is 240 + 14664 + 1200 + 969888 + 176 + 128
// = 986296. ReadFile and WriteFile compare it with the position they end at and print a line when
// the two differ.
constexpr size_t kFileBytes = 986296;
constexpr size_t kSharedAreaBytes = 46056;
constexpr size_t kObjectImageBytes = 1056560;
constexpr size_t kCarSectionBytes = kCarRecords * kCarRecordBytes;

// Offsets in the file.
constexpr size_t kFileCarsOffset = kSettingsBytes;
// Each file offset is the one before it plus the size of the section between them, so these follow
// a changed record size by themselves, unlike the image offsets below.
constexpr size_t kFileRacersOffset = kFileCarsOffset + kCarSectionBytes;
constexpr size_t kFileTracksOffset = kFileRacersOffset + kRacerRecords * kRacerBytes;
constexpr size_t kFileProfileOffset = kFileTracksOffset + kTrackRecords * kTrackRecordBytes;
constexpr size_t kFileSnapshotOffset = kFileProfileOffset + kPlayerSlotBytes;

// Offsets in the object image.
constexpr size_t kImageCarsOffset = 46056;
// The image offsets are plain numbers that must agree with the record sizes. From the cars at
// 46056, which is also the size of the shared area in front of them, to here is 14664 bytes, or 13
// records of 1128. From here to the profile is 969888 bytes, or 24 records of 40412.
constexpr size_t kImageTracksOffset = 60720;
constexpr size_t kImageProfileOffset = 1030608;
constexpr size_t kImageSnapshotOffset = 1030784;
// This offset is odd, so the roster does not start on a four-byte boundary. That does no harm here
// because fields are copied byte by byte and no record is laid over the buffer.
constexpr size_t kImageRosterOffset = 1031033;
constexpr size_t kImageAttractFlagOffset = 1056556;

// Writes fields into a buffer.
class Writer {
 public:
  Writer(uint8_t* data, size_t size) : data_(data), size_(size) {}
  void U8(uint8_t v) { Put(&v, 1); }
  void U32(uint32_t v) {
    // Shifting the value out fixes the byte order whatever the machine's own is: 0x01020304 is
    // stored as 04 03 02 01.
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Put(b, 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    // The float's bits are copied, not converted, so a value comes back exactly as it was,
    // including one that is not finite.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  void Chars(const char* s, size_t n) { Put(s, n); }
  // Gaps are written as zeros, so the same database gives the same bytes each time and no stale
  // memory reaches the buffer.
  void Pad(size_t n) {
    for (size_t i = 0; i < n; ++i) U8(0);
  }
  // A pointer takes four bytes in the layout even where the program's own pointers are eight bytes
  // wide.
  template <class T>
  void Pointer(T* const&) { U32(0); }
  size_t pos() const { return pos_; }
  bool ok() const { return ok_; }

 private:
  void Put(const void* p, size_t n) {
    // A field that does not fit is left out whole and the position stays where it was. ok_ is not
    // set back to true afterwards, so asking once at the end covers the whole run.
    if (pos_ + n > size_) {
      ok_ = false;
      return;
    }
    std::memcpy(data_ + pos_, p, n);
    pos_ += n;
  }
  uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Reads fields from a buffer; past its end a field reads as zero.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The reference parameters make the compiler check the field's type: a bool or an enum member
  // does not bind to uint8_t&, so a field listed here must be declared with the matching type.
  void U8(uint8_t& v) { Get(&v, 1); }
  void U32(uint32_t& v) {
    uint8_t b[4];
    Get(b, 4);
    v = GetLe32(b);
  }
  void I32(int32_t& v) {
    uint32_t u;
    U32(u);
    v = static_cast<int32_t>(u);
  }
  void F32(float& v) {
    uint32_t u;
    U32(u);
    std::memcpy(&v, &u, 4);
  }
  // All n bytes are taken as they are, with or without a closing zero. The Read functions put a
  // zero in the last byte of the text fields afterwards, so a text must not be used as a string
  // before that step.
  void Chars(char* s, size_t n) { Get(s, n); }
  // The stored bytes of a gap are skipped without a look, so whatever they hold has no effect on
  // the database.
  void Pad(size_t n) { pos_ += n; }
  template <class T>
  void Pointer(T*& p) {
    Pad(4);
    p = nullptr;
  }
  size_t pos() const { return pos_; }
  bool ok() const { return pos_ <= size_; }

 private:
  void Get(void* p, size_t n) {
    // The first test keeps size_ - pos_ from wrapping round once the position is past the end. A
    // field that is only partly there reads as zero as a whole: with a size of 6, a U32 at 4 gives
    // 0 and moves the position to 8. The position advances even then, so it ends at the layout's
    // full length and ok() turns false.
    if (pos_ >= size_ || n > size_ - pos_) {
      std::memset(p, 0, n);
      pos_ += n;
      return;
    }
    std::memcpy(p, data_ + pos_, n);
    pos_ += n;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Counts bytes at compile time, for the size checks.
class Counter {
 public:
  // The value is ignored and just the kind of call counts, which lets the same Layout functions
  // run at compile time on an empty record.
  template <class T>
  constexpr void U8(const T&) { pos_ += 1; }
  template <class T>
  constexpr void U32(const T&) { pos_ += 4; }
  template <class T>
  constexpr void I32(const T&) { pos_ += 4; }
  template <class T>
  constexpr void F32(const T&) { pos_ += 4; }
  constexpr void Chars(const char*, size_t n) { pos_ += n; }
  constexpr void Pad(size_t n) { pos_ += n; }
  template <class T>
  constexpr void Pointer(T* const&) { pos_ += 4; }
  constexpr size_t pos() const { return pos_; }

 private:
  size_t pos_ = 0;
};

// Writing passes const records and reading passes changeable ones. Dropping the const before the
// comparison lets one Layout serve both, while the exact match on the type picks the right
// overload for each record.
template <class R, class T>
concept RecordOf = std::is_same_v<std::remove_const_t<R>, T>;

// The element type is deduced so that const and changeable arrays both work. The length is the
// caller's to get right, since a bare pointer carries none. Each element goes through F32 by
// itself, which is how a visitor such as FiniteFloats gets to see and replace single numbers.
template <class Io, class F>
constexpr void Floats(Io& io, F* v, size_t n) {
  for (size_t i = 0; i < n; ++i) io.F32(v[i]);
}
template <class Io, class W>
constexpr void Words(Io& io, W* v, size_t n) {
  for (size_t i = 0; i < n; ++i) io.U32(v[i]);
}
template <class Io, class W>
constexpr void Ints(Io& io, W* v, size_t n) {
  for (size_t i = 0; i < n; ++i) io.I32(v[i]);
}

template <class Io, RecordOf<DetailBlock> R>
constexpr void Layout(Io& io, R& d) {
  io.U8(d.skidMarks);
  io.U8(d.smokeAndDebris);
  io.U8(d.particleEffects);
  io.U8(d.dither);
  io.U8(d.bilinear);
  io.U8(d.mipmapping);
  io.U8(d.reflections);
  // The gaps keep the next 32-bit field on a multiple of four. Here seven flags and one byte of
  // gap make 8, and the whole block comes to 8 + 4 + 4 + 12 = 28 bytes.
  io.Pad(1);
  io.U32(d.hudDetail);
  io.U8(d.drawSky);
  io.U8(d.drawVideoWalls);
  io.Pad(2);
  io.U32(d.carLod);
  io.U32(d.viewDistance);
  io.U32(d.lastWord);
}

// The numbers in several field names are byte offsets in this record. Counting back from the end
// at 240, the last four flags start at 236, zero232 is at 232 and volumeWord224 at 224. A field
// added or dropped in the middle would shift all that follow it.
template <class Io, RecordOf<DbSettings> R>
constexpr void Layout(Io& io, R& s) {
  io.Chars(s.headerText, sizeof s.headerText);
  io.U32(s.version);
  io.U32(s.optionWord36);
  io.U32(s.unlockedClasses);
  for (auto& b : s.zeroed44) io.U8(b);
  io.U8(s.reservedFlag);
  io.U8(s.secretCarUnlocked);
  io.Pad(2);
  io.U32(s.aiSpeedLevel);
  io.U8(s.strongAi);
  io.U8(s.catchUp);
  io.U8(s.pickups);
  io.Pad(1);
  io.U32(s.ghostMode);
  io.U32(s.optionWord84);
  io.U32(s.raceOptionWord);
  io.U8(s.optionByte92);
  io.U8(s.optionByte93);
  io.U8(s.forceFeedback);
  io.Pad(1);
  io.F32(s.optionValue96);
  io.F32(s.joyDeadZone);
  io.F32(s.joySensitivity);
  Layout(io, s.customDetail);
  Layout(io, s.detail);
  io.U32(s.screenWidth);
  io.U32(s.screenHeight);
  io.U32(s.colourDepth);
  io.U32(s.frameRateMode);
  io.U32(s.slowDownMode);
  io.U32(s.detailLevel);
  io.U32(s.fieldOfView);
  io.F32(s.nearClip);
  io.U32(s.zero196);
  io.U8(s.videoSync);
  io.Pad(3);
  io.U32(s.zero204);
  io.U32(s.soundChannels);
  io.U32(s.masterVolume);
  io.U32(s.effectsVolume);
  io.U32(s.musicVolume);
  io.U32(s.volumeWord224);
  io.U32(s.menuVolume);
  io.U32(s.zero232);
  io.U8(s.optionByte236);
  io.U8(s.startupFlag);
  io.U8(s.musicInGame);
  io.U8(s.optionByte239);
}

// Two words and 13 unused ones make 15 * 4 = 60 bytes. The unused words are stored as data, not as
// a gap, so their values survive a read and a write.
template <class Io, RecordOf<RacerRecord> R>
constexpr void Layout(Io& io, R& r) {
  io.U32(r.word0);
  io.U32(r.carIndex);
  Words(io, r.unused, 13);
}

template <class Io, RecordOf<DbColour> R>
constexpr void Layout(Io& io, R& c) {
  io.F32(c.r);
  io.F32(c.g);
  io.F32(c.b);
  io.F32(c.a);
}

template <class Io, RecordOf<PlayerSlot> R>
constexpr void Layout(Io& io, R& p) {
  io.Chars(p.name, sizeof p.name);
  Words(io, p.keyBindings, kControlActions);
  Words(io, p.joyBindings, kControlActions);
  Layout(io, p.paint);
  Layout(io, p.secondColour);
  // This field and the ones after it take 48 bytes, which puts it at 176 - 48 = 128.
  io.U32(p.unused128);
  io.U32(p.carIndex);
  io.U8(p.gunType);
  io.U8(p.transmission);
  io.Pad(2);
  io.U32(p.flags);
  io.U8(p.active);
  io.U8(p.ready);
  io.Pad(2);
  io.U32(p.colourIndex);
  io.I32(p.netId);
  io.U32(p.netState);
  io.U32(p.controlCode);
  io.U32(p.playerNumber);
  io.U32(p.protocol);
  // ReadFile and ReadObjectImage set the local profile's value to 0 when it is above
  // kMostRacePoints; it is not cut down to that limit.
  io.U32(p.racePoints);
}

// The sum is 16 for the first four words, 4 for the flags and their gap, 4 for word5, 16 for
// raceWords, 84 for the grid and 4 for the tag: 128 bytes.
template <class Io, RecordOf<RaceSnapshot> R>
constexpr void Layout(Io& io, R& s) {
  io.U32(s.aiCarCount);
  io.U32(s.circuit);
  io.U32(s.length);
  io.U32(s.raceOptionWord);
  io.U8(s.catchUp);
  io.U8(s.pickups);
  io.Pad(2);
  io.U32(s.word5);
  Ints(io, s.raceWords, 4);
  Ints(io, s.grid, 21);
  io.U32(s.tag);
}

template <class Io, RecordOf<RaceSetup> R>
constexpr void Layout(Io& io, R& s) {
  io.Chars(s.name, sizeof s.name);
  io.U32(s.currentTrack);
  io.U32(s.lengthCode);
  for (auto& pair : s.grid) {
    io.I32(pair.entrant);
    io.I32(pair.requested);
  }
}

template <class Io, RecordOf<RaceFieldBookkeeping> R>
constexpr void Layout(Io& io, R& b) {
  // Of the 116 bytes just 13 carry data: one flag and three words. The gaps are written as zeros
  // and skipped on reading, so what the database holds for them is neither saved nor changed.
  io.Pad(48);
  io.U8(b.standingsValid);
  io.Pad(3);
  io.U32(b.aiClass);
  io.Pad(4);
  io.U32(b.raceCounterA);
  io.Pad(4);
  io.U32(b.raceCounterB);
  io.Pad(44);
}

template <class Io, RecordOf<Entrant> R>
constexpr void Layout(Io& io, R& e) {
  // The name is a pointer, so its text is not part of the layout: after a read it is null, and the
  // read functions here do not set it again.
  io.Pointer(e.name);
  io.U8(e.human);
  io.Pad(3);
  io.U32(e.team);
  io.U32(e.driver);
  io.U32(e.car);
  io.U32(e.position);
  io.U32(e.points);
  // The first 28 bytes are the pointer, the flag with its gap and five words. The remaining 96 of
  // the 124 hold the results, 8 bytes a pair, which makes 12 pairs.
  for (auto& r : e.results) {
    io.U32(r.result);
    io.U32(r.second);
  }
}

template <class Io, RecordOf<TeamStanding> R>
constexpr void Layout(Io& io, R& t) {
  io.Pointer(t.name);
  io.U32(t.team);
  io.U32(t.rank);
  io.U32(t.points);
  io.Pad(96);
}

template <class Io, RecordOf<WheelMount> R>
constexpr void Layout(Io& io, R& w) {
  Floats(io, w.mount, 3);
  Floats(io, w.contact, 3);
  io.F32(w.value24);
  io.F32(w.suspensionStiffness);
  io.F32(w.suspensionDamping);
  io.F32(w.suspensionTravel);
  io.F32(w.zero40);
  io.F32(w.frictionA);
  io.F32(w.frictionB);
  io.F32(w.radius);
  io.F32(w.width);
}

template <class Io, RecordOf<CarHandling> R>
constexpr void Layout(Io& io, R& h) {
  io.U32(h.wheelCount);
  // All wheel slots are stored whatever wheelCount says, so the record's size does not depend on
  // the car.
  for (auto& w : h.wheels) Layout(io, w);
  io.F32(h.inverseEngineMass);
  io.F32(h.engineFriction);
  Floats(io, h.torqueCurve, kCarTorqueValues);
  io.F32(h.gearValue0);
  Floats(io, h.gearValues, kCarGearValues);
  io.U32(h.gearCount);
  io.F32(h.angle);
  io.F32(h.slideOverSteer);
  io.F32(h.slideMaxSteerAngle);
  io.F32(h.reciprocal);
  io.F32(h.acceleratorRate);
  io.F32(h.brakeRate);
  io.F32(h.changeUpSpeed);
  io.F32(h.changeDownSpeed);
  io.F32(h.spinResistThreshold);
  io.F32(h.spinResist);
  io.F32(h.rollResistThreshold);
  io.F32(h.rollResist);
  io.F32(h.rearGripLossPeriod);
  io.F32(h.rearGripLoss);
  io.F32(h.handBrakeGripLoss1);
  io.F32(h.handBrakeGripLoss2);
  io.F32(h.slideCoef);
  io.F32(h.windResistance);
  io.F32(h.frontBrakeFactor);
  io.F32(h.rearBrakeFactor);
  io.U32(h.carDataWordA);
  io.U32(h.carDataWordB);
  io.F32(h.handBrakeForce);
  io.F32(h.speedGripIncrease);
  io.F32(h.maxEngineSpeed);
  io.F32(h.slideSteerThreshold);
  io.F32(h.slideSteerVelocity);
  io.F32(h.weightTransferHeight);
  Floats(io, h.headlight, 3);
  Floats(io, h.driver, 3);
  Floats(io, h.weaponSideMount, 3);
  Floats(io, h.weaponFrontMount, 3);
  Floats(io, h.weaponRearMount, 3);
  Floats(io, h.weaponFireDirection, 3);
  io.F32(h.wheelSpinLevel);
  io.F32(h.maxRearDownForce);
  io.F32(h.maxFrontDownForce);
  io.F32(h.damagePowerReduction);
}

template <class Io, RecordOf<CarData> R>
constexpr void Layout(Io& io, R& d) {
  // The words are copied as raw 32-bit values, with no view taken here on which of them might be
  // floats.
  Words(io, d.words, kCarDataWords);
}

// The hull counts are kept with the shape; the hull itself is not stored,
// so a shape read back has no hull until its car record is rebuilt.
template <class Io, RecordOf<RigidBodyShape> R>
constexpr void Layout(Io& io, R& s) {
  io.U32(s.flags);
  io.F32(s.mass);
  io.F32(s.inverseMass);
  Floats(io, s.inertia, 3);
  Floats(io, s.inverseInertia, 3);
  io.F32(s.angularMomentumLimit);
  io.F32(s.maxSpeed);
  // The three counts are stored but their arrays come back null. ReadFile and ReadObjectImage
  // therefore set the counts to 0 through ForgetHull, so that no loop over them follows a null
  // pointer.
  io.U32(s.cornerCount);
  io.Pointer(s.corners);
  io.U32(s.edgeCount);
  io.Pointer(s.edges);
  io.U32(s.planeCount);
  io.Pointer(s.planes);
  io.F32(s.sphereRadius);
  io.F32(s.sphereFriction);
  io.F32(s.sphereBounce);
  io.F32(s.zero80);
  Floats(io, s.hullCentre, 3);
  io.F32(s.boundingRadius);
  io.F32(s.groundBounce);
  io.F32(s.groundFriction);
  io.F32(s.wallBounce);
  io.F32(s.wallFriction);
  io.F32(s.colliderBounce);
  io.F32(s.colliderSecond);
  io.F32(s.edgeBounce);
  io.F32(s.edgeFriction);
  io.F32(s.sleepRotationRate);
  io.F32(s.sleepSpeed);
  io.F32(s.linearDamping);
  io.F32(s.angularDamping);
}

template <class Io, RecordOf<CarRecord> R>
constexpr void Layout(Io& io, R& c) {
  io.Chars(c.name, sizeof c.name);
  io.U32(c.bodyModel);
  Words(io, c.wheelModels, 4);
  // After a file or an image is read, HoldCarRatings caps these four and rating100 at
  // kMostCarDrivingRating, and strength and rating108 at kMostCarStrength.
  Words(io, c.ratings, 4);
  io.U32(c.rating100);
  io.U32(c.strength);
  io.U32(c.rating108);
  io.U8(c.recordByte);
  io.U8(c.carFlag);
  io.Pad(2);
  Layout(io, c.carData);
  Layout(io, c.handling);
  Layout(io, c.shape);
  io.U32(c.behaviourClass);
}

// The list serves one more purpose: after a read, TerminateTrack runs it with FiniteFloats, which
// turns numbers that are not finite into 0. A field listed as F32 gets that treatment and one
// listed as U32 or I32 does not, so changing a field's kind changes the repair even though the
// size stays the same.
template <class Io, RecordOf<TrackInfo> R>
constexpr void Layout(Io& io, R& t) {
  Floats(io, t.startFinish, 3);
  for (auto& g : t.grid) Floats(io, g, 3);
  Floats(io, t.skyColour, 4);
  Floats(io, t.sky2Colour, 4);
  Floats(io, t.fogColour, 4);
  io.U8(t.fogOn);
  io.Pad(3);
  io.F32(t.aiSpeed);
  io.Chars(t.fmvName, sizeof t.fmvName);
  // This and the other arrays of the record are stored at full length, whatever the count after
  // them says. The counts are plain data here; HoldTrackInfoInRange goes over the description
  // after the read.
  for (auto& c : t.checkpoints) Floats(io, c.values, 4);
  io.U32(t.checkpointCount);
  for (auto& p : t.pickups) {
    Floats(io, p.position, 3);
    io.F32(p.value);
    io.U32(p.type);
  }
  io.U32(t.pickupCount);
  for (auto& l : t.lights) {
    Floats(io, l.colour, 4);
    Floats(io, l.direction, 3);
    io.F32(l.range);
    io.U32(l.type);
  }
  io.U32(t.lightCount);
  for (auto& f : t.localFogs) Floats(io, f.values, 11);
  io.U32(t.localFogCount);
  for (auto& c : t.cameras) Floats(io, c.values, 9);
  io.U32(t.cameraCount);
  for (auto& a : t.textureAnims) {
    io.Chars(a.name, sizeof a.name);
    Floats(io, a.values, 3);
  }
  io.U32(t.textureAnimCount);
  for (auto& x : t.treatments) {
    io.Chars(x.name, sizeof x.name);
    io.U32(x.renderFlags);
    io.U32(x.addressingFlags);
  }
  io.U32(t.treatmentCount);
  for (auto& s : t.sprites) {
    io.U32(s.shape);
    Floats(io, s.groups, 12);
    io.U32(s.unread52);
    io.I32(s.intValue);
    io.F32(s.value60);
    io.F32(s.value64);
    Floats(io, s.tail, 5);
    io.Chars(s.name, sizeof s.name);
  }
  io.U32(t.spriteCount);
  for (auto& e : t.emitters) {
    io.I32(e.count);
    Floats(io, e.values, 21);
    io.I32(e.intValue);
    io.Chars(e.name, sizeof e.name);
  }
  io.U32(t.emitterCount);
  io.I32(t.cdTrack);
  io.I32(t.lapTime);
  io.I32(t.lapTimePercent);
}

// The fields after the name take 4 + 1 + 3 + 4 = 12 bytes, which leaves 16 of the 28 for the name,
// its closing zero included.
template <class Io, RecordOf<RecordEntry> R>
constexpr void Layout(Io& io, R& e) {
  io.Chars(e.name, sizeof e.name);
  io.U32(e.car);
  io.U8(e.recordByte);
  io.Pad(3);
  io.F32(e.time);
}

template <class Io, RecordOf<TrackRecord> R>
constexpr void Layout(Io& io, R& t) {
  Layout(io, t.info);
  io.Chars(t.displayName, sizeof t.displayName);
  io.U32(t.pathLength);
  io.U32(t.orderValue);
  io.U32(t.lapCount);
  Layout(io, t.lapRecord);
  io.U32(t.entrySize);
  for (auto& table : t.tables)
    for (auto& e : table) Layout(io, e);
  for (auto& block : t.bestBlocks) Floats(io, block, kBestBlockValues);
}

template <class Io, RecordOf<TeamRoster> R>
constexpr void Layout(Io& io, R& r) {
  io.Chars(r.teamName, sizeof r.teamName);
  for (auto& d : r.drivers) io.Chars(d, sizeof d);
}

// The result depends on the list of fields and not on their values, so an empty record is enough.
template <class T>
constexpr size_t StoredSize() {
  Counter c;
  T record{};
  Layout(c, record);
  return c.pos();
}

// A field left out of a list or given the wrong width stops the build here. Two fields of equal
// width in the wrong order still add up to the same size and pass, so the order has to be checked
// by eye.
static_assert(StoredSize<DetailBlock>() == 28);
static_assert(StoredSize<DbSettings>() == kSettingsBytes);
static_assert(StoredSize<RacerRecord>() == kRacerBytes);
static_assert(StoredSize<PlayerSlot>() == kPlayerSlotBytes);
static_assert(StoredSize<RaceSnapshot>() == kSnapshotBytes);
static_assert(StoredSize<RaceSetup>() == kRaceSetupBytes);
static_assert(StoredSize<RaceFieldBookkeeping>() == kBookkeepingBytes);
static_assert(StoredSize<Entrant>() == kEntrantBytes);
static_assert(StoredSize<TeamStanding>() == kTeamBytes);
static_assert(StoredSize<WheelMount>() == 60);
static_assert(StoredSize<CarHandling>() == kCarHandlingBytes);
static_assert(StoredSize<CarData>() == kCarDataBytes);
static_assert(StoredSize<RigidBodyShape>() == kRigidBodyShapeBytes);
static_assert(StoredSize<CarRecord>() == kCarRecordBytes);
static_assert(StoredSize<TrackInfo>() == kTrackInfoBytes);
static_assert(StoredSize<RecordEntry>() == kRecordEntryBytes);
static_assert(StoredSize<TrackRecord>() == kTrackRecordBytes);
static_assert(StoredSize<TeamRoster>() == kRosterBytes);

// The six sections of the file, in file order.
template <class Io, class Db>
void LayoutFile(Io& io, Db& db) {
  // The order here must match the kFile offsets above: the settings end at 240, where the cars
  // begin. Moving a section means changing those offsets as well.
  Layout(io, db.settings);
  for (auto& c : db.cars) Layout(io, c);
  for (auto& r : db.racers) Layout(io, r);
  for (auto& t : db.tracks) Layout(io, t);
  Layout(io, db.localProfile);
  Layout(io, db.savedSnapshot);
}

template <class Io, class Db>
void LayoutSharedArea(Io& io, Db& db) {
  Layout(io, db.settings);
  for (auto& r : db.racers) Layout(io, r);
  for (auto& p : db.players) Layout(io, p);
  // The shared area carries the live snapshot and a copy of the current track alone. The file
  // holds the saved snapshot and all the track records instead.
  Layout(io, db.liveSnapshot);
  Layout(io, db.raceSetup);
  Layout(io, db.currentTrackCopy);
  Layout(io, db.field);
  for (auto& e : db.entrants) Layout(io, e);
  for (auto& t : db.teams) Layout(io, t);
  // Both order lists keep their place as four zero bytes an entry. After a read they are null
  // throughout, so the order does not travel with the data.
  for (auto& p : db.entrantOrder) io.Pointer(p);
  for (auto& p : db.teamOrder) io.Pointer(p);
}

template <class Io, class Db>
void LayoutObjectImage(Io& io, Db& db) {
  // The image starts with the whole shared area, so a change there moves all that follows and the
  // kImage offsets have to move with it. The racers are already in that part and are not repeated
  // below.
  LayoutSharedArea(io, db);
  for (auto& c : db.cars) Layout(io, c);
  for (auto& t : db.tracks) Layout(io, t);
  Layout(io, db.localProfile);
  Layout(io, db.savedSnapshot);
  // The snapshot ends at 1030784 + 128 = 1030912, so this gap is 1031033 - 1030912 = 121 bytes.
  io.Pad(kImageRosterOffset - (kImageSnapshotOffset + kSnapshotBytes));
  for (auto& r : db.roster) Layout(io, r);
  // The subtraction is unsigned: the roster must end at or before the flag's offset, or the gap
  // would wrap to a huge length.
  io.Pad(kImageAttractFlagOffset - (kImageRosterOffset + kTeams * kRosterBytes));
  // The flag at 1056556 and three bytes of gap end the image at 1056560, which is
  // kObjectImageBytes.
  io.U8(db.attractCopyLoaded);
  io.Pad(3);
}

// Whole-buffer helpers; each buffer is exactly its layout's size.
void WriteFile(const GameDb& db, uint8_t* out);
// The caller must supply kFileBytes readable bytes, because the reader is given that constant and
// cannot tell that a buffer is shorter. Sections are overwritten in place, then texts are ended,
// values are held to their limits and the local profile's driving goes through HoldLocalDriving.
void ReadFile(GameDb& db, const uint8_t* in);
void WriteSharedArea(const GameDb& db, uint8_t* out);
void ReadSharedArea(GameDb& db, const uint8_t* in);
void WriteObjectImage(const GameDb& db, uint8_t* out);
// The clean-up steps of both the shared area and the saved sections run, then the roster's texts
// are ended. Unlike ReadFile it leaves out HoldLocalDriving, since an attract copy plays back a
// recording.
void ReadObjectImage(GameDb& db, const uint8_t* in);

}  // namespace gamedb_layout
