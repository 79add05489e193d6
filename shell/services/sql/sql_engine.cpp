#include "shell/services/sql/sql_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace shell::services::sql {
namespace {

constexpr std::string_view kScheme = "sqlite:";

// Binds one JSON value; SQLite copies text and blobs.
int bind(sqlite3_stmt* stmt, int index, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return sqlite3_bind_null(stmt, index);
    case Json::value_t::boolean:
      return sqlite3_bind_int64(stmt, index, v.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      return sqlite3_bind_int64(stmt, index, v.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(INT64_MAX)) return sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(u));
      return sqlite3_bind_double(stmt, index, static_cast<double>(u));
    }
    case Json::value_t::number_float:
      return sqlite3_bind_double(stmt, index, v.get<double>());
    case Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      return sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case Json::value_t::array:
      // A list of byte values is a blob, as blobs come back from a select.
      if (std::all_of(v.begin(), v.end(), [](const Json& b) { return b.is_number_integer() && b >= 0 && b <= 255; })) {
        std::string bytes;
        for (const auto& b : v) bytes += static_cast<char>(b.get<int>());
        return sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
      }
      [[fallthrough]];
    default: {
      // Other lists and records are stored as their JSON text.
      std::string s = v.dump();
      return sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
}

Json column(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, i);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT: {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return std::string(p, sqlite3_column_bytes(stmt, i));
    }
    case SQLITE_BLOB: {
      auto p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
      Json bytes = Json::array();
      for (int k = 0, n = sqlite3_column_bytes(stmt, i); k < n; ++k) bytes.push_back(p[k]);
      return bytes;
    }
    default:
      return nullptr;
  }
}

// "lunvar.db" or "data/x.db", never absolute and never climbing out with "..".
bool plain_relative(const std::filesystem::path& p) {
  if (p.empty() || p.is_absolute()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

// With a write-ahead log, NORMAL syncs only at checkpoints and stays safe from corruption
// (a power cut may undo the last commits); with a rollback journal FULL keeps it safe.
void tune_sync(sqlite3* h) {
  sqlite3_stmt* stmt = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v2(h, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    auto mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    wal = mode && std::string_view(mode) == "wal";
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(h, wal ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
}

// SQL reaches only the databases the service opened: attaching another file, or
// "VACUUM INTO" one (which attaches it), would create files anywhere the process may
// write. A plain VACUUM attaches the empty literal '' (a temporary database), which stays
// allowed. SQLite names the file only when it is a literal; a parameter, an expression or
// a sub-query arrives without a name and is refused, since its value is known only later.
int authorize(void*, int action, const char* file, const char*, const char*, const char*) {
  if (action == SQLITE_ATTACH && !(file && *file == '\0')) return SQLITE_DENY;
  return SQLITE_OK;
}

bool is_pragma(const char* sql) {
  while (*sql == ' ' || *sql == '\n' || *sql == '\t' || *sql == '\r') ++sql;
  return sqlite3_strnicmp(sql, "PRAGMA", 6) == 0;
}

}  // namespace

SqlEngine::SqlEngine(BaseDir base_dir) : base_dir_(std::move(base_dir)), worker_([this] { run(); }) {}

SqlEngine::~SqlEngine() {
  {
    std::lock_guard g(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
  for (auto& [_, db] : connections_) sqlite3_close_v2(db);
}

void SqlEngine::post(std::function<void()> job) {
  {
    std::lock_guard g(lock_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SqlEngine::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock g(lock_);
      wake_.wait(g, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

void SqlEngine::load(std::string db, Done done) {
  post([this, db = std::move(db), done = std::move(done)] { done(do_load(db)); });
}

void SqlEngine::execute(std::string db, std::string query, Json values, Done done) {
  post([this, db = std::move(db), q = std::move(query), v = std::move(values), done = std::move(done)] {
    done(do_statements(db, q, v, false));
  });
}

void SqlEngine::select(std::string db, std::string query, Json values, Done done) {
  post([this, db = std::move(db), q = std::move(query), v = std::move(values), done = std::move(done)] {
    done(do_statements(db, q, v, true));
  });
}

void SqlEngine::close(std::optional<std::string> db, Done done) {
  post([this, db = std::move(db), done = std::move(done)] { done(do_close(db)); });
}

Reply SqlEngine::do_load(const std::string& db) {
  if (connections_.count(db)) return Reply::success(db);
  if (!db.starts_with(kScheme)) return Reply::failure("unsupported database address: " + db);
  std::string target = db.substr(kScheme.size());
  std::string file;
  if (target == ":memory:") {
    file = ":memory:";
  } else {
    std::filesystem::path rel(target);
    if (!plain_relative(rel)) return Reply::failure("invalid database path: " + target);
    auto base = base_dir_ ? base_dir_() : std::nullopt;
    if (!base) return Reply::failure("no configuration directory for the database");
    auto path = *base / rel;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return Reply::failure("failed to create " + path.parent_path().string() + ": " + ec.message());
    file = path.string();
  }
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    return Reply::failure(msg);
  }
  sqlite3_extended_result_codes(handle, 0);
  sqlite3_set_authorizer(handle, authorize, nullptr);
  tune_sync(handle);
  connections_[db] = handle;
  return Reply::success(db);
}

Reply SqlEngine::do_statements(const std::string& db, const std::string& query, const Json& values, bool rows) {
  auto it = connections_.find(db);
  if (it == connections_.end()) return Reply::failure("database " + db + " not loaded");
  if (!values.is_null() && !values.is_array()) return Reply::failure("values must be a list");
  sqlite3* h = it->second;
  const std::size_t given = values.is_array() ? values.size() : 0;
  std::size_t used = 0;
  Json out = Json::array();
  auto before = sqlite3_total_changes64(h);

  const char* tail = query.c_str();
  const char* end = tail + query.size();
  bool pragma = false;
  while (tail < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* start = tail;
    if (sqlite3_prepare_v2(h, tail, static_cast<int>(end - tail), &stmt, &tail) != SQLITE_OK)
      return Reply::failure(sqlite3_errmsg(h));
    if (!stmt) continue;  // white space or a comment
    pragma = pragma || is_pragma(start);
    int count = sqlite3_bind_parameter_count(stmt);
    if (used + count > given) {
      sqlite3_finalize(stmt);
      return Reply::failure(std::to_string(given) + " values given for a statement with more parameters");
    }
    // Positional: the n-th parameter of the text takes the n-th value.
    for (int i = 1; i <= count; ++i) {
      if (bind(stmt, i, values[used++]) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(h);
        sqlite3_finalize(stmt);
        return Reply::failure(msg);
      }
    }
    int rc;
    int columns = sqlite3_column_count(stmt);
    // Statements that return rows (PRAGMA journal_mode, RETURNING) are stepped to the end.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (!rows) continue;
      Json row = Json::object();
      for (int c = 0; c < columns; ++c) row[sqlite3_column_name(stmt, c)] = column(stmt, c);
      out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      std::string msg = sqlite3_errmsg(h);
      sqlite3_finalize(stmt);
      return Reply::failure(msg);
    }
    sqlite3_finalize(stmt);
  }
  if (pragma) tune_sync(h);  // the journal mode may have changed
  if (used != given) return Reply::failure(std::to_string(given) + " values given for " + std::to_string(used) + " parameters");
  if (rows) return Reply::success(std::move(out));
  return Reply::success(Json{{"rowsAffected", sqlite3_total_changes64(h) - before},
                             {"lastInsertId", sqlite3_last_insert_rowid(h)}});
}

Reply SqlEngine::do_close(const std::optional<std::string>& db) {
  if (!db) {
    for (auto& [_, h] : connections_) sqlite3_close_v2(h);
    connections_.clear();
    return Reply::success(true);
  }
  auto it = connections_.find(*db);
  if (it == connections_.end()) return Reply::failure("database " + *db + " not loaded");
  sqlite3_close_v2(it->second);
  connections_.erase(it);
  return Reply::success(true);
}

}  // namespace shell::services::sql
