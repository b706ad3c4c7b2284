// The player score table: players who enter a personal code keep their
// points from game to game in the table PLAYERS of the ODBC data source
// "Blazecore" (CODE the five-digit code, SCORE the points, NAME up to 30
// characters). A row read with all columns is six integer columns, SCORE the
// third, then NAME.
//
// One OdbcQuery serves one statement: it connects and executes at once,
// then its rows are fetched. Every value travels as a bound parameter, never
// inside the statement's text. Without a data source, a driver or a
// connection (the login waits at most 5 seconds) the query has no result and
// Fetch says false. Every statement is bounded in time as well: a table that
// another program holds locked answers within kScoreStatementSeconds (the
// statement's query time-out, and for the SQLite driver its busy time-out).
//
// The game itself reaches the table only through the score table's thread
// (below): the window thread never waits for it.
#pragma once

#include <sql.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The data source of the score table.
extern const char kPlayersDataSource[];
// The most one statement waits for a table that is busy or locked.
constexpr int kScoreStatementSeconds = 5;

// Names the home folder's odbc.ini (when there is one) as the file of the
// data sources, unless the environment's ODBCINI already names one. Called
// once at start-up, before any thread starts: it changes the environment.
void UseHomeDataSources();
// The statements of the score table, with their parameters.
extern const char kSelectPlayerSql[];  // code
extern const char kUpdatePlayerSql[];  // score, name, code
extern const char kInsertPlayerSql[];  // code, score, name
extern const char kUpdatePlayerScoreSql[];  // score, code
extern const char kDeletePlayersSql[];  // none

// One parameter value: an integer or a text.
struct OdbcParam {
  bool isText = false;
  int32_t number = 0;
  std::string text;

  static OdbcParam Int(int32_t value) { return {false, value, {}}; }
  static OdbcParam Text(const char* value) { return {true, 0, value ? value : ""}; }
};

class OdbcQuery {
 public:
  // Connects to the data source with no user name or password and executes
  // the statement with the parameters bound in order.
  OdbcQuery(const char* dataSource, const char* statement,
            std::initializer_list<OdbcParam> params = {});
  virtual ~OdbcQuery();
  OdbcQuery(const OdbcQuery&) = delete;
  OdbcQuery& operator=(const OdbcQuery&) = delete;

  // Reads the next row into columns and text; true when a whole row was
  // read (a text over 30 characters makes it false). A NULL text reads as
  // empty, a NULL integer as 0.
  bool Fetch();
  // Closes the connection if it is open. True.
  bool Disconnect();
  // Releases the statement handle if there is one. True.
  bool FreeStatement();

  int32_t columns[6] = {};
  char text[31] = {};
  char statement[512] = {};
  char dataSource[256] = {};
  int32_t connected = 0;
  SQLHENV environment = SQL_NULL_HENV;
  SQLHDBC connection = SQL_NULL_HDBC;
  SQLHSTMT statementHandle = SQL_NULL_HSTMT;
  int16_t lastResult = SQL_ERROR;
  // The state (SQLSTATE), the driver's own code and the text of the last
  // failure; empty when nothing failed.
  char failureState[6] = {};
  int32_t failureCode = 0;
  std::string failure;
  // The last failure refused the statement itself, which the table will
  // never take as it stands: a constraint, a table of another shape (or
  // none), a value it cannot hold.
  bool StatementRefused() const;
  // Any other failure may pass if the statement is tried again later: the
  // table busy or locked, its disk full, read-only or failing, its file or
  // data source out of reach, a time-out.
  bool FailureMayPass() const;

  // The last Fetch found no more rows: the statement ran and answered.
  bool NoMoreRows() const { return lastResult == SQL_NO_DATA; }
  // The statement's result has the shape of PLAYERS as the game reads it:
  // seven columns, the first six integers with SCORE the third and CODE
  // among them, then NAME as text. Otherwise false, with what it has.
  bool HasPlayersShape(std::string* found);

 private:
  // Keeps the diagnostic of a failed call on the handle.
  void NoteFailure(SQLSMALLINT type, SQLHANDLE handle);

  // The bound values stay here while the statement executes.
  std::vector<OdbcParam> params_;
  std::vector<SQLLEN> lengths_;
};

// The score table's thread: every statement the game runs on the table
// runs there, one after another in the order asked for, so that a look-up
// sees every write asked for before it and a reset deletes them too. A
// write or reset the table does not take (busy, locked, its disk full or
// read-only, its file or data source out of reach) stays queued in memory
// and is tried again later, a little less often each time, and at once
// when new work comes; only one whose statement the table refuses (a
// constraint, a table of another shape) is given up, with a line in the
// log that says why. Nothing here waits for the table except where said.

// A player's score at game over. fromTable: the Code page's look-up
// answered, so score is the player's whole score; otherwise the look-up
// did not answer and score counts only the points this game earned since
// its last game over, which are added to the row of a known player (whose
// name stays as it was) instead of standing for its score.
struct PlayerScore {
  int32_t code = 0;
  int32_t score = 0;
  std::string name;
  bool fromTable = true;
};
// Queues the game-over write: the row of the code is looked up and its score
// and name updated, or a row inserted when the table answers that there is
// none. A look-up that fails is never taken for "no row".
void StartPlayerScoreWrite(const PlayerScore& score);
// Queues the deletion of every row (the technical menu's reset).
void StartPlayerTableReset();

// The table's answer for a code.
struct PlayerTableAnswer {
  bool answered = false;  // the table answered (found or not)
  bool found = false;
  int32_t score = 0;
  std::string name;
};
// Looks the code up after the work queued before it. Waits for the answer:
// never called on the window thread (the Code page asks on a thread of its
// own). Not answered when the table did not take the statement, or when
// work queued before it is still waiting for the table.
PlayerTableAnswer LookUpPlayerTable(int32_t code);

// Waits until everything queued is done or waiting to be tried again; true
// when the last write stored its row (false also when there was none).
// Tests, and never the window thread.
bool WaitPlayerScoreWrite();

// At program exit: gives the work still queued up to waitMs, then says in
// the log what was not written. Later work is not run but logged.
constexpr uint32_t kScoreTableExitWaitMs = 1500;
void StopScoreTable(uint32_t waitMs = kScoreTableExitWaitMs);
// Lets work run again after a stop (tests).
void RestartScoreTable();

// The statements a write runs (tests install their own; null restores the
// score table's): true when the row was stored, false when the table did
// not take it (it is tried again).
using PlayerScoreWriter = bool (*)(const PlayerScore& score);
void SetPlayerScoreWriter(PlayerScoreWriter writer);
