// The window layer's placement on the work area, where hints are registered
// and shown, and the colours that edits which cannot be typed into ask their
// parent for.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "wingui.h"

using namespace wingui;

namespace {

// Each case gives a work area, the window's outer size and the top-left corner expected back.
// Where the window fits it is centred; on an axis where it does not fit, it starts at the work
// area's near edge.
TEST(WinGuiWindow, PlacementOnTheWorkArea) {
  struct Case {
    const char* what;
    RECT work;
    int width, height;
    POINT at;
  };
  // Worked example, "task bar on the left": the area is 1858 wide from x 62, so x = 62 + (1858 -
  // 858) / 2 = 562 and y = (1080 - 480) / 2 = 300. In "second monitor, window taller", 1400
  // exceeds the 900-high area, so y is its top, 100, while x stays centred at -1600 + (1600 - 600)
  // / 2 = -1100.
  const Case cases[] = {
      {"centred", {0, 0, 1920, 1040}, 800, 600, {560, 220}},
      // 740 x 740 at 150 %: 1110 high, the task bar's 72 px taken off.
      {"taller than the work area", {0, 0, 1920, 1008}, 1124, 1124, {398, 0}},
      {"wider and taller", {0, 0, 800, 560}, 1000, 700, {0, 0}},
      {"exactly the work area", {0, 0, 1024, 728}, 1024, 728, {0, 0}},
      {"task bar on the left", {62, 0, 1920, 1080}, 858, 480, {562, 300}},
      {"task bar on top", {0, 40, 1280, 1024}, 400, 300, {440, 382}},
      {"second monitor left of the first", {-1600, 100, 0, 1000}, 600, 400, {-1100, 350}},
      {"second monitor, window taller", {-1600, 100, 0, 1000}, 600, 1400, {-1100, 100}},
  };
  for (const auto& c : cases) {
    // Names the failing case in the test output.
    SCOPED_TRACE(c.what);
    POINT p = CenteredOnWorkArea(c.work, c.width, c.height);
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
  }
}

// A real form is centred on its monitor's work area; one that is larger than
// the work area starts at its top, so its title bar is on the screen.
TEST(WinGuiWindow, FormOpensOnTheWorkArea) {
  // WorkAreaOf(nullptr) only sizes the second case here; each check below uses the work area got
  // from the form's own handle.
  RECT work = WorkAreaOf(nullptr);
  const int workH = work.bottom - work.top;
  struct Case {
    const char* what;
    int clientHeight;
  };
  // The second case asks for a client height 200 units above the work area's height in unscaled
  // units, so the window cannot fit and must start at the top.
  const Case cases[] = {{"fits", 300}, {"taller than the work area", Unscale(workH) + 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Form form({.caption = "placed", .clientWidth = 400, .clientHeight = c.clientHeight});
    RECT wr{};
    // Posting WM_CLOSE before ShowModal queues the close for the modal loop, so the test needs no
    // input to end it.
    PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
    form.ShowModal();
    GetWindowRect(form.Handle(), &wr);
    RECT expectedWork = WorkAreaOf(form.Handle());
    // The expectation is recomputed from the window's real outer size, so the frame and caption
    // sizes of the running system do not matter.
    POINT at = CenteredOnWorkArea(expectedWork, wr.right - wr.left, wr.bottom - wr.top);
    EXPECT_EQ(wr.left, at.x);
    EXPECT_EQ(wr.top, at.y);
    // Whatever the height, the top edge, and so the title bar, must not lie above the work area.
    EXPECT_GE(wr.top, expectedWork.top) << "the title bar is on the work area";
    // The bottom can only lie inside the work area when the window is no taller than it.
    if (wr.bottom - wr.top <= expectedWork.bottom - expectedWork.top) {
      EXPECT_LE(wr.bottom, expectedWork.bottom);
    }
  }
}

// One registered tool as the tooltip reports it: the window it belongs to, its id, its TTF_ flags
// and, for a rectangle tool, its area in that window's client coordinates.
struct Tool {
  HWND hwnd;
  UINT_PTR id;
  UINT flags;
  RECT rect;
};

// Searches this thread's top-level windows for one of the tooltip class owned by the form, and
// returns nullptr when there is none. Returning FALSE from the callback stops at the first match.
// The lambda captures nothing, so it converts to the plain callback pointer, and the search state
// travels in the LPARAM.
HWND TooltipOf(HWND form) {
  struct Find {
    HWND form, found;
  } find{form, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM lp) -> BOOL {
        auto* f = reinterpret_cast<Find*>(lp);
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        if (lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0 && GetWindow(h, GW_OWNER) == f->form) {
          f->found = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

std::vector<Tool> ToolsOf(HWND tooltip) {
  std::vector<Tool> out;
  // Tools are read by index in the tooltip's own order, which the tests rely on. An index whose
  // enumeration fails is skipped rather than added.
  int n = static_cast<int>(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    TTTOOLINFOW t{};
    t.cbSize = sizeof t;
    if (SendMessageW(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&t)))
      out.push_back({t.hwnd, t.uId, t.uFlags, t.rect});
  }
  return out;
}

// The windows whose own area is a tool, and the rectangles on a parent.
std::vector<HWND> WindowTools(const std::vector<Tool>& tools) {
  // With TTF_IDISHWND the id is the handle of the window whose whole area is the tool. Order
  // follows the tooltip's list.
  std::vector<HWND> out;
  for (const auto& t : tools)
    if (t.flags & TTF_IDISHWND) out.push_back(reinterpret_cast<HWND>(t.id));
  return out;
}

RECT RectOnParent(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  // Maps both corners (two POINTs) from screen coordinates into the parent's client coordinates,
  // the space a rectangle tool on the parent uses.
  MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST(WinGuiWindow, HintsCoverExactlyTheirControls) {
  Form form({.caption = "hints", .clientWidth = 400, .clientHeight = 300});
  auto* combo = form.Add<ComboBox>(
      {.bounds = {10, 10, 200, 24}, .dropDownList = false, .items = {"a", "b"}, .hint = "model"});
  auto* edit = form.Add<wingui::Edit>({.bounds = {10, 50, 200, 24}, .hint = "key"});
  HWND tooltip = TooltipOf(form.Handle());
  ASSERT_NE(tooltip, nullptr);

  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
  ASSERT_NE(info.hwndItem, nullptr);
  // The editable combo box has a separate edit child. That child takes the mouse over the text
  // part, so it needs a tool of its own.
  ASSERT_NE(info.hwndItem, combo->Handle());

  {
    SCOPED_TRACE("enabled: the windows themselves, the combo box's edit part included");
    std::vector<Tool> tools = ToolsOf(tooltip);
    // Expected order: the combo box, its edit part, then the edit, as they were added.
    EXPECT_EQ(WindowTools(tools), (std::vector<HWND>{combo->Handle(), info.hwndItem, edit->Handle()}));
    EXPECT_EQ(tools.size(), 3u) << "no rectangle on the parent while the controls get the mouse";
    // TTF_SUBCLASS lets the tooltip see each tool window's mouse messages without the form
    // relaying them.
    for (const auto& t : tools) EXPECT_TRUE(t.flags & TTF_SUBCLASS);
  }
  {
    SCOPED_TRACE("disabled: its window's rectangle on the parent, not the list's height");
    // A disabled window gets no mouse messages, so the hint moves to a rectangle tool on the form,
    // listed after the three window tools.
    combo->SetEnabled(false);
    std::vector<Tool> tools = ToolsOf(tooltip);
    ASSERT_EQ(tools.size(), 4u);
    const Tool& area = tools.back();
    EXPECT_FALSE(area.flags & TTF_IDISHWND);
    EXPECT_EQ(area.hwnd, form.Handle());
    RECT want = RectOnParent(combo->Handle());
    EXPECT_TRUE(EqualRect(&area.rect, &want));
    // The height stays below twice the scaled field height, so the tool covers the combo box's
    // field as it stands, not room for a dropped list.
    EXPECT_LT(area.rect.bottom - area.rect.top, Scale(24) + Scale(24)) << "the field, not its list";
    TTTOOLINFOW text{};
    wchar_t buf[64] = {};
    text.cbSize = sizeof text;
    text.hwnd = area.hwnd;
    text.uId = area.id;
    text.lpszText = buf;
    // For TTM_GETTEXTW, wParam gives the buffer size in characters.
    SendMessageW(tooltip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&text));
    EXPECT_STREQ(buf, L"model");
  }
  {
    SCOPED_TRACE("hidden: no rectangle where it was");
    // Hiding removes the rectangle tool. Showing and enabling again must not bring it back, which
    // leaves the three window tools.
    combo->SetVisible(false);
    EXPECT_EQ(ToolsOf(tooltip).size(), 3u);
    combo->SetVisible(true);
    combo->SetEnabled(true);
    EXPECT_EQ(ToolsOf(tooltip).size(), 3u);
  }
  {
    SCOPED_TRACE("a hint set later replaces the old one");
    combo->SetHint("other model");
    std::vector<Tool> tools = ToolsOf(tooltip);
    EXPECT_EQ(tools.size(), 3u);
    // An empty hint removes the edit's tool entirely instead of leaving one with no text.
    edit->SetHint("");
    EXPECT_EQ(WindowTools(ToolsOf(tooltip)), (std::vector<HWND>{combo->Handle(), info.hwndItem}));
  }
}

// What a control answers to WM_CTLCOLORSTATIC on a tab page: background brush
// colour, background and text colours set on the device context.
struct Painted {
  COLORREF brush, back, text;
};

// Uses a memory DC preset with odd colours, so a colour the parent's handler does not set stays
// visibly different from the expected one. The returned brush's colour is read through GetObjectW
// as a LOGBRUSH.
Painted AskColours(HWND control) {
  HDC dc = CreateCompatibleDC(nullptr);
  SetBkColor(dc, RGB(1, 2, 3));
  SetTextColor(dc, RGB(4, 5, 6));
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(control), WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(control)));
  LOGBRUSH lb{};
  GetObjectW(brush, sizeof lb, &lb);
  Painted p{lb.lbColor, GetBkColor(dc), GetTextColor(dc)};
  DeleteDC(dc);
  return p;
}

// Disabled and read-only edits send WM_CTLCOLORSTATIC rather than WM_CTLCOLOREDIT, so the page's
// handler decides how they look.
TEST(WinGuiWindow, EditsThatCannotBeTypedIntoLookDisabled) {
  Form form({.caption = "colours", .clientWidth = 500, .clientHeight = 400});
  auto* pages = form.Add<PageControl>({.bounds = {0, 0, 500, 400}});
  TabSheet* sheet = pages->AddSheet("page");
  auto* disabled = sheet->Add<wingui::Edit>({.bounds = {10, 10, 200, 24}, .text = "key"});
  disabled->SetEnabled(false);
  auto* readOnly =
      sheet->Add<wingui::Edit>({.bounds = {10, 40, 200, 24}, .text = "url", .readOnly = true});
  auto* spin = sheet->Add<SpinEdit>({.bounds = {10, 70, 100, 24}, .value = 5});
  spin->SetEnabled(false);
  auto* combo = sheet->Add<ComboBox>({.bounds = {10, 100, 200, 24}, .dropDownList = false});
  combo->SetEnabled(false);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
  auto* label = sheet->Add<Label>({.bounds = {10, 130, 200, 22}, .text = "label"});
  auto* check = sheet->Add<CheckBox>({.bounds = {10, 160, 200, 22}, .text = "check"});

  // The button-face colour is the background expected for every edit that cannot be typed into.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  struct Case {
    const char* what;
    HWND h;
    COLORREF text;
  };
  // All three get the face background. Only the disabled ones get grey text; a read-only edit
  // keeps the normal window text colour.
  const Case edits[] = {{"disabled edit", disabled->Handle(), GetSysColor(COLOR_GRAYTEXT)},
                        {"read-only edit", readOnly->Handle(), GetSysColor(COLOR_WINDOWTEXT)},
                        {"disabled spin edit", spin->Handle(), GetSysColor(COLOR_GRAYTEXT)}};
  for (const auto& c : edits) {
    SCOPED_TRACE(c.what);
    Painted p = AskColours(c.h);
    EXPECT_EQ(p.brush, face);
    EXPECT_EQ(p.back, face);
    EXPECT_EQ(p.text, c.text);
  }
  {
    SCOPED_TRACE("edit part of a disabled combo box, asking through the combo box");
    HDC dc = CreateCompatibleDC(nullptr);
    // Sent to the page's client window with the combo box's edit part as the control. The page
    // must recognise that part as belonging to a disabled combo box, and answer as for a disabled
    // edit.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(sheet->ClientHandle(), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(info.hwndItem)));
    LOGBRUSH lb{};
    GetObjectW(brush, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, face);
    // This DC has no preset colours, so the back colour checked is the one the handler set.
    EXPECT_EQ(GetBkColor(dc), face);
    DeleteDC(dc);
  }
  // Labels and check boxes keep the page's own background (the window
  // colour of a themed tab body).
  const COLORREF pageColor = GetSysColor(IsAppThemed() ? COLOR_WINDOW : COLOR_BTNFACE);
  for (HWND h : {label->Handle(), check->Handle()}) {
    Painted p = AskColours(h);
    EXPECT_EQ(p.brush, pageColor);
    EXPECT_EQ(p.back, pageColor);
  }
}

// With the real pointer: the hint of an editable combo box shows over its
// edit part and its arrow, not over the height kept for its list, and goes
// when the pointer leaves.
TEST(WinGuiWindow, HintShowsWhereThePointerIs) {
  Form form({.caption = "pointer", .clientWidth = 400, .clientHeight = 300});
  form.Add<ComboBox>(
      {.bounds = {20, 20, 200, 24}, .dropDownList = false, .items = {"a"}, .hint = "model"});
  form.Add<Button>({.bounds = {300, 250, 80, 28}, .text = "ok", .modalResult = ModalResult::Ok});
  HWND tooltip = TooltipOf(form.Handle());
  ASSERT_NE(tooltip, nullptr);
  // A 50 ms initial delay lets the tip appear within a few timer ticks.
  SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 50);

  struct Step {
    const char* where;
    POINT client;  // in the form, as at 96 DPI
    bool shown;
  };
  // The field spans x 20 to 220 and y 20 to 44 in 96-DPI units. So 60,32 lies on its text, 212,32
  // lies in its last 8 units where the arrow is, and 60,100 lies below it inside the form.
  static const Step steps[] = {
      {"the edit part", {60, 32}, true},
      {"nowhere", {60, 150}, false},
      {"the arrow", {212, 32}, true},
      {"below the field, where the list drops", {60, 100}, false},
  };
  struct Run {
    Form* form;
    HWND tooltip;
    int step = 0, ticks = 0;
    std::vector<bool> seen;
  };
  // The timer callback cannot capture, so it reaches the test's state through this static. The
  // static is cleared after the loop, and a tick that still arrives then does nothing.
  static Run* run = nullptr;
  Run state{&form, tooltip, 0, 0, {}};
  run = &state;
  // A thread timer with no window: its callback runs every 100 ms from the message dispatch of the
  // modal loop on this thread.
  UINT_PTR timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
    if (!run || run->step >= static_cast<int>(std::size(steps))) return;
    // Only the first tick of a step moves the pointer to that step's spot.
    if (run->ticks == 0) {
      POINT p{Scale(steps[run->step].client.x), Scale(steps[run->step].client.y)};
      ClientToScreen(run->form->Handle(), &p);
      SetCursorPos(p.x, p.y);
    }
    // Small moves within the spot, as a hand's, so the tooltip sees the pointer.
    POINT c{};
    GetCursorPos(&c);
    SetCursorPos(c.x + (run->ticks % 2 ? 1 : -1), c.y);
    // A busy machine may be slow to show or hide the tip: wait for the step's
    // state up to a limit; one that must stay hidden is watched for a while first.
    const bool visible = IsWindowVisible(run->tooltip) != FALSE;
    ++run->ticks;
    // A step that must show the tip is done as soon as it is visible. One that must stay hidden
    // needs 12 ticks, about 1.2 s, with no tip. After 100 ticks a step is recorded whatever it
    // shows.
    const bool settled = steps[run->step].shown ? visible : run->ticks >= 12 && !visible;
    if (!settled && run->ticks < 100) return;
    run->seen.push_back(visible);
    run->ticks = 0;
    // After the last step the form closes with Ok, which ShowModal returns.
    if (++run->step == static_cast<int>(std::size(steps))) run->form->Close(ModalResult::Ok);
  });
  EXPECT_EQ(form.ShowModal(), ModalResult::Ok);
  KillTimer(nullptr, timer);
  run = nullptr;
  // Every step must have been recorded before the steps are compared one by one.
  ASSERT_EQ(state.seen.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(state.seen[i], steps[i].shown) << steps[i].where;
}

}  // namespace
