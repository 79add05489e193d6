// File drops onto the web view, made with a real pointer drag.
// gtest first: the X11 headers define macros that clash with its names.
#include "tests/e2e/shell_harness.h"
#include "tests/e2e/drag_source.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

using shell_e2e::Harness;

// Drags a file from another window of this process onto the web view with the pointer,
// as a file manager would, and checks what the page hears.
struct PointerDrag {
  Display* x = nullptr;
  std::vector<std::pair<int, int>> path;  // root positions, pressed from the first to the last
  std::size_t step = 0;

  // One point further; false once the last is reached and the button let go.
  bool tick() {
    auto [px, py] = path[step];
    XTestFakeMotionEvent(x, -1, px, py, CurrentTime);
    if (step == 0) XTestFakeButtonEvent(x, 1, True, CurrentTime);
    if (step + 1 == path.size()) XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);
    return ++step < path.size();
  }
};

void offer_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const char* uris[] = {"file:///drawings/sheet%20A-101.pdf", "file:///drawings/b.pdf", nullptr};
  gtk_selection_data_set_uris(data, const_cast<char**>(uris));
}

TEST(ShellFileDrop, DroppedFilesReachThePageAsPathsAndTheViewStays) {
  Harness h;
  h.x = 300;
  h.y = 0;
  h.page = R"(<script>
    const seen = [];
    const W = window.__WEFT__;
    for (const name of ['weft://drag-enter', 'weft://drag-over', 'weft://drag-drop', 'weft://drag-leave'])
      W.listen(name, (e) => {
        if (seen[seen.length - 1] !== name) seen.push(name);
        if (name === 'weft://drag-drop')
          setTimeout(() => W.invoke('report', { results: { seen, drop: e.payload, href: location.href } }), 300);
      });
    W.invoke('plugin:test|ready', {});
  </script>)";

  GtkWidget* source = nullptr;
  PointerDrag drag;
  e2e::LoopTimer settle, steps;  // gone with the test, however its run ends
  h.on_ready = [&](shell::App&) {
    source = e2e::uri_drag_source(0, 0, 200, G_CALLBACK(offer_uri), nullptr);
    drag.x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    for (int i = 0; i <= 20; ++i) drag.path.emplace_back(100 + i * 25, 100 + i * 5);
    drag.path.emplace_back(600, 200);
    drag.path.emplace_back(600, 200);
    settle.start(500, [&] {
      steps.start(40, [&] { return drag.tick(); });
      return false;
    });
  };
  h.run();
  if (source) gtk_widget_destroy(source);
  ASSERT_FALSE(h.timed_out) << "no drop reached the page";
  const shell::Json& r = h.reported;
  SCOPED_TRACE(r.dump(2));
  // The pointer may leave and come back on its way; a drop is never preceded by a leave.
  const shell::Json& seen = r["seen"];
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), "weft://drag-enter");
  EXPECT_EQ(seen[seen.size() - 2], "weft://drag-over");
  EXPECT_EQ(seen.back(), "weft://drag-drop");
  EXPECT_EQ(r["drop"]["paths"], shell::Json({"/drawings/sheet A-101.pdf", "/drawings/b.pdf"}));
  EXPECT_TRUE(r["drop"]["position"].contains("x"));
  EXPECT_EQ(r["href"], "shelltest://localhost/index.html") << "a drop must not navigate the view";
}

}  // namespace
