// Every descriptor the game keeps open is closed when the program runs
// another (the daily restart runs the game again in its own process, the
// reboot command is started from it): none reaches the new image.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/audio.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/instance.h"
#include "platform/mapped_file.h"
#include "platform/netplay.h"
#include "platform/paths.h"
#include "platform/ports.h"
#include "platform/serial.h"
#include "tests/pty_pair.h"
#include "tests/temp_folder.h"

namespace {

// Collects the numbers listed in /proc/self/fd. The listing needs a descriptor of its own, which
// is left out because it is closed before the set is returned. If the folder cannot be opened, the
// set is empty.
std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // "." and ".." hold no digits, so strtol leaves end at the start of the name and they are
    // skipped.
    if (end != entry->d_name && !*end && fd != dirfd(dir)) fds.insert(int(fd));
  }
  closedir(dir);
  return fds;
}

// No other program is run here: each case opens its thing, and every descriptor that was not in
// the starting set must carry FD_CLOEXEC, the flag that makes exec close it. Closing must then
// bring back the starting set.
TEST(Descriptors, EveryOneTheGameKeepsOpenClosesWhenItRunsAnother) {
  TempFolder folder;
  const std::string root = folder.path();
  ASSERT_TRUE(platform::SetHomeFolder(root));
  ASSERT_TRUE(platform::SetGameFolder(root));
  const std::string log = root + "/tyrovast.log";
  std::ofstream(root + "/picture.bin") << "pixels";
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  platform::DebugOutputSetQuiet(true);
  const std::string line(100, 'x');

  // What stays open between the open and the close, and its close.
  std::shared_ptr<void> held;
  FILE* file = nullptr;
  platform::MappedView view;
  struct Case {
    const char* what;
    std::function<void()> open, close;
  } cases[] = {
      {"the log", [&] { platform::DebugOutputSetFile(log); }, [] { platform::DebugOutputSetFile(""); }},
      {"the log started over at the start",
       [&] {
         // Two lines of 101 bytes make 202, over the bound of 64. The temporary stream closes at
         // the end of the statement, so the bytes are on disk before the log is opened and its
         // descriptor is not counted.
         std::ofstream(log) << line << "\n" << line << "\n";
         platform::DebugOutputSetFile(log, 64);
       },
       [] { platform::DebugOutputSetFile(""); }},
      {"the log started over as lines come",
       [&] {
         platform::DebugOutputSetFile(log, 128);
         // One line of 101 bytes is within the bound of 128, two are not.
         platform::DebugOutput((line + "\n").c_str());
         platform::DebugOutput((line + "\n").c_str());
       },
       [] { platform::DebugOutputSetFile(""); }},
      {"a game file read", [&] { file = platform::PathOpen("PICTURE.BIN", "rb"); }, [&] { std::fclose(file); }},
      {"a game file written", [&] { file = platform::PathOpen("new.txt", "wb"); }, [&] { std::fclose(file); }},
      {"a mapped game file", [&] { platform::MapFileForReading("picture.bin", &view); },
       [&] { platform::UnmapFile(&view); }},
      {"the sound written to a file", [&] { platform::AudioWavFileOpen((root + "/out.wav").c_str(), nullptr); },
       [] { platform::AudioWavFileClose(); }},
      {"a network link",
       [&] {
         std::shared_ptr<platform::NetplayLink> link = platform::NetplayMakeUdpLink();
         link->Bind(0);
         // A shared_ptr<void> keeps the deleter it was made with, so held.reset() destroys the
         // link as its real type.
         held = link;
       },
       [&] { held.reset(); }},
      {"the LED display's serial line",
       [&] {
         platform::SerialSetDevice("COM1", pty.Slave());
         held = platform::SerialOpen("COM1", 19200);
       },
       [&] {
         held.reset();
         platform::SerialSetDevice("COM1", "");
       }},
      {"the lamps' record file", [&] { held = platform::OpenParallelPortRecordFile(root + "/lamps"); },
       [&] { held.reset(); }},
      {"the home folder's lock",
       [&] {
         auto lock = std::make_shared<platform::InstanceLock>();
         lock->Acquire("tyrovast_semaphore");
         held = lock;
       },
       [&] { held.reset(); }},
      {"the game folder's lock",
       [&] {
         auto lock = std::make_shared<platform::InstanceLock>();
         lock->AcquireFolder(root);
         held = lock;
       },
       [&] { held.reset(); }},
  };
  // Taken after the pty pair is made, so its descriptors count as already open.
  const std::set<int> before = OpenDescriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    int opened = 0;
    for (int fd : OpenDescriptors()) {
      if (before.count(fd)) continue;
      ++opened;
      EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd << " goes on into another program";
    }
    // The open steps do not check their own results; without this, a failed one would pass with no
    // descriptor tested.
    EXPECT_GT(opened, 0) << "nothing was opened";
    c.close();
    // The starting set is not taken again between cases, so a leak here would also count as opened
    // in the next ones.
    EXPECT_EQ(OpenDescriptors(), before) << "left open";
  }
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
