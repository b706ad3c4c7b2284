#include "frontend/arcade/score_table.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frontend/operator/operator_actions.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "tests/small_disk.h"
#include "tests/sqlite_lock.h"
#include "tests/temp_folder.h"

namespace {

constexpr char kDriver[] = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// A temporary odbc.ini naming "Blazecore" as a SQLite file holding the table
// PLAYERS: an id, CODE, SCORE, three more integers, NAME. The ODBC settings
// files are read once per process, so the suite keeps one folder and each
// test starts a fresh database file in it. The file's folder is where a
// case mounts a small disk of its own: the suite takes its own mounts
// before the score table's thread starts, so that the thread sees them.
class ScoreTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SmallDisk::OwnMounts(&noMounts_);
    folder_ = new TempFolder;
    const std::string& dir = folder_->path();
    std::filesystem::create_directories(dir + "/disk");
    std::ofstream(dir + "/odbc.ini") << "[Blazecore]\nDriver=SQLite3Test\nDatabase=" << dir
                                     << "/disk/players.db\n";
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
    platform::DebugOutputSetQuiet(true);
    NewTable();
  }
  // A new database file with an empty table PLAYERS.
  static void NewTable() {
    std::filesystem::remove(Database());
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

  static std::string Disk() { return folder_->path() + "/disk"; }
  static std::string Database() { return Disk() + "/players.db"; }
  static int32_t Rows(int32_t code) {
    OdbcQuery count(kPlayersDataSource, "SELECT COUNT(*), 0, 0, 0, 0, 0, '' FROM PLAYERS WHERE CODE = ?",
                    {OdbcParam::Int(code)});
    return count.Fetch() ? count.columns[0] : -1;
  }
  static void Insert(int32_t code, int32_t score, const char* name) {
    OdbcQuery insert(kPlayersDataSource, kInsertPlayerSql,
                     {OdbcParam::Int(code), OdbcParam::Int(score), OdbcParam::Text(name)});
    ASSERT_EQ(insert.lastResult, SQL_SUCCESS);
  }
  // The log of what the case does, in a file of its own.
  static void LogToFile() { platform::DebugOutputSetFile(folder_->path() + "/case.log"); }
  static std::string Logged() {
    platform::DebugOutputSetFile("");
    std::ifstream in(folder_->path() + "/case.log");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(folder_->path() + "/case.log");
    return text;
  }

  static TempFolder* folder_;
  static std::string noMounts_;
};

// Another program holds the table locked until the case releases it, or,
// should a call wait for the lock, until a while has passed: the case then
// sees that the call came back only once the lock was gone.
class HeldTable {
 public:
  explicit HeldTable(const std::string& database) : lock_(database) {
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> hold(mutex_);
      if (!done_.wait_for(hold, std::chrono::seconds(60), [this] { return cancelled_; })) {
        lock_.Release();
        givenUp_ = true;
      }
    });
  }
  ~HeldTable() { Release(); }
  bool Held() const { return lock_.Held(); }
  // The lock was released by the watchdog: a call waited for it.
  bool GivenUp() const { return givenUp_; }
  void Release() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      cancelled_ = true;
    }
    done_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    lock_.Release();
  }

 private:
  SqliteLock lock_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool cancelled_ = false;
  std::atomic<bool> givenUp_{false};
  std::thread watchdog_;
};

TempFolder* ScoreTable::folder_ = nullptr;
std::string ScoreTable::noMounts_;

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
  WaitPlayerScoreWrite();  // the reset runs on the score table's thread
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
  StartPlayerScoreWrite({42, 17, "O'NEIL"});
  EXPECT_TRUE(WaitPlayerScoreWrite());
  int32_t score = 0;
  std::string name;
  ASSERT_TRUE(Lookup(42, &score, &name));
  EXPECT_EQ(score, 17);
  EXPECT_EQ(name, "O'NEIL");
  // A known code has its row updated, not a second one added; a second
  // write first waits for the first.
  StartPlayerScoreWrite({42, 30, "ONE"});
  StartPlayerScoreWrite({7, 5, "SEVEN"});
  EXPECT_TRUE(WaitPlayerScoreWrite());
  ASSERT_TRUE(Lookup(42, &score, &name));
  EXPECT_EQ(score, 30);
  EXPECT_EQ(name, "ONE");
  OdbcQuery count(kPlayersDataSource, "SELECT COUNT(*), 0, 0, 0, 0, 0, '' FROM PLAYERS");
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(count.columns[0], 2);
  EXPECT_FALSE(WaitPlayerScoreWrite()) << "nothing under way";
}

// The frame loop never runs a statement itself: a write that finds no
// thread waits in the queue, and the next work that gets one writes it.
TEST_F(ScoreTable, WithoutAThreadTheGameOverWriteWaitsForTheNextOne) {
  gNoThreads = true;
  StartPlayerScoreWrite({42, 17, "ANN"});
  gNoThreads = false;
  int32_t score = 0;
  std::string name;
  EXPECT_FALSE(Lookup(42, &score, &name)) << "written without a thread of its own";
  // The next write starts the thread, which writes both in order.
  StartPlayerScoreWrite({42, 20, "ANN"});
  EXPECT_TRUE(WaitPlayerScoreWrite());
  ASSERT_TRUE(Lookup(42, &score, &name));
  EXPECT_EQ(score, 20);
  OdbcQuery count(kPlayersDataSource, "SELECT COUNT(*), 0, 0, 0, 0, 0, '' FROM PLAYERS");
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(count.columns[0], 1);
}

// The operator's reset comes while a game-over write is still connecting:
// the write's row is deleted with the others, not added after them.
TEST_F(ScoreTable, TheOperatorsResetWaitsForTheGameOverWriteUnderWay) {
  static std::atomic<bool> resetStarts{false};
  resetStarts = false;
  SetPlayerScoreWriter([](const PlayerScore& s) {
    while (!resetStarts) std::this_thread::yield();
    // A slow data source.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    OdbcQuery insert(kPlayersDataSource, kInsertPlayerSql,
                     {OdbcParam::Int(s.code), OdbcParam::Int(s.score), OdbcParam::Text(s.name.c_str())});
    return insert.lastResult == SQL_SUCCESS;
  });
  StartPlayerScoreWrite({33333, 9, "LATE"});
  resetStarts = true;
  ResetCodesDatabase();
  WaitPlayerScoreWrite();  // what is left of it
  int32_t score = 0;
  std::string name;
  EXPECT_FALSE(Lookup(33333, &score, &name)) << "the row outlived the reset";
  SetPlayerScoreWriter(nullptr);
}

// A table another program holds locked answers each statement within its
// bound, and the game-over write waits in the queue, neither lost nor made
// twice, until the table takes it.
TEST_F(ScoreTable, ALockedTableAnswersInTimeAndTheWriteWaitsForIt) {
  Insert(42, 500, "ANN");
  HeldTable held(Database());
  ASSERT_TRUE(held.Held());
  {
    OdbcQuery select(kPlayersDataSource, kSelectPlayerSql, {OdbcParam::Int(42)});
    EXPECT_TRUE(select.FailureMayPass()) << select.failure;
    EXPECT_FALSE(select.Fetch());
    EXPECT_FALSE(select.NoMoreRows()) << "a busy table is no empty one";
  }
  EXPECT_FALSE(held.GivenUp()) << "the statement waited for the lock";
  StartPlayerScoreWrite({42, 530, "ANN"});
  EXPECT_FALSE(WaitPlayerScoreWrite()) << "stored through the lock";
  EXPECT_FALSE(held.GivenUp()) << "the write waited for the lock";
  held.Release();
  // The look-up is answered after the write before it, which the table now
  // takes.
  const PlayerTableAnswer answer = LookUpPlayerTable(42);
  EXPECT_TRUE(answer.answered);
  EXPECT_TRUE(answer.found);
  EXPECT_EQ(answer.score, 530);
  EXPECT_EQ(Rows(42), 1);
}

// The operator's reset and the program's exit never wait for the table:
// here a game-over write before them stands with a table that does not
// answer until the case lets it (or, should a call wait for it, until a
// while has passed). The exit says in the log what the table did not take.
TEST_F(ScoreTable, TheResetAndTheExitNeverWaitForTheTable) {
  static std::atomic<bool> answers{false};
  answers = false;
  SetPlayerScoreWriter([](const PlayerScore&) {
    while (!answers) std::this_thread::yield();
    return false;  // and then does not take it
  });
  std::atomic<bool> waited{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 60000 && !answers; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waited = !answers.exchange(true);
  });
  LogToFile();
  StartPlayerScoreWrite({7, 5, "SEVEN", false});
  ResetCodesDatabase();
  EXPECT_FALSE(waited) << "the reset waited for the table";
  StopScoreTable(500);
  EXPECT_FALSE(waited) << "the exit waited for the table";
  // Work asked for after the stop is not run, and said so.
  StartPlayerScoreWrite({8, 6, "EIGHT"});
  answers = true;
  watchdog.join();
  RestartScoreTable();
  SetPlayerScoreWriter(nullptr);
  const std::string log = Logged();
  EXPECT_NE(log.find("the game ended before the table answered, the score 5 of code 7 (SEVEN, the points of this "
                     "game only) was not written"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the operator's reset of the codes database was not carried out"), std::string::npos) << log;
  EXPECT_NE(log.find("the score 6 of code 8 (EIGHT) was not written"), std::string::npos) << log;
}

// A player the Code page's look-up did not answer for played as a new one:
// his points of this game are added to a known row, whose name stays; only
// a table that answers "no row" gets a new one.
TEST_F(ScoreTable, AWriteForAPlayerTheLookUpMissedNeverOverwritesOrDoublesHisRow) {
  struct Case {
    bool known, fromTable;
    int32_t stored, written;  // the row's score before, the write's score
    int32_t score;            // the row's score after
    const char* name;         // and its name
  } cases[] = {
      {true, false, 500, 30, 530, "ANN"},
      {true, false, kMaxPlayerScore - 1, 30, kMaxPlayerScore, "ANN"},
      {true, true, 500, 530, 530, "BOB"},
      {false, false, 0, 30, 30, "BOB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.known << " " << c.fromTable << " " << c.stored);
    { OdbcQuery reset(kPlayersDataSource, kDeletePlayersSql); }
    if (c.known) Insert(42, c.stored, "ANN");
    StartPlayerScoreWrite({42, c.written, "BOB", c.fromTable});
    EXPECT_TRUE(WaitPlayerScoreWrite());
    int32_t score = 0;
    std::string name;
    ASSERT_TRUE(Lookup(42, &score, &name));
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(Rows(42), 1);
  }
}

// A PLAYERS table of another shape is said once; a row the game cannot
// read is not taken for a missing one, so no second row is added.
TEST_F(ScoreTable, ATableOfAnotherShapeIsSaidOnceAndGetsNoSecondRow) {
  OdbcQuery drop(kPlayersDataSource, "DROP TABLE PLAYERS");
  OdbcQuery create(kPlayersDataSource, "CREATE TABLE PLAYERS (CODE INTEGER, NAME VARCHAR(30), SCORE INTEGER)");
  ASSERT_EQ(create.lastResult, SQL_SUCCESS);
  OdbcQuery insert(kPlayersDataSource, "INSERT INTO PLAYERS (CODE, NAME, SCORE) VALUES (42, 'ANN', 500)");
  LogToFile();
  EXPECT_FALSE(LookUpPlayerTable(42).answered);
  EXPECT_FALSE(LookUpPlayerTable(42).answered);
  StartPlayerScoreWrite({42, 30, "BOB", false});
  EXPECT_FALSE(WaitPlayerScoreWrite());
  const std::string log = Logged();
  const std::string said = "the table PLAYERS of Blazecore is not of the shape the game reads";
  const size_t at = log.find(said);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(said, at + 1), std::string::npos) << "said more than once\n" << log;
  EXPECT_NE(log.find("it has CODE integer, NAME text, SCORE integer"), std::string::npos) << log;
  OdbcQuery count(kPlayersDataSource, "SELECT COUNT(*), 0, 0, 0, 0, 0, '' FROM PLAYERS");
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(count.columns[0], 1);
}


// Every outcome the SQLite driver can give the score table, made for real
// under the table: busy (another program's exclusive lock), locked (a
// table lock in SQLite's shared cache), full and read-only (a small disk of
// the case's own, filled or made read-only), an I/O error (the journal's
// place taken by a folder), cannot open (the file's folder gone), no data
// (an empty table), a constraint (a trigger that refuses every change) and
// a table of another shape. Under each, at the Code page's look-up, at game
// over without the bonus race (code 1: the look-up answered, the score
// whole), at game over before and after the bonus race (code 2: the look-up
// missed, each game over adds its points) and at the operator's reset.
// Once the failure passes, the table holds each game's points once; what
// the table refused is given up, never made later, and the log says what
// and why.
TEST_F(ScoreTable, EveryOutcomeOfTheDriverLeavesEachGamesPointsInTheTableOnce) {
  using EnableSharedCache = int (*)(int);
  void* sqlite = dlopen("libsqlite3.so.0", RTLD_NOW);
  ASSERT_NE(sqlite, nullptr);
  const auto sharedCache = reinterpret_cast<EnableSharedCache>(dlsym(sqlite, "sqlite3_enable_shared_cache"));
  ASSERT_NE(sharedCache, nullptr);
  // What a case holds while its failure stands.
  struct Hold {
    std::unique_ptr<SqliteLock> lock;
    SmallDisk disk;
  };
  enum Effect {
    kPasses,       // every statement fails until the failure passes
    kWritesPass,   // look-ups answer; changes fail until it passes
    kNoFailure,    // everything answers
    kRefused,      // look-ups answer; changes are refused for good
    kShape,        // look-ups and score writes are refused; the reset runs
  };
  struct Outcome {
    const char* name;
    Effect effect;
    bool smallDisk;  // the table on a disk of the case's own
    std::function<void(Hold&)> make, pass;
    const char* why;  // in the log of what the table refused
  };
  const std::string disk = Disk(), away = folder_->path() + "/away", journal = Database() + "-journal";
  const Outcome outcomes[] = {
      {"busy", kPasses, false, [](Hold& h) { h.lock = std::make_unique<SqliteLock>(Database()); },
       [](Hold& h) { h.lock.reset(); }, ""},
      {"locked", kPasses, false,
       [&](Hold& h) {
         sharedCache(1);
         h.lock = std::make_unique<SqliteLock>(
             Database(), std::initializer_list<const char*>{"BEGIN", "INSERT INTO PLAYERS (CODE) VALUES (77777)"});
       },
       [&](Hold& h) {
         h.lock.reset();
         sharedCache(0);
       },
       ""},
      {"full", kWritesPass, true, [](Hold& h) { h.disk.Fill(); }, [](Hold& h) { h.disk.Empty(); }, ""},
      {"read-only", kWritesPass, true, [](Hold& h) { ASSERT_TRUE(h.disk.SetReadOnly(true)); },
       [](Hold& h) { ASSERT_TRUE(h.disk.SetReadOnly(false)); }, ""},
      {"I/O error", kPasses, false, [&](Hold&) { std::filesystem::create_directory(journal); },
       [&](Hold&) { std::filesystem::remove(journal); }, ""},
      {"cannot open", kPasses, false, [&](Hold&) { std::filesystem::rename(disk, away); },
       [&](Hold&) { std::filesystem::rename(away, disk); }, ""},
      {"no data", kNoFailure, false, [](Hold&) { OdbcQuery empty(kPlayersDataSource, kDeletePlayersSql); },
       [](Hold&) {}, ""},
      {"a constraint", kRefused, false,
       [](Hold&) {
         for (const char* change : {"INSERT", "UPDATE", "DELETE"}) {
           const std::string sql = std::string("CREATE TRIGGER REFUSE_") + change + " BEFORE " + change +
                                   " ON PLAYERS BEGIN SELECT RAISE(ABORT, 'the operator keeps the table'); END";
           OdbcQuery trigger(kPlayersDataSource, sql.c_str());
           ASSERT_EQ(trigger.lastResult, SQL_SUCCESS) << trigger.failure;
         }
       },
       [](Hold&) {
         for (const char* change : {"INSERT", "UPDATE", "DELETE"})
           OdbcQuery drop(kPlayersDataSource, (std::string("DROP TRIGGER REFUSE_") + change).c_str());
       },
       "the operator keeps the table"},
      {"another shape", kShape, false,
       [](Hold&) {
         OdbcQuery drop(kPlayersDataSource, "DROP TABLE PLAYERS");
         OdbcQuery create(kPlayersDataSource, "CREATE TABLE PLAYERS (CODE INTEGER, NAME VARCHAR(30), SCORE INTEGER)");
         OdbcQuery insert(kPlayersDataSource,
                          "INSERT INTO PLAYERS (CODE, NAME, SCORE) VALUES (1, 'ANN', 1000), (2, 'BOB', 500)");
         ASSERT_EQ(insert.lastResult, SQL_SUCCESS) << insert.failure;
       },
       [](Hold&) {}, "07009"},
  };
  // The score a code's row holds, read as the game reads it; -1 for none,
  // -2 when the table does not answer.
  const auto score = [](int32_t code) {
    const PlayerTableAnswer answer = LookUpPlayerTable(code);
    return !answer.answered ? -2 : answer.found ? answer.score : -1;
  };
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.name);
    Hold hold;
    if (o.smallDisk) {
      std::string why = noMounts_;
      if (!why.empty() || !hold.disk.Mount(disk, 1 << 20, &why)) {
        std::printf("%s: not made here: %s\n", o.name, why.c_str());
        continue;
      }
    }
    NewTable();
    Insert(1, 1000, "ANN");
    Insert(2, 500, "BOB");
    // The score table's thread sees the small disk only when it started
    // after the suite's mounts (each test in a process of its own does).
    if (o.smallDisk && !LookUpPlayerTable(1).found) {
      std::printf("%s: not made here: the score table's thread started before the suite's mounts\n", o.name);
      continue;
    }
    LogToFile();
    o.make(hold);
    const bool known = o.effect != kNoFailure;
    // The Code page's look-up.
    const PlayerTableAnswer looked = LookUpPlayerTable(1);
    EXPECT_EQ(looked.answered, o.effect != kPasses && o.effect != kShape);
    EXPECT_EQ(looked.found, looked.answered && known);
    // The game overs: code 1's, whole; code 2's before and after its bonus
    // race, each with its points.
    StartPlayerScoreWrite({1, 1031, "ANN", true});
    StartPlayerScoreWrite({2, 2, "BOB", false});
    StartPlayerScoreWrite({2, 29, "BOB", false});
    WaitPlayerScoreWrite();
    o.pass(hold);
    // Later work makes what waits at once, and is answered after it.
    const bool stored = o.effect == kPasses || o.effect == kWritesPass || o.effect == kNoFailure;
    if (o.effect != kShape) {
      EXPECT_EQ(score(1), stored ? 1031 : 1000);
      EXPECT_EQ(score(2), stored ? (known ? 531 : 31) : 500);
      EXPECT_EQ(Rows(1), 1);
      EXPECT_EQ(Rows(2), 1);
    }
    // The operator's reset.
    if (o.effect != kShape) o.make(hold);
    StartPlayerTableReset();
    WaitPlayerScoreWrite();
    o.pass(hold);
    if (o.effect != kShape) {
      EXPECT_EQ(score(1), o.effect == kRefused ? 1000 : -1);
    }
    EXPECT_EQ(Rows(1), o.effect == kRefused ? 1 : 0);
    const std::string log = Logged();
    const size_t refused = log.find("the table refused it");
    if (o.effect == kRefused || o.effect == kShape) {
      for (const char* given : {"the score 1031 of code 1 (ANN) was not written", "the score 29 of code 2 (BOB"})
        EXPECT_NE(log.find(given), std::string::npos) << log;
      EXPECT_NE(log.find(o.why, refused), std::string::npos) << log;
      EXPECT_EQ(log.find("the operator's reset of the codes database was not carried out") == std::string::npos,
                o.effect == kShape)
          << log;
    } else {
      EXPECT_EQ(refused, std::string::npos) << log;
    }
    if (o.effect == kPasses || o.effect == kWritesPass) {
      EXPECT_NE(log.find("the table does not answer, so for now the score 1031 of code 1 (ANN) was not written"),
                std::string::npos)
          << log;
    }
  }
  dlclose(sqlite);
}

}  // namespace
