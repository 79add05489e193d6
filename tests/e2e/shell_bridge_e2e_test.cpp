// The real GTK window and WebKit web view, driven by fixture pages on the app's scheme.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "tests/e2e/shell_harness.h"
#include "tests/integration/node_server.h"
#include "tests/integration/service_double.h"

namespace {

using shell_e2e::Harness;
using shell_e2e::read_text;
namespace fs = std::filesystem;

TEST(ShellBridge, FixturePageReachesTheHostThroughTheBridge) {
  Harness h;
  h.page = read_text(fs::path(SHELL_E2E_FIXTURES) / "bridge_page.html");
  h.run();
  ASSERT_FALSE(h.timed_out) << "the page never reported";
  const shell::Json& r = h.reported;
  SCOPED_TRACE(r.dump(2));

  EXPECT_EQ(r["hasBridge"], true);
  EXPECT_EQ(r["secure"], true);
  EXPECT_EQ(r["uuid"], true);
  EXPECT_EQ(r["module"], 42);
  EXPECT_EQ(r["wasm"], 5);
  EXPECT_EQ(r["moduleWorker"], 84);

  EXPECT_EQ(r["read"], shell::Json({{"ok", {37, 80, 68, 70}}}));
  EXPECT_EQ(r["size"], shell::Json({{"ok", 4}}));
  EXPECT_EQ(r["unknown"], shell::Json({{"err", "Command read_Local_file not found"}}));
  EXPECT_EQ(r["missingArg"],
            shell::Json({{"err", "invalid args `path` for command `read_local_file`: command read_local_file "
                                 "missing required key path"}}));
  EXPECT_EQ(r["wrongType"],
            shell::Json({{"err", "invalid args `path` for command `file_size`: invalid type: integer `5`, "
                                 "expected a string"}}));
  EXPECT_EQ(r["echo"], shell::Json({{"ok", "\xc3\xa9\xe2\x80\xa8\"</script>"}}));
  EXPECT_EQ(r["large"], true);
  const shell::Json not_json = {{"err", "the arguments of a call must be JSON"}};
  EXPECT_EQ(r["noJsonForm"], shell::Json({not_json, not_json, not_json}));
  EXPECT_EQ(r["cyclic"], "string");
  EXPECT_EQ(r["bytes"], true);
  EXPECT_EQ(r["partedBytes"], 7) << "5 MiB in parts of 768 KiB, byte for byte";
  EXPECT_EQ(r["severalBytes"],
            shell::Json({{"ok",
                          {{"a", {{"size", 2}, {"base64", "AP8="}}},
                           {"b", {{"size", 0}, {"base64", ""}}},
                           {"n", 1},
                           // Only an argument itself travels as bytes; deeper, a Uint8Array is JSON as ever.
                           {"nested", {{"c", {{"0", 7}}}}}}}}));
  const std::string counted = "a call must send one element for each byte argument it names";
  EXPECT_EQ(r["forgedBytes"],
            shell::Json::array({
                {{"ok", {{"data", {{"size", 4}, {"base64", "AP8A/w=="}}}, {"path", "/a"}}}},
                {{"err", "the bytes of argument `data` are not base64"}},
                {{"err", "the bytes of argument `data` are not base64"}},
                {{"err", counted + " (it names 1, it sent 0)"}},
                {{"err", counted + " (it names 1, it sent 2)"}},
                {{"err", "the byte arguments of a call must be named by distinct new argument names"}},
            }));
  const std::string out_of_order = "the parts of a call's bytes must come in order, each naming the same size";
  EXPECT_EQ(r["forgedParts"],
            shell::Json::array({
                {{"err", "part 1 of a call's bytes came without the parts before it"}},
                {{"ok", nullptr}},
                {{"err", out_of_order + " (part 0 came where part 1 was due)"}},
                {{"err", "a part of a call's bytes is not base64"}},
                {{"err", "a part of a call's bytes must send its base64 as one element"}},
                {{"err", "a part of a call's bytes must send its base64 as one element"}},
                {{"err", "a part of a call's bytes may carry at most 2097152 characters of base64"}},
                {{"ok", nullptr}},
                {{"ok", nullptr}},
                {{"ok", nullptr}},
            }));
  // A refused part's call holds nothing after it; a call takes only bytes that all arrived.
  EXPECT_EQ(r["forgedPartedCalls"],
            shell::Json::array({
                {{"ok", {{"data", {{"size", 3}, {"base64", "AP8A"}}}, {"path", "/a"}}}},
                {{"err", "the bytes of argument `data` did not all arrive (0 of 6 bytes)"}},
                {{"err", "the bytes of argument `data` did not all arrive (0 of 3 bytes)"}},
                {{"err", "the bytes of argument `data` did not all arrive (3 of 6 bytes)"}},
                {{"err", "the call sent parts of bytes it does not name"}},
            }));
  EXPECT_EQ(r["slow"], shell::Json({{"ok", "from a worker"}}));
  EXPECT_EQ(r["refused"], shell::Json({{"err", "plugin:other|op not allowed"}}));
  EXPECT_EQ(r["parallel"], true);
  EXPECT_EQ(r["event"], shell::Json({{"event", "weft://test-event"}, {"payload", {{"n", 1}}}}));
  EXPECT_EQ(r["workerEvent"], shell::Json({{"event", "weft://test-event"}, {"payload", {{"n", 2}}}}));

  EXPECT_EQ(r["subframe"], shell::Json({{"hasBridge", false}}));
  EXPECT_EQ(r["handlerInPage"], false);
  EXPECT_EQ(r["innerSize"], shell::Json({800, 600}));
}

// A web server of another origin on loopback: it answers every request with `page` and
// counts them.
class ForeignSite {
 public:
  ForeignSite() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("no loopback socket");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ForeignSite() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int requests() const { return requests_; }
  void set_page(std::string page) {
    std::lock_guard g(lock_);
    page_ = std::move(page);
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++requests_;
      char buf[4096];
      (void)::recv(c, buf, sizeof buf, 0);
      std::string body;
      {
        std::lock_guard g(lock_);
        body = page_;
      }
      std::string answer = "HTTP/1.1 200 OK\r\ncontent-type: text/html\r\nconnection: close\r\ncontent-length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
      (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  int fd_ = -1, port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::string page_;
  std::thread thread_;
};

// The attacks a page or a frame could make on the bridge, in the real web view.
TEST(ShellBridge, TheTokenCannotBeStolenOrUsedFromAnotherOriginAndTheWindowStaysHome) {
  ForeignSite site;
  Harness h;
  h.start_query = "?port=" + std::to_string(site.port());
  h.page = read_text(fs::path(SHELL_E2E_FIXTURES) / "bridge_attacks.html");
  // Were the foreign frame ever shown, it would have the token and try it.
  h.on_token = [&](const std::string& token) {
    const std::string page =
        "<script>const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.weft;"
        "if (h) h.postMessage(JSON.stringify({token: '" + token + "', cmd: 'plugin:test|hit', args: {}}));"
        "</script>";
    site.set_page(page);
    std::lock_guard g(h.foreign_lock);
    h.foreign_page = page;
  };
  h.run();
  ASSERT_FALSE(h.timed_out) << "the page never reported";
  const shell::Json& r = h.reported;
  SCOPED_TRACE(r.dump(2));
  EXPECT_FALSE(r.contains("failed"));
  EXPECT_EQ(r["gotToken"], true);
  EXPECT_EQ(r["echoed"], "through the wrapped page");
  EXPECT_EQ(r["recorded"], true);
  EXPECT_EQ(r["tokenSeen"], false) << "a page script read the token";
  EXPECT_EQ(r["sandboxed"], shell::Json({{"origin", "null"}, {"handler", false}, {"reachedParent", false}}));
  EXPECT_EQ(r["stillHome"], true);
  EXPECT_EQ(r["stillHomeAfterLink"], true);
  // Only the followed link is handed on; addresses set by script are not.
  EXPECT_EQ(h.opened, std::vector<std::string>{"https://lunvar.example/usage?from=link"});
  EXPECT_EQ(site.requests(), 0) << "a foreign page was loaded";
  EXPECT_EQ(h.foreign_requests, 0) << "a page of another host was loaded";
  EXPECT_EQ(h.hits, 0) << "a call from another origin reached the host";
}

TEST(ShellWindowState, SavedOnCloseAndRestoredBeforeTheWindowShows) {
  Harness h;
  fs::path state_file = h.dir / "config" / "com.example.shelltest" / ".window-state.json";

  // First run: the page closes the window; its state is written on the way out.
  h.page = "<script>window.__WEFT__.invoke('plugin:test|close', {});</script>";
  h.run(820, 610);
  ASSERT_FALSE(h.timed_out);
  auto saved = shell::gtk::read_window_states(state_file);
  ASSERT_EQ(saved.count("main"), 1u) << read_text(state_file);
  EXPECT_EQ(saved["main"].width, 820);
  EXPECT_EQ(saved["main"].height, 610);

  // Second run: a size saved by an earlier run wins over the configured one.
  saved["main"].width = 1000;
  saved["main"].height = 700;
  ASSERT_TRUE(shell::gtk::write_window_states(state_file, saved));
  h.page = "<script>window.__WEFT__.invoke('report', {results: [innerWidth, innerHeight]});</script>";
  h.run(820, 610);
  ASSERT_FALSE(h.timed_out);
  EXPECT_EQ(h.reported, shell::Json({1000, 700}));
}

TEST(ShellWebView, LocalStorageSurvivesARestart) {
  Harness h;
  h.page = "<script>localStorage.setItem('lunvar_probe', 'kept');"
           "window.__WEFT__.invoke('report', {results: 'written'});</script>";
  h.run();
  ASSERT_FALSE(h.timed_out);
  h.page = "<script>window.__WEFT__.invoke('report', {results: localStorage.getItem('lunvar_probe')});</script>";
  h.run();
  ASSERT_FALSE(h.timed_out);
  EXPECT_EQ(h.reported, "kept");
}

// The service's web site on loopback over HTTPS, with a certificate of its own; port 0 when it
// did not say where it listens.
struct WebSite {
  node_test::NodeServer server{{NODE_EXECUTABLE, std::string(SHELL_E2E_FIXTURES) + "/web_site.mjs"}};
  int port = 0;
  std::string certificate_file;

  WebSite() {
    char file[4096] = {0};
    if (std::sscanf(server.first_line().c_str(), "web site listening: %d certificate %4095s", &port, file) != 2) port = 0;
    certificate_file = file;
  }
  std::string host() const { return "localhost:" + std::to_string(port); }
};

}  // namespace

// The service's web site may be shown in a frame (the release notes are), a link followed to
// it goes to the system's opener, and no other foreign site loads in a frame.
TEST(ShellBridge, OnlyAFrameShowsTheWebSiteAndOnlyItsPagesWithoutTheBridge) {
  WebSite site;
  ASSERT_NE(site.port, 0) << site.server.first_line();
  const int port = site.port;
  const std::string web = site.host();
  Harness h;
  h.extra_certificate = {read_text(site.certificate_file), {"localhost", "127.0.0.1"}};
  // The open scope as the program's configuration makes it for this web domain.
  h.plugins = {{"shell", {{"open", "^(/.+|https://([a-z0-9-]+\\.)?" + web + "(/.*)?)$"}}}};
  h.start_query = "?port=" + std::to_string(port);
  h.page = read_text(fs::path(SHELL_E2E_FIXTURES) / "web_site_frames.html");
  h.run();
  ASSERT_FALSE(h.timed_out) << "the page never reported (did the window leave?)";
  const shell::Json& r = h.reported;
  SCOPED_TRACE(r.dump(2));
  EXPECT_FALSE(r.contains("failed"));
  // Only the web site's frame loaded, and it has no bridge.
  EXPECT_EQ(r["frames"], shell::Json::array({{{"href", "https://" + web + "/releases/1.0/embed?theme=light"},
                                              {"bridge", false}, {"handler", false}}}));
  EXPECT_EQ(r["stillHomeAfterLink"], true);
  // Only the frame's page reached the web site; nothing asked the other host.
  EXPECT_EQ(r["served"], shell::Json::array({web + "/releases/1.0/embed?theme=light"}));
  EXPECT_EQ(h.opened, std::vector<std::string>{"https://" + web + "/releases/1.0?from=link"});
}

// A development build's web view reaches its local service over HTTPS with the one extra
// certificate, on the hosts it was given, and nowhere else.
TEST(ShellWebView, TrustsTheExtraCertificateOnItsHostsOnly) {
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--origin", "shelltest://localhost"});
  Harness h;
  h.extra_certificate = {service.certificate(), {"127.0.0.1"}};
  const std::string port = std::to_string(service.port());
  h.page = R"(<!doctype html><script type="module">
    const get = (url) => fetch(url).then((r) => ({ status: r.status }), (e) => ({ failed: String(e) }));
    const results = {
      allowed: await get('https://127.0.0.1:)" + port + R"(/whats-new.json'),
      otherHost: await get('https://localhost:)" + port + R"(/whats-new.json'),
    };
    await window.__WEFT__.invoke('report', { results });
  </script>)";
  h.run();
  ASSERT_FALSE(h.timed_out) << "the page never reported";
  SCOPED_TRACE(h.reported.dump(2));
  EXPECT_EQ(h.reported["allowed"], shell::Json({{"status", 200}}));
  EXPECT_TRUE(h.reported["otherHost"].contains("failed"));
}

// The local-file protocol serves the app's own pages only. The web site's page, in a frame
// of the app's page or shown on its own, learns nothing from it: a present file fails
// exactly as a missing one does.
TEST(ShellLocalFiles, OnlyTheAppsOwnPagesReadThemAndOtherPagesCannotTellPresentFromMissing) {
  WebSite site;
  ASSERT_NE(site.port, 0) << site.server.first_line();
  const int port = site.port;
  const std::string web = site.host();
  Harness h;
  h.extra_certificate = {read_text(site.certificate_file), {"localhost", "127.0.0.1"}};
  h.plugins = {{"shell", {{"open", "^(/.+|https://([a-z0-9-]+\\.)?" + web + "(/.*)?)$"}}}};
  h.local_files = {true, {"**"}, {}, false};
  // A 3x2 picture, and a script that counts its runs.
  const std::string png(
      "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0\x12\x16\xf1M\0\0\0\x10IDATx"
      "\x9c""c\xf8\xcf\xc0\0A\x0cp\x16\0A\xd2\x05\xfb\x87\xf0\xb9H\0\0\0\0IEND\xae""B`\x82",
      73);
  std::ofstream(h.dir / "present.png", std::ios::binary) << png;
  std::ofstream(h.dir / "present.js", std::ios::binary) << "window.localFileRuns = (window.localFileRuns ?? 0) + 1;";
  char* dir = g_uri_escape_string(h.dir.c_str(), nullptr, FALSE);
  const std::string probe_page = "https://" + web + "/probe?dir=" + dir;
  h.start_query = "?port=" + std::to_string(port) + "&dir=" + dir;
  g_free(dir);
  std::string page = read_text(fs::path(SHELL_E2E_FIXTURES) / "local_file_probes.html");
  page.replace(page.find("/*PROBE*/"), 9, read_text(fs::path(SHELL_E2E_FIXTURES) / "local_file_probe.js"));
  h.page = page;
  // A web view of the same web context that is not the app's window: nothing keeps the web
  // site's page out of its top frame.
  GtkWidget* beside = nullptr;
  h.on_ready = [&](shell::App& app) {
    auto* window = dynamic_cast<shell::gtk::WebWindow*>(app.window("main"));
    ASSERT_TRUE(window);
    GtkWidget* view = webkit_web_view_new_with_related_view(window->view());
    beside = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(beside), view);
    gtk_widget_show_all(beside);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), probe_page.c_str());
  };
  h.run();
  if (beside) gtk_widget_destroy(beside);
  ASSERT_FALSE(h.timed_out) << "the page never reported";
  const shell::Json& r = h.reported;
  SCOPED_TRACE(r.dump(2));
  ASSERT_FALSE(r.contains("failed"));

  // The app's own page reads the files and sees which are missing.
  EXPECT_EQ(r["own"]["present.png"]["img"], "load 3x2");
  EXPECT_EQ(r["own"]["present.png"]["fetch"], "200 73 bytes");
  EXPECT_EQ(r["own"]["present.js"]["script"], "load");
  EXPECT_EQ(r["own"]["scriptRuns"], 1);
  for (const char* name : {"missing.png", "missing.js"})
    EXPECT_EQ(r["own"][name], shell::Json({{"img", "error"}, {"script", "error"}, {"fetch", "404 0 bytes"}})) << name;

  const shell::Json nothing = {{"img", "error"}, {"script", "error"}, {"fetch", "failed TypeError"}};
  for (const char* where : {"framed", "topLevel"}) {
    for (const char* name : {"present.png", "present.js", "missing.png", "missing.js"})
      EXPECT_EQ(r[where][name], nothing) << where << " " << name;
    EXPECT_EQ(r[where]["scriptRuns"], 0) << where;
  }
}
