#include "shell/services/updater/updater_service.h"

#include <atomic>
#include <memory>

#include "shell/core/app.h"
#include "shell/core/dispatch.h"
#include "shell/services/process/startup_executable.h"
#include "shell/services/updater/updater.h"

namespace shell::services {
namespace {

using updater::Updater;

struct UpdaterState {
  std::unique_ptr<Updater> updater;
  // Set when the event loop has ended: the windows may be gone and dispatch may then run
  // on the calling thread, so no event is delivered any more.
  std::atomic<bool> exiting{false};
};

updater::UpdaterOptions options_for(const App& app) {
  updater::UpdaterOptions o;
  const Json& cfg = app.config().plugins.contains("updater") ? app.config().plugins["updater"] : Json::object();
  if (auto it = cfg.find("endpoints"); it != cfg.end() && it->is_array())
    for (const auto& e : *it)
      if (e.is_string() && !e.get_ref<const std::string&>().empty()) o.endpoints.push_back(e.get<std::string>());
  if (auto it = cfg.find("pubkey"); it != cfg.end() && it->is_string()) o.public_key = it->get<std::string>();
  o.current_version = app.config().version;
  // A development or test build's local release host uses the certificate its web view trusts.
  o.extra_certificate = app.context().extra_certificate.pem;
  o.target = startup_executable();
  return o;
}

std::int64_t rid_of(const Call& c) {
  const Json& rid = c.arg("rid");
  if (!rid.is_number_integer()) throw ArgError("rid", std::string(c.command()), "expected an integer");
  return rid.get<std::int64_t>();
}

// Progress goes to the calling window as page events, sent from the main thread.
void download(const std::shared_ptr<UpdaterState>& state, Updater& u, const Call& c) {
  App* app = c.app;
  std::string window = c.window;
  auto emit = [state, app, window](std::string event, Json payload) {
    if (!app) return;
    dispatch([state, app, window, event = std::move(event), payload = std::move(payload)] {
      if (!state->exiting) app->emit_to(window, event, payload);
    });
  };
  u.download(rid_of(c), [&emit](std::uint64_t chunk, std::optional<std::uint64_t> total) {
    emit("weft://updater-progress",
         Json{{"chunkLength", chunk}, {"contentLength", total ? Json(*total) : Json(nullptr)}});
  });
  emit("weft://updater-finished", nullptr);
}

}  // namespace

Service updater_service(std::string ca_file) {
  startup_executable();  // the install target, recorded before anything replaces it
  auto state = std::make_shared<UpdaterState>();
  Service s{"updater", {}, {}, {}, {}, {}};
  s.on_setup = [state, ca_file](App& app) {
    auto options = options_for(app);
    options.ca_file = ca_file;
    state->updater = std::make_unique<Updater>(std::move(options));
  };
  // A download still running when the loop ends is stopped, so it holds up neither the
  // end of the program nor a restart. The updater itself stays until the app goes, after
  // its workers have finished.
  s.on_exit = [state](App&) {
    state->exiting = true;
    if (state->updater) state->updater->stop();
  };
  auto get = [state]() -> Updater& {
    if (!state->updater) throw CommandError(std::string("the updater is not running"));
    return *state->updater;
  };
  s.op("check", async_op([get](Call&) -> Json {
    auto offer = get().check();
    if (!offer) return nullptr;
    auto opt = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    return Json{{"rid", offer->rid},
                {"version", offer->version},
                {"currentVersion", offer->current_version},
                {"date", opt(offer->date)},
                {"notes", opt(offer->notes)}};
  }));
  s.op("download", async_op([state, get](Call& c) -> Json {
    download(state, get(), c);
    return nullptr;
  }));
  s.op("install", blocking_op([get](Call& c) -> Json {
    get().install(rid_of(c));
    return nullptr;
  }));
  s.op("download_and_install", async_op([state, get](Call& c) -> Json {
    download(state, get(), c);
    get().install(rid_of(c));
    return nullptr;
  }));
  return s;
}

}  // namespace shell::services
