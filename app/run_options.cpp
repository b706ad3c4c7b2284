/*
 * Turns the argument list into run settings and counts frames against the limit. The parser walks
 * the list once, filling the caller's RunArguments and a second list of the arguments with their
 * paths made absolute. It does not touch gRunOptions, which the frame counter reads, so a parsed
 * frame limit takes effect only once the caller has stored the options there.
 */
#include "app/run_options.h"

#include <cerrno>
#include <cstdlib>

RunOptions gRunOptions;

namespace {

int64_t gFramesDone = 0;

bool ParseCount(const char* text, int64_t* out) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  // The whole text must be the number: "12x", "", "-1" and a value beyond 64 bits fail, and *out
  // then keeps its old value.
  if (!*text || *end || value < 0 || errno == ERANGE) return false;
  *out = value;
  return true;
}

}  // namespace

bool ParseRunArguments(int argc, const char* const* argv, const std::string& startFolder, RunArguments* out,
                       std::string* problem) {
  auto refuse = [&](const std::string& what) {
    *problem = what;
    return false;
  };
  // The folder or file of an option, absolute, in its place in the list.
  auto path = [&](int i, const char* option, std::string* value) {
    *value = argv[i];
    // With startFolder "/home/a", "data" becomes "/home/a/data"; an absolute or empty value passes
    // unchanged.
    if (!value->empty() && (*value)[0] != '/') {
      if (startFolder.empty())
        return refuse(std::string(option) + " " + *value + ": the folder it is relative to cannot be read");
      *value = startFolder + "/" + *value;
    }
    out->arguments.push_back(*value);
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    out->arguments.push_back(arg);
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      return true;
    } else if (arg == "--headless") {
      out->options.headless = true;
    } else if (arg == "--fast") {
      out->options.fast = true;
    } else if (arg == "--frames") {
      // The index moves onto the value here, so the loop does not read it again as an argument. 0
      // is accepted and means no limit.
      if (!hasValue || !ParseCount(argv[++i], &out->options.frameLimit))
        return refuse("--frames needs a number of frames");
      out->arguments.push_back(argv[i]);
    } else if (arg == "--home") {
      if (!hasValue) return refuse("--home needs a folder");
      if (!path(++i, "--home", &out->home)) return false;
    } else if (arg == "--data") {
      if (!hasValue) return refuse("--data needs a folder");
      if (!path(++i, "--data", &out->data)) return false;
    } else if (arg == "--input") {
      if (!hasValue) return refuse("--input needs an input script");
      if (!path(++i, "--input", &out->inputScript)) return false;
    } else if (arg == "--screenshot-every" || arg == "--screenshot-scene-every") {
      int64_t every = 0;
      // Both values are checked before the index moves; path() then records the folder itself, so
      // only the count is pushed below.
      if (i + 2 >= argc || !ParseCount(argv[i + 1], &every) || every == 0 || !*argv[i + 2])
        return refuse(arg + " needs a frame count above 0 and a folder");
      out->screenshotEvery = every;
      // The two options share these fields, so the later one on the line wins.
      out->screenshotPerScene = arg == "--screenshot-scene-every";
      out->arguments.push_back(argv[++i]);
      if (!path(++i, arg.c_str(), &out->screenshotDir)) return false;
    } else if (arg == "--audio-out") {
      if (!hasValue) return refuse("--audio-out needs a file");
      if (!path(++i, "--audio-out", &out->audioOut)) return false;
    } else if (arg.rfind("--", 0) == 0) {
      return refuse("unknown option " + arg);
    } else {
      if (!out->commandLine.empty()) out->commandLine += ' ';
      out->commandLine += arg;
    }
  }
  return true;
}

bool RunFrameCounted() {
  ++gFramesDone;
  // With a limit of 3 the third call is the first to return true, and later calls stay true until
  // the count is reset.
  return gRunOptions.frameLimit > 0 && gFramesDone >= gRunOptions.frameLimit;
}

int64_t RunFramesDone() { return gFramesDone; }

void RunFramesReset() { gFramesDone = 0; }
