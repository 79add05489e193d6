// The program at its smallest window (900 by 600) under a virtual display, against the service
// double: what a new user meets there fits. The capture hint of an armed field lies inside the
// window and clear of the field labels; the output-filename preview breaks only at spaces and
// separators; the settings dialog's output folder is a read-only box whose "Choose…" opens a
// folder picker titled for it, with a Select button, at home and then in the chosen folder; the
// data-rules rail keeps its labels on one line and its Add button whole; the shortcuts dialog
// keeps short descriptions on one line; the zoom slider's track stands out from the toolbar.
// A screenshot of each state is kept in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/private_display.h"
#include "tests/e2e/window_test_start.h"
#include "tests/integration/service_double.h"
// Last: it brings in Xlib.
#include "tests/e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramRun;
using shell::Json;

// The first fragment declares helpers, the second lists the report's properties. `middle`, `rows`
// and the reported `viewed` and `statuses` are not defined here, so they must come from
// workspace_probe. Most absent elements are reported as null, which is why steps test is_null()
// before reading a box or clicking a place. badBreaks compares the top of each character with the
// one before: more than 2 pixels lower is a new line. "Symbols Legend" broken before "end" would
// be reported as "bols Leg|end", while a break after the space is passed over.
const std::string kProbe = e2e::workspace_probe(R"JS(
  const box = (el) => { if (!el) return null; const r = el.getBoundingClientRect(); return { l: r.left, t: r.top, r: r.right, b: r.bottom, w: r.width, h: r.height }; };
  const shown = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
  const byText = (selector, text) => [...document.querySelectorAll(selector)].find((el) => shown(el) && el.textContent.trim() === text) ?? null;
  // A toolbar button by its name, whether it shows its label or, in a narrow window, its icon alone.
  const byName = (selector, name) =>
    [...document.querySelectorAll(selector)].find((el) => shown(el) && (el.getAttribute('aria-label') ?? el.textContent.trim()) === name) ?? null;
  const spotOf = (el) => (el ? middle(el) : null);
  // Places where a text breaks onto a new line other than at a space or after a separator,
  // as "before|after".
  const badBreaks = (el) => {
    if (!el) return [];
    const chars = [];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let node = walker.nextNode(); node; node = walker.nextNode())
      for (let i = 0; i < node.data.length; i++) {
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const rects = range.getClientRects();
        chars.push([node.data[i], rects.length ? rects[0].top : null]);
      }
    const text = chars.map(([c]) => c).join('');
    const found = [];
    for (let i = 1; i < chars.length; i++) {
      const [c, top] = chars[i];
      const [before, above] = chars[i - 1];
      if (top === null || above === null || top <= above + 2) continue;
      if (/\s/.test(c) || /[\s\-_.,/]/.test(before)) continue;
      found.push(text.slice(Math.max(0, i - 8), i) + '|' + text.slice(i, i + 8));
    }
    return found;
  };
  const lines = (el) => (el ? Math.round(el.getBoundingClientRect().height / (parseFloat(getComputedStyle(el).lineHeight) || 16)) : 0);
  const hint = [...document.querySelectorAll('[role="tooltip"]')].find((t) => shown(t) && t.textContent.includes('Esc to cancel'));
  const folder = document.querySelector('[data-settings-dialog] input[placeholder="Not set"]');
  const rail = document.querySelector('[data-rules-panel]');
  const separator = rail && [...rail.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith('Separator'));
  const add = rail && byText('[data-rules-panel] button', 'Add');
  const scroller = add?.closest('[data-rules-panel] > div:nth-child(2)');
  const shortcuts = document.querySelector('[data-dialog="shortcuts"]');
  const lineHeight = (el) => parseFloat(getComputedStyle(el).lineHeight) || 16;
)JS", R"JS(
    size: { w: window.innerWidth, h: window.innerHeight },
    // On the zoom slider's track, right of its thumb, and the toolbar just above it.
    track: (() => {
      const rail = document.querySelector('[aria-label="Viewer toolbar"] .fui-Slider__rail')?.getBoundingClientRect();
      return rail ? { on: { x: rail.right - 6, y: rail.top + rail.height / 2 }, off: { x: rail.right - 6, y: rail.top - 6 } } : null;
    })(),
    firstRow: rows.length ? middle(rows[0]) : null,
    captureTarget: spotOf(document.querySelector('[aria-label="Capture Sheet Number from drawing"]:not([disabled])')),
    armed: !!document.querySelector('[data-ocr-overlay]'),
    hint: box(hint),
    labels: [...document.querySelectorAll('[data-capture-panel] [data-field] label')].map(box),
    preview: document.querySelector('[data-filename-preview] [title]')?.textContent ?? null,
    previewLines: lines(document.querySelector('[data-filename-preview] [title]')),
    previewBreaks: badBreaks(document.querySelector('[data-filename-preview] [title]')),
    settingsButton: spotOf(byName('[aria-label="App toolbar"] button', 'Settings')),
    rulesButton: spotOf(byName('[aria-label="App toolbar"] button', 'Data Rules')),
    // A tab carries its text twice (once hidden, to hold its bold width).
    outputTab: spotOf([...document.querySelectorAll('[data-settings-dialog] [role="tab"]')].find((t) => t.textContent.includes('Output'))),
    choose: spotOf(byText('[data-settings-dialog] button', 'Choose…')),
    folder: folder ? { ...middle(folder), value: folder.value, readOnly: folder.readOnly, tabIndex: folder.tabIndex,
      focused: document.activeElement === folder,
      underline: getComputedStyle(folder.parentElement, '::after').display,
      background: getComputedStyle(folder.parentElement).backgroundColor } : null,
    dialogBox: box(document.querySelector('[data-settings-dialog]')),
    rail: box(rail),
    separator: separator ? { ...box(separator), line: lineHeight(separator) } : null,
    add: add ? { ...box(add), cut: add.scrollWidth > add.clientWidth } : null,
    scroller: box(scroller),
    shortcuts: !!shortcuts,
    // Each description that wraps: its text and how many lines it takes.
    wrapped: shortcuts ? [...shortcuts.querySelectorAll('[data-shortcut-keys] + span')]
      .map((d) => [d.textContent, Math.round(d.getBoundingClientRect().height / lineHeight(d))])
      .filter(([, lines]) => lines > 1) : [],
    shortcutsBox: box(shortcuts),
    shortcutsOpacity: shortcuts ? getComputedStyle(shortcuts).opacity : null,
)JS");

// Takes a box as the probe's `box` reports it, in page pixels, and an area that starts at 0,0. A
// box that just touches an edge still counts as inside.
bool inside(const Json& r, double w, double h) {
  return r["l"].get<double>() >= 0 && r["t"].get<double>() >= 0 && r["r"].get<double>() <= w && r["b"].get<double>() <= h;
}
// The comparisons are strict, so boxes that only share an edge do not overlap: one ending at 100
// and one starting at 100 give false.
bool overlap(const Json& a, const Json& b) {
  return a["l"].get<double>() < b["r"].get<double>() && b["l"].get<double>() < a["r"].get<double>() &&
         a["t"].get<double>() < b["b"].get<double>() && b["t"].get<double>() < a["b"].get<double>();
}

// The steps are only registered here and do their work in run.run(), so the locals they capture by
// reference must live until then. A step that returns false is looked at again, so one-time
// actions need a flag or counter. Reports needed later are copied out, because each new probe
// replaces run.page, and the layout checks come after the run.
TEST(SmallWindow, CaptureHintOutputFolderRulesRailAndShortcutsFitTheSmallestWindow) {
  START_WINDOW_TEST_AGAINST_THE_DOUBLE();
  e2e::TempHome home("lunvar-small-window-e2e");
  // The port must stay the same as in the curl address below, which gives this double the sheet
  // title before the program starts.
  double_test::ServiceDouble service(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN, {"--port", "47321", "--step-ms", "200"});
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  // A long title, so the output name wraps in the capture panel.
  ASSERT_EQ(std::system("curl -sfk -o /dev/null -X POST -H 'Content-Type: application/json' "
                        "-d '{\"G-001.pdf\": {\"sheet_number\": \"G-001\", \"sheet_title\": "
                        "\"General Notes, Abbreviations and Symbols Legend\"}}' https://127.0.0.1:47321/__control/sheets"),
            0);
  // G-001.pdf is the key used in the posted sheet data, so it is the drawing that gets the long
  // title. It is offered first because the row clicked later is the first one.
  e2e::offer_drawings(home, {"G-001.pdf", "A-102.pdf"});
  // It has to differ from the home folder: the second picker look proves that the choice was kept
  // only because the two paths are not the same.
  const fs::path output = fs::path(home.dir()) / "exported copies";
  fs::create_directories(output);

  e2e::without_session_bus(home);
  ProgramRun run(x, kProbe);
  run.page_start_script = "localStorage.setItem('lunvar_token', 'service-double-token');";
  bool asked = false;
  double width = 0, height = 0;
  run.step("the window is made as small as it may be", [&] {
    run.probe();
    if (!run.page) return false;
    // The request is below the minimum on purpose, so the window's own limit decides the final
    // size. It is sent once, not at each look.
    if (!asked) run.resize(600, 400);
    asked = true;
    // The 900 by 600 window, less its resize border.
    const Json& size = (*run.page)["size"];
    // Until the resize takes effect the page still reports its earlier size, so the step waits.
    // Only the upper bound is tested here; the lower one is checked after the run.
    if (size["w"].get<int>() > 900 || size["h"].get<int>() > 600) return false;
    width = size["w"].get<double>();
    height = size["h"].get<double>();
    return true;
  });
  run.drag_files_onto_empty_state("small");
  run.step("both drawings are processed", [&] {
    run.probe();
    // The whole array is compared, so a single completed row does not pass while the other is
    // still missing from the list.
    return (*run.page)["statuses"] == Json({"completed", "completed"});
  });
  // The probe selects the capture button only when it is not disabled, so a non-null captureTarget
  // means the field can be armed, not merely that the panel is drawn.
  run.click_until("a clicked row is viewed with capture possible", "firstRow",
                  [](const Json& p) { return !p["viewed"].is_null() && !p["captureTarget"].is_null(); });
  // Holds the report from the moment the hint was up; after Escape a later probe no longer has it.
  Json hinted;
  run.click_until("the armed sheet number shows its hint", "captureTarget", [&](const Json& p) {
    // Both are needed: the overlay can be there before the tooltip has a size, and the probe
    // ignores a tooltip without one.
    if (!p["armed"].get<bool>() || p["hint"].is_null()) return false;
    hinted = p;
    run.screenshot("small-capture-hint.png");
    return true;
  });
  // The screen's brightness (0..255) at a point of the page.
  auto brightness = [&](const Json& at) {
    // A negative result means no reading, as real brightness cannot fall below 0. The callers then
    // look again.
    auto root = run.to_root(at);
    if (!root) return -1.0;
    // Reads one pixel from the root window, so the value is what the screen shows at that point.
    XImage* image = XGetImage(x, DefaultRootWindow(x), root->first, root->second, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1.0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Expects red, green and blue in the pixel's low 24 bits, in that order. The weights add up to
    // 1, so white gives 255 and pure red, 0xff0000, gives about 76.
    return 0.299 * ((pixel >> 16) & 0xff) + 0.587 * ((pixel >> 8) & 0xff) + 0.114 * (pixel & 0xff);
  };
  double track = -1, beside_track = -1;
  run.step("the zoom slider's track shows", [&] {
    run.probe();
    if ((*run.page)["track"].is_null()) return false;
    track = brightness((*run.page)["track"]["on"]);
    beside_track = brightness((*run.page)["track"]["off"]);
    // Both points are read in the same look, and a failed reading of either repeats the pair.
    return track >= 0 && beside_track >= 0;
  });
  // The flag lives in the lambda and survives from look to look, hence `mutable`. Escape goes out
  // once only, since a further Escape with capture already off would close the viewed file.
  run.step("Escape leaves capture", [&, pressed = false]() mutable {
    if (!pressed) run.key("Escape");
    pressed = true;
    run.probe();
    return !(*run.page)["armed"].get<bool>();
  });

  run.click_until("the settings dialog opens", "settingsButton", [](const Json& p) { return !p["outputTab"].is_null(); });
  // The field is found by its placeholder attribute, which can still match once a folder is filled
  // in, so later steps can read its value the same way.
  run.click_until("its Output tab shows the folder field", "outputTab", [](const Json& p) { return !p["folder"].is_null(); });
  std::vector<std::vector<std::string>> pickers;  // title, accept button, folder shown
  // Shared by the two steps of an accepted choice: the first sets it to 0 and the second counts
  // its looks with it.
  int choosing = 0;
  // Adds one step for a cancelled picker and two for an accepted one. `accept` is captured by copy
  // because the step runs long after this call has returned, when a reference to the parameter
  // would dangle.
  auto picker_step = [&](const std::string& name, bool accept) {
    run.step(name, [&, accept, clicked = false, looks = 0]() mutable {
      run.probe();
      GtkFileChooser* chooser = e2e::visible_file_chooser();
      if (!chooser) {
        // Clicked once, then the step waits for the dialog to appear; further clicks could ask for
        // a second picker.
        if (!clicked) run.click((*run.page)["choose"]);
        clicked = true;
        return false;
      }
      // The folder it opens in, once it has one.
      gchar* folder = gtk_file_chooser_get_current_folder(chooser);
      // The first 49 looks without a folder wait. The 50th goes on with an empty string, so the
      // comparison after the run shows the mismatch instead of the step waiting on.
      if (!folder && ++looks < 50) return false;
      GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
      pickers.push_back({gtk_window_get_title(GTK_WINDOW(chooser)) ?: "",
                         button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : "",
                         folder ? folder : ""});
      // GTK hands over an allocated string, so it is freed here, after push_back has copied it. It
      // may be null, which g_free accepts.
      g_free(folder);
      if (!accept) {
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return true;
      }
      // The user opens the folder, the dialog takes a moment, the user chooses it.
      gtk_file_chooser_set_current_folder(chooser, output.c_str());
      // The dialog stays open when this step ends; the step added below accepts it and sees it
      // close.
      choosing = 0;
      return true;
    });
    if (accept)
      run.step(name + ": chosen", [&] {
        // Done only when no picker is visible any more. The first four looks leave the dialog time
        // to load the folder; from the fifth on, the accept response is repeated until it closes.
        GtkFileChooser* chooser = e2e::visible_file_chooser();
        if (!chooser) return true;
        if (++choosing >= 5) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        return false;
      });
  };
  picker_step("Choose… opens the folder picker, where a folder is chosen", true);
  run.step("the field shows the chosen folder", [&] {
    run.probe();
    return (*run.page)["folder"]["value"] == output.string();
  });
  picker_step("Choose… again opens the picker in that folder; it is cancelled", false);
  Json folder_field;
  // The first look clicks the field and types an x, the next two type one more each, and the
  // fourth records the field. A box that took typing would by then hold extra letters.
  run.step("the field takes no typing", [&, typed = 0]() mutable {
    run.probe();
    if (typed == 0) run.click((*run.page)["folder"]);
    if (typed < 3) {
      run.key("x");
      ++typed;
      return false;
    }
    folder_field = (*run.page)["folder"];
    run.screenshot("small-settings-output.png");
    return true;
  });
  run.step("Escape closes the dialog", [&, pressed = false]() mutable {
    if (!pressed) run.key("Escape");
    pressed = true;
    run.probe();
    // The field exists only inside the settings dialog, so its absence shows that the dialog is
    // gone.
    return (*run.page)["folder"].is_null();
  });

  Json railed;
  run.click_until("the data-rules rail opens", "rulesButton", [&](const Json& p) {
    return !p["rail"].is_null() && !p["add"].is_null() && !p["separator"].is_null();
  });
  run.step("its Add button scrolls into view whole", [&, asked = false]() mutable {
    // Scrolls once and by the least distance needed; the looks that follow wait for the button's
    // bottom edge to come within the scrolling area.
    if (!asked) run.eval("[...document.querySelectorAll('[data-rules-panel] button')].find((b) => b.textContent.trim() === 'Add').scrollIntoView({ block: 'nearest' })");
    asked = true;
    run.probe();
    const Json& add = (*run.page)["add"];
    if (add.is_null() || add["b"].get<double>() > (*run.page)["scroller"]["b"].get<double>()) return false;
    railed = *run.page;
    run.screenshot("small-rules-rail.png");
    return true;
  });
  Json listed;
  run.step("the shortcuts dialog opens with ? and settles", [&, pressed = 0, last = Json()]() mutable {
    run.probe();
    if (!(*run.page)["shortcuts"].get<bool>()) {
      // The key is sent at the first look and then at every twentieth while the dialog is still
      // closed, in case an earlier press was missed. Once it is open no more are sent.
      if (pressed++ % 20 == 0) run.key("question");
      return false;
    }
    // Settled: fully shown, and where it was at the last look.
    const Json now = {(*run.page)["shortcutsBox"], (*run.page)["shortcutsOpacity"]};
    // `last` starts as null, so the first look at the open dialog never counts as settled. Two
    // looks in a row must agree, which keeps an opening animation out of the measured lines and
    // the screenshot.
    const bool settled = now == last && (*run.page)["shortcutsOpacity"] == "1";
    last = now;
    if (!settled) return false;
    listed = *run.page;
    run.screenshot("small-shortcuts.png");
    return true;
  });
  run.run();

  EXPECT_EQ(run.failure, "");
  // Equal lists mean that each registered step finished, in order, so the copied reports can be
  // relied on below.
  EXPECT_EQ(run.done, run.step_names());
  ASSERT_TRUE(run.page);
  SCOPED_TRACE(run.page->dump(2));

  // The difference is signed: the track must be the darker of the two. A toolbar at 250 passes
  // with a track at 180 (70) and fails with one at 200 (50).
  EXPECT_GT(beside_track - track, 60) << "the track (" << track << ") hardly stands out from the toolbar (" << beside_track << ")";
  ASSERT_FALSE(hinted.is_null());
  // Together with the limits in the first step, this shows that the window stopped near 900 by
  // 600. A smaller window would make the checks below measure another layout.
  EXPECT_GT(width, 860);
  EXPECT_GT(height, 560);
  EXPECT_TRUE(inside(hinted["hint"], width, height)) << hinted["hint"];
  for (const auto& label : hinted["labels"]) EXPECT_FALSE(overlap(hinted["hint"], label)) << label;
  // Guards the next check, which a name on a single line would pass without testing anything.
  EXPECT_GE(hinted["previewLines"].get<int>(), 2) << "the long output name was to wrap";
  EXPECT_EQ(hinted["previewBreaks"], Json::array()) << "the filename preview broke inside a word";

  // One row for each opening, in order: the home folder while nothing is set, then the folder
  // chosen the first time. The underscore in the label is GTK's mark for the keyboard mnemonic.
  EXPECT_EQ(pickers, (std::vector<std::vector<std::string>>{
                         {"Output Folder", "_Select", home.dir()},
                         {"Output Folder", "_Select", output.string()},
                     }));
  ASSERT_FALSE(folder_field.is_null());
  EXPECT_EQ(folder_field["value"], output.string()) << "typing changed the read-only field";
  EXPECT_TRUE(folder_field["readOnly"].get<bool>());
  // A tabIndex of -1 keeps the box out of the Tab order, so keyboard users go past it to the
  // button.
  EXPECT_EQ(folder_field["tabIndex"], -1);
  EXPECT_EQ(folder_field["underline"], "none") << "the field shows an editable box's focus line";

  ASSERT_FALSE(railed.is_null());
  const Json& separator = railed["separator"];
  // Halfway between one line and two: with a line height of 20 the limit is 30, so one line of 20
  // passes and two of 40 fail.
  EXPECT_LT(separator["h"].get<double>(), 1.5 * separator["line"].get<double>()) << "\"Separator\" wraps";
  // `cut` is true when the button's content is wider than the button itself.
  EXPECT_FALSE(railed["add"]["cut"].get<bool>());
  // `inside` measures from 0,0, so this covers only the scroller's right and bottom edges; its
  // left edge needs the separate comparison below.
  EXPECT_TRUE(inside(railed["add"], railed["scroller"]["r"].get<double>(), railed["scroller"]["b"].get<double>()))
      << railed["add"] << " outside " << railed["scroller"];
  EXPECT_GE(railed["add"]["l"].get<double>(), railed["scroller"]["l"].get<double>());

  ASSERT_FALSE(listed.is_null());
  // The probe lists only descriptions of more than one line, each with its text and line count, so
  // a failure names the ones that wrapped.
  EXPECT_EQ(listed["wrapped"], Json::array()) << "descriptions wrapped onto more lines";
  XCloseDisplay(x);
}

}  // namespace
