#include "frontend/arcade/score_table.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "frontend/operator/operator_actions.h"
#include "platform/debug_output.h"
#include "tests/temp_folder.h"

namespace {

constexpr char kDriver[] = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// A temporary odbc.ini naming "Blazecore" as a SQLite file holding the table
// PLAYERS: an id, CODE, SCORE, three more integers, NAME. The ODBC settings
// files are read once per process, so the suite keeps one folder and each
// test starts a fresh database file in it.
class ScoreTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    const std::string& dir = folder_->path();
    std::ofstream(dir + "/odbc.ini") << "[Blazecore]\nDriver=SQLite3Test\nDatabase=" << dir
                                     << "/players.db\n";
    // The driver stays loaded, so that what it keeps for the process is
    // known to the leak checker.
    std::ofstream(dir + "/odbcinst.ini")
        << "[SQLite3Test]\nDriver=" << kDriver << "\nDontDLClose=1\n";
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    setenv("ODBCSYSINI", dir.c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("ODBCINI");
    unsetenv("ODBCSYSINI");
    delete folder_;
  }
  void SetUp() override {
    std::filesystem::remove(folder_->path() + "/players.db");
    platform::DebugOutputSetQuiet(true);
    OdbcQuery create(kPlayersDataSource,
                     "CREATE TABLE PLAYERS (ID INTEGER PRIMARY KEY, CODE INTEGER, SCORE INTEGER, "
                     "GAMES INTEGER, BEST INTEGER, SEEN INTEGER, NAME VARCHAR(30))");
    ASSERT_TRUE(create.connected) << "the SQLite ODBC driver is needed";
    ASSERT_EQ(create.lastResult, SQL_SUCCESS);
  }
  void TearDown() override { platform::DebugOutputSetQuiet(false); }
  // Score and name of the code's first row; false when there is none.
  static bool Lookup(int32_t code, int32_t* score, std::string* name) {
    OdbcQuery select(kPlayersDataSource, kSelectPlayerSql, {OdbcParam::Int(code)});
    if (!select.Fetch()) return false;
    *score = select.columns[2];
    *name = select.text;
    return true;
  }

  static TempFolder* folder_;
};

TempFolder* ScoreTable::folder_ = nullptr;

TEST_F(ScoreTable, InsertLookUpAndUpdateCarryAHostileNameUnchanged) {
  const char hostile[] = "O'Neil');DELETE FROM PLAYERS--";  // 30 characters
  ASSERT_EQ(sizeof hostile - 1, 30u);
  OdbcQuery insert(kPlayersDataSource, kInsertPlayerSql,
                   {OdbcParam::Int(12345), OdbcParam::Int(7), OdbcParam::Text(hostile)});
  ASSERT_EQ(insert.lastResult, SQL_SUCCESS);
  OdbcQuery other(kPlayersDataSource, kInsertPlayerSql,
                  {OdbcParam::Int(54321), OdbcParam::Int(1), OdbcParam::Text("B")});
  int32_t score = 0;
  std::string name;
  ASSERT_TRUE(Lookup(12345, &score, &name));
  EXPECT_EQ(score, 7);
  EXPECT_EQ(name, hostile);
  OdbcQuery update(kPlayersDataSource, kUpdatePlayerSql,
                   {OdbcParam::Int(9), OdbcParam::Text("Ann"), OdbcParam::Int(12345)});
  ASSERT_TRUE(Lookup(12345, &score, &name));
  EXPECT_EQ(score, 9);
  EXPECT_EQ(name, "Ann");
  ASSERT_TRUE(Lookup(54321, &score, &name));  // the other row untouched
  EXPECT_EQ(score, 1);
  EXPECT_FALSE(Lookup(11111, &score, &name));
  OdbcQuery reset(kPlayersDataSource, kDeletePlayersSql);
  EXPECT_FALSE(Lookup(54321, &score, &name));
}

TEST_F(ScoreTable, TheOperatorsResetDeletesEveryCode) {
  for (int32_t code : {11111, 22222})
    OdbcQuery insert(kPlayersDataSource, kInsertPlayerSql,
                     {OdbcParam::Int(code), OdbcParam::Int(5), OdbcParam::Text("A")});
  int32_t score = 0;
  std::string name;
  ASSERT_TRUE(Lookup(22222, &score, &name));
  ResetCodesDatabase();
  EXPECT_FALSE(Lookup(11111, &score, &name));
  EXPECT_FALSE(Lookup(22222, &score, &name));
}

TEST_F(ScoreTable, NullNameReadsEmptyAndAnOverlongNameFailsTheFetch) {
  OdbcQuery nullName(kPlayersDataSource, "INSERT INTO PLAYERS (CODE, SCORE) VALUES (?, ?)",
                     {OdbcParam::Int(1), OdbcParam::Int(2)});
  int32_t score = 0;
  std::string name = "x";
  ASSERT_TRUE(Lookup(1, &score, &name));
  EXPECT_EQ(name, "");
  OdbcQuery longName(kPlayersDataSource, kInsertPlayerSql,
                     {OdbcParam::Int(2), OdbcParam::Int(3), OdbcParam::Text(std::string(31, 'n').c_str())});
  EXPECT_FALSE(Lookup(2, &score, &name));
}

TEST_F(ScoreTable, AnUnknownDataSourceLeavesTheQueryWithoutResult) {
  OdbcQuery query("NoSuchSource", kSelectPlayerSql, {OdbcParam::Int(1)});
  EXPECT_EQ(query.connected, 0);
  EXPECT_FALSE(query.Fetch());
  EXPECT_TRUE(query.Disconnect());
  EXPECT_TRUE(query.FreeStatement());
}

}  // namespace

// The ODBC installer library keeps its parsed settings files for the life of
// the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libodbcinst.so\n"; }

// While set, this suite's program can start no thread: its pthread_create
// stands before the system's and answers as a system out of threads does.
std::atomic<bool> gNoThreads{false};

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (gNoThreads) return EAGAIN;
  return next(thread, attributes, body, argument);
}

namespace {

TEST_F(ScoreTable, TheGameOverWriteUpdatesOrInsertsTheRowOnItsOwnThread) {
  // A new code gets a row; the name travels as a parameter.
  StartPlayerScoreWrite(42, 17, "O'NEIL");
  EXPECT_TRUE(WaitPlayerScoreWrite());
  int32_t score = 0;
  std::string name;
  ASSERT_TRUE(Lookup(42, &score, &name));
  EXPECT_EQ(score, 17);
  EXPECT_EQ(name, "O'NEIL");
  // A known code has its row updated, not a second one added; a second
  // write first waits for the first.
  StartPlayerScoreWrite(42, 30, "ONE");
  StartPlayerScoreWrite(7, 5, "SEVEN");
  EXPECT_TRUE(WaitPlayerScoreWrite());
  ASSERT_TRUE(Lookup(42, &score, &name));
  EXPECT_EQ(score, 30);
  EXPECT_EQ(name, "ONE");
  OdbcQuery count(kPlayersDataSource, "SELECT COUNT(*), 0, 0, 0, 0, 0, '' FROM PLAYERS");
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(count.columns[0], 2);
  EXPECT_FALSE(WaitPlayerScoreWrite()) << "nothing under way";
}

TEST_F(ScoreTable, WithoutAThreadTheGameOverWriteIsMadeAtOnce) {
  gNoThreads = true;
  StartPlayerScoreWrite(42, 17, "ANN");
  gNoThreads = false;
  int32_t score = 0;
  std::string name;
  ASSERT_TRUE(Lookup(42, &score, &name));
  EXPECT_EQ(score, 17);
  EXPECT_EQ(name, "ANN");
  // The next write runs on its thread again.
  StartPlayerScoreWrite(42, 20, "ANN");
  EXPECT_TRUE(WaitPlayerScoreWrite());
  ASSERT_TRUE(Lookup(42, &score, &name));
  EXPECT_EQ(score, 20);
}

// The operator's reset comes while a game-over write is still connecting:
// the write's row is deleted with the others, not added after them.
TEST_F(ScoreTable, TheOperatorsResetWaitsForTheGameOverWriteUnderWay) {
  static std::atomic<bool> resetStarts{false};
  resetStarts = false;
  SetPlayerScoreWriter([](int32_t code, int32_t score, const std::string& name) {
    while (!resetStarts) std::this_thread::yield();
    // A slow data source.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    OdbcQuery insert(kPlayersDataSource, kInsertPlayerSql,
                     {OdbcParam::Int(code), OdbcParam::Int(score), OdbcParam::Text(name.c_str())});
    return insert.lastResult == SQL_SUCCESS;
  });
  StartPlayerScoreWrite(33333, 9, "LATE");
  resetStarts = true;
  ResetCodesDatabase();
  WaitPlayerScoreWrite();  // what is left of it
  int32_t score = 0;
  std::string name;
  EXPECT_FALSE(Lookup(33333, &score, &name)) << "the row outlived the reset";
  SetPlayerScoreWriter(nullptr);
}

}  // namespace
