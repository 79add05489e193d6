// Six uploads in flight when the program is killed with SIGKILL, then a restart over the same
// home and database, against the service double: three files' bytes held by a hung object
// store, three files' confirmations taken and charged by the service but never answered.
// After the restart, what the service took is followed to its end, what it never received
// stays in progress (its polling time, six minutes, is not waited for here), a retry brings
// every file to completed (one of them failed on the way by a confirmation the service took
// but never answered, and its Retry follows that document), no file is charged twice, and no
// user file changes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "store_run.h"
#include "tests/integration/service_double.h"

extern char** environ;

namespace {

using namespace store_e2e;
using nlohmann::json;

constexpr int kDrawings = 6;

// Starts the app for a phase that never reports, so that it can be killed.
pid_t spawn_app(const std::string& phase, const std::string& query) {
  const std::string app = UPLOADS_E2E_APP;
  std::vector<std::string> args = {app, phase, query};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, app.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::map<std::string, std::string> by_filename(const json& files, const char* key) {
  std::map<std::string, std::string> out;
  for (const json& f : files) out[f["filename"]] = f[key].is_null() ? "" : f[key].get<std::string>();
  return out;
}

TEST(KilledUploads, SixInFlightEndCompletedAfterARestartAndNoneIsChargedTwice) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  TempHome home;
  // The secret store answers at once that it is not there; the page gives the token itself.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.dir() + "/no-bus").c_str(), 1);
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--port", "47321", "--step-ms", "300"});

  const fs::path src = fs::path(home.dir()) / "drawings";
  fs::create_directories(src);
  const std::string pdf = read_all(FIXTURE_PDF);
  std::map<std::string, std::string> users;
  for (int i = 1; i <= kDrawings; ++i) {
    const std::string name = "sheet" + std::to_string(i) + ".pdf";
    users[name] = pdf + "%drawing " + std::to_string(i) + "\n";
    std::ofstream(src / name, std::ios::binary) << users[name];
  }
  const fs::path ready = fs::path(home.dir()) / "in-flight";
  const std::string query = "&src=" + src.string() + "&ready=" + ready.string();

  const pid_t pid = spawn_app("start", query);
  ASSERT_GT(pid, 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool exited = false;
  while (!fs::exists(ready) && std::chrono::steady_clock::now() < limit) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!exited) {
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(fs::exists(ready)) << "the six uploads never were in flight together";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  setenv("STORE_E2E_LIMIT_S", "120", 1);
  AppRun after = run_app(UPLOADS_E2E_APP, "restart", query);
  ASSERT_TRUE(after.report && (*after.report)["ok"] == true) << after.output;
  const json& result = (*after.report)["result"];
  SCOPED_TRACE(result.dump(2));

  // Start-up leaves every file with a document in progress: none failed or completed by a guess.
  ASSERT_EQ(result["recovered"].size(), static_cast<std::size_t>(kDrawings));
  for (const json& f : result["recovered"]) EXPECT_EQ(f["status"], "processing") << f.dump();
  // The confirmed ones are followed to completed; the three whose bytes never arrived are still
  // in progress, not failed, while their polling time runs.
  int completed = 0, waiting = 0;
  for (const json& f : result["followed"]) {
    if (f["status"] == "completed") ++completed;
    if (f["status"] == "processing") ++waiting;
  }
  EXPECT_EQ(completed, kDrawings - 3);
  EXPECT_EQ(waiting, 3);
  // The retries: the one whose confirmation was taken but not answered is failed by its time
  // limit, the others are done.
  std::string timed_out;
  for (const json& f : result["retried"]) {
    if (f["status"] == "failed") {
      EXPECT_TRUE(timed_out.empty()) << "more than one retry failed: " << f.dump();
      EXPECT_EQ(f["error"], "The service did not answer in time") << f.dump();
      timed_out = f["filename"];
    } else {
      EXPECT_EQ(f["status"], "completed") << f.dump();
    }
  }
  ASSERT_FALSE(timed_out.empty()) << "the held-back confirmation did not fail its retry";
  // Its Retry follows the document the service charged instead of uploading it again.
  EXPECT_EQ(by_filename(result["settled"], "document_id").at(timed_out),
            by_filename(result["retried"], "document_id").at(timed_out));
  // Every file is completed; the followed ones kept their documents, the others have new ones.
  const auto followed_docs = by_filename(result["followed"], "document_id");
  std::map<std::string, std::string> followed_status;
  for (const json& f : result["followed"]) followed_status[f["filename"]] = f["status"];
  for (const json& f : result["settled"]) {
    EXPECT_EQ(f["status"], "completed") << f.dump();
    const std::string name = f["filename"];
    if (followed_status[name] == "completed")
      EXPECT_EQ(f["document_id"], followed_docs.at(name)) << "a followed file was uploaded again";
    else
      EXPECT_NE(f["document_id"], followed_docs.at(name)) << f.dump();
  }

  // One charge per file: the held confirmations count once, the unconfirmed documents not at all.
  std::map<std::string, int> charged;
  for (const json& d : result["documents"])
    if (d["charged"].get<bool>()) ++charged[d["filename"]];
  EXPECT_EQ(charged.size(), static_cast<std::size_t>(kDrawings));
  for (const auto& [name, n] : charged) EXPECT_EQ(n, 1) << name << " was charged " << n << " times";
  EXPECT_EQ(result["credits"]["balance"], 100 - kDrawings);

  for (const auto& [name, bytes] : users) EXPECT_EQ(read_all(src / name), bytes) << name << " changed";
}

}  // namespace
