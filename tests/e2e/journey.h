// The paying player's way into a race that whole-game runs share: the
// input script from a coin to the race driven with the pedal, and the
// score table the Code page looks the player's code up in.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// The wheel is joystick 0: button 2 inserts a character, the wheel turns
// the selection, the pedal (axis y towards 0) accelerates and confirms.
// Frames below are the logic frames the script's events belong to. The
// coin thread counts a coin within its 100 ms, which can be many frames of
// a fast run: frame 2 is held until the coin has been counted (the count
// writes the home's export file, which a new home does not have).
// @HOME@ stands for the run's home folder.
inline constexpr char kJourneyScript[] = R"(device wheel "Cabinet Wheel" buttons 4
1 key C press
2 wait 60 @HOME@/Blazecore.reg
40 key S press
# Code: two digits, the wheel turns the digit on, three more, START.
65 button 0 2 down
67 button 0 2 up
71 button 0 2 down
73 button 0 2 up
77 axis 0 x 65535
83 axis 0 x 32768
91 button 0 2 down
93 button 0 2 up
97 button 0 2 down
99 button 0 2 up
103 button 0 2 down
105 button 0 2 up
115 key S press
# Name: A, the ring turns on to B, B, START.
165 button 0 2 down
167 button 0 2 up
171 axis 0 x 65535
177 axis 0 x 32768
200 button 0 2 down
202 button 0 2 up
210 key S press
# Track, car and gearbox: the pedal once each page's wait has passed.
275 axis 0 y 0
281 axis 0 y 32768
335 axis 0 y 0
341 axis 0 y 32768
395 axis 0 y 0
401 axis 0 y 32768
# The race: the pedal stays down.
445 axis 0 y 0
)";

// The score table: the home folder's odbc.ini names "Blazecore" as a
// SQLite file with the table PLAYERS, made here with the ODBC command line.
inline constexpr char kSqliteDriver[] = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

inline std::string RunSql(const std::filesystem::path& home, const std::string& statement) {
  const std::filesystem::path file = home / "statement.sql";
  std::ofstream(file) << statement << "\n";
  const std::string command = "ODBCINI='" + (home / "odbc.ini").string() + "' isql -b -d'|' Blazecore < '" +
                              file.string() + "' 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  std::filesystem::remove(file);
  return output;
}

// The score table (its file in the home folder, or in the folder given),
// and the technical menu's factory setting that paid races are not recorded
// as attract demos (a recorded race keeps no player code).
inline void ScoreTable(const std::filesystem::path& home, const std::filesystem::path& tableFolder = {}) {
  ASSERT_TRUE(std::filesystem::exists(kSqliteDriver)) << "the SQLite ODBC driver is needed";
  const std::filesystem::path table = (tableFolder.empty() ? home : tableFolder) / "players.db";
  std::ofstream(home / "odbc.ini") << "[Blazecore]\nDriver=" << kSqliteDriver << "\nDatabase=" << table.string()
                                   << "\n";
  RunSql(home, "CREATE TABLE PLAYERS (ID INTEGER PRIMARY KEY, CODE INTEGER, SCORE INTEGER, GAMES INTEGER, "
               "BEST INTEGER, SEEN INTEGER, NAME VARCHAR(30))");
  std::ofstream(home / "HKEY_CURRENT_USER.reg")
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"RecordDemo\"=dword:00000000\n";
}

