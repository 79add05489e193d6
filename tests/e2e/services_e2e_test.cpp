// The shell's services driven from a page in the real web view: refusals of the
// permission set, file operations in a scratch folder, the SQL service, the local-file
// protocol with ranges and a hidden folder, the dialogs answered without a nested main
// loop, and a file dragged onto the window from another window of this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "drag_source.h"
#include "services_harness.h"

// After the test headers: X11 defines macros (None, Bool) that clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace services_e2e;
using shell::Json;

std::string url_encode(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Answers the dialogs the page opens: OK for a message, the given file for an open
// dialog, cancel for a folder dialog. File choosers are given a moment to load.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(std::string pick) : pick_(std::move(pick)) {}

  void tick() {
    // Answering a dialog destroys it; hold every window until the loop is done.
    GList* tops = gtk_window_list_toplevels();
    for (GList* it = tops; it; it = it->next) g_object_ref(it->data);
    for (GList* it = tops; it; it = it->next) {
      GtkWidget* w = GTK_WIDGET(it->data);
      if (!gtk_widget_get_visible(w) || answered(w)) continue;
      if (GTK_IS_MESSAGE_DIALOG(w)) {
        mark(w);
        ++messages;
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
      } else if (GTK_IS_FILE_CHOOSER_DIALOG(w)) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
        if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
          auto folder = shown_folder(w);
          if (!folder) continue;
          mark(w);
          ++folders;
          GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
          folder_dialogs.push_back({gtk_window_get_title(GTK_WINDOW(w)) ?: "",
                                    accept && GTK_IS_BUTTON(accept) ? gtk_button_get_label(GTK_BUTTON(accept)) : "",
                                    *folder});
          gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        } else if (!g_object_get_data(G_OBJECT(w), "e2e-picked")) {
          auto folder = shown_folder(w);
          if (!folder) continue;
          open_folder = *folder;
          g_object_set_data(G_OBJECT(w), "e2e-picked", GINT_TO_POINTER(1));
          gtk_file_chooser_select_filename(chooser, pick_.c_str());
        } else if (gchar* f = gtk_file_chooser_get_filename(chooser)) {
          // The chooser selects its first row once its folder has loaded; a pick made before
          // that is lost then, so it is made again until it holds.
          const bool held = pick_ == f;
          g_free(f);
          if (!held) {
            gtk_file_chooser_select_filename(chooser, pick_.c_str());
            continue;
          }
          mark(w);
          ++opens;
          gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
        }
      }
    }
    g_list_free_full(tops, g_object_unref);
  }

  int messages = 0, opens = 0, folders = 0;
  // Title, accept button and folder shown of each folder dialog.
  std::vector<std::vector<std::string>> folder_dialogs;
  // The folder the open dialog first showed: one, not "Recent" (no folder).
  std::string open_folder;

 private:
  // The folder a chooser shows, once it has one (a moment after it is mapped); empty when it
  // still has none after 50 looks (it shows "Recent").
  static std::optional<std::string> shown_folder(GtkWidget* w) {
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w));
    const int seen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "e2e-seen")) + 1;
    g_object_set_data(G_OBJECT(w), "e2e-seen", GINT_TO_POINTER(seen));
    std::optional<std::string> shown;
    if (folder) shown = folder;
    else if (seen >= 50) shown = "";
    g_free(folder);
    return shown;
  }
  static bool answered(GtkWidget* w) { return g_object_get_data(G_OBJECT(w), "e2e-answered"); }
  static void mark(GtkWidget* w) { g_object_set_data(G_OBJECT(w), "e2e-answered", GINT_TO_POINTER(1)); }
  std::string pick_;
};

// Drags one file from a small source window of this process onto the web view with the
// X test extension, as a file manager would.
class FileDrag {
 public:
  explicit FileDrag(std::string uri) : uri_(std::move(uri)) {}
  ~FileDrag() {
    if (source_) gtk_widget_destroy(source_);
    if (x_) XCloseDisplay(x_);
  }

  bool start() {
    x_ = XOpenDisplay(nullptr);
    if (!x_) return false;
    source_ = e2e::uri_drag_source(1200, 100, 120, G_CALLBACK(on_data_get), this);
    return true;
  }

  // One pointer step per call; true when the button has been released over the target.
  bool step(int target_x, int target_y) {
    const int sx = 1260, sy = 160;
    ++n_;
    if (n_ < 10) return false;  // let the source window map
    if (n_ == 10) {
      XTestFakeMotionEvent(x_, -1, sx, sy, CurrentTime);
    } else if (n_ == 11) {
      XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    } else if (n_ < 32) {
      double t = (n_ - 11) / 20.0;
      XTestFakeMotionEvent(x_, -1, int(sx + (target_x - sx) * t), int(sy + (target_y - sy) * t), CurrentTime);
    } else if (n_ < 36) {
      XTestFakeMotionEvent(x_, -1, target_x + (n_ - 32), target_y, CurrentTime);
    } else if (n_ == 36) {
      XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    }
    XFlush(x_);
    return n_ >= 36;
  }

 private:
  static void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    const std::string& uri = static_cast<FileDrag*>(self)->uri_;
    gchar* uris[] = {const_cast<gchar*>(uri.c_str()), nullptr};
    gtk_selection_data_set_uris(data, uris);
  }

  std::string uri_;
  Display* x_ = nullptr;
  GtkWidget* source_ = nullptr;
  int n_ = 0;
};

TEST(ServicesPage, ServicesBehaveInTheRealWebView) {
  e2e::use_private_display();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  setenv("GTK_USE_PORTAL", "0", 1);  // the toolkit's own file chooser, which the test can answer
  TempHome home;
  const std::string dir = home.dir() + "/scratch";
  fs::create_directories(dir + "/.cache");
  {
    std::ofstream big(dir + "/.cache/big.bin", std::ios::binary);
    for (int i = 0; i < 300000; ++i) big.put(static_cast<char>(i % 251));
  }
  const std::string picked = dir + "/work/sub/S-001.pdf";

  Json report;
  bool reported = false, drag_requested = false;
  DialogAnswerer dialogs(picked);
  gchar* uri = g_filename_to_uri(picked.c_str(), nullptr, nullptr);
  FileDrag drag(uri);
  g_free(uri);
  bool drag_started = false;

  PageRun run;
  run.script_file = SERVICES_PAGE_JS;
  run.query = "?dir=" + url_encode(dir);
  run.commands = [&](shell::CommandRegistry& c) {
    c.add("e2e_report", shell::sync_op([&](shell::Call& call) -> Json {
      report = call.args["results"];
      reported = true;
      return nullptr;
    }));
    c.add("e2e_drag_now", shell::sync_op([&](shell::Call&) -> Json {
      drag_requested = true;
      return nullptr;
    }));
  };
  run.tick = [&](shell::App& app) {
    dialogs.tick();
    if (drag_requested) {
      if (!drag_started) drag_started = drag.start();
      int x = 0, y = 0;
      GtkWidget* top = GTK_WIDGET(app.window("main")->native_window());
      gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
      if (drag_started) drag.step(x + 400, y + 300);
    }
    return !reported;
  };
  auto error = run_page(run);
  ASSERT_FALSE(error) << *error;

  ASSERT_TRUE(report.is_array()) << report;
  std::vector<std::string> names;
  for (const auto& r : report) {
    names.push_back(r["name"]);
    EXPECT_TRUE(r["ok"].get<bool>()) << r["name"] << ": " << r["detail"];
  }
  const std::vector<std::string> expected = {
      "refused plugin:process|exit", "refused plugin:fs|size", "refused plugin:window-state|save_window_state",
      "open refused http://localhost/", "open refused relative/path", "open refused https://a.b.localhost/",
      "unknown host command", "mkdir recursive", "exists", "exists not", "read_file round trip", "stat",
      "rename never replaces", "rename left the other file alone", "rename to a free name",
      "write_file bytes round trip", "write into a hidden folder refused", "sql load", "sql execute", "sql error text", "sql select",
      "asset 200 whole file", "asset 206 range", "asset 416", "asset 404", "dialog message",
      "dialog open multiple", "dialog cancelled", "dialog folder from a given folder cancelled", "drop events",
      "drop paths"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(dialogs.messages, 1);
  EXPECT_EQ(dialogs.opens, 1);
  EXPECT_EQ(dialogs.folders, 2);
  // Named for what is chosen, with GTK's folder button; in the folder given, else at home.
  std::sort(dialogs.folder_dialogs.begin(), dialogs.folder_dialogs.end());
  EXPECT_EQ(dialogs.folder_dialogs, (std::vector<std::vector<std::string>>{
                                        {"Output Folder", "_Select", dir + "/work"},
                                        {"Select Folder", "_Select", g_get_home_dir()},
                                    }));
  EXPECT_EQ(dialogs.open_folder, g_get_home_dir());
  EXPECT_TRUE(fs::exists(home.dir() + "/XDG_CONFIG_HOME/com.example.services-e2e/lunvar.db"));
}

}  // namespace
