// "plugin:dialog|...": file, folder and message dialogs. Each is shown without a nested
// main loop; the call is answered from the dialog's response signal.
#include <gtk/gtk.h>

#include <cctype>

#include "shell/core/app.h"
#include "shell/services/services.h"

namespace shell::services {
namespace {

GtkWindow* parent_of(const Call& c) {
  Window* w = c.app ? c.app->window(c.window.empty() ? "main" : c.window) : nullptr;
  return w ? static_cast<GtkWindow*>(w->native_window()) : nullptr;
}

// "pdf" -> "*.[pP][dD][fF]", so the filter ignores letter case; "*" -> every file.
std::string pattern_for(const std::string& ext) {
  if (ext == "*" || ext.empty()) return "*";
  std::string p = "*.";
  for (unsigned char ch : ext) {
    if (std::isalpha(ch)) {
      p += '[';
      p += static_cast<char>(std::tolower(ch));
      p += static_cast<char>(std::toupper(ch));
      p += ']';
    } else if (ch == '*' || ch == '?' || ch == '[' || ch == ']') {
      p += '[';
      p += static_cast<char>(ch);
      p += ']';
    } else {
      p += static_cast<char>(ch);
    }
  }
  return p;
}

void add_filters(GtkFileChooser* chooser, const Json& filters) {
  if (!filters.is_array()) return;
  for (const auto& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.value("name", "").c_str());
    const Json exts = f.value("extensions", Json::array());
    for (const auto& e : exts)
      if (e.is_string()) gtk_file_filter_add_pattern(filter, pattern_for(e.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

void apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& path, bool saving) {
  if (!path || path->empty()) return;
  if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
    if (g_file_test(path->c_str(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  if (g_file_test(path->c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  gchar* dir = g_path_get_dirname(path->c_str());
  gchar* base = g_path_get_basename(path->c_str());
  if (g_path_is_absolute(path->c_str()) && g_file_test(dir, G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(chooser, dir);
  if (saving) gtk_file_chooser_set_current_name(chooser, base);
  g_free(dir);
  g_free(base);
}

struct Pending {
  Responder responder;
  bool multiple = false;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  Json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    Json list = Json::array();
    for (GSList* it = files; it; it = it->next) {
      list.push_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
    if (pending->multiple) result = list;
    else if (!list.empty()) result = list[0];
  }
  pending->responder.resolve(std::move(result));
  delete pending;
  g_object_unref(dialog);
}

// Without a title of the caller's the dialog says what it does, as GTK's own dialogs do
// (left to GTK, it would carry the program's name).
const char* default_title(GtkFileChooserAction action, bool multiple) {
  switch (action) {
    case GTK_FILE_CHOOSER_ACTION_SAVE: return "Save File";
    case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER: return "Select Folder";
    default: return multiple ? "Open Files" : "Open File";
  }
}

void show_chooser(Call& c, GtkFileChooserAction action, bool multiple) {
  auto title = c.optional_string_arg("title");
  auto default_path = c.optional_string_arg("defaultPath");
  const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE          ? "_Save"
                       : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "_Select"
                                                                         : "_Open";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title && !title->empty() ? title->c_str() : default_title(action, multiple), parent_of(c), action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // A chooser opens in a folder, never in "Recent": there the location bar is not realized,
  // so a typed path (Ctrl+L) goes nowhere and each key logs a Gtk-CRITICAL. The caller's
  // folder when it exists, else the home folder.
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) add_filters(chooser, c.arg("filters"));
  apply_default_path(chooser, default_path, action == GTK_FILE_CHOOSER_ACTION_SAVE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new Pending{c.responder, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  pending->responder.resolve(nullptr);
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

Service dialog_service() {
  Service s{"dialog", {}, {}, {}, {}, {}};
  s.op("open", deferred_op([](Call& c) {
    bool directory = c.bool_arg("directory", false);
    show_chooser(c, directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                 c.bool_arg("multiple", false));
  }));
  s.op("save", deferred_op([](Call& c) { show_chooser(c, GTK_FILE_CHOOSER_ACTION_SAVE, false); }));
  s.op("message", deferred_op([](Call& c) {
    std::string text = c.string_arg("message");
    auto title = c.optional_string_arg("title");
    auto kind = c.optional_string_arg("kind").value_or("info");
    GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
    GtkWindow* parent = parent_of(c);
    // The text goes in as a "%s" argument, never as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_MODAL : GtkDialogFlags(0), type,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    if (title) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    auto* pending = new Pending{c.responder, false};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    gtk_widget_show(dialog);
  }));
  return s;
}

}  // namespace shell::services
