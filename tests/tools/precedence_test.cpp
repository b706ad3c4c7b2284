// Which source FileOpen and FileSize take a name from: loose files, then
// pack archives, then zip archives, each kind newest mount first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fs/file_api.h"
#include "tests/fs/temp_folder.h"
#include "tests/fs/test_data.h"
#include "tools/pack_writer.h"
#include "tools/zip_writer.h"

namespace {

TEST(FileSources, LooseThenPackThenZipNewestMountFirst) {
  TempFolder folder;
  folder.Write("Data/readme.txt", "");
  tools::ZipWriter oldZip, newZip;
  oldZip.AddFile("data/qz.db", "old zip", true);
  oldZip.AddFile("data/only-old.txt", "old zip only", true);
  newZip.AddFile("data/qz.db", "new zip", false);
  newZip.AddFile("data/zip.txt", "zip!", true);
  ASSERT_TRUE(oldZip.WriteFile(folder.Host("Data/Old.qzz")));
  ASSERT_TRUE(newZip.WriteFile(folder.Host("Data/New.zip")));
  tools::PackWriter pack;
  pack.Add("data\\qz.db", "pack", true);
  ASSERT_TRUE(pack.WriteFile(folder.Host("Data/Game.pak")));

  Archive* older = ArchiveMount("Data\\Old.qzz", "");
  Archive* newer = ArchiveMount("Data\\New.zip", "");
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(ReadAll("data\\qz.db"), "new zip");
  EXPECT_EQ(ReadAll("data\\only-old.txt"), "old zip only");
  // A pack archive comes before every zip archive, even an older mount.
  Archive* packed = ArchiveMount("Data\\Game.pak", "");
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(ReadAll("data\\qz.db"), "pack");
  EXPECT_EQ(FileSize("data\\qz.db"), 4);
  // A loose file on disk comes first of all.
  folder.Write("Data/QZ.DB", "loose file");
  EXPECT_EQ(ReadAll("data\\qz.db"), "loose file");
  EXPECT_EQ(FileSize("data\\qz.db"), 10);

  std::remove(folder.Host("Data/QZ.DB").c_str());
  EXPECT_EQ(ReadAll("data\\qz.db"), "pack");
  ArchiveUnmount(packed);
  EXPECT_EQ(ReadAll("data\\qz.db"), "new zip");
  EXPECT_EQ(FileSize("data\\qz.db"), 7);
  ArchiveUnmount(newer);
  EXPECT_EQ(ReadAll("data\\qz.db"), "old zip");
  EXPECT_EQ(ReadAll("data\\zip.txt"), "<not found>");
  EXPECT_EQ(FileSize("data\\zip.txt"), -1);
  ArchiveUnmount(older);
  EXPECT_EQ(ReadAll("data\\qz.db"), "<not found>");
}

TEST(FileSources, ABadArchiveLeavesTheOthersServing) {
  TempFolder folder;
  folder.Write("Data/Tyrovast.qzz", "this is no zip archive");
  folder.Write("Data/track.txt", "loose");
  EXPECT_EQ(ArchiveMount("Data\\Tyrovast.qzz", ""), nullptr);
  EXPECT_EQ(ReadAll("data\\track.txt"), "loose");
  // A zip prefix is matched like a pack prefix, and '\' finds '/' names.
  tools::ZipWriter zip;
  zip.AddFile("models/car/a.qz4", "car", true);
  ASSERT_TRUE(zip.WriteFile(folder.Host("Data/cars.zip")));
  Archive* cars = ArchiveMount("data\\cars.zip", "Data\\");
  ASSERT_NE(cars, nullptr);
  EXPECT_EQ(ReadAll("DATA\\Models\\Car\\A.qz4"), "car");
  EXPECT_EQ(ReadAll("Models\\Car\\a.qz4"), "<not found>");
  ArchiveUnmount(cars);
}

}  // namespace
