/*
 * Loads an image with its relocation table and records where its pointers lead, without writing
 * addresses into the bytes. LoadLinkedFile reads both chunks, and RelocateImage walks the table
 * and fills the image's sorted list of links; ImageRef::Follow later looks a word up in that list.
 * Entries may load further images or map files, and these are recorded in two fixed tables under
 * the serial of the top-level image, so that UnloadLinkedFile can release them. The loading state
 * in gOwner, gLoading and gDepth is shared by nested calls. FindDirectoryEntry searches a finished
 * image by name.
 */
#include "kernel/linked_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "fs/little_endian.h"
#include "kernel/context.h"
#include "kernel/file_handle.h"
#include "kernel/type_registry.h"
#include "platform/debug_output.h"
#include "platform/paths.h"

namespace {

// The owner is held as a serial and not as a pointer: serials count up and are not handed out
// again, so an image allocated at a freed one's address does not inherit its slots.
struct NestedSlot {
  uint64_t owner;  // serial of the owner image; 0 = free
  LinkedImage* nested;
};
struct MappedSlot {
  uint64_t owner;
  FileHandle* handle;
};

NestedSlot gNested[kImageOwnerSlots];
MappedSlot gMapped[kImageOwnerSlots];
const LinkedImage* gWorldImage = nullptr;

LinkedImage* gOwner = nullptr;       // the top-level image being relocated
std::vector<std::string> gLoading;  // host paths of the files being loaded
int gDepth = 0;                      // nesting depth of the relocation now running
// Starts at 1 because 0 marks a free slot.
uint64_t gNextSerial = 1;
int gLive = 0;

constexpr uint32_t kPictureBlock = 65536;

void Fail(const char* what, uint32_t value = 0) {
  platform::DebugPrintf("RelocateImage: %s (0x%X)\n", what, value);
}

bool SameNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The folder parts of a game name; false for a name that could leave the
// game folder: empty, absolute, with a drive, or with a ".." part.
bool RelativeParts(const char* name, std::vector<std::string>* parts) {
  if (!name || !name[0] || name[0] == '\\' || name[0] == '/' || std::strchr(name, ':'))
    return false;
  std::string part;
  // The terminator is handled like a separator, so the last part is added before the loop ends;
  // data/./cars/a.pct gives data, cars and a.pct.
  for (const char* p = name;; ++p) {
    if (*p == '\0' || *p == '\\' || *p == '/') {
      if (part == "..") return false;
      if (!part.empty() && part != ".") parts->push_back(part);
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  return !parts->empty();
}

// A name inside an image may only name a file in the data folder.
bool IsDataFileName(const char* name) {
  std::vector<std::string> parts;
  // Two parts are needed so that the folder alone is not taken for a file: data is refused,
  // Data/a.pct passes.
  return RelativeParts(name, &parts) && parts.size() >= 2 && SameNoCase(parts[0], "data");
}

// Reads a linked file's two chunks; false (nothing kept) when it is
// missing or short.
bool ReadLinkedFile(const char* name, LinkedImage** image, uint8_t** table, uint32_t* tableLength) {
  *image = nullptr;
  *table = nullptr;
  FileHandle* file = FileOpenPlain(name);
  if (!file) {
    platform::DebugPrintf("LoadLinkedFile: cannot open \"%s\"\n", name);
    return false;
  }
  uint32_t imageLength = 0;
  uint8_t* body = ReadChunk(file, &imageLength);
  uint8_t* relocations = body ? ReadChunk(file, tableLength) : nullptr;
  CloseFileHandle(file);
  if (!relocations) {
    std::free(body);
    platform::DebugPrintf("LoadLinkedFile: \"%s\" is short\n", name);
    return false;
  }
  *image = MakeLinkedImage(body, imageLength);
  // MakeLinkedImage owns the body from the call on and frees it on failure, so only the table is
  // left to free here.
  if (!*image) {
    std::free(relocations);
    return false;
  }
  *table = relocations;
  return true;
}

// The name of a kind-3 or kind-7 entry: zero-padded words from word index
// *at of the table's n words; *at moves past them. Null when the name has no
// end inside the table.
const char* EntryName(const uint8_t* words, uint32_t n, uint32_t* at) {
  const char* name = reinterpret_cast<const char*>(words + size_t{*at} * 4);
  size_t room = size_t{n - *at} * 4;
  const void* end = std::memchr(name, '\0', room);
  if (!end) return nullptr;
  // The end byte is counted with the name: 7 characters take 7 / 4 + 1 = 2 words, 8 characters
  // take 3.
  size_t length = static_cast<const char*>(end) - name;
  *at += static_cast<uint32_t>(length / 4 + 1);
  return name;
}

// Carries out one table for one image. Entries run in table order and some depend on earlier ones:
// a mapped pointer uses the file mapped last. A failed run can leave links behind, which
// RelocateImage clears.
class Relocation {
 public:
  explicit Relocation(LinkedImage* image) : image_(image) {}

  bool Run(const uint8_t* table, uint32_t length) {
    if (length < 4) {
      Fail("relocation table without a word count", length);
      return false;
    }
    uint32_t n = GetLe32(table);
    // Dividing the length avoids the overflow that n * 4 could have: a table of 14 bytes has room
    // for (14 - 4) / 4 = 2 words.
    if (n > (length - 4) / 4) {
      Fail("relocation table shorter than its word count", n);
      return false;
    }
    const uint8_t* words = table + 4;
    uint32_t i = 0;
    while (i < n) {
      uint32_t entry = GetLe32(words + size_t{i} * 4);
      // Moved on before the switch, so the cases with operands read them from i and leave it at
      // the next entry.
      ++i;
      uint32_t kind = entry & kRelocKindMask;
      uint32_t target = entry & kRelocOffsetMask;
      bool ok = false;
      switch (kind) {
        case kRelocImage:
          ok = LinkToImage(target);
          break;
        case kRelocRun: {
          if (i >= n) {
            Fail("run entry without its count", target);
            return false;
          }
          uint32_t more = GetLe32(words + size_t{i} * 4);
          ++i;
          ok = LinkRun(target, more);
          break;
        }
        case kRelocNested:
        case kRelocMapFile: {
          const char* name = i < n ? EntryName(words, n, &i) : nullptr;
          if (!name) {
            Fail("file name runs past the relocation table", target);
            return false;
          }
          ok = kind == kRelocNested ? Nest(target, name) : Map(name);
          break;
        }
        case kRelocType:
          ok = BindType(target);
          break;
        case kRelocMapped:
          ok = LinkToMapped(target);
          break;
        default:
          Fail("invalid relocation kind", kind >> 29);
          return false;
      }
      if (!ok) return false;
    }
    // LinkAt does a binary search and needs this order. Sorting also puts equal offsets side by
    // side, so the check for duplicates compares neighbours: 8, 4, 8 becomes 4, 8, 8 and is
    // refused.
    std::sort(image_->links.begin(), image_->links.end(),
              [](const LinkedImage::Link& a, const LinkedImage::Link& b) { return a.at < b.at; });
    for (size_t k = 1; k < image_->links.size(); ++k) {
      if (image_->links[k].at == image_->links[k - 1].at) {
        Fail("word relocated twice", image_->links[k].at);
        return false;
      }
    }
    return true;
  }

 private:
  // The target word's stored value; false when it does not lie in the image.
  bool Target(uint32_t target, uint32_t* value) {
    // Added in 64 bits so that the sum cannot wrap; in a 16-byte image 12 is the last target
    // accepted.
    if (uint64_t{target} + 4 > image_->size) {
      Fail("target outside the image", target);
      return false;
    }
    *value = GetLe32(image_->bytes + target);
    return true;
  }

  void Link(uint32_t at, ImageRef to) { image_->links.push_back({at, to}); }

  bool LinkToImage(uint32_t target) {
    uint32_t value;
    if (!Target(target, &value)) return false;
    // A value equal to the size is accepted, as a pointer to the end; ImageRef::ReadWord refuses
    // to read a word there.
    if (value > image_->size) {
      Fail("pointer outside the image", value);
      return false;
    }
    Link(target, ImageRef{image_, nullptr, nullptr, value});
    return true;
  }

  bool LinkRun(uint32_t target, uint32_t more) {
    // The entry counts the words after the first, so 2 links three words. In 64 bits the largest
    // count does not wrap to 0.
    uint64_t count = uint64_t{more} + 1;
    if (uint64_t{target} + count * 4 > image_->size) {
      Fail("run outside the image", target);
      return false;
    }
    for (uint64_t k = 0; k < count; ++k)
      if (!LinkToImage(static_cast<uint32_t>(target + k * 4))) return false;
    return true;
  }

  bool Nest(uint32_t target, const char* name) {
    uint32_t value;
    if (!Target(target, &value)) return false;
    if (!IsDataFileName(name)) {
      platform::DebugPrintf("RelocateImage: \"%s\" is not a file of the data folder\n", name);
      return false;
    }
    if (gDepth >= kMaxNestingDepth) {
      platform::DebugPrintf("RelocateImage: \"%s\" nested too deep\n", name);
      return false;
    }
    std::string path = platform::PathFind(name);
    // gLoading holds the chain from the top-level file to this one, so a cycle is caught while the
    // same file may still be nested twice side by side.
    if (std::find(gLoading.begin(), gLoading.end(), path) != gLoading.end()) {
      platform::DebugPrintf("RelocateImage: \"%s\" nests itself\n", name);
      return false;
    }
    LinkedImage* nested = nullptr;
    uint8_t* table = nullptr;
    uint32_t tableLength = 0;
    if (!ReadLinkedFile(name, &nested, &table, &tableLength)) return false;
    if (nested->size < 4) {
      platform::DebugPrintf("RelocateImage: nested image \"%s\" has no second word\n", name);
      std::free(table);
      FreeLinkedImage(nested);
      return false;
    }
    gLoading.push_back(path);
    ++gDepth;
    // The recursive call finds gOwner set, so whatever it loads is recorded under the top-level
    // image as well.
    bool ok = RelocateImage(nested, table, tableLength);
    --gDepth;
    gLoading.pop_back();
    std::free(table);
    // Recorded only after its own relocation succeeded; until then this method owns the nested
    // image and frees it on failure. Images it nested in turn are already in the table and are
    // released when the outermost relocation fails.
    if (!ok || !RecordNestedImage(gOwner, nested)) {
      if (ok) platform::DebugOutput("RelocateImage: nested image table full\n");
      FreeLinkedImage(nested);
      return false;
    }
    // The link leads to byte 4 of the nested image, past its first word.
    Link(target, ImageRef{nested, nullptr, nullptr, 4});
    return true;
  }

  bool Map(const char* name) {
    if (!IsDataFileName(name)) {
      platform::DebugPrintf("RelocateImage: \"%s\" is not a file of the data folder\n", name);
      return false;
    }
    const uint8_t* base = nullptr;
    FileHandle* handle = FileOpenMapped(name, &base);
    // The picture may not have been made yet, so it is built from its source and the mapping is
    // tried once more.
    if (!handle) {
      BuildConvertedPicture(name);
      handle = FileOpenMapped(name, &base);
    }
    if (!handle) {
      platform::DebugPrintf("RelocateImage: cannot map \"%s\"\n", name);
      return false;
    }
    if (!RecordMappedFile(gOwner, handle)) {
      platform::DebugOutput("RelocateImage: mapped file table full\n");
      CloseFileHandle(handle);
      return false;
    }
    // Later mapped pointers refer to this file until another map entry replaces it; the handle
    // stays open, held by the owner's slot.
    mapped_ = handle;
    return true;
  }

  bool BindType(uint32_t target) {
    uint32_t tag;
    if (!Target(target, &tag)) return false;
    // Neighbouring entries with the same tag reuse the last type, so TypeBind runs once for such a
    // row.
    if (!lastType_ || lastTag_ != tag) {
      ObjectType* type = TypeBind(tag);
      if (!type) {
        Fail("unknown object type", tag);
        return false;
      }
      lastTag_ = tag;
      lastType_ = type;
    }
    Link(target, ImageRef{nullptr, nullptr, lastType_, 0});
    return true;
  }

  bool LinkToMapped(uint32_t target) {
    uint32_t value;
    if (!Target(target, &value)) return false;
    if (!mapped_) {
      Fail("mapped pointer before any mapped file", target);
      return false;
    }
    if (value > static_cast<uint64_t>(mapped_->viewEnd - mapped_->viewBase)) {
      Fail("pointer outside the mapped file", value);
      return false;
    }
    Link(target, ImageRef{nullptr, mapped_, nullptr, value});
    return true;
  }

  LinkedImage* image_;
  FileHandle* mapped_ = nullptr;
  uint32_t lastTag_ = 0;
  ObjectType* lastType_ = nullptr;
};

// Frees (or closes) what is recorded under the owner, in slots that were
// free when the taken masks were made; null masks: every slot.
void ReleaseNested(uint64_t owner, const bool* takenBefore) {
  for (int i = 0; i < kImageOwnerSlots; ++i) {
    // With a mask, slots filled before the relocation began are kept even under the same owner.
    if (gNested[i].owner != owner || (takenBefore && takenBefore[i])) continue;
    // Frees this one image only; those its relocation nested have slots of their own under the
    // same serial.
    FreeLinkedImage(gNested[i].nested);
    gNested[i] = NestedSlot{};
  }
}

void ReleaseMapped(uint64_t owner, const bool* takenBefore) {
  for (int i = 0; i < kImageOwnerSlots; ++i) {
    if (gMapped[i].owner != owner || (takenBefore && takenBefore[i])) continue;
    CloseFileHandle(gMapped[i].handle);
    gMapped[i] = MappedSlot{};
  }
}

LinkedImage* LoadWork(const char* name) {
  if (!name) return nullptr;
  LinkedImage* image = nullptr;
  uint8_t* table = nullptr;
  uint32_t tableLength = 0;
  if (!ReadLinkedFile(name, &image, &table, &tableLength)) return nullptr;
  // The top-level file goes on the chain too, so Nest refuses an image that names the file it came
  // from.
  gLoading.push_back(platform::PathFind(name));
  bool ok = RelocateImage(image, table, tableLength);
  gLoading.pop_back();
  // Links hold no pointers into the table, so it can go whether or not the relocation worked.
  std::free(table);
  if (ok) return image;
  ReleaseNested(image->serial, nullptr);
  ReleaseMapped(image->serial, nullptr);
  FreeLinkedImage(image);
  return nullptr;
}

}  // namespace

const uint8_t* ImageRef::Bytes(uint32_t at, uint32_t length) const {
  const uint8_t* base = nullptr;
  uint64_t size = 0;
  if (image) {
    base = image->bytes;
    size = image->size;
  } else if (mapped) {
    base = mapped->viewBase;
    size = static_cast<uint64_t>(mapped->viewEnd - mapped->viewBase);
  } else {
    return nullptr;
  }
  uint64_t start = uint64_t{offset} + at;
  // Written as a subtraction once start is known to be inside: with size 16 and start 12, length 4
  // fits and 5 does not.
  if (start > size || length > size - start) return nullptr;
  return base + start;
}

bool ImageRef::ReadWord(uint32_t at, uint32_t* value) const {
  const uint8_t* p = Bytes(at, 4);
  if (!p) return false;
  *value = GetLe32(p);
  return true;
}

// A word counts as a pointer only when a link is recorded for it. Without one, zero gives a null
// reference and any other value is a failure, so callers must tell false from a null result. A
// mapped file has no links, so only its zero words can be followed.
bool ImageRef::Follow(uint32_t at, ImageRef* out) const {
  uint32_t value;
  if (!ReadWord(at, &value)) return false;
  if (image) {
    if (const ImageRef* link = image->LinkAt(offset + at)) {
      *out = *link;
      return true;
    }
  }
  if (value != 0) return false;
  *out = ImageRef{};
  return true;
}

// Finds a link only at its exact offset: with a link at 4, asking for 6 gives null.
const ImageRef* LinkedImage::LinkAt(uint32_t at) const {
  auto found = std::lower_bound(links.begin(), links.end(), at,
                                [](const Link& link, uint32_t value) { return link.at < value; });
  return found != links.end() && found->at == at ? &found->to : nullptr;
}

// Takes over the body whether or not it succeeds, so the body must come from malloc and the caller
// must not free it.
LinkedImage* MakeLinkedImage(uint8_t* body, uint32_t size) {
  LinkedImage* image = new (std::nothrow) LinkedImage;
  if (!image) {
    std::free(body);
    platform::DebugOutput("LoadLinkedFile: out of memory\n");
    return nullptr;
  }
  image->bytes = body;
  image->size = size;
  image->serial = gNextSerial++;
  ++gLive;
  return image;
}

// Frees the image alone, not what is recorded under its serial. A world image is forgotten first,
// so that gWorldImage does not dangle.
void FreeLinkedImage(LinkedImage* image) {
  if (!image) return;
  if (gWorldImage == image) gWorldImage = nullptr;
  std::free(image->bytes);
  delete image;
  --gLive;
}

LinkedImage* LoadLinkedFile(const char* name) {
  LinkedImage* image = nullptr;
  EnterMainStack([&] {
    // Caught inside the callback, so running out of memory does not send an exception through
    // EnterMainStack.
    try {
      image = LoadWork(name);
    } catch (const std::bad_alloc&) {
      platform::DebugOutput("LoadLinkedFile: out of memory\n");
    }
  });
  return image;
}

void UnloadLinkedFile(LinkedImage* image) {
  if (!image) return;
  // The slots are found by the image's serial, so they are released while the image still exists.
  ReleaseNested(image->serial, nullptr);
  ReleaseMapped(image->serial, nullptr);
  FreeLinkedImage(image);
}

// The image and its mapped files stay; its links to the nested images must not be followed after
// this.
void FreeNestedImages(LinkedImage* image) {
  if (image) ReleaseNested(image->serial, nullptr);
}

bool RelocateImage(LinkedImage* image, const uint8_t* table, uint32_t length) {
  if (!image || (!table && length > 0)) return false;
  // Only the outermost call finds gOwner empty. It becomes the owner and notes the slots already
  // taken, so that a failure gives back just what this run added.
  bool owner = !gOwner;
  bool nestedTaken[kImageOwnerSlots];
  bool mappedTaken[kImageOwnerSlots];
  if (owner) {
    gOwner = image;
    for (int i = 0; i < kImageOwnerSlots; ++i) {
      nestedTaken[i] = gNested[i].owner != 0;
      mappedTaken[i] = gMapped[i].owner != 0;
    }
  }
  bool ok = false;
  try {
    image->links.clear();
    ok = Relocation(image).Run(table, length);
  } catch (const std::bad_alloc&) {
    platform::DebugOutput("RelocateImage: out of memory\n");
    ok = false;
  }
  if (!ok) image->links.clear();
  if (owner) {
    if (!ok) {
      ReleaseNested(image->serial, nestedTaken);
      ReleaseMapped(image->serial, mappedTaken);
    }
    // Cleared on both outcomes; left set, the next load would record its files under this image.
    gOwner = nullptr;
  }
  return ok;
}

// Takes the first free slot. On false nothing was stored and the nested image still belongs to the
// caller.
bool RecordNestedImage(const LinkedImage* owner, LinkedImage* nested) {
  if (!owner || !nested) return false;
  for (NestedSlot& slot : gNested) {
    if (slot.owner == 0) {
      slot = NestedSlot{owner->serial, nested};
      return true;
    }
  }
  return false;
}

bool RecordMappedFile(const LinkedImage* owner, FileHandle* handle) {
  if (!owner || !handle) return false;
  for (MappedSlot& slot : gMapped) {
    if (slot.owner == 0) {
      slot = MappedSlot{owner->serial, handle};
      return true;
    }
  }
  return false;
}

// Empties the slots without freeing images or closing handles, so those must be released first.
void ClearImageOwners() {
  for (NestedSlot& slot : gNested) slot = NestedSlot{};
  for (MappedSlot& slot : gMapped) slot = MappedSlot{};
  gWorldImage = nullptr;
}

int NestedImagesRecorded() {
  return static_cast<int>(std::count_if(std::begin(gNested), std::end(gNested),
                                        [](const NestedSlot& s) { return s.owner != 0; }));
}

int MappedFilesRecorded() {
  return static_cast<int>(std::count_if(std::begin(gMapped), std::end(gMapped),
                                        [](const MappedSlot& s) { return s.owner != 0; }));
}

int LinkedImagesLive() { return gLive; }

// The pointer must really be a LinkedImage, since the cast checks nothing; it is kept without
// being owned.
void SetWorldImage(const void* image) { gWorldImage = static_cast<const LinkedImage*>(image); }
const void* GetWorldImage() { return gWorldImage; }

// The image's first word leads to a directory of 8-byte entries, each a four-character name and a
// pointer, ended by a null pointer. A null reference comes back both for a name not found and for
// a directory that cannot be read.
ImageRef FindDirectoryEntry(const LinkedImage* image, const char* name) {
  if (!image || !name) return ImageRef{};
  ImageRef directory;
  if (!image->Start().Follow(0, &directory) || directory.IsNull()) {
    platform::DebugOutput("FindDirectoryEntry: the image has no directory\n");
    return ImageRef{};
  }
  for (uint32_t at = 0;; at += 8) {
    const uint8_t* entry = directory.Bytes(at, 8);
    ImageRef data;
    if (!entry || !directory.Follow(at + 4, &data)) {
      platform::DebugOutput("FindDirectoryEntry: the directory has no end\n");
      return ImageRef{};
    }
    if (data.IsNull()) return ImageRef{};
    char entryName[4];
    std::memcpy(entryName, entry, 4);
    // At most four characters count, so an entry name needs no terminator; a search for ABCDE
    // finds ABCD.
    if (std::strncmp(entryName, name, 4) == 0) return data;
    // Stops before the next offsets could wrap past 32 bits and start the search over.
    if (at > UINT32_MAX - 16) return ImageRef{};
  }
}

ImageRef FindImageEntry(const char* name) { return FindDirectoryEntry(gWorldImage, name); }

bool BuildConvertedPicture(const char* name) {
  std::vector<std::string> parts;
  if (!RelativeParts(name, &parts)) return false;
  const char* dot = std::strrchr(name, '.');
  if (!dot || dot == name) return false;
  std::string extension = dot + 1;
  if (!SameNoCase(extension, "PCT") && !SameNoCase(extension, "PCS")) return false;
  FILE* source = platform::PathOpen(std::string("Alien\\") + name, "rb");
  if (!source) return false;
  std::string destination = platform::PathForCreate(name);
  if (destination.empty()) {
    std::fclose(source);
    return false;
  }
  // The copy is made beside the picture and takes its name only when whole,
  // so a failed copy never leaves a short picture to be mapped later.
  std::string partial = destination + ".part";
  FILE* out = platform::PathOpen(partial, "wb");
  if (!out) {
    std::fclose(source);
    return false;
  }
  std::vector<uint8_t> block(kPictureBlock);
  bool ok = true;
  for (;;) {
    size_t got = std::fread(block.data(), 1, block.size(), source);
    if (got > 0 && std::fwrite(block.data(), 1, got, out) != got) ok = false;
    // A short read ends the loop; a source of exactly 65,536 bytes takes a second read that
    // returns 0.
    if (!ok || got < block.size()) break;
  }
  // A short read can mean an error as well as the end of the source, so the two are told apart
  // here.
  if (std::ferror(source)) ok = false;
  std::fclose(source);
  // Closing writes out buffered data and can fail, so its result counts before the rename.
  if (std::fclose(out) != 0) ok = false;
  if (ok && std::rename(partial.c_str(), destination.c_str()) != 0) ok = false;
  if (!ok) std::remove(partial.c_str());
  platform::PathsFlushCache();
  if (!ok) platform::DebugPrintf("BuildConvertedPicture: cannot make \"%s\"\n", name);
  return ok;
}
