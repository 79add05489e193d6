// The program as a development build assembles it, against the service double over HTTPS:
// the page reaches the service through the web view, which accepts the double's
// certificate, and hands a file to the real upload command, whose client trusts it too.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "config/context.h"
#include "host/command_handler.h"
#include "host/services.h"
#include "host/startup_hook.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "tests/e2e/private_display.h"
#include "tests/e2e/scratch_home.h"
#include "tests/e2e/window_test_start.h"
#include "tests/integration/service_double.h"
// Last: it brings in Xlib.
#include "tests/e2e/window_steps.h"

namespace {

using shell::Json;

// Starts once the page's bridge is there; reports what the service and the upload answered.
std::string probe(int port, const std::string& file, std::uintmax_t size) {
  return R"JS(
(() => {
  if (!window.__WEFT__ || window.__doubleProbe) return;
  window.__doubleProbe = true;
  const base = 'https://127.0.0.1:)JS" + std::to_string(port) + R"JS(/api/v1';
  const headers = { 'Content-Type': 'application/json', Accept: 'application/json', Authorization: 'Bearer service-double-token' };
  const post = (path, body) => fetch(base + path, { method: 'POST', headers, body: JSON.stringify(body) });
  (async () => {
    const out = {};
    try {
      const ticket = await (await post('/documents/upload-url',
        { filename: 'A-101.pdf', file_size: )JS" + std::to_string(size) + R"JS(, content_type: 'application/pdf', app_version: null })).json();
      out.uploadUrl = ticket.upload_url;
      out.upload = await window.__WEFT__.invoke('upload_file', { path: )JS" + Json(file).dump() + R"JS(, url: ticket.upload_url, contentType: 'application/pdf' })
        .then((v) => ({ ok: v }), (e) => ({ err: String(e) }));
      out.confirm = (await post('/documents/confirm', { document_id: ticket.document_id, uploaded: true })).status;
    } catch (e) {
      out.failed = String(e);
    }
    await window.__WEFT__.invoke('double_probe_report', out);
  })();
})();
)JS";
}

TEST(ProgramAgainstDouble, UploadsOverHttpsTrustingTheDoublesCertificate) {
  START_WINDOW_TEST_AGAINST_THE_DOUBLE();
  e2e::TempHome home("lunvar-double-e2e");
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN);
  const std::string file = LUNVAR_FIXTURES "/pdf/A-101.pdf";
  const std::string script = probe(service.port(), file, std::filesystem::file_size(file));

  std::optional<Json> report;
  shell::Builder builder;
  host::register_services(builder);
  shell::CommandRegistry commands = host::host_commands();
  commands.add("double_probe_report", shell::sync_op([&](shell::Call& call) -> Json {
                 report = call.args;
                 return nullptr;
               }));
  builder.command_handler(commands.handler());
  shell::App* app = nullptr;
  e2e::Steps steps;
  // The probe starts once; until the page has its bridge, it is given again.
  steps.emplace_back("the page reports what the service and the upload answered", [&] {
    if (report) return true;
    if (auto* w = app->window("main")) w->eval(script);
    return false;
  });
  e2e::StepRun run = e2e::run_steps(
      builder, steps,
      [&](shell::App& a) {
        host::startup_hook(a);
        app = &a;
      },
      std::chrono::seconds(60));
  ASSERT_FALSE(run.error) << *run.error;
  ASSERT_TRUE(report) << "the page never reported";
  SCOPED_TRACE(report->dump(2));
  EXPECT_EQ((*report)["uploadUrl"].get<std::string>().rfind("https://uploads.localhost:", 0), 0u);
  EXPECT_EQ((*report)["upload"], Json({{"ok", nullptr}}));
  EXPECT_EQ((*report)["confirm"], 200);
}

}  // namespace
