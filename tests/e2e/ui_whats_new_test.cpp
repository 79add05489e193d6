// The What's new dialog in the program's own window, against the service double (at the
// build's own address). The release page it shows is one that tries to move the window it is
// framed in to the app's own address: by script as it loads, and by a link the real pointer
// clicks. The window keeps its page: never moved, never reloaded, the dialog still open.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "shell/net/http_client.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/window_test_start.h"
#include "tests/integration/service_double.h"
// Last: it brings in Xlib.
#include "tests/e2e/program_run.h"

namespace {

using e2e::ProgramRun;
using e2e::without_session_bus;
using shell::Json;

// Every way a script has to move the top window, each to the app's own address (a reload of
// the interface) and to a blank page (the interface gone); then a link over the whole page
// that leaves for a blank page when clicked.
const char* kTopNavigationPage = R"HTML(<!doctype html><meta charset="utf-8">
<style>a { position: fixed; inset: 0; display: block; }</style>
<a id="link" href="about:blank" target="_top">Read more</a>
<script>
  const tried = {};
  const attempt = (by, go) => { try { go(); tried[by] = 'no error'; } catch (e) { tried[by] = e.name; } };
  for (const [name, url] of Object.entries({ app: 'lunvar://localhost/index.html?moved=1', blank: 'about:blank' })) {
    attempt(`${name} assign`, () => { top.location = url; });
    attempt(`${name} replace`, () => top.location.replace(url));
    attempt(`${name} open`, () => window.open(url, '_top'));
    attempt(`${name} link`, () => Object.assign(document.createElement('a'), { href: url, target: '_top' }).click());
  }
  document.getElementById('link').addEventListener('click', () => parent.postMessage({ clicked: true }, '*'));
  parent.postMessage({ tried }, '*');
</script>)HTML";

// Counts the documents the window has started, and keeps what the framed page says.
const char* kPageStart = R"JS(
  sessionStorage.setItem('lunvarStarts', String(Number(sessionStorage.getItem('lunvarStarts') ?? 0) + 1));
  window.addEventListener('message', (e) => {
    if (e.data && e.data.tried) window.__framedTried = e.data.tried;
    if (e.data && e.data.clicked) window.__framedClicked = true;
  });
)JS";

const std::string kProbe = e2e::workspace_probe(R"JS(
  const spot = (selector, text) => {
    const el = [...document.querySelectorAll(selector)].find((e) => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && (text === undefined || e.textContent.trim() === text);
    });
    return el ? middle(el) : null;
  };
  const frame = document.querySelector('[data-dialog="whats-new"] iframe');
  const summary = document.querySelector('[data-whats-new-summary]');
)JS", R"JS(
    menu: spot('[aria-label="App toolbar"] button[aria-label^="Menu"]'),
    whatsNew: spot('[role="menuitem"]', "What's new"),
    whatsNewOpen: !!document.querySelector('[data-dialog="whats-new"]'),
    frame: frame && summary && summary.getAttribute('aria-hidden') === 'true' ? middle(frame) : null,
    sandbox: frame ? frame.getAttribute('sandbox') : null,
    starts: Number(sessionStorage.getItem('lunvarStarts')),
    href: location.href,
    tried: window.__framedTried ?? null,
    clicked: window.__framedClicked === true,
)JS");

// Serves `html` at a path of the double's web site.
void set_web_page(const double_test::ServiceDouble& service, const std::string& path, const std::string& html) {
  shell::net::HttpClient client({service.cert_file()});
  const std::string body = Json{{"path", path}, {"html", html}}.dump();
  shell::net::HttpRequest request;
  request.method = "POST";
  request.url = service.origin() + "/__control/web-page";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body;
  const auto result = client.send(request);
  ASSERT_TRUE(result.ok() && result.response->status == 200) << result.error;
}

TEST(WhatsNewWindow, TheFramedReleasePageCannotMoveOrReloadTheWindow) {
  START_WINDOW_TEST_AGAINST_THE_DOUBLE();
  e2e::TempHome home("lunvar-whats-new-e2e");
  without_session_bus(home);
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--port", "47321"});
  // Whichever published release the dialog shows.
  for (const char* version : {"0.6.1", "0.6.0"})
    set_web_page(service, std::string("/releases/") + version + "/embed", kTopNavigationPage);
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);

  ProgramRun run(x, kProbe);
  run.page_start_script = kPageStart;
  run.time_limit = std::chrono::seconds(90);
  run.step("the menu opens the What's new dialog and its page has loaded and tried", [&, ticks = std::make_shared<int>(0)] {
    run.probe();
    if (!run.page) return false;
    const Json& p = *run.page;
    if (p["whatsNewOpen"].get<bool>()) return !p["frame"].is_null() && !p["tried"].is_null();
    // Again now and then: the item is disabled until the release notes have loaded.
    if ((*ticks)++ % 10 != 0) return false;
    run.click(!p["whatsNew"].is_null() ? p["whatsNew"] : p["menu"]);
    return false;
  });
  // A move the window let through has reloaded it, or left the interface, well within two
  // seconds. Only fresh reports count: a window loading again reports nothing for a while,
  // and one that has left the interface never reports again.
  bool lost = false;
  auto stays = [&](const char* what) {
    auto ticks = std::make_shared<int>(0);
    run.step(std::string("the window keeps its page after ") + what, [&run, &lost, ticks] {
      if (run.page) {
        const Json& p = *run.page;
        if (p["starts"] != 1 || !p["whatsNewOpen"].get<bool>()) return true;  // the checks below say what moved
      }
      if (++*ticks >= 20) {
        lost = !run.page;
        if (!lost) return true;
      }
      if (*ticks >= 50) return true;
      run.page.reset();
      run.probe();
      return false;
    });
  };
  stays("the page's scripts tried");
  run.step("the pointer clicks the link over the framed page", [&run, ticks = std::make_shared<int>(0),
                                                                 silent = std::make_shared<int>(0)] {
    if (run.page) {
      *silent = 0;
      const Json& p = *run.page;
      if (p["clicked"].get<bool>()) {
        run.screenshot("whats-new-after-click.png");
        return true;
      }
      // Again now and then: a click while the dialog still moves in may miss.
      if (!p["frame"].is_null() && (*ticks)++ % 10 == 0) run.click(p["frame"]);
    } else if (++*silent >= 20) {
      return true;  // the window stopped reporting; the next step says so
    }
    run.page.reset();
    run.probe();
    return false;
  });
  stays("the link was clicked");
  run.run();

  ASSERT_FALSE(lost) << "the window no longer shows the interface";
  ASSERT_TRUE(run.page);
  const Json& p = *run.page;
  SCOPED_TRACE(p.dump(2));
  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.done, run.step_names());
  EXPECT_EQ(p["starts"], 1) << "the window was reloaded";
  EXPECT_EQ(p["href"].get<std::string>().find("moved="), std::string::npos) << "the window was moved";
  EXPECT_TRUE(p["whatsNewOpen"].get<bool>());
  EXPECT_TRUE(p["clicked"].get<bool>());
  EXPECT_EQ(p["tried"].size(), 8u) << "the framed page did not make every attempt";
  XCloseDisplay(x);
}

}  // namespace
