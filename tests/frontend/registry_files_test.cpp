#include "frontend/arcade/registry_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "frontend/arcade/registry_store.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/durable_file.h"
#include "tests/small_disk.h"
#include "tests/temp_folder.h"

namespace {

constexpr int kHKCU = platform::kRegistryCurrentUser;
const std::string kHeader =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\r\n";

// The registry, the home folder (for "Blazecore.reg") and the game folder
// (for the contest files) all in one temporary folder.
class RegistryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = platform::HomeFolder();
    savedGame_ = platform::GameFolder();
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(platform::SetHomeFolder(folder_.path()));
    ASSERT_TRUE(platform::SetGameFolder(folder_.path()));
    ASSERT_TRUE(platform::RegistryOpenStore(folder_.path() + "/hives"));
  }
  void TearDown() override {
    platform::SetHomeFolder(savedHome_);
    platform::SetGameFolder(savedGame_);
    platform::PathsFlushCache();
    platform::DebugOutputSetFile("");
    platform::DebugOutputSetQuiet(false);
  }
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(folder_.path() + "/" + name, std::ios::binary) << text;
    platform::PathsFlushCache();
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(folder_.path() + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A registry with nothing in it, as after a lost registry.
  void FreshRegistry() {
    ASSERT_TRUE(platform::RegistryOpenStore(Hives(++fresh_)));
  }
  std::string Hives(int n) const { return folder_.path() + "/hives" + (n ? std::to_string(n) : ""); }
  // The current-user hive file of the registry in use.
  std::string UserHive() const { return Hives(fresh_) + "/HKEY_CURRENT_USER.reg"; }
  // The registry's files read again, as at the next start.
  void Restart() { ASSERT_TRUE(platform::RegistryOpenStore(Hives(fresh_))); }
  std::filesystem::perms OthersBits(const std::string& name) {
    return std::filesystem::status(folder_.path() + "/" + name).permissions() &
           (std::filesystem::perms::group_all | std::filesystem::perms::others_all);
  }
  bool Has(const char* name) {
    platform::RegistryValue v;
    return platform::RegistryGetValue(kHKCU, kArcadeRegistryKey, name, &v);
  }
  // The home folder, with the backup, and the registry on a small
  // filesystem of their own; false, with the reason, where none can be made.
  bool OnSmallDisk(SmallDisk* disk, std::string* why) {
    const std::string home = folder_.path() + "/disk";
    if (!disk->Mount(home, 1 << 20, why)) return false;
    EXPECT_TRUE(platform::SetHomeFolder(home));
    EXPECT_TRUE(platform::RegistryOpenStore(home + "/hives"));
    return true;
  }
  // The arcade key's DWORD as the hives in folder hold it on disk.
  static uint32_t OnDisk(const std::string& folder, const char* name) {
    platform::RegistryStore reread;
    platform::RegistryValue value;
    if (!reread.Open(folder) || !reread.GetValue(kHKCU, kArcadeRegistryKey, name, &value) || value.data.size() != 4)
      return 0xffffffffu;
    return uint32_t(value.data[0]) | uint32_t(value.data[1]) << 8 | uint32_t(value.data[2]) << 16 |
           uint32_t(value.data[3]) << 24;
  }

  TempFolder folder_;
  std::string savedHome_, savedGame_;
  int fresh_ = 0;
};

TEST_F(RegistryFiles, ExportWritesTheEditorFormatAndReadsBackIntoALostRegistry) {
  ASSERT_EQ(RegSetInt("Credits", 3), kRegResultOk);
  ASSERT_EQ(RegSetFloat("BT_4_0", 36000.0f), kRegResultOk);
  ASSERT_EQ(RegSetString("Name", "It's \"Ace\" = 1"), kRegResultOk);
  const uint8_t none = 0;
  ASSERT_TRUE(platform::RegistrySetValue(kHKCU, kArcadeRegistryKey, "Empty",
                                         platform::kRegBinary, &none, 0));
  ASSERT_TRUE(ExportRegistryFile());
  // The key's write sequence comes in with the first value set, and counts
  // the three values the game set.
  EXPECT_EQ(ReadFile("Blazecore.reg"), kHeader +
                                           "\"Credits\"=dword:00000003\r\n"
                                           "\"WriteSequence\"=dword:00000003\r\n"
                                           "\"BT_4_0\"=hex:00,a0,0c,47\r\n"
                                           "\"Name\"=\"It's \"Ace\" = 1\"\r\n"
                                           "\"Empty\"=hex:\r\n"
                                           "\r\n");
  FreshRegistry();
  EXPECT_EQ(ImportRegistryFiles(), 1);
  EXPECT_EQ(RegGetInt("Credits", 0), 3);
  EXPECT_EQ(RegGetFloat("BT_4_0", 0.0f), 36000.0f);
  EXPECT_STREQ(RegGetString("Name", ""), "It's \"Ace\" = 1");
  platform::RegistryValue empty;
  ASSERT_TRUE(platform::RegistryGetValue(kHKCU, kArcadeRegistryKey, "Empty", &empty));
  EXPECT_EQ(empty.type, platform::kRegBinary);
  EXPECT_TRUE(empty.data.empty());
}

TEST_F(RegistryFiles, AValueTheFormatCannotCarryIsLeftOutAndTheRestReadsBack) {
  ASSERT_EQ(RegSetString("Broken", "two\r\nlines"), kRegResultOk);
  ASSERT_EQ(RegSetInt("Coins", 7), kRegResultOk);
  ASSERT_TRUE(ExportRegistryFile());
  FreshRegistry();
  EXPECT_EQ(ImportRegistryFiles(), 1);
  EXPECT_FALSE(Has("Broken"));
  EXPECT_EQ(RegGetInt("Coins", 0), 7);
}

TEST_F(RegistryFiles, ABadLineIsSkippedAndEveryOtherLineImported) {
  const std::string badLines[] = {
      "\"A\"=dword:0000000g",     // no hexadecimal digit
      "\"A\"=dword:0000001",      // seven digits
      "\"A\"=\"no closing quote",
      "\"A\"=hex:0,a0",           // half a pair
      "\"A\"=hex:00,",            // comma then nothing
      "\"A\"=hex:00;01",
      "\"A\"=qword:01",           // unknown type
      "\"A\"dword:00000001",      // no "= after the name
      "garbage",
      "\"A\"=\"bare\nline\"",
      std::string("\"A\"=\"zero\0byte\"", 15),
      // Names the registry cannot hold: each costs its own line only.
      "\"A\tB\"=dword:00000001",
      "\"A\x01\"=dword:00000001",
      "\"\x1f\"=\"text\"",
  };
  for (const std::string& line : badLines) {
    WriteFile("Blazecore.reg", kHeader + "\"Before\"=dword:00000001\r\n" + line +
                                   "\r\n\"After\"=dword:00000002\r\n\r\n");
    FreshRegistry();
    EXPECT_EQ(ImportRegistryFiles(), 1) << line;
    EXPECT_EQ(RegGetInt("Before", 0), 1) << line;
    EXPECT_EQ(RegGetInt("After", 0), 2) << line;
    EXPECT_FALSE(Has("A")) << line;
  }
  // A digit edited in upper case reads as its value.
  WriteFile("Blazecore.reg", kHeader + "\"A\"=dword:0000002A\r\n\"B\"=hex:00,A0,0C,47\r\n");
  FreshRegistry();
  EXPECT_EQ(ImportRegistryFiles(), 1);
  EXPECT_EQ(RegGetInt("A", 0), 42);
  EXPECT_EQ(RegGetFloat("B", 0.0f), 36000.0f);
  // No key line: nothing at all.
  WriteFile("Blazecore.reg", "\"Good\"=dword:00000001\r\n");
  FreshRegistry();
  EXPECT_EQ(ImportRegistryFiles(), 0);
  EXPECT_FALSE(Has("Good"));
  // The skip names the file and the line.
  const std::string log = folder_.path() + "/debug.log";
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  WriteFile("Blazecore.reg", kHeader + "\"Good\"=dword:00000001\r\n\"A\"=dword:0000000g\r\n");
  ImportRegistryFiles();
  platform::DebugOutputSetFile("");
  EXPECT_NE(ReadFile("debug.log").find("Blazecore.reg line 5:"), std::string::npos)
      << ReadFile("debug.log");
}

TEST_F(RegistryFiles, ACutBackupBringsBackEveryWholeLine) {
  ASSERT_EQ(RegSetInt("Credits", 3), kRegResultOk);
  ASSERT_EQ(RegSetFloat("BT_4_0", 36000.0f), kRegResultOk);
  ASSERT_EQ(RegSetInt("Coins", 0x12345678), kRegResultOk);
  ASSERT_TRUE(ExportRegistryFile());
  const std::string whole = ReadFile("Blazecore.reg");
  // Cut inside the last value's digits, as a power cut might leave it.
  WriteFile("Blazecore.reg", whole.substr(0, whole.find("dword:1234") + 10));
  FreshRegistry();
  EXPECT_EQ(ImportRegistryFiles(), 1);
  EXPECT_EQ(RegGetInt("Credits", 0), 3);
  EXPECT_EQ(RegGetFloat("BT_4_0", 0.0f), 36000.0f);
  EXPECT_FALSE(Has("Coins"));
}

TEST_F(RegistryFiles, ContestFilesGetTheirPrefixesAndLeaveLocalRecordsAlone) {
  ASSERT_EQ(RegSetFloat("BT_4_0", 50.0f), kRegResultOk);
  WriteFile("world.reg", kHeader + "\"BT_4_0\"=hex:00,00,c8,42\r\n\r\n");
  WriteFile("national.reg", kHeader + "\"BT_4_0\"=hex:00,00,48,42\r\n");
  WriteFile("REGIONAL.reg", kHeader + "\"BT_4_0\"=hex:00,00,20,42");  // no closing line end
  EXPECT_EQ(ImportRegistryFiles(), 3);
  EXPECT_EQ(RegGetFloat("ICW_BT_4_0", 0.0f), 100.0f);
  EXPECT_EQ(RegGetFloat("ICN_BT_4_0", 0.0f), 50.0f);
  EXPECT_EQ(RegGetFloat("ICR_BT_4_0", 0.0f), 40.0f);
  EXPECT_EQ(RegGetFloat("BT_4_0", 0.0f), 50.0f);
  // With the prefix a name holds at most 251 characters.
  WriteFile("world.reg", kHeader + "\"" + std::string(252, 'n') + "\"=dword:00000001\r\n");
  WriteFile("national.reg", kHeader + "\"" + std::string(251, 'n') + "\"=dword:00000001\r\n");
  platform::DebugOutputSetQuiet(true);
  EXPECT_EQ(ImportRegistryFiles(), 3);
  EXPECT_TRUE(Has(("ICN_" + std::string(251, 'n')).c_str()));
  EXPECT_FALSE(Has(("ICW_" + std::string(252, 'n')).c_str()));
}

TEST_F(RegistryFiles, OfAFileOverItsLimitTheWholeLinesWithinItAreImported) {
  struct Case {
    const char* file;
    size_t limit;
    const char* prefix;
  };
  for (const Case& c : {Case{"Blazecore.reg", kExportFileBytes, ""},
                        Case{"world.reg", kContestFileBytes, "ICW_"}}) {
    std::string text = kHeader;
    int i = 0;
    // Text lines of 1000 bytes up to 10 bytes or more short of the limit.
    const std::string x(987, 'x');
    char name[16];
    while (text.size() + 1000 <= c.limit - 10) {
      std::snprintf(name, sizeof name, "V%05d", i++);
      text += std::string("\"") + name + "\"=\"" + x + "\"\r\n";
    }
    std::snprintf(name, sizeof name, "V%05d", i - 1);
    const std::string lastWhole = name;
    // The limit falls inside this line of 1,026 bytes.
    text += "\"Cut\"=hex:";
    for (int b = 0; b < 340; ++b) text += b ? ",01" : "01";
    text += "\r\n\"Past\"=dword:00000001\r\n\r\n";
    ASSERT_GT(text.size(), c.limit);
    WriteFile(c.file, text);
    FreshRegistry();
    EXPECT_EQ(ImportRegistryFiles(), 1) << c.file;
    std::string prefix = c.prefix;
    EXPECT_TRUE(Has((prefix + "V00000").c_str())) << c.file;
    EXPECT_TRUE(Has((prefix + lastWhole).c_str())) << c.file;
    EXPECT_FALSE(Has((prefix + "Cut").c_str())) << c.file;
    EXPECT_FALSE(Has((prefix + "Past").c_str())) << c.file;
    std::filesystem::remove(folder_.path() + "/" + c.file);
  }
}

TEST_F(RegistryFiles, TheGameNeverRefusesItsOwnBackup) {
  // Contest copies (they come back from the contest files) and more values
  // of the cabinet's own than the start-up reads back.
  const std::string text1000(1000, 'x');
  for (const char* prefix : {"ICW_", "ICN_", "ICR_"})
    for (int t = 0; t < 10; ++t)
      ASSERT_EQ(RegSetString((std::string(prefix) + "BTN_" + std::to_string(t) + "_0").c_str(), text1000.c_str()),
                kRegResultOk);
  ASSERT_EQ(RegSetInt("Credits", 3), kRegResultOk);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(RegSetString(("Z" + std::to_string(i)).c_str(), text1000.c_str()), kRegResultOk);
  ASSERT_TRUE(ExportRegistryFile());
  const std::string text = ReadFile("Blazecore.reg");
  EXPECT_LE(text.size(), kExportFileBytes);
  EXPECT_EQ(text.find("ICW_"), std::string::npos);
  // What it wrote reads back whole into a lost registry.
  FreshRegistry();
  EXPECT_EQ(ImportRegistryFiles(), 1);
  EXPECT_EQ(RegGetInt("Credits", 0), 3);
  EXPECT_TRUE(Has("Z0"));
}

// Every change reaches the registry before the backup, so a stop between
// the two leaves the backup behind: it brings back only what the registry
// lost, unless the registry is the older of the two.
TEST_F(RegistryFiles, TheBackupReplacesTheRegistrysValuesOnlyWhereItIsTheNewer) {
  struct Case {
    const char* what;
    // What happens between the backup of Credits 1 and BL_5_0 50 s and the
    // next start, which imports it.
    std::function<void()> meanwhile;
    int32_t credits;
    float record;
  };
  const Case cases[] = {
      {"a coin and a record reach the registry, the stop comes before their backup",
       [] {
         ASSERT_EQ(RegSetInt("Credits", 2), kRegResultOk);
         ASSERT_EQ(RegSetFloat("BL_5_0", 37.0f), kRegResultOk);
       },
       2, 37.0f},
      {"the registry is lost", [this] { FreshRegistry(); }, 1, 50.0f},
      {"the registry is put back from a copy older than the backup",
       [this] {
         const std::string copy = UserHive() + ".copy";
         std::filesystem::copy_file(UserHive(), copy);
         ASSERT_EQ(RegSetInt("Credits", 3), kRegResultOk);
         ASSERT_TRUE(ExportRegistryFile());
         std::filesystem::rename(copy, UserHive());
       },
       3, 50.0f},
      {"a damaged registry lost the credits' line, and the start-up wrote their default",
       [this] {
         ASSERT_EQ(RegSetFloat("BL_5_0", 37.0f), kRegResultOk);
         std::ifstream in(UserHive(), std::ios::binary);
         std::string hive((std::istreambuf_iterator<char>(in)), {});
         const size_t line = hive.find("\"Credits\"");
         hive.erase(line, hive.find("\r\n", line) + 2 - line);
         std::ofstream(UserHive(), std::ios::binary) << hive;
         Restart();
         EXPECT_EQ(RegGetInt("Credits", 0), 0);
       },
       1, 37.0f},
      {"a damaged registry lost the credits' line, and a start that stopped before its import read them",
       [this] {
         std::ifstream in(UserHive(), std::ios::binary);
         std::string hive((std::istreambuf_iterator<char>(in)), {});
         in.close();
         const size_t line = hive.find("\"Credits\"");
         hive.erase(line, hive.find("\r\n", line) + 2 - line);
         std::ofstream(UserHive(), std::ios::binary) << hive;
         Restart();
         RegHoldDefaultsUntilImport(true);
         EXPECT_EQ(RegGetInt("Credits", 0), 0);
         // Nothing of it reached the disk, where the next run's import
         // would take it for the cabinet's own; nor is the backup
         // written over before it has been read.
         EXPECT_FALSE(ExportRegistryFile());
         RegHoldDefaultsUntilImport(false);
         std::ifstream after(UserHive(), std::ios::binary);
         const std::string kept((std::istreambuf_iterator<char>(after)), {});
         EXPECT_EQ(kept.find("\"Credits\""), std::string::npos);
       },
       1, 50.0f},
  };
  for (const Case& c : cases) {
    FreshRegistry();
    ASSERT_EQ(RegSetInt("Credits", 1), kRegResultOk);
    ASSERT_EQ(RegSetFloat("BL_5_0", 50.0f), kRegResultOk);
    ASSERT_TRUE(ExportRegistryFile());
    c.meanwhile();
    Restart();
    EXPECT_EQ(ImportRegistryFiles(), 1) << c.what;
    EXPECT_EQ(RegGetInt("Credits", 0), c.credits) << c.what;
    EXPECT_EQ(RegGetFloat("BL_5_0", 0.0f), c.record) << c.what;
  }
}

// A hive file the game cannot read (here a folder in its place) shows an
// empty key: it never replaces the backup, which still holds every value.
TEST_F(RegistryFiles, ARegistryTheGameCouldNotReadIsNeverExported) {
  ASSERT_EQ(RegSetInt("Credits", 3), kRegResultOk);
  ASSERT_EQ(RegSetString("LocalName", "Arcade"), kRegResultOk);
  ASSERT_TRUE(ExportRegistryFile());
  const std::string backup = ReadFile("Blazecore.reg");
  std::filesystem::create_directories(Hives(++fresh_) + "/HKEY_CURRENT_USER.reg");
  Restart();
  EXPECT_NE(RegSetInt("Credits", 4), kRegResultOk);
  EXPECT_FALSE(ExportRegistryFile());
  EXPECT_EQ(ReadFile("Blazecore.reg"), backup);
}

// The backup holds the internet password, as the hives do: for its owner
// only, also a backup an older game left readable by all.
TEST_F(RegistryFiles, TheBackupIsForItsOwnerOnly) {
  ASSERT_EQ(RegSetString("InternetPassword", "secret"), kRegResultOk);
  WriteFile("Blazecore.reg", kHeader + "\"Credits\"=dword:00000001\r\n");
  std::filesystem::permissions(folder_.path() + "/Blazecore.reg",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  EXPECT_EQ(ImportRegistryFiles(), 1);
  EXPECT_EQ(OthersBits("Blazecore.reg"), std::filesystem::perms::none);
  std::filesystem::remove(folder_.path() + "/Blazecore.reg");
  ASSERT_TRUE(ExportRegistryFile());
  EXPECT_EQ(OthersBits("Blazecore.reg"), std::filesystem::perms::none);
}

// A coin counted and a credit spent while the home's disk is full are held
// and reach the registry and the backup once the disk has room: the next
// start has them, and a second change made meanwhile is the one kept.
TEST_F(RegistryFiles, ACoinAndACreditSpentOnAFullDiskReachTheRegistryAndTheBackupOnceItHasRoom) {
  SmallDisk disk;
  std::string why;
  if (!OnSmallDisk(&disk, &why)) GTEST_SKIP() << "no small filesystem for the test: " << why;
  const std::string hives = folder_.path() + "/disk/hives";
  struct Case {
    const char* what;
    int32_t before, during, after;
  } cases[] = {
      {"a coin", 1, 2, 2},
      {"a credit spent", 2, 1, 1},
      {"a coin, then a credit spent", 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(RegSetValues({{"Credits", c.before}, {"Coins", 0}}), kRegResultOk);
    ASSERT_TRUE(ExportRegistryFile());
    disk.Fill();
    EXPECT_EQ(RegSetValues({{"Credits", c.during}, {"Coins", 0}}), kRegResultOk);
    EXPECT_FALSE(ExportRegistryFile());
    if (c.after != c.during) {
      EXPECT_EQ(RegSetInt("Credits", c.after), kRegResultOk);
      EXPECT_FALSE(ExportRegistryFile());
    }
    // The game goes on with what it counted; the disk still has the old.
    EXPECT_EQ(RegGetInt("Credits", 0), c.after);
    EXPECT_EQ(OnDisk(hives, "Credits"), uint32_t(c.before));
    disk.Empty();
    EXPECT_EQ(platform::WriteKeptFiles(), 0u);
    EXPECT_EQ(OnDisk(hives, "Credits"), uint32_t(c.after));
    EXPECT_EQ(ReadFile("disk/Blazecore.reg"), BuildRegistryExport());
    // The next start.
    ASSERT_TRUE(platform::RegistryOpenStore(hives));
    EXPECT_EQ(ImportRegistryFiles(), 1);
    EXPECT_EQ(RegGetInt("Credits", 0), c.after);
  }
}

// A lost registry met by a full disk at the start: the backup's values are
// held in the registry all the same, so an export made once the disk has
// room holds every one of them, and so does the registry on disk.
TEST_F(RegistryFiles, ALostRegistryMetByAFullDiskAtTheStartLosesNothingOfTheBackup) {
  SmallDisk disk;
  std::string why;
  if (!OnSmallDisk(&disk, &why)) GTEST_SKIP() << "no small filesystem for the test: " << why;
  std::vector<RegSetting> day;
  for (int i = 0; i < 40; ++i) day.emplace_back("Value" + std::to_string(i), int32_t(i + 100));
  ASSERT_EQ(RegSetValues(day), kRegResultOk);
  ASSERT_EQ(RegSetString("LocalName", "Arcade"), kRegResultOk);
  ASSERT_TRUE(ExportRegistryFile());
  const std::string backup = ReadFile("disk/Blazecore.reg");
  const std::string lost = folder_.path() + "/disk/lost";
  ASSERT_TRUE(platform::RegistryOpenStore(lost));
  disk.Fill();
  RegHoldDefaultsUntilImport(true);
  EXPECT_EQ(ImportRegistryFiles(), 1);
  EXPECT_EQ(RegGetInt("Value39", 0), 139);
  EXPECT_STREQ(RegGetString("LocalName", ""), "Arcade");
  EXPECT_EQ(RegGetInt("Credits", 0), 0);  // a default written meanwhile
  EXPECT_FALSE(ExportRegistryFile());
  EXPECT_EQ(ReadFile("disk/Blazecore.reg"), backup);
  disk.Empty();
  EXPECT_EQ(platform::WriteKeptFiles(), 0u);
  ASSERT_TRUE(ExportRegistryFile());
  const std::string after = ReadFile("disk/Blazecore.reg");
  for (int i = 0; i < 40; ++i)
    EXPECT_NE(after.find("\"Value" + std::to_string(i) + "\"=dword:"), std::string::npos) << i << "\n" << after;
  EXPECT_NE(after.find("\"LocalName\"=\"Arcade\""), std::string::npos) << after;
  EXPECT_EQ(OnDisk(lost, "Value39"), 139u);
}

// A backup that is there but cannot be read at the start (here a link to a
// folder) is never written over in that run: the key exported would lack
// its values.
TEST_F(RegistryFiles, ABackupTheStartCouldNotReadIsNeverWrittenOver) {
  ASSERT_EQ(RegSetInt("Credits", 3), kRegResultOk);
  std::filesystem::create_directory(folder_.path() + "/elsewhere");
  std::filesystem::create_symlink(folder_.path() + "/elsewhere", folder_.path() + "/Blazecore.reg");
  FreshRegistry();
  EXPECT_EQ(ImportRegistryFiles(), 0);
  EXPECT_FALSE(ExportRegistryFile());
  EXPECT_EQ(platform::KeptFileWrites(), 0u);
  EXPECT_TRUE(std::filesystem::is_symlink(folder_.path() + "/Blazecore.reg"));
  // The next start that can read it brings its values back.
  std::filesystem::remove(folder_.path() + "/Blazecore.reg");
  WriteFile("Blazecore.reg", kHeader + "\"Credits\"=dword:00000003\r\n");
  FreshRegistry();
  EXPECT_EQ(ImportRegistryFiles(), 1);
  EXPECT_EQ(RegGetInt("Credits", 0), 3);
  EXPECT_TRUE(ExportRegistryFile());
}

// A backup copied by another program, in each line ending it may come in,
// met by a lost registry: CR LF and LF alone (a copy made in text mode) are
// read as the hives are, and bring back the credits, the coins and the lap
// record; CR alone and UTF-16 text are not read, said so, and never
// written over, so an operator's copy back in CR LF brings them back.
TEST_F(RegistryFiles, ABackupInEachLineEndingWithTheRegistryLost) {
  ASSERT_EQ(RegSetValues({{"Credits", 7}, {"Coins", 1}, {"BL_5_0", 41.5f}, {"BLN_5_0", "ANN"}}), kRegResultOk);
  ASSERT_TRUE(ExportRegistryFile());
  const std::string crlf = ReadFile("Blazecore.reg");
  const auto ending = [&](const char* end) {
    std::string text;
    for (size_t at = 0, next; at < crlf.size(); at = next + 2) {
      next = crlf.find("\r\n", at);
      text += crlf.substr(at, next - at) + end;
    }
    return text;
  };
  std::string utf16 = "\xff\xfe";
  for (char c : crlf) utf16 += std::string{c, '\0'};
  const struct {
    const char* name;
    std::string text;
    const char* why;  // empty: read
  } copies[] = {
      {"CR LF", crlf, ""},
      {"LF", ending("\n"), ""},
      {"CR", ending("\r"), "its lines end in CR alone"},
      {"UTF-16", utf16, "it is UTF-16 text"},
  };
  for (const auto& copy : copies) {
    SCOPED_TRACE(copy.name);
    FreshRegistry();
    WriteFile("Blazecore.reg", copy.text);
    platform::DebugOutputSetFile(folder_.path() + "/case.log");
    const int imported = ImportRegistryFiles();
    const bool read = *copy.why == 0;
    EXPECT_EQ(imported, read ? 1 : 0);
    EXPECT_EQ(ExportRegistryFile(), read);
    platform::DebugOutputSetFile("");
    const std::string log = ReadFile("case.log");
    std::filesystem::remove(folder_.path() + "/case.log");
    if (read) {
      EXPECT_EQ(RegGetInt("Credits", 0), 7);
      EXPECT_EQ(RegGetInt("Coins", 0), 1);
      EXPECT_EQ(RegGetFloat("BL_5_0", 0.0f), 41.5f);
      EXPECT_STREQ(RegGetString("BLN_5_0", ""), "ANN");
      EXPECT_EQ(ReadFile("Blazecore.reg"), crlf);
    } else {
      EXPECT_NE(log.find(std::string("Blazecore.reg: ") + copy.why), std::string::npos) << log;
      EXPECT_EQ(ReadFile("Blazecore.reg"), copy.text) << "written over";
    }
  }
  // The operator's copy back in CR LF.
  WriteFile("Blazecore.reg", crlf);
  FreshRegistry();
  EXPECT_EQ(ImportRegistryFiles(), 1);
  EXPECT_EQ(RegGetInt("Credits", 0), 7);
  EXPECT_TRUE(ExportRegistryFile());
}

// A line whose name the registry cannot hold is skipped alone also where
// the backup is the newer: a registry put back from an older copy still
// gets the backup's credits.
TEST_F(RegistryFiles, ABackupLineNamedWithAControlCharacterCostsOnlyItself) {
  ASSERT_EQ(RegSetInt("Credits", 1), kRegResultOk);
  ASSERT_TRUE(ExportRegistryFile());
  const std::string copy = UserHive() + ".copy";
  std::filesystem::copy_file(UserHive(), copy);
  ASSERT_EQ(RegSetInt("Credits", 4), kRegResultOk);
  ASSERT_TRUE(ExportRegistryFile());
  std::filesystem::rename(copy, UserHive());
  WriteFile("Blazecore.reg", ReadFile("Blazecore.reg") + "\"Odd\tName\"=dword:00000001\r\n");
  Restart();
  EXPECT_EQ(ImportRegistryFiles(), 1);
  EXPECT_EQ(RegGetInt("Credits", 0), 4);
}

TEST(HexDigits, AreWrittenLowerCaseReadInEitherCaseAndAnythingElseIsZero) {
  EXPECT_EQ(HexDigit(0), '0');
  EXPECT_EQ(HexDigit(10), 'a');
  EXPECT_EQ(HexDigit(15), 'f');
  EXPECT_EQ(HexDigit(16), '0');
  EXPECT_EQ(HexDigit(-1), '0');
  EXPECT_EQ(HexPair('a', '0'), 0xa0);
  EXPECT_EQ(HexPair('A', 'f'), 0xaf);
  EXPECT_EQ(HexPair('g', 'z'), 0x00);
}

}  // namespace
