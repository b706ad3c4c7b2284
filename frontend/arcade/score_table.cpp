#include "frontend/arcade/score_table.h"

#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/debug_output.h"
#include "platform/home.h"

const char kPlayersDataSource[] = "Blazecore";
const char kSelectPlayerSql[] = "SELECT * FROM PLAYERS WHERE CODE = ?";
const char kUpdatePlayerSql[] = "UPDATE PLAYERS SET SCORE = ?, NAME = ? WHERE CODE = ?";
const char kInsertPlayerSql[] = "INSERT INTO PLAYERS (CODE, SCORE, NAME) VALUES (?, ?, ?)";
const char kDeletePlayersSql[] = "DELETE FROM PLAYERS";

namespace {

constexpr SQLULEN kLoginSeconds = 5;
constexpr SQLULEN kNameColumnSize = 30;
constexpr int kIntegerColumns = 6;
constexpr SQLUSMALLINT kTextColumn = 7;

bool Succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

void CopyText(char* out, size_t size, const char* in) {
  std::strncpy(out, in ? in : "", size - 1);
  out[size - 1] = 0;
}

}  // namespace

void UseHomeDataSources() {
  if (std::getenv("ODBCINI")) {
    platform::DebugPrintf("Score table: data sources from %s (ODBCINI)\n", std::getenv("ODBCINI"));
    return;
  }
  const std::string ini = platform::HomePath("odbc.ini");
  std::error_code error;
  if (std::filesystem::exists(ini, error)) {
    setenv("ODBCINI", ini.c_str(), 0);
    platform::DebugPrintf("Score table: data sources from %s\n", ini.c_str());
  } else {
    platform::DebugPrintf("Score table: no %s; the system's data sources are used\n", ini.c_str());
  }
}

OdbcQuery::OdbcQuery(const char* source, const char* sql, std::initializer_list<OdbcParam> params)
    : params_(params), lengths_(params.size()) {
  CopyText(dataSource, sizeof dataSource, source);
  CopyText(statement, sizeof statement, sql);
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
    environment = SQL_NULL_HENV;
    return;
  }
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
    connection = SQL_NULL_HDBC;
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    environment = SQL_NULL_HENV;
    return;
  }
  SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginSeconds),
                    0);
  SQLSetConnectAttr(connection, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_OFF), 0);
  lastResult = SQLConnect(connection, reinterpret_cast<SQLCHAR*>(dataSource), SQL_NTS, nullptr, 0,
                          nullptr, 0);
  if (!Succeeded(lastResult)) {
    platform::DebugPrintf("data source %s cannot be reached\n", dataSource);
    return;
  }
  connected = 1;
  lastResult = SQLAllocHandle(SQL_HANDLE_STMT, connection, &statementHandle);
  if (!Succeeded(lastResult)) {
    statementHandle = SQL_NULL_HSTMT;
    return;
  }
  lastResult = SQLPrepare(statementHandle, reinterpret_cast<SQLCHAR*>(statement), SQL_NTS);
  for (size_t i = 0; Succeeded(lastResult) && i < params_.size(); ++i) {
    OdbcParam& p = params_[i];
    const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(i + 1);
    if (p.isText) {
      lengths_[i] = SQL_NTS;
      lastResult = SQLBindParameter(statementHandle, number, SQL_PARAM_INPUT, SQL_C_CHAR,
                                    SQL_VARCHAR, kNameColumnSize, 0, p.text.data(), 0,
                                    &lengths_[i]);
    } else {
      lengths_[i] = 0;
      lastResult = SQLBindParameter(statementHandle, number, SQL_PARAM_INPUT, SQL_C_SLONG,
                                    SQL_INTEGER, 0, 0, &p.number, 0, &lengths_[i]);
    }
  }
  if (Succeeded(lastResult)) lastResult = SQLExecute(statementHandle);
  if (!Succeeded(lastResult))
    platform::DebugPrintf("statement on %s failed: %s\n", dataSource, statement);
}

OdbcQuery::~OdbcQuery() {
  FreeStatement();
  Disconnect();
  if (connection != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection);
  if (environment != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment);
}

bool OdbcQuery::Fetch() {
  if (statementHandle == SQL_NULL_HSTMT) return false;
  lastResult = SQLFetch(statementHandle);
  if (!Succeeded(lastResult)) return false;
  for (int c = 0; c < kIntegerColumns; ++c) {
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    lastResult = SQLGetData(statementHandle, static_cast<SQLUSMALLINT>(c + 1), SQL_C_SLONG,
                            &value, sizeof value, &indicator);
    if (!Succeeded(lastResult)) return false;
    columns[c] = indicator == SQL_NULL_DATA ? 0 : value;
  }
  SQLLEN length = 0;
  lastResult = SQLGetData(statementHandle, kTextColumn, SQL_C_CHAR, text, sizeof text, &length);
  if (!Succeeded(lastResult)) {
    text[0] = 0;
    return false;
  }
  if (length == SQL_NULL_DATA)
    text[0] = 0;
  else if (length >= 0 && length < static_cast<SQLLEN>(sizeof text))
    text[length] = 0;
  else
    text[sizeof text - 1] = 0;
  return lastResult == SQL_SUCCESS;
}

bool OdbcQuery::Disconnect() {
  // The statement goes first: closing the connection would release it too.
  FreeStatement();
  if (connected) {
    SQLDisconnect(connection);
    connected = 0;
  }
  return true;
}

bool OdbcQuery::FreeStatement() {
  if (statementHandle != SQL_NULL_HSTMT) {
    SQLFreeHandle(SQL_HANDLE_STMT, statementHandle);
    statementHandle = SQL_NULL_HSTMT;
  }
  return true;
}

namespace {

// The one write under way; joined by the next write and at program exit.
struct ScoreWriter {
  std::thread thread;
  bool stored = false;
  ~ScoreWriter() {
    if (thread.joinable()) thread.join();
  }
} gScoreWriter;

bool WritePlayerScore(int32_t code, int32_t score, const std::string& name) {
  bool known = false;
  {
    OdbcQuery select(kPlayersDataSource, kSelectPlayerSql, {OdbcParam::Int(code)});
    if (!select.connected) return false;
    known = select.Fetch();
  }
  if (known) {
    OdbcQuery update(kPlayersDataSource, kUpdatePlayerSql,
                     {OdbcParam::Int(score), OdbcParam::Text(name.c_str()), OdbcParam::Int(code)});
    return Succeeded(update.lastResult);
  }
  OdbcQuery insert(kPlayersDataSource, kInsertPlayerSql,
                   {OdbcParam::Int(code), OdbcParam::Int(score), OdbcParam::Text(name.c_str())});
  return Succeeded(insert.lastResult);
}

PlayerScoreWriter gPlayerScoreWriter = nullptr;

}  // namespace

void SetPlayerScoreWriter(PlayerScoreWriter writer) {
  WaitPlayerScoreWrite();
  gPlayerScoreWriter = writer;
}

void StartPlayerScoreWrite(int32_t code, int32_t score, const char* name) {
  WaitPlayerScoreWrite();
  gScoreWriter.stored = false;
  PlayerScoreWriter writer = gPlayerScoreWriter ? gPlayerScoreWriter : WritePlayerScore;
  const std::string text = name ? name : "";
  try {
    gScoreWriter.thread = std::thread([writer, code, score, text] { gScoreWriter.stored = writer(code, score, text); });
  } catch (const std::system_error&) {
    // The player's points are kept even so: the frame loop waits for the
    // write this once.
    platform::DebugPrintf("score table: no thread for the score of code %d; it is written at once\n", code);
    gScoreWriter.stored = writer(code, score, text);
  }
}

bool WaitPlayerScoreWrite() {
  if (!gScoreWriter.thread.joinable()) return false;
  gScoreWriter.thread.join();
  return gScoreWriter.stored;
}
