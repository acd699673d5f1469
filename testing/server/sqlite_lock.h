// A lock on a SQLite database held by a connection of the test's own, as
// another program would hold it: an exclusive transaction, through the
// SQLite ODBC driver, that keeps every other connection from reading the
// file until it ends.
#pragma once

#include <string>

class SqliteLock {
 public:
  // `connection_string` leads to the database (a DSN, or the driver and
  // its Database); the lock is taken at once.
  explicit SqliteLock(const std::string& connection_string);
  ~SqliteLock();
  SqliteLock(const SqliteLock&) = delete;
  SqliteLock& operator=(const SqliteLock&) = delete;

  bool held() const { return held_; }
  // Ends the transaction and the connection.
  void Release();

 private:
  void* env_ = nullptr;
  void* dbc_ = nullptr;
  bool held_ = false;
};
