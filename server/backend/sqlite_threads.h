// velsrv uses each backend connection from one thread at a time (a
// session's thread, or the thread that reads rows ahead for it, never both
// at once), so SQLite need not take its connection lock around every call:
// it is put in its multi-thread mode before its first use. A cancel from
// another thread must then leave the connection alone but for
// sqlite3_interrupt, which SQLite allows from any thread; the SQLite ODBC
// driver's own SQLCancel also closes the statement's cursor from the
// cancelling thread. So each connection SQLite opens is noted on the thread
// that opens it, and a cancel from elsewhere interrupts that connection.
#pragma once

namespace velsrv {

// Before SQLite's first use, where SQLite is installed: true when it took
// the multi-thread mode (else it stays serialized, and nothing changes).
bool UseSqliteConnectionsOneThreadAtATime();

// The connection SQLite opened last on this thread since the last call,
// null for none.
void* TakeSqliteOpenedHere();

// Any thread, while the connection is open: ends the call running on it
// as soon as SQLite can (a wait on another connection's lock excepted).
void InterruptSqlite(void* connection);

}  // namespace velsrv
