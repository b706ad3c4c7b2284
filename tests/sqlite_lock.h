// Another program's hold on the score table: an exclusive lock on a SQLite
// database file, taken through the SQLite ODBC driver on a connection of its
// own, as a second program using the same file would take it. Every other
// connection, in this process or another, finds the file busy until the
// lock is released.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <initializer_list>
#include <string>

class SqliteLock {
 public:
  static constexpr char kDriver[] = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

  // Runs the statements given on the connection (by default an exclusive
  // lock); held when they all ran.
  explicit SqliteLock(const std::string& databaseFile, std::initializer_list<const char*> statements = {"BEGIN EXCLUSIVE"}) {
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_))) return;
    SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_))) return;
    std::string text = std::string("Driver=") + kDriver + ";Database=" + databaseFile + ";";
    SQLSMALLINT length = 0;
    if (!Ok(SQLDriverConnect(connection_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                             &length, SQL_DRIVER_NOPROMPT)))
      return;
    connected_ = true;
    bool ran = true;
    for (const char* sql : statements) ran = ran && Run(sql);
    held_ = ran;
  }
  ~SqliteLock() {
    Release();
    if (connected_) SQLDisconnect(connection_);
    if (connection_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    if (environment_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment_);
  }
  SqliteLock(const SqliteLock&) = delete;
  SqliteLock& operator=(const SqliteLock&) = delete;

  bool Held() const { return held_; }
  // Once, from whichever thread comes first.
  void Release() {
    if (held_.exchange(false)) Run("ROLLBACK");
  }

 private:
  static bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }
  bool Run(const char* sql) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement))) return false;
    const bool ok = Ok(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS));
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return ok;
  }

  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  bool connected_ = false;
  std::atomic<bool> held_{false};
};
