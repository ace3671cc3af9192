// A PostgreSQL server of the tests' own: initdb and pg_ctl of the system's PostgreSQL in a
// temporary directory, reached through a Unix socket there alone (no TCP). Run as root (as CI
// is), the server runs as nobody, since PostgreSQL refuses to run as root.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/needed_programs.h"
#include "support/run_program.h"

namespace test {

// Why no server can be started here (PostgreSQL not installed); empty when one can.
std::string PostgresMissing();

// In a test: skips when PostgreSQL is missing, and fails instead under CI (CI=true).
#define LIGHTBAR_NEED_POSTGRES() SKIP_OR_FAIL_IF_MISSING(test::PostgresMissing())

class PostgresServer {
 public:
  // Makes a cluster with the superuser lightbar_admin and a database `lightbar`, and starts it;
  // throws std::runtime_error saying what failed.
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // postgresql://ROLE:PASSWORD@/DATABASE?host=SOCKET-DIRECTORY (no password: none in it).
  std::string uri(const std::string& role, const std::string& password,
                  const std::string& database = "lightbar") const;
  // Runs SQL as the superuser; throws std::runtime_error with the server's message.
  void sql(const std::string& statement, const std::string& database = "lightbar") const;
  void stop();
  void start();
  const std::string& socketDirectory() const { return directory_; }

 private:
  ProgramResult asOwner(const std::string& program, const std::vector<std::string>& args) const;

  std::string bin_;
  std::string directory_;  // the socket, the cluster's data in data/, its log in log
  std::string adminPassword_;
  bool running_ = false;
};

}  // namespace test
