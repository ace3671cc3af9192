/*
 * Gives a test a PostgreSQL server of its own in a directory under /tmp. The constructor prepares
 * the directory, runs initdb, appends settings, starts the server and creates the database, each
 * step needing the ones before. initdb and pg_ctl go through asOwner, which steps down to nobody
 * when the tests run as root, while sql and the tests connect with libpq through uri. directory_
 * ties these together: it holds the data, the log and the socket. The destructor stops the server
 * if running_ is set, then deletes the directory.
 */
#include "users/postgres_server.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/needed_programs.h"
#include "telnet/serve_process.h"

namespace test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAdmin = "lightbar_admin";

// The directory of initdb and pg_ctl: on PATH, else the newest of Debian's versions.
std::string PostgresBin() {
  if (const std::string initdb = FindProgram("initdb"); !initdb.empty())
    return fs::path(initdb).parent_path().string();
  std::string best;
  std::error_code error;
  // With the error code given, a missing directory yields no entries and no exception, so the
  // result is an empty string.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
    const fs::path bin = entry.path() / "bin";
    if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && bin.string() > best)
      best = bin.string();
  }
  return best;
}

std::string Runuser() {
  if (std::string found = FindProgram("runuser"); !found.empty()) return found;
  return fs::exists("/usr/sbin/runuser") ? "/usr/sbin/runuser" : "";
}

}  // namespace

std::string PostgresMissing() {
  if (PostgresBin().empty())
    return "PostgreSQL's initdb and pg_ctl are needed (the postgresql package; "
           "scripts/install-deps)";
  if (geteuid() == 0 && (!getpwnam("nobody") || Runuser().empty()))
    return "as root, the user nobody and runuser are needed to run PostgreSQL";
  return {};
}

PostgresServer::PostgresServer()
    : bin_(PostgresBin()), adminPassword_("admin-pw-" + std::to_string(getpid())) {
  char name[] = "/tmp/lightbar-pg-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  directory_ = name;
  // mkdtemp makes the directory for its owner alone, so as root it must pass to nobody before
  // initdb runs as nobody.
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chown(name, nobody->pw_uid, nobody->pw_gid) != 0)
      throw std::runtime_error("cannot give " + directory_ + " to nobody");
  }
  const std::string passwordFile = directory_ + "/admin-password";
  std::ofstream(passwordFile) << adminPassword_ << "\n";
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (chown(passwordFile.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
      throw std::runtime_error("cannot give the password file to nobody");
  }
  // Password logins on the socket are what lets tests see a wrong password refused; with trust
  // there, any password would do.
  const auto made =
      asOwner(bin_ + "/initdb", {"-D", directory_ + "/data", "-U", kAdmin, "--pwfile", passwordFile,
                                 "--auth-local=scram-sha-256", "--auth-host=reject", "-E", "UTF8",
                                 "--locale=C", "--no-sync"});
  fs::remove(passwordFile);
  if (made.status != 0) throw std::runtime_error("initdb failed: " + made.err + made.out);
  // Later lines override earlier ones in postgresql.conf, so appending is enough. Turning fsync
  // off risks data on a crash, which is no loss for a cluster deleted after the test.
  std::ofstream(directory_ + "/data/postgresql.conf", std::ios::app)
      << "listen_addresses = ''\n"
      << "unix_socket_directories = '" << directory_ << "'\n"
      << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
      << "max_connections = 40\nshared_buffers = 16MB\n";
  start();
  // Connects to postgres because lightbar does not exist yet.
  sql("CREATE DATABASE lightbar", "postgres");
}

PostgresServer::~PostgresServer() {
  // No clean shutdown is needed for data about to be deleted, and the result is ignored: a
  // destructor must not throw.
  if (running_) asOwner(bin_ + "/pg_ctl", {"-D", directory_ + "/data", "-m", "immediate", "stop"});
  std::error_code error;
  fs::remove_all(directory_, error);
}

ProgramResult PostgresServer::asOwner(const std::string& program,
                                      const std::vector<std::string>& args) const {
  // In the directory, which the owner may enter whatever the test's own directory is.
  std::vector<std::string> line = {"-C", directory_, program};
  line.insert(line.end(), args.begin(), args.end());
  if (geteuid() != 0) return RunProgram("/usr/bin/env", line);
  // The whole line becomes runuser -u nobody -- /usr/bin/env -C DIRECTORY PROGRAM ARGS.
  line.insert(line.begin(), {"-u", "nobody", "--", "/usr/bin/env"});
  return RunProgram(Runuser(), line);
}

// -w waits up to 60 seconds for the server to be ready, so callers may connect at once.
void PostgresServer::start() {
  const auto started = asOwner(bin_ + "/pg_ctl", {"-D", directory_ + "/data", "-l",
                                                  directory_ + "/log", "-w", "-t", "60", "start"});
  if (started.status != 0) {
    std::ifstream log(directory_ + "/log");
    throw std::runtime_error("pg_ctl start failed: " + started.err + started.out +
                             std::string(std::istreambuf_iterator<char>(log), {}));
  }
  running_ = true;
}

void PostgresServer::stop() {
  const auto stopped =
      asOwner(bin_ + "/pg_ctl", {"-D", directory_ + "/data", "-m", "fast", "-w", "stop"});
  // On failure running_ stays set, and the destructor tries to stop the server again.
  if (stopped.status != 0) throw std::runtime_error("pg_ctl stop failed: " + stopped.err);
  running_ = false;
}

// The password goes in unescaped, so one with % or @ must come percent-encoded.
std::string PostgresServer::uri(const std::string& role, const std::string& password,
                                const std::string& database) const {
  return "postgresql://" + role + (password.empty() ? "" : ":" + password) + "@/" + database +
         "?host=" + directory_;
}

void PostgresServer::sql(const std::string& statement, const std::string& database) const {
  PGconn* connection = PQconnectdb(uri(kAdmin, adminPassword_, database).c_str());
  if (PQstatus(connection) != CONNECTION_OK) {
    const std::string why = PQerrorMessage(connection);
    PQfinish(connection);
    throw std::runtime_error("cannot connect as the superuser: " + why);
  }
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  PGresult* result = PQexec(connection, statement.c_str());
  const ExecStatusType status = PQresultStatus(result);
  const std::string why = PQresultErrorMessage(result);
  PQclear(result);
  PQfinish(connection);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(statement + ": " + why);
}

}  // namespace test
