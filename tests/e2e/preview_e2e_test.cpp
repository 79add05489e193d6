// The preview pane in the program's own window (WebKitGTK, the renderer in its worker, the
// local-file address): a real sheet drawn and zoomed by Ctrl+wheel through the display's
// pointer, also after the sheet has let its renderer go, the service double's copy of a
// missing file, an oversized scan refused, and a doubled display scale drawing into the
// capped bitmap.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/e2e/preview_report.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"
#include "tests/integration/node_server.h"

namespace {

using namespace preview_e2e;
using nlohmann::json;

const std::string kSheet = std::string(PREVIEW_FIXTURES) + "/A-101.pdf";

class PreviewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::use_private_display();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  }

  json run(const std::string& query, const std::string& env = "") {
    preview_e2e::Run r = run_page(PREVIEW_E2E_APP, "index.html", query, env);
    EXPECT_TRUE(r.report) << "exit " << r.exit_code << ", output:\n" << r.output;
    if (!r.report) return json::object();
    EXPECT_EQ((*r.report)["ok"], true) << r.report->dump();
    return *r.report;
  }

  e2e::TempHome home_{"lunvar-preview-e2e"};
};

TEST_F(PreviewWindow, DrawsARealSheetAndCtrlWheelZoomsOut) {
  json r = run("scenario=draw&sheet=" + kSheet);
  // A tabloid sheet at zoom 1: its border, notes and title block in ink.
  EXPECT_EQ(r["bitmap"], json::array({1224, 792}));
  EXPECT_GT(r["dark"].get<int>(), 5000) << r.dump();
  EXPECT_EQ(r["before"], "100%");
  // Three notches of the real wheel with Ctrl held: one gesture, one redraw, zoomed out.
  EXPECT_EQ(r["renders"], 1) << r.dump();
  const std::string after = r["after"].get<std::string>();
  EXPECT_LT(std::stoi(after), 100) << after;
  // The drawing it replaced lets go of its bitmap.
  EXPECT_EQ(r["hidden"], json::array({0, 0})) << r.dump();
}

TEST_F(PreviewWindow, ALightSheetLeftDrawnLetsItsRendererGoAndIsZoomedAndTurnedAsBefore) {
  json r = run("scenario=rested&sheet=" + kSheet);
  // One worker while it opens; none once it has rested (the scenario waits for that).
  EXPECT_EQ(r["liveWhenShown"], 1) << r.dump();
  // The zoom opens the renderer again and draws the page in ink at the new size, once.
  EXPECT_EQ(r["afterZoom"]["renders"], 1) << r.dump();
  EXPECT_LT(std::stoi(r["after"].get<std::string>()), 100) << r.dump();
  EXPECT_LT(r["afterZoom"]["bitmap"][0].get<int>(), 1224) << r.dump();
  EXPECT_GT(r["afterZoom"]["dark"].get<int>(), 2000) << r.dump();
  // The turn right after it is drawn turned, with as much ink.
  const json& zoomed = r["afterZoom"]["bitmap"];
  EXPECT_EQ(r["turned"]["bitmap"], json::array({zoomed[1], zoomed[0]})) << r.dump();
  EXPECT_GT(r["turned"]["dark"].get<int>(), 2000) << r.dump();
}

TEST_F(PreviewWindow, AnOversizedScanShowsItsMessageWithoutReachingTheRenderer) {
  // Not a PDF the renderer could open: had it reached the renderer, the message would say so.
  const std::string scan = home_.dir() + "/scan.pdf";
  std::ofstream(scan) << "%PDF-1.4\n1 0 obj << /Subtype /Image /Width 20000 /Height 12501 >>\n";
  json r = run("scenario=oversized&sheet=" + scan);
  EXPECT_EQ(r["message"],
            "This sheet can’t be previewed — its embedded scan is too high-resolution to render here. It will "
            "still be renamed and saved normally.");
  EXPECT_EQ(r["shown"], false);
}

TEST_F(PreviewWindow, ADoubledDisplayScaleDrawsIntoTheCappedBitmap) {
  // A0 at zoom 1 is 3370 by 2384 units; at pixel ratio 2 its longer side is held at 4096.
  const std::string sheet = home_.dir() + "/a0.pdf";
  {
    std::ifstream in(kSheet, std::ios::binary);
    std::string pdf((std::istreambuf_iterator<char>(in)), {});
    const std::string box = "/MediaBox [ 0 0 1224 792 ]";
    const size_t at = pdf.find(box);
    ASSERT_NE(at, std::string::npos);
    // Same length, so the cross-reference offsets still hold.
    pdf.replace(at, box.size(), "/MediaBox [0 0 3370.0 2384]");
    std::ofstream(sheet, std::ios::binary) << pdf;
  }
  json r = run("scenario=scaled&sheet=" + sheet, "GDK_SCALE=2");
  EXPECT_EQ(r["dpr"], 2);
  EXPECT_EQ(r["bitmap"], json::array({4096, 2898}));
  EXPECT_GT(r["dark"].get<int>(), 1000) << r.dump();
}

TEST_F(PreviewWindow, AMissingLocalFileLoadsTheServiceCopy) {
  // Plain HTTP on loopback, so this test build needs no certificate of the double's.
  node_test::NodeServer service(
      {NODE_EXECUTABLE, SERVICE_DOUBLE, "--port", "0", "--http", "--any-token", "--until-stdin-closes"});
  int port = 0;
  ASSERT_EQ(std::sscanf(service.first_line().c_str(), "service double listening: http://127.0.0.1:%d/", &port), 1)
      << service.first_line();
  // The address goes into the query encoded; the window's start address is taken apart otherwise.
  const std::string api = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(port) + "%2Fapi%2Fv1";
  json r = run("scenario=cloud&sheet=" + kSheet + "&missing=" + home_.dir() + "/moved-away.pdf&api=" + api);
  EXPECT_EQ(r["sawCloud"], true) << r.dump();
  EXPECT_EQ(r["shown"], true) << r.dump();
  EXPECT_GT(r["dark"].get<int>(), 5000) << r.dump();
}

}  // namespace
