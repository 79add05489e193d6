// The SQL database service's engine: positional parameters, typed values, error texts,
// statements that return rows, and the database file in its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "shell/services/sql/sql_engine.h"

using shell::Json;
using shell::Reply;
using shell::services::sql::SqlEngine;

namespace {

class SqlEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sql-engine-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    engine_ = std::make_unique<SqlEngine>([this] { return std::optional(dir_ / "config"); });
  }
  void TearDown() override {
    engine_.reset();
    std::filesystem::remove_all(dir_);
  }

  template <class F>
  Reply wait(F start) {
    std::promise<Reply> p;
    auto f = p.get_future();
    start([&p](Reply r) { p.set_value(std::move(r)); });
    return f.get();
  }
  Reply load(const std::string& db) {
    return wait([&](auto done) { engine_->load(db, done); });
  }
  Reply execute(const std::string& q, Json values = Json::array(), const std::string& db = "sqlite:test.db") {
    return wait([&](auto done) { engine_->execute(db, q, values, done); });
  }
  Reply select(const std::string& q, Json values = Json::array(), const std::string& db = "sqlite:test.db") {
    return wait([&](auto done) { engine_->select(db, q, values, done); });
  }

  std::filesystem::path dir_;
  std::unique_ptr<SqlEngine> engine_;
};

TEST_F(SqlEngineTest, LoadCreatesTheFileInItsMissingFolder) {
  auto r = load("sqlite:test.db");
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(r.value, "sqlite:test.db");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "config" / "test.db"));
  EXPECT_TRUE(load("sqlite:test.db").ok);  // loading again reuses the connection
}

TEST_F(SqlEngineTest, RefusedDatabaseAddresses) {
  for (const char* db : {"sqlite:../escape.db", "sqlite:/etc/x.db", "postgres:x", "sqlite:"}) {
    auto r = load(db);
    EXPECT_FALSE(r.ok) << db;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.db"));
  auto r = execute("SELECT 1", Json::array(), "sqlite:never-loaded.db");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "database sqlite:never-loaded.db not loaded");
}

TEST_F(SqlEngineTest, ParametersBindByPositionAndValuesComeBackTyped) {
  ASSERT_TRUE(load("sqlite:test.db").ok);
  ASSERT_TRUE(execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, size REAL, note TEXT, data BLOB, flag)").ok);
  auto r = execute("INSERT INTO t (name, size, note, flag) VALUES ($1, $2, $3, $4)",
                   Json::array({"A-101.pdf", 2.5, nullptr, true}));
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(r.value, (Json{{"rowsAffected", 1}, {"lastInsertId", 1}}));
  // Position, not the number after "$", decides which value a parameter takes: the first
  // parameter in the text gets the first value.
  ASSERT_TRUE(execute("INSERT INTO t (note, name) VALUES ($2, $1)", Json::array({"first", "second"})).ok);
  ASSERT_TRUE(execute("UPDATE t SET data = x'00ff10' WHERE id = $1", Json::array({1})).ok);

  auto rows = select("SELECT id, name, size, note, data, flag, COUNT(*) OVER () AS n FROM t ORDER BY id");
  ASSERT_TRUE(rows.ok) << rows.value;
  EXPECT_EQ(rows.value, Json::parse(R"([
    {"id": 1, "name": "A-101.pdf", "size": 2.5, "note": null, "data": [0, 255, 16], "flag": 1, "n": 2},
    {"id": 2, "name": "second", "size": null, "note": "first", "data": null, "flag": null, "n": 2}])"));
  // Values follow what is stored, not the declared type: an untyped column keeps each kind.
  ASSERT_TRUE(execute("INSERT INTO t (flag) VALUES ($1), ($2)", Json::array({42, "42"})).ok);
  EXPECT_EQ(select("SELECT flag FROM t WHERE id > 2 ORDER BY id").value, Json::parse(R"([{"flag": 42}, {"flag": "42"}])"));
  // A list of byte values goes in as a blob and comes back as the same list; other lists
  // are kept as their JSON text.
  ASSERT_TRUE(execute("INSERT INTO t (data, note) VALUES ($1, $2)", Json::array({Json::array({1, 2, 255}), Json::array({"a", 300})})).ok);
  EXPECT_EQ(select("SELECT typeof(data) AS kind, data, note FROM t WHERE id = 5").value,
            Json::parse(R"([{"kind": "blob", "data": [1, 2, 255], "note": "[\"a\",300]"}])"));
  EXPECT_EQ(select("SELECT CURRENT_TIMESTAMP IS NOT NULL AS x, 'a' || $1 AS y", Json::array({"b"})).value,
            Json::parse(R"([{"x": 1, "y": "ab"}])"));
}

TEST_F(SqlEngineTest, FailedStatementKeepsSqliteTextAndDoesNotStopTheNext) {
  ASSERT_TRUE(load("sqlite:test.db").ok);
  ASSERT_TRUE(execute("CREATE TABLE app_state (key TEXT PRIMARY KEY, value TEXT)").ok);
  ASSERT_TRUE(execute("INSERT INTO app_state VALUES ($1, $2)", Json::array({"k", "1"})).ok);
  struct Case {
    const char* query;
    Json values;
    const char* error;
  };
  const Case cases[] = {
      {"INSERT INTO app_state VALUES ($1, $2)", Json::array({"k", "2"}), "UNIQUE constraint failed: app_state.key"},
      {"SELEC 1", Json::array(), "near \"SELEC\": syntax error"},
      {"ALTER TABLE nope ADD COLUMN x TEXT", Json::array(), "no such table: nope"},
      {"INSERT INTO app_state VALUES ($1, $2)", Json::array({"only one"}), nullptr},
      {"SELECT $1", Json::array({1, 2}), nullptr},
  };
  for (const auto& c : cases) {
    auto r = execute(c.query, c.values);
    EXPECT_FALSE(r.ok) << c.query;
    if (c.error) {
      EXPECT_EQ(r.value, c.error);
    }
  }
  auto r = execute("INSERT INTO app_state VALUES ($1, $2)", Json::array({"next", "3"}));
  EXPECT_TRUE(r.ok) << r.value;
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM app_state").value, Json::parse(R"([{"n": 2}])"));
}

TEST_F(SqlEngineTest, NoStatementReachesAFileBesideTheLoadedDatabases) {
  ASSERT_TRUE(load("sqlite:test.db").ok);
  ASSERT_TRUE(execute("CREATE TABLE t (a)").ok);
  const std::string outside = (dir_ / "outside.db").string();
  // The file named by a literal, or only known when the statement runs: a bound value, an
  // expression, a sub-query.
  for (std::string query : {"ATTACH DATABASE '" + outside + "' AS x", "VACUUM INTO '" + outside + "'",
                            "ATTACH 'file:" + outside + "?mode=rwc' AS x", "VACUUM main INTO '" + outside + "'",
                            std::string("ATTACH DATABASE $1 AS x"), std::string("ATTACH '' || $1 AS x"),
                            "ATTACH (SELECT '" + outside + "') AS x", std::string("ATTACH (SELECT $1) AS x"),
                            std::string("VACUUM INTO $1")}) {
    const int parameters = query.find("$1") != std::string::npos ? 1 : 0;
    auto r = execute(query, parameters ? Json::array({outside}) : Json::array());
    EXPECT_FALSE(r.ok) << query;
    EXPECT_NE(r.value.get<std::string>().find("authoriz"), std::string::npos) << r.value;  // "not authorized", "authorization denied"
    EXPECT_FALSE(std::filesystem::exists(outside)) << query;
  }
  EXPECT_TRUE(execute("VACUUM").ok);
}

TEST_F(SqlEngineTest, ExecuteStepsRowStatementsAndSeveralStatements) {
  ASSERT_TRUE(load("sqlite:test.db").ok);
  EXPECT_EQ(select("PRAGMA synchronous").value, Json::parse(R"([{"synchronous": 2}])"));  // FULL
  auto wal = execute("PRAGMA journal_mode = WAL");
  ASSERT_TRUE(wal.ok) << wal.value;
  EXPECT_EQ(select("PRAGMA journal_mode").value, Json::parse(R"([{"journal_mode": "wal"}])"));
  // With the write-ahead log, commits wait for the disk only at checkpoints.
  EXPECT_EQ(select("PRAGMA synchronous").value, Json::parse(R"([{"synchronous": 1}])"));
  ASSERT_TRUE(execute("PRAGMA busy_timeout = 5000").ok);
  EXPECT_EQ(select("PRAGMA busy_timeout").value, Json::parse(R"([{"timeout": 5000}])"));

  auto r = execute("CREATE TABLE a (x); INSERT INTO a VALUES ($1); INSERT INTO a VALUES ($2);",
                   Json::array({1, 2}));
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(r.value["rowsAffected"], 2);
  // A statement that changes nothing reports zero, not the count of an earlier one.
  EXPECT_EQ(execute("UPDATE a SET x = 0 WHERE x > 100").value["rowsAffected"], 0);
  EXPECT_EQ(execute("DELETE FROM a").value["rowsAffected"], 2);
}

TEST_F(SqlEngineTest, CloseAndReload) {
  ASSERT_TRUE(load("sqlite:test.db").ok);
  ASSERT_TRUE(execute("CREATE TABLE k (v)").ok);
  auto closed = wait([&](auto done) { engine_->close(std::string("sqlite:test.db"), done); });
  EXPECT_EQ(closed.value, true);
  EXPECT_FALSE(execute("SELECT * FROM k").ok);
  ASSERT_TRUE(load("sqlite:test.db").ok);
  EXPECT_TRUE(select("SELECT * FROM k").ok);  // the file kept the table
  EXPECT_TRUE(wait([&](auto done) { engine_->close(std::nullopt, done); }).ok);
}

}  // namespace
