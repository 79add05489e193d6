// A session file written through the program's SQL service is there when the program starts
// again over the same configuration folder.
#include <gtest/gtest.h>

#include "store_run.h"

namespace {

using namespace store_e2e;
using nlohmann::json;

const json* find_file(const json& report, const std::string& id) {
  for (const json& f : report["result"]["files"])
    if (f["id"] == id) return &f;
  return nullptr;
}

std::vector<fs::path> databases_under(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename() == "lunvar.db") found.push_back(e.path());
  return found;
}

TEST(StoreAcrossRestart, SessionFileWrittenInOneRunIsListedInTheNext) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  TempHome home;

  AppRun first = run_app(STORE_E2E_APP, "write");
  ASSERT_TRUE(first.report) << "exit " << first.exit_code << ", output:\n" << first.output;
  ASSERT_EQ((*first.report)["ok"], true) << first.report->dump();
  ASSERT_EQ(first.exit_code, 0);
  const json* written = find_file(*first.report, "restart-check");
  ASSERT_NE(written, nullptr) << first.report->dump();

  // The program's database in its configuration folder, nowhere else in the home.
  auto databases = databases_under(home.dir());
  ASSERT_EQ(databases.size(), 1u);
  EXPECT_EQ(databases[0].string().rfind(home.config_home() + "/", 0), 0u) << databases[0];

  AppRun second = run_app(STORE_E2E_APP, "read");
  ASSERT_TRUE(second.report) << "exit " << second.exit_code << ", output:\n" << second.output;
  ASSERT_EQ((*second.report)["ok"], true) << second.report->dump();
  const json& files = (*second.report)["result"]["files"];
  ASSERT_EQ(files.size(), 1u) << files.dump();
  const json& f = files[0];
  // The inserted row with the later update, as it was listed before the restart.
  EXPECT_EQ(f, *written);
  EXPECT_EQ(f["filename"], "A-101 Site Plan.pdf");
  EXPECT_EQ(f["local_path"], "/plans/A-101 Site Plan.pdf");
  EXPECT_EQ(f["file_size"], 123456);
  EXPECT_EQ(f["sort_order"], 0);
  EXPECT_EQ(f["status"], "completed");
  EXPECT_EQ(f["pages"], 3);
  EXPECT_EQ(f["metadata"], (json{{"sheet_number", "A-101"}, {"sheet_title", "Site Plan"}}));
  EXPECT_EQ(f["pinned_fields"], json::array({"sheet_title"}));
  EXPECT_EQ(f["auto_accepted"], true);
  EXPECT_TRUE(f["created_at"].is_string());
}

}  // namespace
