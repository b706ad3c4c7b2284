/*
 * Writes linked-image files with a small writer, loads them and checks what the loader leaves
 * behind. A relocated word is not read as an address: Follow looks it up and gives a reference
 * into an image, a mapped file or a type record. Nested images and mapped files are recorded under
 * the top-level image that owns them, and UnloadLinkedFile releases them together with it. The
 * refusal tests compare the pool counts before and after, because a load that fails halfway has to
 * undo what it had already opened.
 */
#include "kernel/linked_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/file_handle.h"
#include "kernel/process.h"
#include "kernel/type_registry.h"
#include "tests/kernel/image_files.h"
#include "tools/linked_image_writer.h"

namespace {

using tools::LinkedImageWriter;

class LinkedImageTest : public ImageFiles {};

// Where the word at `at` of the image points.
ImageRef Follow(const LinkedImage* image, uint32_t at) {
  // The check does not stop the test, so after a failed lookup the caller gets this default
  // reference and its own comparisons go on.
  ImageRef to;
  EXPECT_TRUE(image->Start().Follow(at, &to)) << "word " << at;
  return to;
}

TEST_F(LinkedImageTest, EmptyTableLoadsTheImageUnchanged) {
  LinkedImageWriter w;
  w.AddBytes("sixteen bytes...");
  LinkedImage* image = LoadLinkedFile(Put("plain.lnk", w).c_str());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->size, 16u);
  EXPECT_EQ(std::memcmp(image->bytes, "sixteen bytes...", 16), 0);
  EXPECT_TRUE(image->links.empty());
  ImageRef none;
  EXPECT_FALSE(image->Start().Follow(0, &none));  // a word that was not relocated is no pointer
  UnloadLinkedFile(image);
  EXPECT_EQ(LinkedImagesLive(), 0);
}

TEST_F(LinkedImageTest, EveryValidKindLinksItsTarget) {
  std::string picture = Put("pic.bin", "0123456789");
  LinkedImageWriter inner;
  inner.AddWord(0x11111111);
  inner.AddBytes("nest");
  std::string innerName = Put("inner.lnk", inner);

  LinkedImageWriter w;
  // The image is laid out as words at 0 (pointer), 4 to 16 (run), 20 (nested), 24 (tag) and 28
  // (mapped), followed by the text at 32. The pointer's target 36 therefore lies at "efgh".
  uint32_t pointer = w.AddWord(0);
  uint32_t run = w.AddWord(20);
  w.AddWord(24);
  w.AddWord(28);
  w.AddWord(32);
  uint32_t nested = w.AddWord(0);
  uint32_t tag = w.AddWord(0);
  uint32_t mapped = w.AddWord(0);
  w.AddBytes("abcdefghijklmnop");
  w.Pointer(pointer, 36);
  // The count is one less than the number of words. Each word of the run already holds its own
  // target, 20, 24, 28 and 32, as the loop below expects.
  w.PointerRun(run, 3);  // n = 3: four words
  w.Nested(nested, innerName);
  w.TypeTag(tag, MakeTag("MAPD"));
  // Comes before the mapped pointer, which counts its offset from the file mapped by then.
  w.MapFile(picture);
  w.MappedPointer(mapped, 5);

  LinkedImage* image = LoadLinkedFile(Put("kinds.lnk", w).c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Follow(image, pointer), (ImageRef{image, nullptr, nullptr, 36}));
  for (uint32_t k = 0; k < 4; ++k)
    EXPECT_EQ(Follow(image, run + 4 * k), (ImageRef{image, nullptr, nullptr, 20 + 4 * k}));

  ImageRef inside = Follow(image, nested);
  ASSERT_NE(inside.image, nullptr);
  EXPECT_NE(inside.image, image);
  // A nested link lands behind the first word, so reading there gives "nest" and not 0x11111111.
  EXPECT_EQ(inside.offset, 4u);  // the nested image's second word
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(inside.Bytes(0, 4)), 4), "nest");
  EXPECT_EQ(NestedImagesRecorded(), 1);

  ImageRef type = Follow(image, tag);
  ASSERT_NE(type.type, nullptr);
  EXPECT_EQ(type.type->tag, MakeTag("MAPD"));
  EXPECT_EQ(type.type->handler, &NullTypeHandler);

  ImageRef view = Follow(image, mapped);
  ASSERT_NE(view.mapped, nullptr);
  // Offset 5 of a ten-byte file leaves five bytes, so asking for six gives null instead of a short
  // view.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Bytes(0, 5)), 5), "56789");
  EXPECT_EQ(view.Bytes(0, 6), nullptr);  // past the mapped file's end
  EXPECT_EQ(MappedFilesRecorded(), 1);
  EXPECT_EQ(FileHandlesOpen(), 1);  // the mapped file; the linked files are closed

  UnloadLinkedFile(image);
  EXPECT_EQ(Pools(), (PoolCounts{0, 0, 0, 0}));
}

TEST_F(LinkedImageTest, TypeTagsAreStoredFirstCharacterMostSignificant) {
  LinkedImageWriter w;
  uint32_t a = w.AddBytes("DPAM");  // 'MAPD' as a little-endian word
  uint32_t b = w.AddWord(0);
  w.TypeTag(b, MakeTag("3DOB"));
  // The word already holds the tag's bytes, so just the table entry is added: the kind in the high
  // bits and the word's offset below.
  w.RawEntry({kRelocType | a});
  LinkedImage* image = LoadLinkedFile(Put("tags.lnk", w).c_str());
  ASSERT_NE(image, nullptr);
  // S, P, R and 8 are 53, 50, 52 and 38 in hex, the first in the highest byte.
  EXPECT_EQ(MakeTag("SPR8"), 0x53505238u);
  EXPECT_EQ(Follow(image, a).type, TypeBind(MakeTag("MAPD")));
  EXPECT_EQ(Follow(image, b).type->tag, MakeTag("3DOB"));
  // The TypeBind call two lines up found the tag already bound, so it added no third type.
  EXPECT_EQ(TypesBound(), 2);
  UnloadLinkedFile(image);
}

// Each table the loader must refuse; every failure leaves the pools as they
// were before the load.
struct BadTable {
  // Serves as the failure message and, with other characters replaced, as the test's name, so it
  // must differ between rows.
  const char* what;
  std::function<void(LinkedImageWriter&, ImageFiles&)> build;
};

class LinkedImageRefusal : public ImageFiles,
                           public ::testing::WithParamInterface<BadTable> {
 public:
  // A file with a good nested image and a mapped file before the fault, so
  // a refusal has something to undo.
  std::string Good() {
    // Two words, because a nested link needs a second word to land on.
    LinkedImageWriter inner;
    inner.AddWord(1);
    inner.AddWord(2);
    return Put("good.lnk", inner);
  }
};

TEST_P(LinkedImageRefusal, LoadFailsAndLeavesThePoolsAsTheyWere) {
  // Something already loaded stays untouched.
  LinkedImageWriter keep;
  // With an image already loaded the counts do not start at zero, so a refusal that released too
  // much would show as well as one that released too little.
  keep.AddWord(0);
  keep.AddWord(0);
  keep.Nested(0, Good());
  keep.MapFile(Put("kept.bin", "kept"));
  LinkedImage* kept = LoadLinkedFile(Put("kept.lnk", keep).c_str());
  ASSERT_NE(kept, nullptr);
  PoolCounts before = Pools();

  LinkedImageWriter w;
  // Eight words make an image of 32 bytes, the size the faulty rows are measured against. Word 0
  // goes to the good nested image, so the rows put their own entries elsewhere.
  for (int i = 0; i < 8; ++i) w.AddWord(0);
  w.Nested(0, Good());
  w.MapFile(Put("map.bin", "mapped bytes"));
  // The fault is added last, after the loader has had a nested image and a mapped file to open.
  GetParam().build(w, *this);
  EXPECT_EQ(LoadLinkedFile(Put("bad.lnk", w).c_str()), nullptr) << GetParam().what;
  EXPECT_EQ(Pools(), before) << GetParam().what;

  // Reaching zero here shows that the kept image still had its own nested image and mapped file.
  UnloadLinkedFile(kept);
  EXPECT_EQ(Pools(), (PoolCounts{0, 0, 0, 0}));
}

// A chain of files a0 -> a1 -> ... -> a<depth>.
std::string Chain(ImageFiles& f, int depth) {
  std::string name;
  // Written from the deepest file up, since each one needs the name of the next. The deepest nests
  // nothing, and the returned name is that of chain0, so a depth of 3 makes four files and three
  // nested images.
  for (int i = depth; i >= 0; --i) {
    LinkedImageWriter w;
    w.AddWord(0);
    w.AddWord(0);
    if (!name.empty()) w.Nested(0, name);
    name = f.Put("chain" + std::to_string(i) + ".lnk", w);
  }
  return name;
}

// Each row breaks one rule of the 32-byte image. A word at 30 would end at 34, and a pointer to 33
// lies outside. A run at 20 with count 3 covers four words and would end at 36. Count 0xFFFFFFFF
// means 2^32 words, which becomes 0 if added up in 32 bits. The mapped file has 12 bytes, so
// offset 13 is past its end. The kind sits in the top three bits, so 0x20000000 is kind 1 and
// 0xA0000000 is kind 5.
INSTANTIATE_TEST_SUITE_P(
    Tables, LinkedImageRefusal,
    ::testing::Values(
        BadTable{"kind 1", [](LinkedImageWriter& w, ImageFiles&) { w.RawEntry({0x20000000u}); }},
        BadTable{"kind 5", [](LinkedImageWriter& w, ImageFiles&) { w.RawEntry({0xA0000000u}); }},
        BadTable{"unknown tag",
                 [](LinkedImageWriter& w, ImageFiles&) { w.TypeTag(4, MakeTag("ABCD")); }},
        BadTable{"target outside the image",
                 [](LinkedImageWriter& w, ImageFiles&) { w.RawEntry({kRelocImage | 30}); }},
        BadTable{"pointer outside the image",
                 [](LinkedImageWriter& w, ImageFiles&) { w.Pointer(4, 33); }},
        BadTable{"run past the image",
                 [](LinkedImageWriter& w, ImageFiles&) { w.PointerRun(20, 3); }},
        BadTable{"run of 2^32 words",
                 [](LinkedImageWriter& w, ImageFiles&) { w.PointerRun(0, 0xFFFFFFFFu); }},
        BadTable{"run without its count",
                 [](LinkedImageWriter& w, ImageFiles&) { w.RawEntry({kRelocRun | 4}); }},
        BadTable{"word relocated twice",
                 [](LinkedImageWriter& w, ImageFiles&) {
                   // Either entry would be valid alone; the second is refused because the word is
                   // already relocated.
                   w.Pointer(4, 8);
                   w.Pointer(4, 8);
                 }},
        BadTable{"name without its end",
                 [](LinkedImageWriter& w, ImageFiles&) {
                   // The name word spells "data" in little-endian order, with no zero byte after
                   // it in the entry.
                   w.RawEntry({kRelocNested | 4, 0x61746164u});
                 }},
        BadTable{"mapped pointer past the mapped file",
                 [](LinkedImageWriter& w, ImageFiles&) { w.MappedPointer(4, 13); }},
        BadTable{"nested file missing",
                 [](LinkedImageWriter& w, ImageFiles&) { w.Nested(4, "data\\none.lnk"); }},
        BadTable{"mapped file missing",
                 [](LinkedImageWriter& w, ImageFiles&) { w.MapFile("data\\none.bin"); }},
        BadTable{"mapped file empty",
                 [](LinkedImageWriter& w, ImageFiles& f) { w.MapFile(f.Put("empty.bin", "")); }},
        BadTable{"nested name leaves the data folder",
                 [](LinkedImageWriter& w, ImageFiles& f) {
                   // The path leads back to good.lnk, which exists, so it is the step through ".."
                   // that gets refused and not a failed open.
                   w.Nested(4, "data\\..\\Data\\good.lnk");
                 }},
        BadTable{"nested name outside the data folder",
                 [](LinkedImageWriter& w, ImageFiles&) { w.Nested(4, "Device Libraries\\x"); }},
        BadTable{"nested host path",
                 [](LinkedImageWriter& w, ImageFiles& f) { w.Nested(4, "/etc/hostname"); }},
        BadTable{"mapped name with a drive",
                 [](LinkedImageWriter& w, ImageFiles&) { w.MapFile("C:\\data\\map.bin"); }},
        BadTable{"nested image nests itself",
                 [](LinkedImageWriter& w, ImageFiles& f) {
                   // The file is sound apart from naming itself, so the loader has to recognise a
                   // file it is still loading, whatever the case of its name.
                   LinkedImageWriter self;
                   self.AddWord(0);
                   self.AddWord(0);
                   self.Nested(0, "DATA\\Self.lnk");  // the same file in another case
                   w.Nested(4, f.Put("self.lnk", self));
                 }},
        BadTable{"nested too deep",
                 [](LinkedImageWriter& w, ImageFiles& f) {
                   // With the outer image on top this makes kMaxNestingDepth + 2 levels, while
                   // kMaxNestingDepth levels still load.
                   w.Nested(4, Chain(f, kMaxNestingDepth));
                 }},
        BadTable{"nested image fails inside",
                 [](LinkedImageWriter& w, ImageFiles& f) {
                   // The inner image first loads a leaf and maps a file, then meets an entry of
                   // kind 1. The undo must reach what was opened one level down as well as what
                   // the outer image holds.
                   LinkedImageWriter inner;
                   inner.AddWord(0);
                   inner.AddWord(0);
                   LinkedImageWriter leaf;
                   leaf.AddBytes("leafleaf");
                   inner.Nested(0, f.Put("leaf.lnk", leaf));
                   inner.MapFile(f.Put("inner.bin", "inner"));
                   inner.RawEntry({0x20000000u});
                   w.Nested(4, f.Put("failing.lnk", inner));
                 }},
        BadTable{"nested image too small for a second word",
                 [](LinkedImageWriter& w, ImageFiles& f) {
                   // Three bytes leave nothing at offset 4, where a nested link would point.
                   LinkedImageWriter tiny;
                   tiny.AddBytes("abc");
                   w.Nested(4, f.Put("tiny.lnk", tiny));
                 }}),
    [](const ::testing::TestParamInfo<BadTable>& info) {
      // Test names may hold only letters, digits and underscores, so "run of 2^32 words" becomes
      // run_of_2_32_words.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(LinkedImageTest, NestingAtTheDepthLimitLoads) {
  // This chain has kMaxNestingDepth files, one on top and the rest nested, so it sits exactly at
  // the limit.
  LinkedImage* image = LoadLinkedFile(Chain(*this, kMaxNestingDepth - 1).c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(NestedImagesRecorded(), kMaxNestingDepth - 1);  // all under the top-level owner
  // Releases the whole chain in one call, because the records name the top image as owner at every
  // depth. The top image itself stays and is freed separately below.
  FreeNestedImages(image);
  EXPECT_EQ(NestedImagesRecorded(), 0);
  EXPECT_EQ(LinkedImagesLive(), 1);
  FreeLinkedImage(image);
}

TEST_F(LinkedImageTest, MappedBeforeMapFileFails) {
  LinkedImageWriter w;
  w.AddWord(0);
  // Offset 0 would be valid in a mapped file, but no entry before this one has mapped any.
  w.MappedPointer(0, 0);
  EXPECT_EQ(LoadLinkedFile(Put("early.lnk", w).c_str()), nullptr);
  EXPECT_EQ(Pools(), (PoolCounts{0, 0, 0, 0}));
}

TEST_F(LinkedImageTest, FreeNestedImagesKeepsMappedFilesOpen) {
  LinkedImageWriter inner;
  inner.AddWord(0);
  inner.AddWord(0);
  LinkedImageWriter w;
  w.AddWord(0);
  w.Nested(0, Put("inner.lnk", inner));
  w.MapFile(Put("map.bin", "bytes"));
  LinkedImage* image = LoadLinkedFile(Put("outer.lnk", w).c_str());
  ASSERT_NE(image, nullptr);
  FreeNestedImages(image);
  // The nested image is gone, while the mapped file keeps both its handle and its record.
  EXPECT_EQ(Pools(), (PoolCounts{1, 0, 1, 1}));
  // Frees just the image. The record of its mapped file stays, unlike after UnloadLinkedFile.
  FreeLinkedImage(image);
  // A new image at the same address is not the owner of the old records.
  LinkedImage* other = LoadLinkedFile(Put("inner2.lnk", inner).c_str());
  ASSERT_NE(other, nullptr);
  // Must not close the mapped file recorded for the earlier image, so the counts below still show
  // one handle and one record.
  UnloadLinkedFile(other);
  EXPECT_EQ(Pools(), (PoolCounts{1, 0, 1, 0}));
  FileHandlePoolFree();  // system shutdown closes what is left
  EXPECT_EQ(FileHandlesOpen(), 0);
}

TEST_F(LinkedImageTest, FullOwnerTablesRefuseTheLoad) {
  LinkedImageWriter inner;
  inner.AddWord(0);
  inner.AddWord(0);
  std::string innerName = Put("inner.lnk", inner);
  std::string mapName = Put("map.bin", "bytes");
  LinkedImageWriter nests;
  nests.AddWord(0);
  nests.Nested(0, innerName);
  LinkedImageWriter maps;
  maps.AddWord(0);
  maps.MapFile(mapName);

  // An empty image made by hand, used as the owner of the records that fill the tables.
  LinkedImage* owner = MakeLinkedImage(nullptr, 0);
  ASSERT_NE(owner, nullptr);
  // The owner stands in its own records merely to take up the slots. Releasing nested images
  // through these records would free the owner itself, so the test does not unload it.
  for (int i = 0; i < kImageOwnerSlots; ++i) ASSERT_TRUE(RecordNestedImage(owner, owner));
  EXPECT_FALSE(RecordNestedImage(owner, owner));
  PoolCounts before = Pools();
  EXPECT_EQ(LoadLinkedFile(Put("nests.lnk", nests).c_str()), nullptr);
  EXPECT_EQ(Pools(), before);

  for (int i = 0; i < kImageOwnerSlots; ++i) {
    const uint8_t* base;
    FileHandle* handle = FileOpenMapped(mapName.c_str(), &base);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(RecordMappedFile(owner, handle));
    // Closing at once means the loop holds one handle at a time, so the handle pool cannot run out
    // before the table of mapped files is full.
    CloseFileHandle(handle);  // the slot stays taken
  }
  before = Pools();
  EXPECT_EQ(LoadLinkedFile(Put("maps.lnk", maps).c_str()), nullptr);
  EXPECT_EQ(Pools(), before);  // the mapped file was closed again
  // Drops the records without releasing what they name, which here is the owner itself and handles
  // already closed. The owner can then be freed once, by hand.
  ClearImageOwners();
  FreeLinkedImage(owner);
}

TEST_F(LinkedImageTest, ShortFilesFailWithNothingLeft) {
  LinkedImageWriter w;
  w.AddWord(0);
  w.AddWord(4);
  w.Pointer(0, 4);
  std::string whole = w.Build();
  // The image is 8 bytes behind an 8-byte chunk header. So 5 cuts the first header, 8 leaves no
  // body, 12 cuts the body, 16 leaves a whole image without its table, and 20 cuts the second
  // header. The last cut takes a single byte off the end.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{8}, size_t{12}, size_t{16}, size_t{20},
                     whole.size() - 1}) {
    EXPECT_EQ(LoadLinkedFile(Put("cut.lnk", whole.substr(0, cut)).c_str()), nullptr) << cut;
    EXPECT_EQ(Pools(), (PoolCounts{0, 0, 0, 0})) << cut;
  }
  // A chunk claiming 4 GB is refused before anything is allocated.
  EXPECT_EQ(LoadLinkedFile(Put("huge.lnk", std::string("IMAG\xFF\xFF\xFF\xF0", 8)).c_str()),
            nullptr);
  EXPECT_EQ(LoadLinkedFile(nullptr), nullptr);
  EXPECT_EQ(LoadLinkedFile("data\\missing.lnk"), nullptr);
  EXPECT_EQ(Pools(), (PoolCounts{0, 0, 0, 0}));
}

TEST_F(LinkedImageTest, WorldDirectoryFindsEntriesByName) {
  LinkedImageWriter w;
  w.AddWord(0);
  uint32_t sound = w.AddBytes("sound list");
  // The text before it runs from 4 to 14, so the next entry is moved up to 16.
  w.Align();
  uint32_t map = w.AddBytes("map data");
  // Names are compared by four characters: the shorter "AB" is still found, and a search for
  // "MAPDATA" finds "MAPD".
  w.AddDirectory({{"SOUN", sound}, {"MAPD", map}, {"AB", map}});
  LinkedImage* image = LoadLinkedFile(Put("world.lnk", w).c_str());
  ASSERT_NE(image, nullptr);

  EXPECT_TRUE(FindImageEntry("SOUN").IsNull());  // no world image yet
  // FindImageEntry searches the image set here, so before this call it finds nothing.
  SetWorldImage(image);
  EXPECT_EQ(FindImageEntry("SOUN"), (ImageRef{image, nullptr, nullptr, sound}));
  EXPECT_EQ(FindImageEntry("MAPDATA"), (ImageRef{image, nullptr, nullptr, map}));  // 4 characters
  EXPECT_EQ(FindImageEntry("AB").offset, map);
  EXPECT_TRUE(FindImageEntry("FMV8").IsNull());
  UnloadLinkedFile(image);
  EXPECT_EQ(GetWorldImage(), nullptr);  // an unloaded image is no longer the world

  // A directory that runs off the end of the image finds nothing.
  LinkedImageWriter open;
  // Word 0 points to the directory at 4, which holds one name and, at 8, one pointer. The image
  // ends at 12 with no closing entry, so a search that does not match "SOUN" has to stop at the
  // image's end.
  open.AddWord(0);
  uint32_t at = open.AddBytes("SOUN");
  open.Pointer(open.AddWord(0), 0);
  open.Pointer(0, at);
  image = LoadLinkedFile(Put("open.lnk", open).c_str());
  ASSERT_NE(image, nullptr);
  SetWorldImage(image);
  EXPECT_EQ(FindImageEntry("SOUN").offset, 0u);
  EXPECT_TRUE(FindImageEntry("MAPD").IsNull());
  // Also forgets the world image, though the image itself stays loaded and still has to be
  // unloaded.
  ClearImageOwners();
  EXPECT_EQ(GetWorldImage(), nullptr);
  UnloadLinkedFile(image);
}

TEST_F(LinkedImageTest, MissingPictureIsConvertedAndMapped) {
  // The picture exists only below Alien/Data, so mapping "data\sky.pct" has to produce the file in
  // Data first.
  std::filesystem::create_directories(Folder() + "/Alien/Data");
  std::string picture(70000, '\0');
  // The bytes follow a pattern, so a copy that is cut or shifted shows at the end: the last one,
  // at 69999, must be 9.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7);
  std::ofstream(Folder() + "/Alien/Data/sky.pct", std::ios::binary) << picture;
  LinkedImageWriter w;
  w.AddWord(0);
  w.MapFile("data\\sky.pct");
  w.MappedPointer(0, 69999);
  LinkedImage* image = LoadLinkedFile(Put("sky.lnk", w).c_str());
  ASSERT_NE(image, nullptr);
  ImageRef last = Follow(image, 0);
  ASSERT_NE(last.Bytes(0, 1), nullptr);
  EXPECT_EQ(*last.Bytes(0, 1), static_cast<uint8_t>(69999 * 7));
  UnloadLinkedFile(image);
  EXPECT_TRUE(std::filesystem::exists(Folder() + "/Data/sky.pct"));
  // The .part file must not be left beside the finished picture.
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/Data/sky.pct.part"));
}

TEST_F(LinkedImageTest, ConvertedPicturesStayInsideTheGameFolder) {
  std::filesystem::create_directories(Folder() + "/Alien/Data");
  std::ofstream(Folder() + "/Alien/Data/a.pcs") << "picture";
  std::ofstream(Folder() + "/Alien/Data/a.bmp") << "picture";
  // The source is found although its case differs, and the new file takes the name as it was asked
  // for, a.PCS.
  EXPECT_TRUE(BuildConvertedPicture("Data\\a.PCS"));
  EXPECT_FALSE(BuildConvertedPicture("data\\a.bmp"));  // not a converted kind
  EXPECT_FALSE(BuildConvertedPicture("data\\b.pct"));  // no source
  EXPECT_FALSE(BuildConvertedPicture("..\\outside.pct"));
  // Starting with "data" is not enough; the steps up would leave the game folder.
  EXPECT_FALSE(BuildConvertedPicture("data\\..\\..\\outside.pct"));
  EXPECT_FALSE(BuildConvertedPicture("/tmp/outside.pct"));
  EXPECT_FALSE(BuildConvertedPicture("C:\\outside.pct"));
  EXPECT_FALSE(BuildConvertedPicture(".pct"));
  EXPECT_FALSE(BuildConvertedPicture(nullptr));
  EXPECT_TRUE(std::filesystem::exists(Folder() + "/Data/a.PCS"));
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/Data/a.bmp"));
}

// A coroutine's small stack loads through the main stack.
LinkedImage* gLoaded = nullptr;
// The process function receives just its Process, so the name goes in and the image comes out
// through globals.
std::string gLoadName;
uint32_t LoadFromCoroutine(Process* p) {
  gLoaded = LoadLinkedFile(gLoadName.c_str());
  return 0;
}

TEST_F(LinkedImageTest, LoadsFromACoroutine) {
  ASSERT_TRUE(ProcessSystemStart(0));
  // Four files deep, so the load nests inside itself while it is called from a coroutine.
  gLoadName = Chain(*this, 3);
  ASSERT_NE(ProcessSpawn(0, LoadFromCoroutine, 0), nullptr);
  // One run is enough for the process to finish its load.
  RunProcesses(0);
  ProcessSystemStop();
  // The loaded image outlives the process system, so it is checked and unloaded after the stop.
  ASSERT_NE(gLoaded, nullptr);
  EXPECT_EQ(NestedImagesRecorded(), 3);
  UnloadLinkedFile(gLoaded);
  EXPECT_EQ(Pools(), (PoolCounts{0, 0, 0, 0}));
}

}  // namespace
