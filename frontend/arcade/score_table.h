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
// Fetch says false; the callers then go on as with an unknown code.
// Only the window thread uses it.
#pragma once

#include <sql.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The data source of the score table.
extern const char kPlayersDataSource[];

// Names the home folder's odbc.ini (when there is one) as the file of the
// data sources, unless the environment's ODBCINI already names one. Called
// once at start-up, before any thread starts: it changes the environment.
void UseHomeDataSources();
// The statements of the score table, with their parameters.
extern const char kSelectPlayerSql[];  // code
extern const char kUpdatePlayerSql[];  // score, name, code
extern const char kInsertPlayerSql[];  // code, score, name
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

 private:
  // The bound values stay here while the statement executes.
  std::vector<OdbcParam> params_;
  std::vector<SQLLEN> lengths_;
};

// The game-over write of a player's score: the row of the code is looked up
// and its score and name updated, or a row inserted when there is none. The
// two statements run on a thread of their own, so an unreachable data
// source (up to its 5-second login time-out per statement) never holds up
// the frame loop. A new write first waits for the one before; the last one
// is waited for at program exit.
void StartPlayerScoreWrite(int32_t code, int32_t score, const char* name);
// Waits until the write under way, if any, is done; true when it stored the
// row (false also when there was none).
bool WaitPlayerScoreWrite();
// The statements the write runs (tests install their own; null restores
// the score table's): true when the row was stored.
using PlayerScoreWriter = bool (*)(int32_t code, int32_t score, const std::string& name);
void SetPlayerScoreWriter(PlayerScoreWriter writer);
