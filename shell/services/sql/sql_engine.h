#pragma once
// The SQL database behind "plugin:sql|...": SQLite connections kept on one worker thread,
// so statements from every caller run one at a time in the order they arrived.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "shell/core/json.h"
#include "shell/core/reply.h"

struct sqlite3;

namespace shell::services::sql {

class SqlEngine {
 public:
  using Done = std::function<void(Reply)>;
  // Where "sqlite:<name>" files live (the application's configuration directory);
  // created on the first load.
  using BaseDir = std::function<std::optional<std::filesystem::path>()>;

  explicit SqlEngine(BaseDir base_dir);
  ~SqlEngine();  // runs what is queued, then closes every connection
  SqlEngine(const SqlEngine&) = delete;
  SqlEngine& operator=(const SqlEngine&) = delete;

  // Opens (or creates) the database; answers with the same db text. "sqlite::memory:"
  // is a private in-memory database.
  void load(std::string db, Done done);
  // Runs every statement of `query`; values bind to "$1", "$2"... by position.
  // Answers {rowsAffected, lastInsertId}.
  void execute(std::string db, std::string query, Json values, Done done);
  // Answers the rows as objects keyed by column name, typed by storage class.
  void select(std::string db, std::string query, Json values, Done done);
  // Closes one database, or all when db is empty; answers true.
  void close(std::optional<std::string> db, Done done);

 private:
  void post(std::function<void()> job);
  void run();
  Reply do_load(const std::string& db);
  Reply do_statements(const std::string& db, const std::string& query, const Json& values, bool rows);
  Reply do_close(const std::optional<std::string>& db);

  BaseDir base_dir_;
  std::map<std::string, sqlite3*> connections_;  // worker thread only
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace shell::services::sql
