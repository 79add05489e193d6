// The benchmarks' floor: a bare WebKitGTK window as the program's own is made (its size, its
// hidden title bar, its web settings, a website data manager with its folders under `data` and
// `cache`), with no bridge, no services and no interface. The caller adds its probe to the view
// and loads a page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/core/context.h"

namespace bench {

struct FloorWindow {
  GtkWidget* window;
  WebKitWebView* view;
};

inline FloorWindow floor_window(const shell::WindowConfig& config, const std::string& data, const std::string& cache) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), int(config.width), int(config.height));
  GtkWidget* header = gtk_event_box_new();
  gtk_widget_set_no_show_all(header, TRUE);
  gtk_window_set_titlebar(GTK_WINDOW(window), header);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, config.devtools);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  return {window, view};
}

}  // namespace bench
