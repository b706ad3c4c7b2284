// Linked-data images: one block of data whose internal pointers are stored
// as offsets, loaded with a relocation table that links them. The sound
// banks are such files, and so is a world image with its directory of named
// entries.
//
// A linked-data file is two chunks (kernel/file_handle.h): the image, then
// the relocation table: little-endian words, a count N and N words. Each
// entry word holds a kind in its top 3 bits and the offset of a word of the
// image (its target) in its low 29 bits:
//   kind 0  the target holds an offset into the image: it points there;
//   kind 2  (one more word n) the same for n + 1 words from the target;
//   kind 3  (a file name, zero-padded to whole words) the named linked file
//           is loaded and relocated as a nested image; the target points at
//           its second word;
//   kind 4  the target holds a type tag; it becomes that type's handler
//           (kernel/type_registry.h);
//   kind 6  the target holds an offset into the file mapped by the latest
//           kind-7 entry of the table: it points there;
//   kind 7  (a file name) the named file is mapped for reading;
//   1 and 5 are invalid.
// The game is 64-bit and the image's words are 32 bits, so relocation does
// not write addresses into the image: each relocated word gets an entry in
// the image's side table, and readers follow pointers through ImageRef.
// Every offset, count and name is checked against the image and the table
// before use; a load that fails leaves nothing allocated, open or recorded.
//
// Nested images and mapped files are recorded under the top-level image
// being loaded (its owner), 100 slots each; the tables are cleared at every
// system start. Names inside an image must name files inside the data
// folder ("data\..."); nested images go at most kMaxNestingDepth deep and
// never name a file that is being loaded already.
// Window thread only; a load asked for from a coroutine runs on the main
// stack.
#pragma once

#include <cstdint>
#include <vector>

struct FileHandle;
struct LinkedImage;
struct ObjectType;

constexpr int kImageOwnerSlots = 100;
constexpr int kMaxNestingDepth = 8;

// Relocation entry kinds, in the top 3 bits of an entry word.
constexpr uint32_t kRelocImage = 0x00000000u;
constexpr uint32_t kRelocRun = 0x40000000u;
constexpr uint32_t kRelocNested = 0x60000000u;
constexpr uint32_t kRelocType = 0x80000000u;
constexpr uint32_t kRelocMapped = 0xC0000000u;
constexpr uint32_t kRelocMapFile = 0xE0000000u;
constexpr uint32_t kRelocKindMask = 0xE0000000u;
constexpr uint32_t kRelocOffsetMask = 0x1FFFFFFFu;

// Where a relocated word points: a place in an image (the word's own image
// or a nested one), a place in a mapped file, or an object type. All empty:
// the null pointer.
struct ImageRef {
  const LinkedImage* image = nullptr;
  const FileHandle* mapped = nullptr;
  ObjectType* type = nullptr;
  uint32_t offset = 0;  // into the image or the mapped view

  bool IsNull() const { return !image && !mapped && !type; }
  // The length bytes from offset + at, or null unless all of them lie inside
  // the image or view.
  const uint8_t* Bytes(uint32_t at, uint32_t length) const;
  // A plain little-endian word at offset + at; false outside.
  bool ReadWord(uint32_t at, uint32_t* value) const;
  // The pointer stored in the word at offset + at: true with where it
  // points (null for a word 0 that was not relocated); false when the word
  // lies outside, or holds neither 0 nor a relocated pointer (words of a
  // mapped file are data, never pointers).
  bool Follow(uint32_t at, ImageRef* out) const;

  friend bool operator==(const ImageRef&, const ImageRef&) = default;
};

struct LinkedImage {
  struct Link {
    uint32_t at;  // the relocated word's offset
    ImageRef to;
  };
  uint8_t* bytes = nullptr;  // the image chunk's body
  uint32_t size = 0;
  std::vector<Link> links;  // by offset, one per relocated word
  uint64_t serial = 0;      // tells images apart in the owner tables

  // The image's start: its first byte.
  ImageRef Start() const { return ImageRef{this, nullptr, nullptr, 0}; }
  // The side-table entry of the word at offset at, or null.
  const ImageRef* LinkAt(uint32_t at) const;
};

// Loads and relocates a linked-data file; 0 when the name is null, the file
// is missing or short, or relocation fails (the reason goes to the debugger
// output).
LinkedImage* LoadLinkedFile(const char* name);
// Frees the nested images recorded for the image, the image itself, and
// closes its mapped files; null is ignored.
void UnloadLinkedFile(LinkedImage* image);
// Frees only the nested images recorded for the image; its mapped files stay
// open (the sound library frees a bank's nested images before the bank).
void FreeNestedImages(LinkedImage* image);
// Frees the image's own memory only (what freeing a bank image's block
// does); null is ignored.
void FreeLinkedImage(LinkedImage* image);
// An image of size bytes taken over from body (a std::malloc block), not yet
// relocated; 0 when out of memory (body is then freed).
LinkedImage* MakeLinkedImage(uint8_t* body, uint32_t size);

// Relocates the image by the table (length bytes); true on success. A
// failed top-level relocation frees what it made and closes what it opened.
bool RelocateImage(LinkedImage* image, const uint8_t* table, uint32_t length);

// Record a nested image or a mapped file under its owner; false when all
// 100 slots are taken.
bool RecordNestedImage(const LinkedImage* owner, LinkedImage* nested);
bool RecordMappedFile(const LinkedImage* owner, FileHandle* handle);
// Forgets every recorded nested image and mapped file, and the world image
// (system start).
void ClearImageOwners();
// How many slots are taken.
int NestedImagesRecorded();
int MappedFilesRecorded();
// How many images exist (loaded, nested or being loaded).
int LinkedImagesLive();

// The world image (a LinkedImage from LoadLinkedFile) whose directory
// FindImageEntry searches, or none.
void SetWorldImage(const void* image);
const void* GetWorldImage();
// The data of the world image's directory entry with that name (compared
// over 4 characters), or a null reference (also without a world image).
// The image's first word points to the directory: 8-byte entries of a name
// and a data pointer, ended by an entry whose data pointer is 0.
ImageRef FindImageEntry(const char* name);
// The same search in any image's directory (a sound bank's "SOUN" list).
ImageRef FindDirectoryEntry(const LinkedImage* image, const char* name);

// Creates a missing picture that an image maps: a name ending in ".PCT" or
// ".PCS" (any case) is copied from "Alien\" + name. Only names inside the
// game folder (relative, no drive, no "..") are made, and a copy that fails
// leaves no file behind. True when the picture was made.
bool BuildConvertedPicture(const char* name);
