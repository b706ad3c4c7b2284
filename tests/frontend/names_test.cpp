/*
 * Runs the arcade text and number helpers over tables of inputs and expected results. The
 * formatters for times, ordinals, keys and buttons write into a buffer the test owns and get its
 * size with it, while the lookups return an index or a string to compare. Track numbers are
 * checked in both directions, ending with a round trip. A failed table case prints its input, so
 * the row can be found.
 */
#include "frontend/arcade/names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>


namespace {

// The texts come from the game's own English table.
class Names : public ::testing::Test {};

// Hundredths are cut, not rounded: 83.456 gives 01:23.45, and 59.999 stays at 00:59.99 instead of
// reaching the next minute. Minutes may take three digits, as 35999 s is 599:59.00, and from 36000
// s (600 minutes) on the text is dashes.
TEST_F(Names, FormatRaceTime) {
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {
      {0.0f, "00:00.00"},        {83.456f, "01:23.45"},      {59.999f, "00:59.99"},
      {600.5f, "10:00.50"},      {35999.0f, "599:59.00"},    {36000.0f, "--:--.--"},
      {50000.0f, "--:--.--"},
      // Imported record tables can hold any float: none of these is a race time.
      {-0.5f, "--:--.--"},       {-3.0e9f, "--:--.--"},      {-INFINITY, "--:--.--"},
      {NAN, "--:--.--"},
  };
  for (const Case& c : cases) {
    char out[32];
    FormatRaceTime(out, sizeof out, c.seconds);
    EXPECT_STREQ(out, c.text) << c.seconds;
  }
}

// 11th to 13th take "th" although they end in 1, 2 and 3; 21st to 23rd follow their last digit
// again.
TEST_F(Names, FormatOrdinalOneToTwentyFour) {
  const char* expected[] = {"1st",  "2nd",  "3rd",  "4th",  "5th",  "6th",  "7th",  "8th",
                            "9th",  "10th", "11th", "12th", "13th", "14th", "15th", "16th",
                            "17th", "18th", "19th", "20th", "21st", "22nd", "23rd", "24th"};
  for (int n = 1; n <= 24; ++n) {
    char out[16];
    FormatOrdinal(out, sizeof out, n);
    EXPECT_STREQ(out, expected[n - 1]) << n;
  }
}

// The size counts the terminator, so four bytes hold three characters: "01:23.45" ends as "01:"
// and "1234th" as "123".
TEST_F(Names, FormattersTruncateToTheBuffer) {
  char out[4];
  FormatRaceTime(out, sizeof out, 83.456f);
  EXPECT_STREQ(out, "01:");
  FormatOrdinal(out, sizeof out, 1234);
  EXPECT_STREQ(out, "123");
}

// A track is circuit + 4 * length for lengths 0 to 2, so circuit 3 at length 2 is 3 + 8 = 11.
// Length 3 is -1 in the plain form and 12 in the Ex form, for circuit 0 and circuit 2 alike.
// Lengths -1 and 4 give -1 in both.
TEST(TrackNumbers, CircuitLengthToTrack) {
  struct Case {
    int32_t circuit, length, track, trackEx;
  } cases[] = {
      {0, 0, 0, 0}, {3, 0, 3, 3}, {1, 1, 5, 5}, {3, 2, 11, 11}, {0, 3, -1, 12}, {2, 3, -1, 12},
      {1, -1, -1, -1}, {1, 4, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CircuitLengthToTrack(c.circuit, c.length), c.track) << c.circuit << "," << c.length;
    EXPECT_EQ(CircuitLengthToTrackEx(c.circuit, c.length), c.trackEx)
        << c.circuit << "," << c.length;
  }
}

TEST(TrackNumbers, TrackToCircuitLength) {
  struct Case {
    int32_t track, circuit, length;
  } cases[] = {
      {0, 0, 0}, {7, 3, 1}, {11, 3, 2}, {12, 0, 3}, {13, -5, -5}, {-1, -5, -5},
  };
  for (const Case& c : cases) {
    // -5 is no valid circuit or length, so finding it afterwards proves that tracks 13 and -1 left
    // both outputs unwritten.
    int32_t circuit = -5, length = -5;
    TrackToCircuitLength(c.track, &circuit, &length);
    EXPECT_EQ(circuit, c.circuit) << c.track;
    EXPECT_EQ(length, c.length) << c.track;
  }
  // Every track number goes back to the pair it came from.
  for (int32_t t = 0; t <= 12; ++t) {
    int32_t circuit = -1, length = -1;
    TrackToCircuitLength(t, &circuit, &length);
    // The Ex form is needed here: track 12 splits into circuit 0 and length 3, which the plain
    // form turns into -1.
    EXPECT_EQ(CircuitLengthToTrackEx(circuit, length), t);
  }
}

// Lookups ignore case. An unknown or null name gives 0, which is also the index of a real circuit,
// so the result alone can't tell a miss from a match. An index past the table gives an empty
// string, not null.
TEST_F(Names, NamesAndLabels) {
  EXPECT_EQ(FindCircuitByName("ThePole"), 1);
  EXPECT_EQ(FindCircuitByName("thepole"), 1);
  EXPECT_EQ(FindCircuitByName("THEMOON"), 3);
  EXPECT_EQ(FindCircuitByName("NoSuch"), 0);
  EXPECT_EQ(FindCircuitByName(nullptr), 0);
  EXPECT_EQ(FindCarClassByName("IRIDIUM"), 1);
  EXPECT_EQ(FindCarClassByName("Titanium"), 2);
  EXPECT_EQ(FindCarClassByName("TheCity"), 0);  // a circuit is no league
  EXPECT_STREQ(GetCircuitName(2), "TheKeys");
  EXPECT_STREQ(GetCarClassName(4), "ThePole");
  EXPECT_STREQ(GetCircuitLabel(0), "metro city");
  EXPECT_STREQ(GetCircuitLabel(1), "the pole");
  EXPECT_STREQ(GetCircuitLabel(3), "red planet");
  EXPECT_STREQ(GetCarClassLabel(2), "long");
  EXPECT_STREQ(GetCircuitName(9), "");
}

// The label matches in any case, and a quote, tab or space before the digits is skipped. A missing
// label or number gives 0.
TEST(Revision, ParseRevision) {
  EXPECT_EQ(ParseRevision(), 148);
  EXPECT_EQ(ParseRevision("$Revision: 12 $"), 12);
  EXPECT_EQ(ParseRevision("x,\"revision:\"\t7"), 7);
  EXPECT_EQ(ParseRevision("Revision: "), 0);
  EXPECT_EQ(ParseRevision("no banner here"), 0);
  EXPECT_EQ(ParseRevision(""), 0);
}

}  // namespace

namespace {

// Codes without a name of their own show as the character with that code: 65 is "A", and 108,
// between the named 106 and 111, is "l".
TEST_F(Names, KeyNames) {
  struct Case {
    int32_t key;
    const char* name;
  } cases[] = {
      {8, "backspace"}, {13, "enter"},  {16, "shift"},  {27, "esc"},       {32, "space"},
      {34, "page down"}, {46, "delete"}, {144, "num lock"}, {37, "\xBC"},   {38, "\xBF"},
      {39, "\xBD"},     {40, "\xBE"},   {96, "num0"},   {105, "num9"},     {106, "num*"},
      {111, "num/"},    {112, "f1"},    {123, "f12"},   {186, ";"},        {192, "`"},
      {219, "("},       {220, "\\"},    {222, "'"},     {65, "A"},         {57, "9"},
      {108, "l"},       {124, "|"},
  };
  for (const Case& c : cases) {
    char out[32];
    KeyName(out, sizeof out, c.key);
    EXPECT_STREQ(out, c.name) << c.key;
  }
}

// Just one known bit may be set. Bit 4 + n is button n, so 0x80 (bit 7) is BUT3; no bit, two bits
// or 0x1000 give the fallback text.
TEST_F(Names, ButtonNames) {
  struct Case {
    uint32_t bit;
    const char* name;
  } cases[] = {{0x01, "\xBF"}, {0x02, "\xBE"}, {0x04, "\xBC"}, {0x08, "\xBD"}, {0x10, "BUT0"},
               {0x80, "BUT3"}, {0x800, "BUT7"}, {0x1000, "bad input"}, {0x03, "bad input"}, {0, "bad input"}};
  for (const Case& c : cases) {
    char out[32];
    ButtonName(out, sizeof out, c.bit);
    EXPECT_STREQ(out, c.name) << std::hex << c.bit;
  }
  // The fallback text keeps to the buffer size too: three bytes hold two characters and the
  // terminator.
  char tiny[3];
  ButtonName(tiny, sizeof tiny, 0x1000);
  EXPECT_STREQ(tiny, "ba");
}

}  // namespace
