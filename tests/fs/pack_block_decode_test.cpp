#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/pack_archive.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Decodes into a destination that starts filled with '-'.
int Decode(const Bytes& source, size_t length, std::string& out) {
  out.assign(length, '-');
  return PackBlockDecode(source.data(), source.size(), reinterpret_cast<uint8_t*>(out.data()),
                         length);
}

TEST(PackBlockDecode, LiteralThenCopyFromOneBack) {
  Bytes source = Of({3, 'x', 'y', 'z', 32, 0});
  std::string out;
  EXPECT_EQ(Decode(source, 6, out), 0);
  EXPECT_EQ(out, "xyzzzz");
  EXPECT_EQ(Decode(source, 5, out), -1);
  EXPECT_EQ(Decode(source, 7, out), -1);
}

TEST(PackBlockDecode, TokenForms) {
  std::string l279(279, 'L'), l280(280, 'M'), l512(512, 'N');
  struct Case {
    const char* what;
    Bytes source;
    std::string expected;
  };
  const Case cases[] = {
      {"literal of 32", Join(Of({0, 0}), Text(std::string(32, 'k'))), std::string(32, 'k')},
      {"literal of 279", Join(Of({0, 247}), Text(l279)), l279},
      // The long forms leave the normal state, so a literal may follow.
      {"literal of 280, then a literal", Join(Join(Of({0, 248}), Text(l280)), Of({1, 'q'})),
       l280 + "q"},
      {"literal of 512, then a literal", Join(Join(Of({0, 249}), Text(l512)), Of({1, 'q'})),
       l512 + "q"},
      // After a literal, a first byte below 32 is a short token: three bytes
      // from ((b1 << 5) | t) + 1 back, then one literal byte; it stays there.
      {"short tokens", Of({1, 'a', 0, 0, 'b', 0, 0, 'c'}), "aaaabbbbc"},
      {"short token from far",
       Join(Join(Of({0, 8}), Text("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN")), Of({7, 1, '!'})),
       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNabc!"},
      {"long copy, then a literal", Of({4, 'a', 'b', 'c', 'd', 224 | 3, 0, 0, 2, 'x', 'y'}),
       "abcdabcdabcdaxy"},
      // Each unit is read whole before it is written, so a copy of 8 from 2
      // back repeats "ab" once, then what lay beyond.
      {"copy of 8 from 2 back by units", Of({2, 'a', 'b', (6 << 5) | 1, 0}), "abab------"},
      // A unit of a copy from fewer than four back reads bytes not yet made.
      {"unit reads ahead", Of({1, 'a', 64, 0}), "aa---"},
      {"empty", Of({}), ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Decode(c.source, c.expected.size(), out), 0) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(PackBlockDecode, RejectsStreamsThatDoNotFit) {
  struct Case {
    const char* what;
    Bytes source;
    size_t length;
  };
  const Case cases[] = {
      {"copy from before the start", Of({1, 'a', 32, 1}), 4},
      {"copy from one before the start", Of({2, 'a', 'b', 32 | 2, 0}), 5},
      {"copy past the end", Of({1, 'a', 224, 0, 255}), 10},
      {"literal past the end", Of({5, 'a', 'b', 'c', 'd', 'e'}), 3},
      {"literal past the source", Of({5, 'a', 'b'}), 5},
      {"long literal past the source", Join(Of({0, 255}), Text("abc")), 32768},
      {"extended literal without its length", Of({0}), 1},
      {"copy without its distance byte", Of({1, 'a', 33}), 4},
      {"long copy without its length", Of({1, 'a', 224, 0}), 10},
      {"short token without its literal", Of({1, 'a', 0, 0}), 5},
      {"nothing made for a destination", Of({}), 1},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Decode(c.source, c.length, out), -1) << c.what;
  }
}

}  // namespace
