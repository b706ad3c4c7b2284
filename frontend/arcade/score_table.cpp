#include "frontend/arcade/score_table.h"

#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "platform/thread.h"
#include "platform/home.h"

const char kPlayersDataSource[] = "Blazecore";
const char kSelectPlayerSql[] = "SELECT * FROM PLAYERS WHERE CODE = ?";
const char kUpdatePlayerSql[] = "UPDATE PLAYERS SET SCORE = ?, NAME = ? WHERE CODE = ?";
const char kInsertPlayerSql[] = "INSERT INTO PLAYERS (CODE, SCORE, NAME) VALUES (?, ?, ?)";
const char kDeletePlayersSql[] = "DELETE FROM PLAYERS";
const char kUpdatePlayerScoreSql[] = "UPDATE PLAYERS SET SCORE = ? WHERE CODE = ?";

namespace {

constexpr SQLULEN kLoginSeconds = 5;
constexpr SQLULEN kNameColumnSize = 30;
constexpr int kIntegerColumns = 6;
constexpr SQLUSMALLINT kTextColumn = 7;

bool Succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The connection: the data source with the SQLite driver's busy time-out
// (in milliseconds; a driver that has no such setting passes it over). The
// data source's own settings give the rest.
std::string ConnectionText(const char* dataSource) {
  return std::string("DSN=") + dataSource + ";Timeout=" + std::to_string(kScoreStatementSeconds * 1000) + ";";
}

// Copies a text into a buffer of size bytes, always closed: a text longer
// than size - 1 characters is cut to them (a diagnostic state is five).
void CopyText(char* out, size_t size, const char* in) {
  const size_t length = in ? strnlen(in, size - 1) : 0;
  if (length) std::memcpy(out, in, length);
  out[length] = 0;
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
  // No user name and no password, as a plain connect to the data source.
  std::string text = ConnectionText(dataSource);
  SQLSMALLINT outLength = 0;
  lastResult = SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                                &outLength, SQL_DRIVER_NOPROMPT);
  if (!Succeeded(lastResult)) {
    NoteFailure(SQL_HANDLE_DBC, connection);
    return;
  }
  connected = 1;
  lastResult = SQLAllocHandle(SQL_HANDLE_STMT, connection, &statementHandle);
  if (!Succeeded(lastResult)) {
    NoteFailure(SQL_HANDLE_DBC, connection);
    statementHandle = SQL_NULL_HSTMT;
    return;
  }
  // Drivers that keep a query time-out keep this one; the SQLite driver
  // keeps the busy time-out of the connection instead.
  SQLSetStmtAttr(statementHandle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(kScoreStatementSeconds)),
                 0);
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
  // A delete or an update that finds no row answers "no data": it ran.
  if (!Succeeded(lastResult) && lastResult != SQL_NO_DATA) NoteFailure(SQL_HANDLE_STMT, statementHandle);
}

void OdbcQuery::NoteFailure(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLCHAR message[256] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (Succeeded(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) {
    CopyText(failureState, sizeof failureState, reinterpret_cast<const char*>(state));
    failureCode = native;
    failure = std::string(reinterpret_cast<const char*>(state)) + " " + reinterpret_cast<const char*>(message);
  } else {
    CopyText(failureState, sizeof failureState, "HY000");
    failure = "error " + std::to_string(lastResult);
  }
}

bool OdbcQuery::StatementRefused() const {
  const std::string state = failureState;
  // The states of a statement the table can never take as it stands: a
  // value or column it does not have (07, 21, 22), a constraint (23), a
  // table or column missing or a statement it does not know (42).
  for (const char* refused : {"07", "21", "22", "23", "42"})
    if (state.rfind(refused, 0) == 0) return true;
  // The SQLite driver gives every failure as a general error with SQLite's
  // own code: of those only these refuse the statement itself ("no such
  // table", "no such column", a value too big, a constraint, a value of
  // another type, a parameter out of range). Busy, locked, full,
  // read-only, I/O errors, a file that cannot be opened and the like pass
  // once the table or its disk is right again.
  constexpr int32_t kSqliteError = 1, kSqliteTooBig = 18, kSqliteConstraint = 19, kSqliteMismatch = 20,
                    kSqliteRange = 25;
  const int32_t primary = failureCode & 0xff;
  return state == "HY000" && (primary == kSqliteError || primary == kSqliteTooBig || primary == kSqliteConstraint ||
                              primary == kSqliteMismatch || primary == kSqliteRange);
}

bool OdbcQuery::FailureMayPass() const { return !StatementRefused(); }

bool OdbcQuery::HasPlayersShape(std::string* found) {
  found->clear();
  if (statementHandle == SQL_NULL_HSTMT) return true;
  SQLSMALLINT count = 0;
  if (!Succeeded(SQLNumResultCols(statementHandle, &count))) return true;
  bool fits = count == kTextColumn;
  bool hasCode = false;
  for (SQLSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[64] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!Succeeded(SQLDescribeCol(statementHandle, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLength,
                                  &type, &size, &digits, &nullable)))
      return true;
    std::string column(reinterpret_cast<const char*>(name));
    std::string upper = column;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const bool integer = type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT || type == SQL_BIGINT ||
                         ((type == SQL_NUMERIC || type == SQL_DECIMAL) && digits == 0);
    const bool character = type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR ||
                           type == SQL_WCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
    if (c < kTextColumn && !integer) fits = false;
    if (c == kTextColumn && (!character || upper != "NAME")) fits = false;
    if (c == 3 && upper != "SCORE") fits = false;
    if (c < kTextColumn && upper == "CODE") hasCode = true;
    if (!found->empty()) *found += ", ";
    *found += column + (integer ? " integer" : character ? " text" : " of type " + std::to_string(type));
  }
  return fits && hasCode;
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
  if (!Succeeded(lastResult)) {
    if (lastResult != SQL_NO_DATA) NoteFailure(SQL_HANDLE_STMT, statementHandle);
    return false;
  }
  for (int c = 0; c < kIntegerColumns; ++c) {
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    lastResult = SQLGetData(statementHandle, static_cast<SQLUSMALLINT>(c + 1), SQL_C_SLONG,
                            &value, sizeof value, &indicator);
    if (!Succeeded(lastResult)) {
      NoteFailure(SQL_HANDLE_STMT, statementHandle);
      return false;
    }
    columns[c] = indicator == SQL_NULL_DATA ? 0 : value;
  }
  SQLLEN length = 0;
  lastResult = SQLGetData(statementHandle, kTextColumn, SQL_C_CHAR, text, sizeof text, &length);
  if (!Succeeded(lastResult)) {
    NoteFailure(SQL_HANDLE_STMT, statementHandle);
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

// What a statement run by the score table's thread came to, and why it
// failed.
enum class TableResult { kDone, kLater, kRefused };

struct Outcome {
  TableResult result = TableResult::kDone;
  std::string why;
};

Outcome OutcomeOf(const OdbcQuery& query) {
  if (Succeeded(query.lastResult) || query.lastResult == SQL_NO_DATA) return {};
  return {query.FailureMayPass() ? TableResult::kLater : TableResult::kRefused,
          std::string(query.dataSource) + ": " + query.statement + ": " + query.failure};
}

// A table of another shape is said once a run: its columns are read by
// their places all the same.
std::atomic<bool> gShapeTold{false};

void CheckPlayersShape(OdbcQuery& select) {
  std::string found;
  if (select.HasPlayersShape(&found) || gShapeTold.exchange(true)) return;
  platform::DebugPrintf(
      "Score table: the table PLAYERS of %s is not of the shape the game reads (six integer columns with SCORE the "
      "third and CODE among them, then NAME): it has %s; its columns are read by their places as they stand\n",
      select.dataSource, found.c_str());
}

// The row of a code: its score and name, or no row, or no answer.
struct SelectedRow {
  Outcome outcome;
  bool found = false;
  int32_t score = 0;
  std::string name;
};

SelectedRow SelectPlayer(int32_t code) {
  SelectedRow row;
  OdbcQuery select(kPlayersDataSource, kSelectPlayerSql, {OdbcParam::Int(code)});
  if (!Succeeded(select.lastResult)) {
    row.outcome = OutcomeOf(select);
    return row;
  }
  CheckPlayersShape(select);
  // A name over 30 characters fails the fetch, but the row is there.
  if (select.Fetch() || select.lastResult == SQL_SUCCESS_WITH_INFO) {
    row.found = true;
    row.score = select.columns[2];
    row.name = select.text;
  } else if (!select.NoMoreRows()) {
    row.outcome = OutcomeOf(select);
  }
  return row;
}

// An update that found no row did not store the score: the row went away
// after its look-up (another program), and the write is made again, which
// looks the code up anew.
Outcome UpdateOutcome(const OdbcQuery& update, int32_t code) {
  if (update.lastResult != SQL_NO_DATA) return OutcomeOf(update);
  return {TableResult::kLater, "the row of code " + std::to_string(code) + " went away before its update"};
}

Outcome WritePlayerScore(const PlayerScore& s) {
  const SelectedRow row = SelectPlayer(s.code);
  if (row.outcome.result != TableResult::kDone) return row.outcome;
  if (!row.found) {
    OdbcQuery insert(kPlayersDataSource, kInsertPlayerSql,
                     {OdbcParam::Int(s.code), OdbcParam::Int(s.score), OdbcParam::Text(s.name.c_str())});
    return OutcomeOf(insert);
  }
  if (s.fromTable) {
    OdbcQuery update(kPlayersDataSource, kUpdatePlayerSql,
                     {OdbcParam::Int(s.score), OdbcParam::Text(s.name.c_str()), OdbcParam::Int(s.code)});
    return UpdateOutcome(update, s.code);
  }
  // The Code page took the player for a new one: the known player keeps his
  // row and his name, and gains the points of this game.
  const int64_t sum = int64_t(std::clamp(row.score, 0, kMaxPlayerScore)) + std::max(s.score, 0);
  const int32_t total = static_cast<int32_t>(std::min<int64_t>(sum, kMaxPlayerScore));
  OdbcQuery update(kPlayersDataSource, kUpdatePlayerScoreSql, {OdbcParam::Int(total), OdbcParam::Int(s.code)});
  Outcome result = UpdateOutcome(update, s.code);
  if (result.result == TableResult::kDone)
    platform::DebugPrintf(
        "Score table: code %d was not looked up in time: its %d points of this game are added to the %d of its row "
        "(now %d), under its name %s\n",
        s.code, s.score, row.score, total, row.name.c_str());
  return result;
}

Outcome ResetPlayers() {
  OdbcQuery reset(kPlayersDataSource, kDeletePlayersSql);
  return OutcomeOf(reset);
}

struct LookupReply {
  std::mutex lock;
  std::condition_variable ready;
  bool done = false;
  PlayerTableAnswer answer;
};

enum class JobKind { kWrite, kReset, kLookup };

struct Job {
  JobKind kind = JobKind::kWrite;
  PlayerScore score;
  int32_t code = 0;  // of a look-up
  std::shared_ptr<LookupReply> reply;
  bool toldLater = false;  // its first failure is in the log
  uint64_t id = 0;
};

// What was left undone of a job, for the log.
std::string Undone(const Job& job) {
  if (job.kind == JobKind::kReset) return "the operator's reset of the codes database was not carried out";
  if (job.kind == JobKind::kLookup) return "the look-up of code " + std::to_string(job.code) + " was not answered";
  return "the score " + std::to_string(job.score.score) + " of code " + std::to_string(job.score.code) + " (" +
         job.score.name + (job.score.fromTable ? "" : ", the points of this game only") +
         ") was not written to the table";
}

void Answer(const Job& job, const PlayerTableAnswer& answer) {
  if (!job.reply) return;
  std::lock_guard<std::mutex> hold(job.reply->lock);
  job.reply->answer = answer;
  job.reply->done = true;
  job.reply->ready.notify_all();
}

std::atomic<PlayerScoreWriter> gPlayerScoreWriter{nullptr};

// A table that did not take a job is asked again after this, twice as
// long each time up to the last; new work asks again at once.
constexpr uint32_t kFirstRetryMs = 2000;
constexpr uint32_t kLastRetryMs = 60000;

// The queue and its thread. Made once and never destroyed: at program exit
// the thread may still be waiting inside the driver, and must find its
// queue where it was.
class ScoreTableThread {
 public:
  void Add(Job job) {
    std::unique_lock<std::mutex> hold(lock_);
    if (stopped_) {
      hold.unlock();
      Answer(job, {});
      if (job.kind != JobKind::kLookup)
        platform::DebugPrintf("Score table: the game is ending: %s\n", Undone(job).c_str());
      return;
    }
    job.id = ++queued_;
    jobs_.push_back(std::move(job));
    retryNow_ = true;
    if (!running_ && !Start()) {
      // Look-ups cannot wait for a thread: they go unanswered.
      for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it->kind != JobKind::kLookup) {
          ++it;
          continue;
        }
        Answer(*it, {});
        it = jobs_.erase(it);
      }
    }
    wake_.notify_all();
  }

  // True when a write since the last wait stored its row.
  bool WaitIdle() {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return jobs_.empty() || !running_ || (waiting_ && ranAt_ == queued_); });
    const bool stored = lastWriteStored_;
    lastWriteStored_ = false;
    return stored;
  }

  void Stop(uint32_t waitMs) {
    std::unique_lock<std::mutex> hold(lock_);
    stopping_ = true;
    retryNow_ = true;
    wake_.notify_all();
    // Work that waits to be tried again is tried once more meanwhile.
    idle_.wait_for(hold, std::chrono::milliseconds(waitMs),
                   [this] { return jobs_.empty() || !running_ || failedAtStop_; });
    stopped_ = true;
    wake_.notify_all();
    std::deque<Job> left;
    left.swap(jobs_);
    const bool busy = busy_;
    hold.unlock();
    for (size_t i = 0; i < left.size(); ++i) {
      Answer(left[i], {});
      if (left[i].kind == JobKind::kLookup) continue;
      platform::DebugPrintf("Score table: %s, %s\n",
                            i == 0 && busy ? "the game ended before the table answered" : "when the game ended",
                            Undone(left[i]).c_str());
    }
  }

  void Restart() {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = stopped_ = failedAtStop_ = false;
  }

 private:
  bool Start() {
    if (const platform::ThreadStart started = platform::StartThread([this] { Serve(); }); !started) {
      // The writes stay queued: the next work asked for starts the thread
      // again, and the exit says what was not written.
      platform::DebugPrintf("Score table: no thread for the score table now (%s); its writes wait for one\n",
                            started.problem.c_str());
      return false;
    }
    running_ = true;
    return true;
  }

  Outcome Run(const Job& job) {
    switch (job.kind) {
      case JobKind::kWrite:
        if (const PlayerScoreWriter writer = gPlayerScoreWriter.load())
          return writer(job.score) ? Outcome{} : Outcome{TableResult::kLater, "the test's table"};
        return WritePlayerScore(job.score);
      case JobKind::kReset:
        return ResetPlayers();
      case JobKind::kLookup: {
        const SelectedRow row = SelectPlayer(job.code);
        PlayerTableAnswer answer;
        answer.answered = row.outcome.result == TableResult::kDone;
        answer.found = row.found;
        answer.score = row.score;
        answer.name = row.name;
        Answer(job, answer);
        // A look-up is asked once: its page goes on either way.
        if (!answer.answered)
          platform::DebugPrintf("Score table: %s (%s)\n", Undone(job).c_str(), row.outcome.why.c_str());
        return {};
      }
    }
    return {};
  }

  // The job that ran is still the first (a stop may have taken the queue).
  bool First(const Job& job) const { return !jobs_.empty() && jobs_.front().id == job.id; }

  void Serve() {
    uint32_t retryMs = kFirstRetryMs;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return !jobs_.empty() && !stopped_; });
      retryNow_ = false;
      const Job job = jobs_.front();
      const uint64_t at = queued_;
      busy_ = true;
      hold.unlock();
      const Outcome outcome = Run(job);
      hold.lock();
      busy_ = false;
      if (!First(job)) continue;
      if (outcome.result != TableResult::kLater) {
        if (job.kind == JobKind::kWrite) lastWriteStored_ = outcome.result == TableResult::kDone;
        if (outcome.result == TableResult::kRefused)
          platform::DebugPrintf("Score table: the table refused it, so %s (%s)\n", Undone(job).c_str(),
                                outcome.why.c_str());
        jobs_.pop_front();
        retryMs = kFirstRetryMs;
        if (jobs_.empty()) idle_.notify_all();
        continue;
      }
      if (!jobs_.front().toldLater) {
        jobs_.front().toldLater = true;
        platform::DebugPrintf("Score table: the table does not answer, so for now %s; it is tried again (%s)\n",
                              Undone(job).c_str(), outcome.why.c_str());
      }
      // Look-ups queued behind it would only wait: they go unanswered now.
      for (auto it = jobs_.begin() + 1; it != jobs_.end();) {
        if (it->kind != JobKind::kLookup) {
          ++it;
          continue;
        }
        Answer(*it, {});
        it = jobs_.erase(it);
      }
      waiting_ = true;
      ranAt_ = at;
      if (stopping_) failedAtStop_ = true;
      idle_.notify_all();
      if (stopping_) {
        wake_.wait(hold, [this] { return stopped_; });
      } else {
        wake_.wait_for(hold, std::chrono::milliseconds(retryMs), [this] { return retryNow_ || stopping_; });
        retryMs = std::min(retryMs * 2, kLastRetryMs);
      }
      waiting_ = false;
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;  // new work, a stop
  std::condition_variable idle_;  // the queue emptied, or its first job waits
  std::deque<Job> jobs_;
  uint64_t queued_ = 0;  // the id of the last job queued
  uint64_t ranAt_ = 0;   // queued_ when the waiting first job last ran
  bool running_ = false;
  bool busy_ = false;     // a job is with the table
  bool waiting_ = false;  // the first job waits to be tried again
  bool retryNow_ = false;
  bool stopping_ = false;
  bool failedAtStop_ = false;
  bool stopped_ = false;
  bool lastWriteStored_ = false;
};

ScoreTableThread& Table() {
  static ScoreTableThread* const table = new ScoreTableThread;
  return *table;
}

}  // namespace

void SetPlayerScoreWriter(PlayerScoreWriter writer) {
  WaitPlayerScoreWrite();
  gPlayerScoreWriter = writer;
}

void StartPlayerScoreWrite(const PlayerScore& score) {
  Job job;
  job.kind = JobKind::kWrite;
  job.score = score;
  Table().Add(std::move(job));
}

void StartPlayerTableReset() {
  Job job;
  job.kind = JobKind::kReset;
  Table().Add(std::move(job));
}

PlayerTableAnswer LookUpPlayerTable(int32_t code) {
  Job job;
  job.kind = JobKind::kLookup;
  job.code = code;
  auto reply = std::make_shared<LookupReply>();
  job.reply = reply;
  Table().Add(std::move(job));
  std::unique_lock<std::mutex> hold(reply->lock);
  reply->ready.wait(hold, [&] { return reply->done; });
  return reply->answer;
}

bool WaitPlayerScoreWrite() { return Table().WaitIdle(); }

void StopScoreTable(uint32_t waitMs) { Table().Stop(waitMs); }

void RestartScoreTable() { Table().Restart(); }
