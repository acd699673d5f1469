/*
 * Starts velsrv's listener over the scripted backend when the fixture is built and stops it when
 * the fixture is destroyed. The address and connection string are built from the port the listener
 * got, and Connect hands that string to SQLDriverConnect's worker with no prompting.
 */
#include "testing/client_server/server_conn_support.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "driver/odbc/connect/connect_api.h"
#include "server/net/listener.h"
#include "testing/server/dispatch_harness.h"

ServerFixture::ServerFixture()
    : listener_(std::make_unique<velsrv::Listener>(velsrv_test::ScriptedConfig(), backend_)) {
  std::string error;
  EXPECT_TRUE(listener_->Open(&error)) << error;
  listener_->Start();
}

ServerFixture::~ServerFixture() {
  listener_->Stop();
}

std::string ServerFixture::Address() const {
  // The port is joined with a dot: port 40001 gives "127.0.0.1.40001".
  return "127.0.0.1." + std::to_string(listener_->port());
}

uint16_t ServerFixture::Port() const {
  return listener_->port();
}

std::string ServerFixture::ConnectString() const {
  return "ServerName=" + Address() + ";ServerDSN=sales;UID=scott;PWD=tiger";
}

SQLRETURN ServerFixture::Connect(DrvConn* connection) const {
  std::string text = ConnectString();
  return SQLDriverConnectImpl(connection, nullptr,
                              reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                              nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
}
