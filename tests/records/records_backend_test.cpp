// The embedded store's file: its mode, files that are not stores or cannot be
// written, another program's lock; the server's lock and a server that is not
// there.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include <gtest/gtest.h>

#include "records/open_store.h"
#include "records/records_strings.h"
#include "store_backend.h"
#include "support/temp_dir.h"

namespace records {
namespace {

using testing_support::TempDir;

IdentityRequest Request() {
  IdentityRequest r;
  r.station = "station-1";
  r.port = "/dev/ttyUSB0";
  r.date = LocalDate{2026, 12, 9};
  return r;
}

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(SqliteStoreFile, IsCreatedForTheUserAloneWithItsDirectories) {
  TempDir dir;
  const std::string path = dir.File("data/brevan-torvik/records.sqlite3");
  const mode_t old = ::umask(0);  // even a permissive umask gives 0600 / 0700
  Result<std::unique_ptr<RecordStore>> opened = OpenStore("sqlite:" + path);
  ::umask(old);
  ASSERT_TRUE(opened.Ok()) << Describe(opened.Error(), fw::UiLanguage::English);
  ASSERT_TRUE(opened.Value()->TakeIdentity(Request()).Ok());
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(dir.File("data/brevan-torvik")), 0700u);
  EXPECT_EQ(ModeOf(dir.File("data")), 0700u);
  // SQLite gives its WAL files the database file's mode.
  EXPECT_EQ(ModeOf(path + "-wal"), 0600u);
}

TEST(SqliteStoreFile, NoneKeepsNoRecords) {
  Result<std::unique_ptr<RecordStore>> opened = OpenStore("none");
  ASSERT_TRUE(opened.Ok());
  EXPECT_EQ(opened.Value(), nullptr);
}

TEST(SqliteStoreFile, AFileOfRandomBytesIsCorrupt) {
  TempDir dir;
  const std::string path = dir.File("records.sqlite3");
  std::vector<std::uint8_t> junk(8192);
  std::mt19937 rng(7);
  for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
  testing_support::WriteFile(path, junk);
  Result<std::unique_ptr<RecordStore>> opened = OpenStore(path);
  ASSERT_FALSE(opened.Ok());
  EXPECT_EQ(opened.Error().kind, ErrorKind::Corrupt);
  const std::string text = Describe(opened.Error(), fw::UiLanguage::English);
  EXPECT_NE(text.find(path), std::string::npos) << text;
  EXPECT_NE(text.find("not a database"), std::string::npos) << text;
  // The file is left as it was.
  EXPECT_EQ(testing_support::ReadFile(path), junk);
}

// The kind OpenStore reports for path, as a user without root's rights
// (root writes any file).
int OpenKindAsUser(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    Result<std::unique_ptr<RecordStore>> opened = OpenStore(path);
    ::_exit(opened.Ok() ? 0 : static_cast<int>(opened.Error().kind));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(SqliteStoreFile, AFileThatCannotBeWrittenIsReadOnly) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  const std::string path = dir.File("records.sqlite3");
  {
    Result<std::unique_ptr<RecordStore>> opened = OpenStore(path);
    ASSERT_TRUE(opened.Ok());
  }
  ::unlink((path + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(OpenKindAsUser(path), static_cast<int>(ErrorKind::ReadOnly));
  StoreError e = MakeError(ErrorKind::ReadOnly, path, "attempt to write a readonly database");
  EXPECT_NE(Describe(e, fw::UiLanguage::Chinese).find("只读"), std::string::npos);
}

TEST(SqliteStoreFile, ADirectoryThatCannotBeMadeIsUnreachable) {
  Result<std::unique_ptr<RecordStore>> opened = OpenStore("/proc/no-such-dir/records.sqlite3");
  ASSERT_FALSE(opened.Ok());
  EXPECT_EQ(opened.Error().kind, ErrorKind::Unreachable);
  EXPECT_EQ(opened.Error().store, "/proc/no-such-dir/records.sqlite3");
  EXPECT_FALSE(opened.Error().detail.empty());
}

TEST(SqliteStoreFile, AnotherProgramsLockPastTheTimeOutIsBusy) {
  TempDir dir;
  const std::string path = dir.File("records.sqlite3");
  OpenOptions options;
  options.busyTimeoutMs = 300;
  Result<std::unique_ptr<RecordStore>> opened = OpenStore(path, options);
  ASSERT_TRUE(opened.Ok());
  RecordStore& store = *opened.Value();
  ASSERT_TRUE(store.TakeIdentity(Request()).Ok());

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  Result<Identity> taken = store.TakeIdentity(Request());
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(taken.Ok());
  EXPECT_EQ(taken.Error().kind, ErrorKind::Busy);
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_NE(Describe(taken.Error(), fw::UiLanguage::English).find(path), std::string::npos);

  // Once the other program lets go, the store works again: the failed take handed out nothing.
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  Result<Identity> next = store.TakeIdentity(Request());
  ASSERT_TRUE(next.Ok());
  EXPECT_EQ(next.Value().count, 2);
}

// A station stopped inside its transaction holds the counter row: the others
// wait for the lock time-out, then report Busy.
TEST(PostgresStoreLocked, PastTheLockTimeOutIsBusy) {
  records_testing::FreshStore fresh(records_testing::Backend::Postgres);
  OpenOptions options;
  options.busyTimeoutMs = 300;
  Result<std::unique_ptr<RecordStore>> opened = OpenStore(fresh.Url(), options);
  ASSERT_TRUE(opened.Ok()) << Describe(opened.Error(), fw::UiLanguage::English);
  RecordStore& store = *opened.Value();
  ASSERT_TRUE(store.TakeIdentity(Request()).Ok());

  PGconn* other = PQconnectdb(fresh.Url().c_str());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK);
  PQclear(PQexec(other, "BEGIN"));
  PGresult* locked = PQexec(other, "SELECT value FROM counters FOR UPDATE");
  ASSERT_EQ(PQresultStatus(locked), PGRES_TUPLES_OK);
  PQclear(locked);
  const auto start = std::chrono::steady_clock::now();
  Result<Identity> taken = store.TakeIdentity(Request());
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(taken.Ok());
  EXPECT_EQ(taken.Error().kind, ErrorKind::Busy) << taken.Error().detail;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(5));

  PQclear(PQexec(other, "ROLLBACK"));
  PQfinish(other);
  Result<Identity> next = store.TakeIdentity(Request());
  ASSERT_TRUE(next.Ok()) << Describe(next.Error(), fw::UiLanguage::English);
  EXPECT_EQ(next.Value().count, 2);
}

// The server ended the store's session (a restart, an administrator): the
// next transaction runs on a new one.
TEST(PostgresStoreReconnect, ASessionTheServerEndedIsMadeAgain) {
  records_testing::FreshStore fresh(records_testing::Backend::Postgres);
  const std::string name = "reconnect" + std::to_string(std::random_device{}());
  Result<std::unique_ptr<RecordStore>> opened = OpenStore(fresh.Url() + "&application_name=" + name);
  ASSERT_TRUE(opened.Ok()) << Describe(opened.Error(), fw::UiLanguage::English);
  RecordStore& store = *opened.Value();
  ASSERT_TRUE(store.TakeIdentity(Request()).Ok());
  ASSERT_EQ(records_testing::PostgresExec(records_testing::PostgresServerUrl(),
                                          "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                          "application_name = '" + name + "'"),
            "");
  Result<Identity> next = store.TakeIdentity(Request());
  ASSERT_TRUE(next.Ok()) << Describe(next.Error(), fw::UiLanguage::English);
  EXPECT_EQ(next.Value().count, 2);
}

TEST(PostgresStoreDown, IsUnreachableNamedWithoutItsPassword) {
  // Port 1 on loopback: nothing listens there.
  OpenOptions options;
  options.connectTimeoutSeconds = 3;
  Result<std::unique_ptr<RecordStore>> opened =
      OpenStore("postgresql://line:hunter2@127.0.0.1:1/records", options);
  ASSERT_FALSE(opened.Ok());
  EXPECT_EQ(opened.Error().kind, ErrorKind::Unreachable);
  EXPECT_EQ(opened.Error().store, "postgresql://line@127.0.0.1:1/records");
  for (fw::UiLanguage language : {fw::UiLanguage::English, fw::UiLanguage::Chinese}) {
    const std::string text = Describe(opened.Error(), language);
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_NE(text.find("postgresql://line@127.0.0.1:1/records"), std::string::npos) << text;
  }
  EXPECT_NE(opened.Error().detail.find("refused"), std::string::npos) << opened.Error().detail;
}

}  // namespace
}  // namespace records
