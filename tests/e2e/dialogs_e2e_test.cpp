// The file info dialog in the program's own window: a real PDF on disk read through the
// local-file address and the renderer's worker, and its first name put back on disk by the
// host's file commands, the record kept in the host's session database.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/preview_report.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Percent-encodes everything but unreserved characters, so the window's start address keeps
// the path whole.
std::string encoded(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class DialogsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::use_private_display();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  }
  e2e::TempHome home_{"lunvar-dialogs-e2e"};
};

TEST_F(DialogsWindow, FileInfoOfARealPdfAndItsFirstNameRestoredOnDisk) {
  const fs::path folder = fs::path(home_.dir()) / "plans";
  fs::create_directories(folder);
  const fs::path renamed = folder / "A-101 Floor Plan.pdf";
  fs::copy_file(fs::path(DIALOGS_FIXTURES) / "A-101.pdf", renamed);

  preview_e2e::Run r = preview_e2e::run_page(
      DIALOGS_E2E_APP, "index.html", "scenario=restore&path=" + encoded(renamed.string()) + "&original=" + encoded("scan 7.pdf"));
  ASSERT_TRUE(r.report) << "exit " << r.exit_code << ", output:\n" << r.output;
  const json& report = *r.report;
  ASSERT_EQ(report["ok"], true) << report.dump();

  // The fixture: one tabloid page, written by the fixture maker.
  const json& rows = report["rows"];
  EXPECT_EQ(rows["Name"], "A-101 Floor Plan.pdf");
  EXPECT_EQ(rows["Original name"], "scan 7.pdf");
  EXPECT_EQ(rows["Pages"], "1");
  EXPECT_EQ(rows["Page size"], "17.0\" × 11.0\"");
  EXPECT_EQ(rows["PDF version"], "1.7");
  EXPECT_EQ(rows["Producer"], "lunvar fixtures");
  EXPECT_TRUE(rows.contains("Created")) << rows.dump();

  EXPECT_EQ(report["offered"], true);
  EXPECT_EQ(report["message"], "Filename restored to the original.");
  EXPECT_EQ(report["offeredAfter"], false) << "nothing left to restore";
  EXPECT_EQ(report["nameAfter"], "scan 7.pdf");
  EXPECT_EQ(report["local_path"], (folder / "scan 7.pdf").string());

  EXPECT_TRUE(fs::exists(folder / "scan 7.pdf"));
  EXPECT_FALSE(fs::exists(renamed));
  EXPECT_EQ(fs::file_size(folder / "scan 7.pdf"), fs::file_size(fs::path(DIALOGS_FIXTURES) / "A-101.pdf"));
}

}  // namespace
