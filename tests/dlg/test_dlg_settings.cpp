// The settings window, driven through the real program's window: loading,
// the provider editor, the test and model list, maintenance and saving. The
// service is the stand-in; each test scripts the answers it depends on.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "dlg_driver.h"
#include "standin_test.h"
#include "winutil.h"

namespace {

using nlohmann::json;

// Every load failure in the status line starts with this prefix, and the reason follows it. Tests
// check it with rfind(prefix, 0) == 0, which is true only when the text begins with the prefix.
const char kUnreachable[] = "The search service cannot be reached: ";
// The status line's colour after a successful provider test. ScreenTextColor looks for these exact
// RGB values on screen, so a blended shade would not match.
const COLORREF kGreen = RGB(0, 128, 0);
// The status line's colour after a failed test or a refused save. Like kGreen, it must appear
// exactly on screen to be recognised.
const COLORREF kMaroon = RGB(128, 0, 0);

// Sends to the window in the other process with a 60 s limit, so a hung handler fails the test
// instead of blocking it. If the call fails or times out, r stays 0, and every helper built on
// Send then reads 0 (for example, a count of 0).
LRESULT Send(HWND h, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  DWORD_PTR r = 0;
  SendMessageTimeoutW(h, msg, wp, lp, SMTO_NORMAL, 60000, &r);
  return static_cast<LRESULT>(r);
}


// Holds the handles of one open settings window. ReadWindow fills them once after the form
// appears, and SettingsRun starts from a value-initialised copy. A control that cannot be found
// leaves its handle null, and the tests assert on that instead of crashing on it.
struct SettingsWindow {
  HWND form = nullptr, pages = nullptr, status = nullptr, save = nullptr, cancel = nullptr;
  HWND servers = nullptr, general = nullptr, maintenance = nullptr;
  // Servers tab.
  HWND list, add, remove, name, dialect, purpose, baseUrlLabel, baseUrl, modelLabel, model,
      refresh, keyLabel, key, ctxLabel, ctx, timeout, cloud, enabled, test;
  // General tab.
  HWND gbClassified, gbOpen, classifiedChat, classifiedEmbed, openChat, openEmbed, language,
      cloudGlobal, confidential, fulltext, summaryWords, summaryPercent;
  // Maintenance tab.
  HWND title, description, check, removeMissing, reindex, all, resultLabel, output;
};

// Finds each control by its parent, window class and top-left corner in the parent. These are the
// same left/top numbers the layout test checks. So a control that moves breaks the lookup here and
// shows up as a null handle.
SettingsWindow ReadWindow(HWND form) {
  SettingsWindow w;
  w.form = form;
  w.pages = At(form, L"SysTabControl32", 12, 12);
  w.status = At(form, L"Static", 12, 638);
  w.save = At(form, L"Button", 496, 658);
  w.cancel = At(form, L"Button", 604, 658);
  std::vector<HWND> sheets;
  // The three sheets are the panel-class children of the tab control, taken in child order as
  // servers, general and maintenance.
  if (w.pages)
    for (HWND c : DirectChildren(w.pages))
      if (ClassOf(c) == L"orvanta.panel") sheets.push_back(c);
  // Pads the list to three with nulls, so a window with fewer sheets gives null handles instead of
  // indexing past the end. Any extra panels are dropped.
  sheets.resize(3, nullptr);
  w.servers = sheets[0];
  w.general = sheets[1];
  w.maintenance = sheets[2];
  HWND s = w.servers;
  w.list = At(s, L"ListBox", 12, 12);
  w.add = At(s, L"Button", 12, 520);
  w.remove = At(s, L"Button", 117, 520);
  w.name = At(s, L"Edit", 368, 12);
  w.dialect = At(s, L"ComboBox", 368, 42);
  w.purpose = At(s, L"ComboBox", 368, 72);
  w.baseUrlLabel = At(s, L"Static", 228, 102);
  w.baseUrl = At(s, L"Edit", 368, 102);
  w.modelLabel = At(s, L"Static", 228, 132);
  w.model = At(s, L"ComboBox", 368, 132);
  w.refresh = At(s, L"Button", 578, 132);
  w.keyLabel = At(s, L"Static", 228, 162);
  w.key = At(s, L"Edit", 368, 162);
  w.ctxLabel = At(s, L"Static", 228, 192);
  w.ctx = At(s, L"Edit", 368, 192);
  w.timeout = At(s, L"Edit", 368, 222);
  w.cloud = At(s, L"Button", 368, 256);
  w.enabled = At(s, L"Button", 368, 282);
  w.test = At(s, L"Button", 228, 520);
  HWND g = w.general;
  // The two default groups are panels too. Their combo boxes are found inside them, at coordinates
  // relative to the group, which is why both groups use 238/24 and 238/56.
  w.gbClassified = At(g, L"orvanta.panel", 12, 12);
  w.gbOpen = At(g, L"orvanta.panel", 12, 120);
  w.classifiedChat = At(w.gbClassified, L"ComboBox", 238, 24);
  w.classifiedEmbed = At(w.gbClassified, L"ComboBox", 238, 56);
  w.openChat = At(w.gbOpen, L"ComboBox", 238, 24);
  w.openEmbed = At(w.gbOpen, L"ComboBox", 238, 56);
  w.language = At(g, L"ComboBox", 238, 232);
  w.cloudGlobal = At(g, L"Button", 238, 264);
  w.confidential = At(g, L"Edit", 238, 294);
  w.fulltext = At(g, L"Button", 238, 324);
  w.summaryWords = At(g, L"Edit", 238, 354);
  w.summaryPercent = At(g, L"Edit", 238, 384);
  HWND m = w.maintenance;
  w.title = At(m, L"Static", 20, 18);
  w.description = At(m, L"Static", 20, 50);
  w.check = At(m, L"Button", 20, 112);
  w.removeMissing = At(m, L"Button", 342, 112);
  w.reindex = At(m, L"Button", 20, 162);
  w.all = At(m, L"Button", 342, 162);
  w.resultLabel = At(m, L"Static", 20, 224);
  w.output = At(m, L"Edit", 20, 254);
  return w;
}

// Passes CB_GETCOUNT through Send, so a failed call reads as an empty combo.
int ComboCount(HWND c) { return static_cast<int>(Send(c, CB_GETCOUNT)); }
// Returns -1 (CB_ERR) when no item is selected. Tests compare against -1 directly.
int ComboIndex(HWND c) { return static_cast<int>(Send(c, CB_GETCURSEL)); }
// Reads item i into a zero-filled wide buffer and converts it to UTF-8. A failed CB_GETLBTEXT
// leaves the buffer empty, so the result is "".
std::string ComboItem(HWND c, int i) {
  wchar_t buf[1024] = {};
  Send(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
  return WideToUtf8(buf);
}
// Asks for the count on every pass, so each item is read against the combo's current state.
std::vector<std::string> ComboItems(HWND c) {
  std::vector<std::string> out;
  for (int i = 0; i < ComboCount(c); ++i) out.push_back(ComboItem(c, i));
  return out;
}
// What a drop-down list shows: its selected item.
std::string Shown(HWND c) {
  int i = ComboIndex(c);
  return i < 0 ? "<none>" : ComboItem(c, i);
}
// Works like ComboItems, but for the provider list box, through the ListCount and ListItem
// helpers.
std::vector<std::string> ListItems(HWND l) {
  std::vector<std::string> out;
  for (int i = 0; i < ListCount(l); ++i) out.push_back(ListItem(l, i));
  return out;
}

// Builds the WM_COMMAND a control sends its parent: the control's ID with the notification code in
// wParam and the control's handle in lParam. It is needed because setting a selection by message
// (LB_SETCURSEL, CB_SETCURSEL) raises no notification, so the window's handlers would otherwise
// never run.
void Notify(HWND control, WORD code) {
  Send(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
       reinterpret_cast<LPARAM>(control));
}
// As the user picks an entry: the selection changes, then its notice.
void PickListItem(HWND list, int i) {
  // Sets the selection first and then notifies, so the handler reads the new index. Sent in the
  // other order, the handler would see the old entry.
  Send(list, LB_SETCURSEL, i);
  Notify(list, LBN_SELCHANGE);
}
void PickComboItem(HWND combo, int i) {
  // Works like PickListItem, for a combo box. The handler sees index i already selected when
  // CBN_SELCHANGE arrives.
  Send(combo, CB_SETCURSEL, i);
  Notify(combo, CBN_SELCHANGE);
}
// A click that returns when its handler has run.
void ClickNow(HWND button) { Send(button, BM_CLICK); }
void Type(HWND edit, const std::string& text) {
  // Replaces the whole text with one WM_SETTEXT. The temporary wide string stays alive until Send
  // returns, because the send is synchronous.
  Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Utf8ToWide(text).c_str()));
}
// Tabs change with the arrow keys, as a user on the tab strip would do it.
void ShowTab(const SettingsWindow& w, int index) {
  // With three tabs, at most two arrow presses are needed (0 to 2 is two VK_RIGHT). Four tries
  // bound the loop if a key has no effect. The function returns silently either way, so callers
  // check TCM_GETCURSEL themselves where it matters.
  for (int guard = 0; guard < 4; ++guard) {
    int now = static_cast<int>(Send(w.pages, TCM_GETCURSEL));
    if (now == index) return;
    Send(w.pages, WM_KEYDOWN, now < index ? VK_RIGHT : VK_LEFT, 0);
  }
}
// Reads only the control's own WS_VISIBLE bit, not whether its parent is shown. This is unlike
// IsWindowVisible, so a control on a sheet that is not active still counts as visible when its own
// bit is set.
bool Visible(HWND h) { return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(HWND h) { return IsWindowEnabled(h) != FALSE; }

// The colour of the status line's text, read off the screen: the first
// pixel that is neither the background nor a blend. CLR_INVALID for none.
COLORREF ScreenTextColor(HWND label) {
  // The window is brought to the front and its pending paint is flushed first. Otherwise the
  // pixels read could belong to another window or to an older picture.
  SetForegroundWindow(GetAncestor(label, GA_ROOT));
  UpdateWindow(label);
  RECT r{};
  GetWindowRect(label, &r);
  std::map<COLORREF, int> seen;
  // Counts every colour in the label's screen rectangle. Only membership is used below; the counts
  // themselves are not.
  for (COLORREF c : ScreenPixels(r)) ++seen[c];
  COLORREF background = GetSysColor(COLOR_BTNFACE);
  // Only three candidates are tried, in the order green, maroon, black. So the result is always
  // one of them or CLR_INVALID, and if two of them appear at once the earlier one in this order
  // wins.
  for (COLORREF c : {kGreen, kMaroon, RGB(0, 0, 0)})
    if (seen.count(c) && c != background) return c;
  return CLR_INVALID;
}

// The picture lags the window's text, the more so on a busy machine: the
// colour is read until it is the expected one, for 5 s at most, and the
// last one seen is given.
COLORREF TextColor(HWND label, COLORREF expected) {
  COLORREF seen = CLR_INVALID;
  // The result of WaitUntil is ignored on purpose. The caller compares the returned colour, so a
  // timeout shows the colour actually last read in the failure message.
  WaitUntil([&] { return (seen = ScreenTextColor(label)) == expected; }, 5000);
  return seen;
}

// Scripts one answer of the service (any number of times unless `times`).
void Answer(const char* method, const std::string& route, const std::string& body,
            int status = 200, int times = 0) {
  // The body is a plain string, not JSON, so a test can script answers that are not JSON at all
  // ("<html>", "not json", an empty body).
  json s = {{"method", method}, {"route", route}, {"status", status}, {"body", body}};
  // Without "times" the script answers every matching request. With times = 1, each click uses up
  // one answer, which lets a loop queue a new answer per case.
  if (times) s["times"] = times;
  Service->Script(s);
}

// Matches method and route exactly. The route is compared as recorded, with its encoding, e.g.
// "/providers/my%20server/test".
std::vector<json> RequestsTo(const char* method, const std::string& route) {
  std::vector<json> out;
  for (const auto& r : Service->Requests())
    if (r.value("method", "") == method && r.value("route", "") == route) out.push_back(r);
  return out;
}

// One run of the dialog program in settings mode.
class SettingsRun {
 public:
  // Copies the two extra language files from the build's language folder into the run's own
  // language folder, overwriting any copy already there. iniLanguage is empty by default; the save
  // test passes "uk" and expects Ukrainian texts.
  explicit SettingsRun(const std::string& iniLanguage = "") : app(true, iniLanguage) {
    // The shipped texts of every language the window offers.
    for (const wchar_t* n : {L"uk.json", L"ru.json"})
      CopyFileW((std::wstring(ORVANTA_LANGUAGE_DIR) + L"\\" + n).c_str(),
                (app.Folder() + L"language\\" + n).c_str(), FALSE);
  }

  // The answer path and the URL are quoted, so spaces in either survive the command line.
  bool Open(const std::string& url) {
    std::wstring args = L"--mode settings --out \"" + app.AnswerPath() + L"\" --owner 0 --url \"" +
                        Utf8ToWide(url) + L"\"";
    // Returns false on any of three failures: the start fails, no form appears, or a control the
    // tests rely on is missing. Other handles may still be null, and the layout test asserts those
    // one by one.
    if (!app.Start(args)) return false;
    HWND h = app.WaitForForm();
    if (!h) return false;
    w = ReadWindow(h);
    // w is only valid after this returns true.
    return w.pages && w.servers && w.general && w.maintenance && w.list && w.output;
  }
  // Uses the scripted service. The overload that takes a URL lets tests point the window at a
  // closed port instead.
  bool Open() { return Open(Service->Url()); }

  // The run ends by itself (a save, the cancel button).
  bool Ended() {
    // code starts at 99, so a wait that never sets it cannot pass as a clean exit. An exit code of
    // 0 is expected for a save and for cancel alike.
    DWORD code = 99;
    bool ended = app.WaitForExit(20000, &code);
    EXPECT_TRUE(ended) << "the window did not close";
    EXPECT_EQ(code, 0u);
    return ended;
  }

  // Saves with the service's consent: the one save body, or none (and a
  // failure) when the window stayed open or more than one save went out.
  std::optional<std::string> Save() {
    // The accepting answer is scripted before the click. It has no times limit, so a test that
    // saves again would get the same acceptance.
    Answer("POST", "/providers", R"({"saved":true})");
    ClickNow(w.save);
    // If the window did not close, Ended has already recorded the failure. Returning nullopt makes
    // the caller's ASSERT_TRUE stop that test.
    if (!Ended()) return std::nullopt;
    const std::vector<json> saves = RequestsTo("POST", "/providers");
    // Exactly one POST /providers must have gone out in the whole run. An earlier refused save in
    // the same run would make this fail.
    if (saves.size() != 1u) {
      ADD_FAILURE() << saves.size() << " saves";
      return std::nullopt;
    }
    return saves[0].value("body", "");
  }

  // Presses a button whose handler asks a question; answers it.
  std::string ClickAndAnswer(HWND button, int answer) {
    // Uses Click rather than ClickNow. A synchronous BM_CLICK would not return while the handler's
    // question box runs its modal loop, and the box could then never be answered.
    Click(button);
    HWND box = app.WaitForMessageBox();
    if (!box) {
      ADD_FAILURE() << "no question box";
      return {};
    }
    // Reads the question's text from the box's static control before answering, so the caller can
    // compare it.
    std::string text = TextOf(GetDlgItem(box, 0xFFFF));
    // The answer is posted, not sent, as the button's command (IDYES or IDNO). The box closes as
    // if that button had been pressed, and the test thread does not wait on the modal loop.
    PostMessageW(box, WM_COMMAND, answer, 0);
    // Either the box is destroyed or it is only hidden. Both count as answered.
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
    return text;
  }

  DialogApp app;
  SettingsWindow w{};
};

// Builds the body of GET /providers: the general options with a "providers" array put in. The JSON
// object keeps its keys sorted, so Providers([], {{"language","uk"}}) dumps as
// {"language":"uk","providers":[]}. A "providers" key already in general is replaced.
std::string Providers(const json& providers, const json& general = json::object()) {
  json j = general;
  j["providers"] = providers;
  return j.dump();
}

// The protocol combo lists these four in this order. The editor test's dialect table relies on
// indexes 0 to 3 following it.
const char kPresets[] = R"({"dialects":["ollama","anthropic","openwebui","custom"]})";

class SettingsWindowTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    // Every test starts with the presets scripted. Tests that clear the service inside a loop
    // script the presets again before each run.
    Answer("GET", "/providers/presets", kPresets);
  }
};

// ---- layout ----------------------------------------------------------------------

TEST_F(SettingsWindowTest, ControlsStandWhereTheLayoutPutsThem) {
  Answer("GET", "/providers",
         Providers({{{"name", "local"}, {"dialect", "ollama"}, {"purpose", "chat"}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;

  RECT client{};
  GetClientRect(w.form, &client);
  // The client area must be exactly 740 by 740.
  EXPECT_EQ(client.right, 740);
  EXPECT_EQ(client.bottom, 740);
  EXPECT_EQ(TextOf(w.form), "Settings");
  EXPECT_TRUE(GetWindowLongPtrW(w.form, GWL_STYLE) & WS_THICKFRAME) << "sizeable";
  EXPECT_TRUE(GetWindowLongPtrW(w.form, GWL_EXSTYLE) & WS_EX_APPWINDOW) << "own task-bar button";
  EXPECT_EQ(GetWindow(w.form, GW_OWNER), nullptr);
  RECT wr{};
  GetWindowRect(w.form, &wr);
  // Centred means the window's middle lies within 2 pixels of the screen's middle on each axis,
  // which allows for rounding.
  EXPECT_NEAR((wr.left + wr.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 2) << "centred";
  EXPECT_NEAR((wr.top + wr.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 2) << "centred";
  EXPECT_EQ(Send(w.pages, TCM_GETCURSEL), 0) << "opens on the servers tab";
  EXPECT_EQ(Send(w.pages, TCM_GETITEMCOUNT), 3);

  struct Expect {
    HWND h;
    // Coordinates are taken by ClientRectIn in the client area of the control's own parent: the
    // form, a sheet or a group panel.
    RECT r;  // left, top, right, bottom in the parent
    const char* text;
  };
  const Expect table[] = {
      {w.pages, {12, 12, 704, 632}, ""},
      {w.status, {12, 638, 482, 686}, ""},
      {w.save, {496, 658, 596, 686}, "Save"},
      {w.cancel, {604, 658, 704, 686}, "Cancel"},
      {w.list, {12, 12, 212, 512}, ""},
      {w.add, {12, 520, 107, 546}, "Add"},
      {w.remove, {117, 520, 212, 546}, "Remove"},
      {At(w.servers, L"Static", 228, 12), {228, 12, 356, 36}, "Name:"},
      {w.name, {368, 12, 668, 36}, "local"},
      {At(w.servers, L"Static", 228, 42), {228, 42, 356, 66}, "Protocol:"},
      {At(w.servers, L"Static", 228, 72), {228, 72, 356, 96}, "Used for:"},
      {w.baseUrlLabel, {228, 102, 356, 126}, "Address:"},
      {w.baseUrl, {368, 102, 668, 126}, ""},
      {w.modelLabel, {228, 132, 356, 156}, "Chat model:"},
      {w.refresh, {578, 132, 668, 156}, "Models"},
      {w.keyLabel, {228, 162, 356, 186}, "API key:"},
      {w.key, {368, 162, 668, 186}, ""},
      {w.ctxLabel, {228, 192, 356, 216}, "Context size:"},
      {At(w.servers, L"Static", 228, 222), {228, 222, 356, 246}, "Time-out (s):"},
      {w.cloud, {368, 256, 668, 278}, "Cloud service (data leaves this computer)"},
      {w.enabled, {368, 282, 668, 304}, "Enabled"},
      {w.test, {228, 520, 372, 548}, "Test connection"},
      {w.gbClassified, {12, 12, 668, 112}, ""},
      {w.gbOpen, {12, 120, 668, 220}, ""},
      {At(w.gbClassified, L"Static", 16, 24), {16, 24, 226, 48}, "Chat provider:"},
      {At(w.gbClassified, L"Static", 16, 56), {16, 56, 226, 80}, "Embedding provider:"},
      {At(w.gbOpen, L"Static", 16, 24), {16, 24, 226, 48}, "Chat provider:"},
      {At(w.gbOpen, L"Static", 16, 56), {16, 56, 226, 80}, "Embedding provider:"},
      {At(w.general, L"Static", 28, 232), {28, 232, 226, 256}, "Language:"},
      {w.cloudGlobal, {238, 264, 628, 286}, "Allow cloud services"},
      {At(w.general, L"Static", 28, 294), {28, 294, 226, 318}, "Confidential names:"},
      {w.confidential, {238, 294, 628, 318}, ""},
      {w.fulltext, {238, 324, 628, 346}, "Full-text search"},
      {At(w.general, L"Static", 28, 354), {28, 354, 226, 378}, "Summary length (words):"},
      {At(w.general, L"Static", 28, 384), {28, 384, 226, 408}, "Summary source (%):"},
      {w.title, {20, 18, 668, 42}, "Index maintenance"},
      {w.description, {20, 50, 668, 98}, ""},
      {w.check, {20, 112, 326, 148}, "Check index"},
      {w.removeMissing, {342, 112, 648, 148}, "Remove missing files"},
      {w.reindex, {20, 162, 326, 198}, "Re-index changed files"},
      {w.all, {342, 162, 648, 198}, "Run all"},
      {w.resultLabel, {20, 224, 648, 248}, "Result:"},
      {w.output, {20, 254, 648, 540}, "The index has not been checked yet."},
  };
  for (const auto& e : table) {
    SCOPED_TRACE(e.text);
    ASSERT_NE(e.h, nullptr);
    HWND parent = GetParent(e.h);
    RECT r = ClientRectIn(parent, e.h);
    EXPECT_EQ(r.left, e.r.left);
    EXPECT_EQ(r.top, e.r.top);
    EXPECT_EQ(r.right, e.r.right);
    EXPECT_EQ(r.bottom, e.r.bottom);
    // An empty expected text skips the text check. It is used for controls whose text is empty or
    // not fixed.
    if (*e.text) {
      EXPECT_EQ(TextOf(e.h), e.text);
    }
  }
  // Controls whose width the table cannot hold as the window reports it.
  for (HWND c : {w.dialect, w.purpose, w.model, w.ctx, w.timeout, w.classifiedChat,
                 w.classifiedEmbed, w.openChat, w.openEmbed, w.language, w.summaryWords,
                 w.summaryPercent})
    ASSERT_NE(c, nullptr);
  // The model combo ends at 572, which leaves a 6-pixel gap before the Models button at 578.
  EXPECT_EQ(ClientRectIn(w.servers, w.model).right, 572);
  EXPECT_EQ(ClientRectIn(w.servers, w.dialect).right, 668);
  EXPECT_EQ(ClientRectIn(w.general, w.language).right, 628);
  EXPECT_EQ(TextOf(At(w.gbClassified, L"Button", 0, 0)), "Classified documents");
  EXPECT_EQ(TextOf(At(w.gbOpen, L"Button", 0, 0)), "Open documents");
  EXPECT_EQ(ComboItems(w.purpose),
            (std::vector<std::string>{"Chat", "Embedding", "Chat and embedding"}));
  EXPECT_EQ(ComboItems(w.language),
            (std::vector<std::string>{"German", "English", "Ukrainian", "Russian"}));
  // The low two style bits choose the combo type. Masking with 3 separates a fixed list
  // (CBS_DROPDOWNLIST) from one with an edit (CBS_DROPDOWN).
  EXPECT_EQ(GetWindowLongPtrW(w.dialect, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
  EXPECT_EQ(GetWindowLongPtrW(w.model, GWL_STYLE) & 3, CBS_DROPDOWN) << "the model can be typed";
  // The key edit masks what it shows with '*'.
  EXPECT_EQ(Send(w.key, EM_GETPASSWORDCHAR), '*');
  EXPECT_TRUE(GetWindowLongPtrW(w.output, GWL_STYLE) & ES_READONLY);
  EXPECT_TRUE(GetWindowLongPtrW(w.output, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(GetWindowLongPtrW(w.output, GWL_STYLE) & ES_MULTILINE);
  EXPECT_EQ(TextOf(w.status), "");

  // Ranges of the spin edits: a typed value beyond them comes back clamped
  // in the save body.
  Type(w.ctx, "2000000");
  // Each value is outside its field's range. The save below must carry 2000000 as 1000000, 5000 as
  // 3600, 0 as 1 and 150 as 100.
  Type(w.timeout, "5000");
  Type(w.summaryWords, "0");
  Type(w.summaryPercent, "150");
  // This is the first save of the run, so Save finds exactly one POST body.
  const std::optional<std::string> saved = run.Save();
  ASSERT_TRUE(saved);
  json body = json::parse(*saved);
  EXPECT_EQ(body["providers"][0]["num_ctx"], 1000000);
  EXPECT_EQ(body["providers"][0]["timeout_s"], 3600);
  EXPECT_EQ(body["summary_target_words"], 1);
  EXPECT_EQ(body["summary_source_percent"], 100);
}

TEST_F(SettingsWindowTest, ALargerWindowGrowsThePagesAndKeepsTheBottomRow) {
  Answer("GET", "/providers", Providers(json::array()));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  RECT wr{};
  GetWindowRect(w.form, &wr);
  // The window grows by 100 wide and 60 high, keeping its position. So the pages move from 704 to
  // 804 on the right and from 632 to 692 at the bottom, while the bottom row moves down 60: status
  // top 638 to 698, save left 496 to 596 and top 658 to 718, cancel left 604 to 704 and bottom 686
  // to 746.
  SetWindowPos(w.form, nullptr, 0, 0, wr.right - wr.left + 100, wr.bottom - wr.top + 60,
               SWP_NOMOVE | SWP_NOZORDER);
  // Waits for the new width before reading the other rectangles, so they are not read before the
  // layout has run.
  ASSERT_TRUE(WaitUntil([&] { return ClientRectIn(w.form, w.pages).right == 804; }));
  RECT pages = ClientRectIn(w.form, w.pages);
  EXPECT_EQ(pages.bottom, 692);
  RECT status = ClientRectIn(w.form, w.status);
  EXPECT_EQ(status.left, 12);
  EXPECT_EQ(status.top, 698);
  RECT save = ClientRectIn(w.form, w.save), cancel = ClientRectIn(w.form, w.cancel);
  EXPECT_EQ(save.left, 596);
  EXPECT_EQ(save.top, 718);
  EXPECT_EQ(cancel.left, 704);
  EXPECT_EQ(cancel.bottom, 746);
}

// ---- loading ---------------------------------------------------------------------

TEST_F(SettingsWindowTest, WithoutTheServiceTheWindowOpensEmpty) {
  SettingsRun run;
  // Nothing listens on the closed port, so both loads fail at connection. The window must still
  // open.
  ASSERT_TRUE(run.Open("http://127.0.0.1:" + std::to_string(ClosedPort())));
  const SettingsWindow& w = run.w;
  EXPECT_EQ(Send(w.pages, TCM_GETCURSEL), 0);
  EXPECT_EQ(ComboCount(w.dialect), 0);
  EXPECT_EQ(ListCount(w.list), 0);
  for (HWND c : {w.classifiedChat, w.classifiedEmbed, w.openChat, w.openEmbed})
    EXPECT_EQ(ComboCount(c), 0);
  EXPECT_EQ(ComboIndex(w.language), -1) << "no language selected";
  EXPECT_EQ(TextOf(w.name), "");
  EXPECT_EQ(TextOf(w.key), "");
  EXPECT_TRUE(Enabled(w.key) && Enabled(w.baseUrl) && Visible(w.ctx)) << "editor as built";
  EXPECT_EQ(TextOf(w.status).rfind(kUnreachable, 0), 0u) << TextOf(w.status);
  // sizeof counts the terminating NUL. So the status must be at least two characters longer than
  // the prefix, which means a reason must follow it.
  EXPECT_GT(TextOf(w.status).size(), sizeof kUnreachable) << "with the failure's message";
  // Test and model refresh have no record to work on.
  ClickNow(w.test);
  ClickNow(w.refresh);
  ClickNow(w.cancel);
  EXPECT_TRUE(run.Ended());
}

TEST_F(SettingsWindowTest, FailedOrMisshapenAnswersApplyNothing) {
  struct Case {
    const char* name;
    std::string presets;
    // The HTTP status scripted for the presets answer.
    int presetsStatus;
    std::string providers;
    // 0 means the providers answer is a good one and only the presets fail. Any other value is the
    // failing status of the providers answer.
    int providersStatus;
    const char* reason;  // end of the status line
    // The number of protocols the combo must hold afterwards: 4 when the presets loaded, 0 when
    // they did not.
    int dialects;
  };
  const json general = {{"language", "en"}, {"cloud_enabled", true}, {"fulltext_enabled", false}};
  const Case cases[] = {
      {"providers 404", kPresets, 200, Providers({{{"name", "a"}}}, general), 404,
       "the service answered with status 404", 4},
      {"providers not an object", kPresets, 200, "[{\"name\":\"a\"}]", 200,
       "the answer is not a JSON object", 4},
      {"providers missing", kPresets, 200, general.dump(), 200,
       "the answer has no usable \"providers\"", 4},
      {"providers not an array", kPresets, 200, Providers({{"name", "a"}}, general), 200,
       "the answer has no usable \"providers\"", 4},
      {"a provider that is no object", kPresets, 200,
       Providers({{{"name", "a"}}, 3}, general), 200, "the answer has no usable \"providers\"", 4},
      {"providers not JSON", kPresets, 200, "{\"providers\":[", 200, "", 4},
      // A broken presets answer leaves the protocols empty, the rest loads.
      {"dialects with null", R"({"dialects":["ollama",null]})", 200, "", 0,
       "the answer has no usable \"dialects\"", 0},
      {"dialects missing", R"({"presets":[]})", 200, "", 0,
       "the answer has no usable \"dialects\"", 0},
      {"presets 500", kPresets, 500, "", 0, "the service answered with status 500", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a cleared service with its own scripts, so no answer from an earlier
    // case remains.
    Service->Clear();
    Answer("GET", "/providers/presets", c.presets, c.presetsStatus);
    const bool providersFail = c.providersStatus != 0;
    Answer("GET", "/providers",
           providersFail ? c.providers
                         : Providers({{{"name", "a"}, {"dialect", "anthropic"}}}, general),
           providersFail ? c.providersStatus : 200);
    SettingsRun run;
    ASSERT_TRUE(run.Open());
    const SettingsWindow& w = run.w;
    std::string status = TextOf(w.status);
    EXPECT_EQ(status.rfind(kUnreachable, 0), 0u) << status;
    // The case with a body that is not JSON has no fixed reason, because the parser's message
    // follows the prefix. Only the prefix is checked there.
    if (*c.reason) {
      EXPECT_EQ(status, std::string(kUnreachable) + c.reason);
    }
    EXPECT_EQ(ComboCount(w.dialect), c.dialects);
    // A failed providers answer applies none of its general options. Even the 404 case, whose body
    // sets cloud_enabled true, must leave the cloud switch unticked.
    if (providersFail) {
      EXPECT_EQ(ListCount(w.list), 0);
      EXPECT_EQ(ComboIndex(w.language), -1);
      EXPECT_FALSE(Checked(w.cloudGlobal));
      EXPECT_FALSE(Checked(w.fulltext));
      for (HWND d : {w.classifiedChat, w.classifiedEmbed, w.openChat, w.openEmbed})
        EXPECT_EQ(ComboCount(d), 0);
    } else {
      EXPECT_EQ(ListItems(w.list), std::vector<std::string>{"a"});
      // The presets failed but the providers loaded, so "en" selects English, the second language.
      EXPECT_EQ(ComboIndex(w.language), 1);
      EXPECT_EQ(ComboIndex(w.dialect), -1) << "no protocols to choose from";
    }
  }
}

TEST_F(SettingsWindowTest, GeneralOptionsFollowTheAnswer) {
  struct Case {
    json language;  // null: missing
    json percent;   // null: missing
    int languageIndex;
    const char* percentShown;
  };
  // Languages match case-sensitively, and an unknown or missing code gives index 0. So "EN" gives
  // German while "uk" and "ru" give 2 and 3. Percent rounds half to even (2.5 to 2, 3.5 to 4, 0.3
  // to 0). A string or a missing value gives the default 1, and 42 stays 42.
  const Case cases[] = {
      {nullptr, 2.5, 0, "2"}, {"EN", 3.5, 0, "4"}, {"uk", 0.3, 2, "0"},
      {"ru", "3", 3, "1"},    {"en", nullptr, 1, "1"}, {"de", 42, 0, "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language.dump() + " " + c.percent.dump());
    Service->Clear();
    Answer("GET", "/providers/presets", kPresets);
    json general = {{"confidential_names", " Müller, Schmidt "}, {"cloud_enabled", true},
                    {"fulltext_enabled", false}, {"summary_target_words", 512.5}};
    if (!c.language.is_null()) general["language"] = c.language;
    if (!c.percent.is_null()) general["summary_source_percent"] = c.percent;
    Answer("GET", "/providers", Providers(json::array(), general));
    SettingsRun run;
    ASSERT_TRUE(run.Open());
    EXPECT_EQ(ComboIndex(run.w.language), c.languageIndex);
    EXPECT_EQ(TextOf(run.w.summaryPercent), c.percentShown);
    EXPECT_EQ(TextOf(run.w.summaryWords), "512") << "halves to the even neighbour";
    EXPECT_EQ(TextOf(run.w.confidential), " Müller, Schmidt ") << "as sent";
    EXPECT_TRUE(Checked(run.w.cloudGlobal));
    EXPECT_FALSE(Checked(run.w.fulltext));
    EXPECT_EQ(TextOf(run.w.status), "");
  }
  // An answer without any option gives the defaults.
  Service->Clear();
  Answer("GET", "/providers/presets", kPresets);
  Answer("GET", "/providers", Providers(json::array()));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  // An answer without options selects German, 300 words, 1 percent, cloud off and full-text search
  // on.
  EXPECT_EQ(ComboIndex(run.w.language), 0);
  EXPECT_EQ(TextOf(run.w.summaryWords), "300");
  EXPECT_EQ(TextOf(run.w.summaryPercent), "1");
  EXPECT_FALSE(Checked(run.w.cloudGlobal));
  EXPECT_TRUE(Checked(run.w.fulltext));
  EXPECT_EQ(TextOf(run.w.confidential), "");
  // No providers: nothing selected, the editor as it was built.
  EXPECT_EQ(ListCount(run.w.list), 0);
  // With no providers, the list has no selection, so LB_GETCURSEL returns LB_ERR.
  EXPECT_EQ(Send(run.w.list, LB_GETCURSEL), LB_ERR);
  EXPECT_EQ(TextOf(run.w.name), "");
  EXPECT_EQ(ComboIndex(run.w.purpose), -1);
  EXPECT_TRUE(Enabled(run.w.key) && Enabled(run.w.baseUrl) && Visible(run.w.ctx));
}

TEST_F(SettingsWindowTest, ProviderRecordsTakeTheirDefaults) {
  Answer("GET", "/providers",
         Providers({{{"name", "  Bare Name "}},
                    {{"name", "typed"}, {"num_ctx", "4096"}, {"enabled", "yes"},
                     {"cloud", 1}, {"timeout_s", 59.5}, {"has_key", true}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  EXPECT_EQ(ListItems(w.list), (std::vector<std::string>{"  Bare Name ", "typed"}))
      << "names as sent";
  EXPECT_EQ(Send(w.list, LB_GETCURSEL), 0) << "the first provider is shown";
  EXPECT_EQ(TextOf(w.name), "  Bare Name ");
  EXPECT_EQ(Shown(w.dialect), "ollama");
  // A record without a purpose shows as "Chat and embedding", index 2.
  EXPECT_EQ(ComboIndex(w.purpose), 2) << "both";
  EXPECT_EQ(TextOf(w.baseUrl), "");
  EXPECT_EQ(TextOf(w.model), "");
  // With no num_ctx in the record, the context field shows the default 8192.
  EXPECT_EQ(TextOf(w.ctx), "8192");
  EXPECT_EQ(TextOf(w.timeout), "120");
  EXPECT_FALSE(Checked(w.cloud));
  EXPECT_TRUE(Checked(w.enabled));
  EXPECT_EQ(TextOf(w.key), "") << "no stored key";

  PickListItem(w.list, 1);
  // "4096" arrives as a string, so it is ignored and 8192 remains.
  EXPECT_EQ(TextOf(w.ctx), "8192") << "a number sent as a string";
  // 59.5 rounds to 60.
  EXPECT_EQ(TextOf(w.timeout), "60") << "rounded";
  EXPECT_TRUE(Checked(w.enabled));
  // cloud was sent as the number 1, not a boolean, so it stays unticked.
  EXPECT_FALSE(Checked(w.cloud));
  EXPECT_EQ(TextOf(w.key), "********") << "a stored key is never shown";
}

TEST_F(SettingsWindowTest, DefaultListsTakeTheLastFlaggedProvider) {
  Answer("GET", "/providers",
         Providers({{{"name", "A"}, {"purpose", "chat"}, {"cloud", true}, {"is_open_chat", true}},
                    {{"name", "b"}, {"purpose", "chat"}, {"cloud", true}, {"is_open_chat", true}},
                    {{"name", "off"}, {"purpose", "both"}, {"enabled", false},
                     {"is_classified_chat", true}},
                    {{"name", "loc"}, {"purpose", "both"}, {"is_classified_embedding", true}},
                    {{"name", "Emb"}, {"purpose", "embedding"}, {"cloud", true}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  EXPECT_EQ(ComboItems(w.openChat), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(Shown(w.openChat), "b") << "the later of the two";
  EXPECT_EQ(ComboItems(w.classifiedChat), std::vector<std::string>{"loc"});
  EXPECT_EQ(Shown(w.classifiedChat), "<none>") << "its default is disabled";
  EXPECT_EQ(Shown(w.classifiedEmbed), "loc");
  EXPECT_EQ(ComboItems(w.openEmbed), std::vector<std::string>{"Emb"});
  EXPECT_EQ(Shown(w.openEmbed), "<none>") << "no provider carries the flag";
}

// ---- the editor --------------------------------------------------------------------

TEST_F(SettingsWindowTest, EditsAreStoredWhenAnotherProviderIsShown) {
  Answer("GET", "/providers",
         Providers({{{"name", "one"}, {"dialect", "ollama"}, {"purpose", "summary"},
                     {"base_url", "http://a"}},
                    {{"name", "two"}, {"dialect", "weird"}, {"num_ctx", 100}},
                    {{"name", "three"}, {"dialect", "openwebui"}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  EXPECT_EQ(ComboIndex(w.purpose), 2) << "an unknown purpose shows as both";
  EXPECT_EQ(TextOf(w.modelLabel), "Model:");

  // These edits are stored when another provider is shown. The stored name is trimmed and
  // ASCII-lower-cased, so "  My Server " comes back as "my server". The address and model are only
  // trimmed.
  Type(w.name, "  My Server ");
  Type(w.baseUrl, " http://b:1/ ");
  Type(w.model, " llama3 ");
  Type(w.timeout, "33");
  PickListItem(w.list, 1);
  // An unknown dialect: none shown, key and address open, no context field.
  EXPECT_EQ(ComboIndex(w.dialect), -1);
  EXPECT_TRUE(Enabled(w.key));
  EXPECT_TRUE(Enabled(w.baseUrl));
  EXPECT_FALSE(Visible(w.ctx));
  EXPECT_FALSE(Visible(w.ctxLabel));
  // Only ASCII letters are lowered, so "ÄRZTE" is stored as "Ärzte".
  Type(w.name, "ÄRZTE");
  PickListItem(w.list, 0);
  EXPECT_EQ(TextOf(w.name), "my server");
  EXPECT_EQ(TextOf(w.baseUrl), "http://b:1/");
  EXPECT_EQ(TextOf(w.model), "llama3");
  EXPECT_EQ(TextOf(w.timeout), "33");
  EXPECT_EQ(ListItems(w.list), (std::vector<std::string>{"one", "two", "three"}))
      << "the list keeps the loaded names";
  PickListItem(w.list, 1);
  EXPECT_EQ(TextOf(w.name), "Ärzte") << "only ASCII letters are lowered";

  // The dialect decides which fields the editor offers.
  struct Row {
    int index;
    bool key, address, context;
  };
  // Each row is a protocol index with the key, address and context states expected. Index 0 opens
  // the address and context but not the key. Index 1 opens only the key. Index 2 opens all three.
  // Index 3 opens the key and address.
  for (const Row& r : {Row{0, false, true, true}, Row{1, true, false, false},
                       Row{2, true, true, true}, Row{3, true, true, false}}) {
    SCOPED_TRACE(r.index);
    PickComboItem(w.dialect, r.index);
    EXPECT_EQ(Enabled(w.key), r.key);
    EXPECT_EQ(Enabled(w.keyLabel), r.key);
    EXPECT_EQ(Enabled(w.baseUrl), r.address);
    EXPECT_EQ(Enabled(w.baseUrlLabel), r.address);
    EXPECT_EQ(Visible(w.ctx), r.context);
    EXPECT_EQ(Visible(w.ctxLabel), r.context);
  }
  // The purpose renames the model row.
  const char* labels[] = {"Chat model:", "Embedding model:", "Model:"};
  for (int i = 0; i < 3; ++i) {
    PickComboItem(w.purpose, i);
    EXPECT_EQ(TextOf(w.modelLabel), labels[i]);
  }
  // This change of "two" to protocol 0 is stored by the switch to "three" that follows. The save
  // then sends "two" with that dialect.
  PickComboItem(w.dialect, 0);  // "two" speaks ollama from now on
  PickListItem(w.list, 2);
  EXPECT_EQ(Shown(w.dialect), "openwebui");

  const std::optional<std::string> saved = run.Save();
  ASSERT_TRUE(saved);
  json body = json::parse(*saved);
  ASSERT_EQ(body["providers"].size(), 3u);
  EXPECT_EQ(body["providers"][0]["name"], "my server");
  // The unknown purpose was never changed while "one" was shown, and it goes out as "both".
  EXPECT_EQ(body["providers"][0]["purpose"], "both") << "the unknown purpose is stored as both";
  EXPECT_EQ(body["providers"][0]["base_url"], "http://b:1/");
  EXPECT_EQ(body["providers"][0]["timeout_s"], 33);
  // The lower-cased typed name is what goes out for "two".
  EXPECT_EQ(body["providers"][1]["name"], "Ärzte");
  EXPECT_EQ(body["providers"][1]["dialect"], "ollama");
  EXPECT_EQ(body["providers"][1]["purpose"], "both");
  EXPECT_EQ(body["providers"][1]["num_ctx"], 100) << "a hidden field keeps its value";
  EXPECT_EQ(body["providers"][2]["dialect"], "openwebui");
}

TEST_F(SettingsWindowTest, TheKeyIsSentOnlyWhenTheUserChangedIt) {
  Answer("GET", "/providers",
         Providers({{{"name", "kept"}, {"dialect", "anthropic"}, {"has_key", true}},
                    {{"name", "cleared"}, {"dialect", "anthropic"}, {"has_key", true}},
                    {{"name", "retyped"}, {"dialect", "anthropic"}, {"has_key", true}},
                    {{"name", "new"}, {"dialect", "anthropic"}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  EXPECT_EQ(TextOf(w.key), "********");
  PickListItem(w.list, 1);
  Type(w.key, "");
  PickListItem(w.list, 2);
  Type(w.key, "");
  // After an edit, even the eight asterisks count as a typed key, and the save sends them
  // literally.
  Type(w.key, "********");
  PickListItem(w.list, 3);
  Type(w.key, "sk-secret \"1\"");
  // Switching away and back keeps the typed key, because it is stored with "new".
  PickListItem(w.list, 0);
  PickListItem(w.list, 3);
  // A typed key comes back as the user left it, still masked.
  EXPECT_EQ(TextOf(w.key), "sk-secret \"1\"");
  EXPECT_EQ(Send(w.key, EM_GETPASSWORDCHAR), '*');

  const std::optional<std::string> saved = run.Save();
  ASSERT_TRUE(saved);
  const std::string body = *saved;
  // The part shared by every record, in the exact key order of the save body. Each find below
  // checks the whole record, so the key order and the place of "api_key" (last, and only when
  // edited) are checked as well.
  const std::string tail =
      R"(","base_url":"","model":"","purpose":"both","num_ctx":8192,"timeout_s":120,)"
      R"("cloud":false,"enabled":true)";
  EXPECT_NE(body.find(R"({"name":"kept","dialect":"anthropic)" + tail + "}"), std::string::npos)
      << body;
  EXPECT_NE(body.find(R"({"name":"cleared","dialect":"anthropic)" + tail + R"(,"api_key":""})"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(R"({"name":"retyped","dialect":"anthropic)" + tail +
                      R"(,"api_key":"********"})"),
            std::string::npos)
      << body;
  // The typed quotes come back JSON-escaped inside api_key.
  EXPECT_NE(body.find(R"({"name":"new","dialect":"anthropic)" + tail +
                      R"(,"api_key":"sk-secret \"1\""})"),
            std::string::npos)
      << body;
  // Nothing of the window is written beside the program.
  WIN32_FIND_DATAW fd;
  // After the save, the program folder may hold only the program and the language folder. Any
  // other file or folder there fails the test.
  HANDLE h = FindFirstFileW((run.app.Folder() + L"*").c_str(), &fd);
  std::vector<std::wstring> names;
  if (h != INVALID_HANDLE_VALUE) {
    do names.push_back(fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  for (const auto& n : names)
    EXPECT_TRUE(n == L"." || n == L".." || n == L"orvanta-dlg.exe" || n == L"language")
        << WideToUtf8(n);
}

TEST_F(SettingsWindowTest, DefaultListsFollowThePurposeAndTheEnabledFlag) {
  Answer("GET", "/providers",
         Providers({{{"name", "a"}, {"purpose", "chat"}, {"is_classified_chat", true}},
                    {{"name", "b"}, {"purpose", "both"}, {"cloud", true},
                     {"is_open_chat", true}},
                    {{"name", "c"}, {"purpose", "embedding"}, {"enabled", false},
                     {"is_classified_embedding", true}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  using V = std::vector<std::string>;
  EXPECT_EQ(ComboItems(w.classifiedChat), V{"a"});
  // The only candidate "c" is disabled, so the list is empty and nothing is selected.
  EXPECT_EQ(ComboItems(w.classifiedEmbed), V{});
  EXPECT_EQ(ComboIndex(w.classifiedEmbed), -1);
  EXPECT_EQ(ComboItems(w.openChat), V{"b"});
  EXPECT_EQ(ComboItems(w.openEmbed), V{"b"});
  EXPECT_EQ(Shown(w.openChat), "b");
  EXPECT_EQ(Shown(w.openEmbed), "<none>") << "b carries no open embedding flag";

  // Enabling c puts it in the classified embedding list, selected as the
  // only entry.
  PickListItem(w.list, 2);
  // Ticking enabled rebuilds the lists at once. "c" carries the classified embedding flag, so it
  // is selected.
  ClickNow(w.enabled);
  EXPECT_EQ(ComboItems(w.classifiedEmbed), V{"c"});
  EXPECT_EQ(Shown(w.classifiedEmbed), "c");
  // Ticking cloud alone moves nothing until the next rebuild.
  ClickNow(w.cloud);
  EXPECT_EQ(ComboItems(w.classifiedEmbed), V{"c"});
  // A purpose change rebuilds: c is now a cloud provider for both.
  PickComboItem(w.purpose, 2);
  EXPECT_EQ(ComboItems(w.classifiedEmbed), V{});
  EXPECT_EQ(ComboItems(w.openChat), (V{"b", "c"}));
  EXPECT_EQ(Shown(w.openChat), "b") << "the shown default stays";
  EXPECT_EQ(ComboItems(w.openEmbed), (V{"b", "c"}));
  EXPECT_EQ(Shown(w.openEmbed), "b") << "no default before: the first entry";
  // Disabling the shown default falls back to the first entry.
  PickListItem(w.list, 1);
  // Unticking "b" removes it from the open lists. The open chat list shows "c", its only remaining
  // entry.
  ClickNow(w.enabled);
  EXPECT_EQ(ComboItems(w.openChat), V{"c"});
  EXPECT_EQ(Shown(w.openChat), "c");
  ClickNow(w.cancel);
  EXPECT_TRUE(run.Ended());
  // Cancel ends the run with exit code 0 and no POST /providers.
  EXPECT_TRUE(RequestsTo("POST", "/providers").empty()) << "cancel sends nothing";
}

TEST_F(SettingsWindowTest, AddingAndRemovingProviders) {
  Answer("GET", "/providers",
         Providers({{{"name", "first"}, {"dialect", "anthropic"}, {"model", "m1"},
                     {"base_url", "http://first"}, {"cloud", true}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  // Add first stores this edit with "first", lower-cased. The list entry still reads "first".
  Type(w.name, "First Renamed");
  ClickNow(w.add);
  EXPECT_EQ(ListItems(w.list), (std::vector<std::string>{"first", "new provider"}));
  EXPECT_EQ(Send(w.list, LB_GETCURSEL), 1);
  EXPECT_EQ(TextOf(w.name), "new provider");
  EXPECT_EQ(Shown(w.dialect), "ollama");
  // A new provider starts with the first protocol, this local address, the chat purpose and a 300
  // s time-out. Records loaded without a time-out get 120 instead.
  EXPECT_EQ(TextOf(w.baseUrl), "http://127.0.0.1:11434");
  EXPECT_EQ(ComboIndex(w.purpose), 0);
  EXPECT_EQ(TextOf(w.model), "");
  EXPECT_EQ(TextOf(w.ctx), "8192");
  EXPECT_EQ(TextOf(w.timeout), "300");
  EXPECT_TRUE(Checked(w.enabled));
  EXPECT_FALSE(Checked(w.cloud));
  EXPECT_EQ(TextOf(w.key), "");
  // The new provider is local, enabled and used for chat, so it joins the classified chat list at
  // once.
  EXPECT_EQ(ComboItems(w.classifiedChat), std::vector<std::string>{"new provider"});
  // Removing the selected one shows the first again, with its edits.
  ClickNow(w.remove);
  EXPECT_EQ(ListItems(w.list), std::vector<std::string>{"first"});
  EXPECT_EQ(TextOf(w.name), "first renamed");
  // "first" is a cloud provider, so removing the new one leaves the classified chat list empty.
  EXPECT_EQ(ComboCount(w.classifiedChat), 0);
  // Removing the last leaves its values in the editor, tied to nothing.
  ClickNow(w.remove);
  EXPECT_EQ(ListCount(w.list), 0);
  EXPECT_EQ(TextOf(w.name), "first renamed");
  EXPECT_EQ(ComboCount(w.openChat), 0);
  Type(w.name, "ghost");
  // With no record, test, refresh and remove do nothing. The loop at the end checks that no test
  // request went out.
  ClickNow(w.test);
  ClickNow(w.refresh);
  ClickNow(w.remove);
  const std::optional<std::string> saved = run.Save();
  ASSERT_TRUE(saved);
  // The body must start with an empty provider array and empty defaults.
  EXPECT_EQ(saved->rfind(
                R"({"providers":[],"defaults":{"classified_chat":"","classified_embedding":"",)", 0),
            0u)
      << *saved;
  for (const auto& r : Service->Requests())
    EXPECT_EQ(r.value("route", "").find("/test"), std::string::npos) << "no test without a record";
}

// A default is the provider the user (or the service) chose, not its text: a
// rename, the lower-casing of a typed name and a rebuild by an added
// provider keep it, and the save names it as it is saved.
TEST_F(SettingsWindowTest, ADefaultStaysWithItsProviderAcrossNameChanges) {
  const json local = {{"dialect", "ollama"}, {"purpose", "chat"}};
  // Builds a local chat record. isDefault adds the classified chat flag, so in abd "delta" is the
  // loaded default.
  auto provider = [&](const std::string& name, bool isDefault = false) {
    json p = local;
    p["name"] = name;
    if (isDefault) p["is_classified_chat"] = true;
    return p;
  };
  const json abd = {provider("alpha"), provider("beta"), provider("delta", true)};
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    json providers;
    const char* language;
    std::function<void(const SettingsWindow&)> act;
    // The names of the saved providers, in order.
    V names;              // saved, in order
    std::string chosen;   // "classified_chat" of the save
    // An empty string means the list's shown entry is not checked.
    std::string shown;    // what the list shows at the save; empty: not read
  };
  const Case cases[] = {
      {"renamed with a capital", abd, "",
       [](const SettingsWindow& w) {
         PickListItem(w.list, 2);
         Type(w.name, "Delta2");
       },
       {"alpha", "beta", "delta2"}, "delta2", ""},
      {"renamed, then a provider added", abd, "",
       [](const SettingsWindow& w) {
         PickListItem(w.list, 2);
         Type(w.name, "delta2");
         ClickNow(w.add);
       },
       {"alpha", "beta", "delta2", "new provider"}, "delta2", "delta2"},
      {"renamed, then its purpose widened", abd, "",
       [](const SettingsWindow& w) {
         PickListItem(w.list, 2);
         Type(w.name, "delta2");
         PickComboItem(w.purpose, 2);
       },
       {"alpha", "beta", "delta2"}, "delta2", "delta2"},
      {"an added provider chosen, German texts", abd, "de",
       [](const SettingsWindow& w) {
         ClickNow(w.add);
         // Index 3 is the fourth entry, the added provider, after alpha, beta and delta. With
         // German texts, its name shows as "neuer Anbieter" and is saved lower-cased.
         PickComboItem(w.classifiedChat, 3);
       },
       {"alpha", "beta", "delta", "neuer anbieter"}, "neuer anbieter", "neuer Anbieter"},
      {"names that differ only in case", json{provider("Same"), provider("same", true)}, "",
       [](const SettingsWindow& w) {
         // Both names are in the list. The flagged one is found by record, not by a text
         // comparison that ignores case.
         EXPECT_EQ(ComboIndex(w.classifiedChat), 1) << "the flagged one of the two";
         ClickNow(w.add);
       },
       {"Same", "same", "new provider"}, "same", "same"},
      // The chosen provider goes: the first entry, not a namesake in
      // another case.
      {"the chosen one removed", json{provider("first"), provider("Dup"), provider("dup", true)},
       "",
       [](const SettingsWindow& w) {
         // Index 2 is "dup", the flagged one. After removing it, the default falls to the list's
         // first entry, "first", and not to "Dup".
         PickListItem(w.list, 2);
         ClickNow(w.remove);
       },
       {"first", "Dup"}, "first", "first"},
      {"the chosen one no longer a chat provider", abd, "",
       [](const SettingsWindow& w) {
         PickListItem(w.list, 2);
         // Purpose index 1 is embedding only, so "delta" leaves the chat list and the default
         // falls to "alpha", the first entry.
         PickComboItem(w.purpose, 1);
       },
       {"alpha", "beta", "delta"}, "alpha", "alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service->Clear();
    Answer("GET", "/providers/presets", kPresets);
    Answer("GET", "/providers", Providers(c.providers));
    // An empty language keeps the ini's default texts. "de" makes the added provider's name
    // German.
    SettingsRun run(c.language);
    ASSERT_TRUE(run.Open());
    const SettingsWindow& w = run.w;
    c.act(w);
    if (!c.shown.empty()) EXPECT_EQ(Shown(w.classifiedChat), c.shown);
    const std::optional<std::string> saved = run.Save();
    ASSERT_TRUE(saved);
    json body = json::parse(*saved);
    V names;
    for (const auto& p : body["providers"]) names.push_back(p.value("name", "?"));
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(body["defaults"]["classified_chat"], c.chosen) << body["defaults"].dump();
  }
}

// ---- test and model list -----------------------------------------------------------

TEST_F(SettingsWindowTest, TheTestReportsItsOutcomeInTheStatusLine) {
  Answer("GET", "/providers",
         Providers({{{"name", "x"}, {"dialect", "openwebui"}, {"model", "llama3"},
                     {"base_url", "http://h/"}, {"has_key", true}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  // The typed name is stored as "my server", and the test goes to that name with its space
  // percent-encoded.
  Type(w.name, " My Server");
  const std::string route = "/providers/my%20server/test";
  struct Case {
    std::string answer;
    int status;
    const char* text;
    COLORREF color;
  };
  // ok true wins whatever the message and whatever the HTTP status (even 500). Known message codes
  // get fixed texts. "model_missing:" names the model after the colon, or nothing when the name is
  // missing. A missing ok or a non-boolean ok counts as failure. An unknown or differently cased
  // message is shown as sent.
  const Case cases[] = {
      {R"({"ok":true,"message":"ignored"})", 200, "The provider answers as configured.", kGreen},
      {R"({"ok":false,"message":"no_api_key"})", 200, "The provider needs an API key.", kMaroon},
      {R"({"ok":false,"message":"unreachable"})", 200,
       "The provider cannot be reached at this address.", kMaroon},
      {R"({"ok":false,"message":"model_missing:llama3"})", 200,
       "The provider does not offer the model llama3.", kMaroon},
      {R"({"ok":false,"message":"model_missing"})", 200,
       "The provider does not offer the model .", kMaroon},
      {R"({"ok":false,"message":"model_missing:"})", 200,
       "The provider does not offer the model .", kMaroon},
      {R"({"ok":false,"message":"quota exceeded"})", 200, "quota exceeded", kMaroon},
      {R"({"ok":true})", 500, "The provider answers as configured.", kGreen},
      {R"({"message":"no_api_key"})", 200, "The provider needs an API key.", kMaroon},
      {R"({"ok":"true","message":"Unreachable"})", 200, "Unreachable", kMaroon},
      {"[true]", 200, "Error: the answer is not a JSON object", kMaroon},
      {R"({"ok":false,"message":""})", 200, "", kMaroon},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // times = 1 makes each click use exactly one answer, so the request count below equals the
    // number of cases.
    Answer("POST", route, c.answer, c.status, 1);
    ClickNow(w.test);
    EXPECT_EQ(TextOf(w.status), c.text);
    // An empty message leaves an empty status, with no pixels to read, so its colour is not
    // checked.
    if (*c.text) {
      EXPECT_EQ(TextColor(w.status, c.color), c.color);
    }
  }
  auto tests = RequestsTo("POST", route);
  ASSERT_EQ(tests.size(), std::size(cases));
  // The test body carries the edited record in this key order. It has no api_key, because the
  // stored key was not edited.
  EXPECT_EQ(tests[0].value("body", ""),
            R"({"name":"my server","dialect":"openwebui","base_url":"http://h/","model":"llama3",)"
            R"("purpose":"both","num_ctx":8192,"timeout_s":120,"cloud":false,"enabled":true})");
  EXPECT_EQ(tests[0]["headers"].value("Content-Type", ""), "application/json");

  // A request that brings no answer shows the failure; the colour stays.
  Service->Script({{"method", "POST"}, {"route", route}, {"close_without_answer", true},
                   {"times", 1}});
  ClickNow(w.test);
  EXPECT_EQ(TextOf(w.status).rfind("Error: ", 0), 0u) << TextOf(w.status);
  EXPECT_GT(TextOf(w.status).size(), 7u);
  Answer("POST", route, "not json", 200, 1);
  ClickNow(w.test);
  EXPECT_EQ(TextOf(w.status).rfind("Error: ", 0), 0u) << TextOf(w.status);
  EXPECT_GT(TextOf(w.status).size(), 7u) << "the parser's message";
}

TEST_F(SettingsWindowTest, ModelRefreshFillsTheListAndKeepsTheTypedModel) {
  Answer("GET", "/providers",
         Providers({{{"name", "a/b"}, {"dialect", "ollama"}, {"model", "mine"}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  // The name "a/b" is encoded as %2F, so the slash cannot split the route. Refreshing the models
  // uses the test route.
  const std::string route = "/providers/a%2Fb/test";
  using V = std::vector<std::string>;
  // When "models" is present, ok and message are ignored. The number 7 is listed as the text "7".
  Answer("POST", route, R"({"ok":false,"message":"x","models":["llama3","mistral",7]})", 200, 1);
  ClickNow(w.refresh);
  EXPECT_EQ(ComboItems(w.model), (V{"llama3", "mistral", "7"}));
  // Filling the list leaves the model's typed text as it was.
  EXPECT_EQ(TextOf(w.model), "mine");
  EXPECT_EQ(TextOf(w.status), "") << "a list shows no status text";
  // Without "models" the list stays.
  Answer("POST", route, R"({"ok":true})", 200, 1);
  ClickNow(w.refresh);
  EXPECT_EQ(ComboItems(w.model), (V{"llama3", "mistral", "7"}));
  EXPECT_EQ(TextOf(w.status), "Error: the answer has no usable \"models\"");
  // The list survives a change of provider; an empty answer empties it.
  ClickNow(w.add);
  PickListItem(w.list, 0);
  EXPECT_EQ(ComboCount(w.model), 3);
  Type(w.model, "typed");
  // An empty array empties the list but keeps the typed model text, and the status says no models
  // were listed.
  Answer("POST", route, R"({"models":[]})", 200, 1);
  ClickNow(w.refresh);
  EXPECT_EQ(ComboCount(w.model), 0);
  EXPECT_EQ(TextOf(w.model), "typed");
  EXPECT_EQ(TextOf(w.status), "The provider lists no models.");
  EXPECT_EQ(RequestsTo("POST", route).size(), 3u);
}

// ---- maintenance -------------------------------------------------------------------

TEST_F(SettingsWindowTest, MaintenanceReportsByAction) {
  Answer("GET", "/providers", Providers(json::array()));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  // The maintenance buttons are on the third tab.
  ShowTab(w, 2);
  ASSERT_EQ(Send(w.pages, TCM_GETCURSEL), 2);
  const std::string summary =
      "Index entries: 10, source files: 4 (available: 3, missing: 1), changed: 2, unchanged: 1";
  // "changed" is sent as 2.0 and must still print as 2 in the summary.
  const json counts = {{"entries", 10}, {"sources", 4},  {"available", 3},
                       {"missing", 1},  {"changed", 2.0}, {"unchanged", 1}};
  struct Case {
    HWND button;
    bool asks;
    const char* route;
    json extra;
    std::string report;
  };
  // Removing first reports the removed counts. Re-indexing reports "started for N" only when
  // index_started is the boolean true; otherwise it reports nothing to re-index. "Run all" gives
  // both lines. Missing removed counts print 0. "index_running" has its own text, and any other
  // error is shown after "Error: ".
  const Case cases[] = {
      {w.check, false, "/maintenance/check", json::object(), summary},
      {w.removeMissing, true, "/maintenance/remove-missing",
       {{"removed_entries", 5}, {"removed_index_documents", 7}},
       "Removed: 5 entries, 7 index documents.\r\n\r\n" + summary},
      {w.reindex, false, "/maintenance/reindex-changed", {{"index_started", false}, {"scheduled", 9}},
       "No changed files to re-index.\r\n\r\n" + summary},
      {w.reindex, false, "/maintenance/reindex-changed", {{"index_started", true}, {"scheduled", 9}},
       "Re-indexing started for 9 files.\r\n\r\n" + summary},
      {w.all, true, "/maintenance/run",
       {{"removed_entries", 1}, {"removed_index_documents", 2}, {"index_started", true},
        {"scheduled", 3}},
       "Removed: 1 entries, 2 index documents.\r\nRe-indexing started for 3 files.\r\n\r\n" + summary},
      {w.all, true, "/maintenance/run", {{"index_started", "yes"}},
       "Removed: 0 entries, 0 index documents.\r\nNo changed files to re-index.\r\n\r\n" + summary},
      {w.check, false, "/maintenance/check", {{"error", "index_running"}},
       "The index is being built right now. Try again when it has finished."},
      {w.check, false, "/maintenance/check", {{"error", "disk full"}}, "Error: disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    json answer = counts;
    // Merges each case's fields over the six counts, so every answer carries the full summary.
    answer.update(c.extra);
    Answer("POST", c.route, answer.dump(), 200, 1);
    // Both removing actions ask the same question. The click does not wait for the handler, so the
    // report is waited for, up to 20 s.
    if (c.asks) {
      EXPECT_EQ(run.ClickAndAnswer(c.button, IDYES),
                "Remove the index entries whose source files are missing? This cannot be undone.");
      EXPECT_TRUE(WaitUntil([&] { return TextOf(w.output) == c.report; }, 20000))
          << TextOf(w.output);
    } else {
      ClickNow(c.button);
      EXPECT_EQ(TextOf(w.output), c.report);
    }
    auto sent = RequestsTo("POST", c.route);
    ASSERT_FALSE(sent.empty());
    // Every maintenance request is a POST with the empty object "{}" as its body.
    EXPECT_EQ(sent.back().value("body", ""), "{}");
  }
  EXPECT_EQ(TextOf(w.status), "") << "maintenance leaves the status line alone";

  // No sends nothing and changes nothing.
  const size_t before = Service->Requests().size();
  run.ClickAndAnswer(w.removeMissing, IDNO);
  run.ClickAndAnswer(w.all, IDNO);
  EXPECT_EQ(TextOf(w.output), "Error: disk full");
  EXPECT_EQ(Service->Requests().size(), before);

  // A failed request keeps the waiting text; the status line tells why.
  Answer("POST", "/maintenance/check", "<html>", 502, 1);
  ClickNow(w.check);
  EXPECT_EQ(TextOf(w.output), "Working, please wait ...");
  EXPECT_EQ(TextOf(w.status).rfind("Error: ", 0), 0u) << TextOf(w.status);
  // A JSON array is parsed but refused, because it is not an object.
  Answer("POST", "/maintenance/check", "[1]", 200, 1);
  ClickNow(w.check);
  EXPECT_EQ(TextOf(w.status), "Error: the answer is not a JSON object");
}

// Replaces texts of the run's English language file.
void PatchEnglish(const SettingsRun& run, const json& patch) {
  // The file lives in the run's own language folder. So this must be called after SettingsRun
  // exists and before Open, for the window to load the changed texts.
  std::wstring en = run.app.Folder() + L"language\\en.json";
  auto bytes = ReadBytes(en);
  // ASSERT in a void function returns from it early. The caller goes on, but the test is already
  // marked failed.
  ASSERT_TRUE(bytes.has_value());
  json texts = json::parse(*bytes);
  // merge_patch replaces only the keys given. Every other text stays as shipped.
  texts.merge_patch(patch);
  std::string out = texts.dump();
  HANDLE h = CreateFileW(en.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD put = 0;
  WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &put, nullptr);
  CloseHandle(h);
}

TEST_F(SettingsWindowTest, TemplatesThatDoNotFitShowAllTheirValues) {
  SettingsRun run;
  // A translation with broken templates: too many, too few, a text one.
  PatchEnglish(run, {{"dialog.settings.maintenance.summary", "%d/%d/%d/%d/%d/%d/%d %%"},
                     {"dialog.settings.maintenance.removed", "Removed %s"},
                     {"dialog.settings.maintenance.started", "Started."},
                     {"dialog.settings.maintenance.nothing_to_reindex", "Nothing %d"}});

  Answer("GET", "/providers", Providers(json::array()));
  ASSERT_TRUE(run.Open());
  ShowTab(run.w, 2);
  Answer("POST", "/maintenance/run",
         R"({"entries":1,"sources":2,"available":3,"missing":4,"changed":5,"unchanged":-6,)"
         R"("removed_entries":7,"removed_index_documents":8,"index_started":true,"scheduled":9})",
         200, 1);
  run.ClickAndAnswer(run.w.all, IDYES);
  const std::string expected =
      "Removed %s (7, 8)\r\nStarted. (9)\r\n\r\n%d/%d/%d/%d/%d/%d/%d %% (1, 2, 3, 4, 5, -6)";
  EXPECT_TRUE(WaitUntil([&] { return TextOf(run.w.output) == expected; }, 20000))
      << TextOf(run.w.output);
  // Only "unchanged" is sent, so the other five counts print as 0. index_started is missing, so
  // the nothing text is chosen.
  Answer("POST", "/maintenance/reindex-changed", R"({"unchanged":1})", 200, 1);
  ClickNow(run.w.reindex);
  EXPECT_EQ(TextOf(run.w.output), "Nothing %d\r\n\r\n%d/%d/%d/%d/%d/%d/%d %% (0, 0, 0, 0, 0, 1)")
      << "the nothing text is used as it is";
}

// ---- saving ------------------------------------------------------------------------

TEST_F(SettingsWindowTest, TheSaveBodyHoldsEverySettingInOrder) {
  Answer("GET", "/providers",
         Providers({{{"name", "loc"}, {"dialect", "ollama"}, {"base_url", "http://127.0.0.1:11434"},
                     {"model", "llama3"}, {"purpose", "chat"}, {"num_ctx", 4096},
                     {"timeout_s", 90}, {"is_classified_chat", true}},
                    {{"name", "cloud"}, {"dialect", "anthropic"}, {"model", "big"},
                     {"purpose", "both"}, {"cloud", true}, {"has_key", true},
                     {"is_open_embedding", true}}},
                   {{"language", "uk"}, {"fulltext_enabled", true}, {"cloud_enabled", false},
                    {"summary_target_words", 250}, {"summary_source_percent", 7}}));
  // "uk" comes from the ini and sets the window's own texts. The answer's "uk" sets the language
  // combo.
  SettingsRun run("uk");
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  EXPECT_EQ(TextOf(w.form), "Налаштування") << "the window speaks the ini's language";
  EXPECT_EQ(TextOf(w.save), "Зберегти");
  // Edits on both tabs; the name carries what JSON must escape.
  Type(w.name, "Lo\"c\\/\x01ü");
  Type(w.model, "llama3:8b");
  ShowTab(w, 1);
  // Tabs and spaces at both ends are trimmed. The inner tab stays and is sent as \t.
  Type(w.confidential, "\t Müller\t, Schmidt  ");
  // Each click toggles a switch: cloud goes from off to on, and full-text search from on to off.
  ClickNow(w.cloudGlobal);
  ClickNow(w.fulltext);
  Type(w.summaryWords, "333");
  // Index 3 is Russian, saved as "ru".
  PickComboItem(w.language, 3);
  // The open chat list holds only "cloud", so index 0 makes it the open chat default.
  PickComboItem(w.openChat, 0);
  const std::optional<std::string> saved = run.Save();
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved,
            "{\"providers\":["
            "{\"name\":\"lo\\\"c\\\\/\\u0001ü\",\"dialect\":\"ollama\","
            "\"base_url\":\"http://127.0.0.1:11434\",\"model\":\"llama3:8b\",\"purpose\":\"chat\","
            "\"num_ctx\":4096,\"timeout_s\":90,\"cloud\":false,\"enabled\":true},"
            "{\"name\":\"cloud\",\"dialect\":\"anthropic\",\"base_url\":\"\",\"model\":\"big\","
            "\"purpose\":\"both\",\"num_ctx\":8192,\"timeout_s\":120,\"cloud\":true,"
            "\"enabled\":true}],"
            // The renamed default goes out under its saved name.
            "\"defaults\":{\"classified_chat\":\"lo\\\"c\\\\/\\u0001ü\","
            "\"classified_embedding\":\"\","
            "\"open_chat\":\"cloud\",\"open_embedding\":\"cloud\"},"
            "\"language\":\"ru\",\"confidential_names\":\"Müller\\t, Schmidt\","
            "\"fulltext_enabled\":false,\"summary_target_words\":333,"
            "\"summary_source_percent\":7,\"cloud_enabled\":true}");
  EXPECT_EQ(RequestsTo("POST", "/providers")[0]["headers"].value("Content-Type", ""),
            "application/json");
}

TEST_F(SettingsWindowTest, ARefusedSaveKeepsTheWindowAndItsEdits) {
  // "fr" is not offered, so German (index 0) is shown, and the first save sends "de".
  Answer("GET", "/providers", Providers({{{"name", "a"}}}, {{"language", "fr"}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  EXPECT_EQ(ComboIndex(w.language), 0);
  Type(w.name, "");
  struct Case {
    std::string answer;
    int status;
    std::string text;
  };
  // A refusal shows the service's error after a fixed prefix. saved given as the string "true"
  // counts as a refusal with an empty reason.
  const Case cases[] = {
      {R"({"saved":false,"error":"a provider has no name"})", 400,
       "The settings were not saved: a provider has no name"},
      {R"({"error":"disk full"})", 200, "The settings were not saved: disk full"},
      {R"({"saved":"true"})", 200, "The settings were not saved: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Answer("POST", "/providers", c.answer, c.status, 1);
    ClickNow(w.save);
    EXPECT_EQ(TextOf(w.status), c.text);
    // Each refusal is shown in maroon.
    EXPECT_EQ(TextColor(w.status, kMaroon), kMaroon);
    EXPECT_TRUE(IsWindowVisible(w.form));
  }
  // Failures without a usable answer: the error text, the window stays.
  Answer("POST", "/providers", "", 500, 1);
  ClickNow(w.save);
  EXPECT_EQ(TextOf(w.status).rfind("Error: ", 0), 0u) << TextOf(w.status);
  Answer("POST", "/providers", "\"saved\"", 200, 1);
  ClickNow(w.save);
  EXPECT_EQ(TextOf(w.status), "Error: the answer is not a JSON object");
  EXPECT_TRUE(IsWindowVisible(w.form));
  EXPECT_EQ(TextOf(w.name), "") << "the edits are still there";
  auto saves = RequestsTo("POST", "/providers");
  // The three refusals and the two failures make five POSTs. Each sends the emptied name with the
  // first protocol.
  ASSERT_EQ(saves.size(), 5u);
  for (const auto& s : saves)
    EXPECT_EQ(s.value("body", "").find(R"({"providers":[{"name":"","dialect":"ollama")"), 0u)
        << "an empty name is sent as it is";
  EXPECT_NE(saves[0].value("body", "").find(R"("language":"de")"), std::string::npos);

  // A save that the service accepts closes the window.
  Answer("POST", "/providers", R"({"saved":true})", 200, 1);
  ClickNow(w.save);
  EXPECT_TRUE(run.Ended());
}

TEST_F(SettingsWindowTest, EveryLanguageOfTheListShowsItsOwnTexts) {
  struct Case {
    const char* code;
    const char* title;
    const char* save;
  };
  const Case cases[] = {{"en", "Settings", "Save"},
                        {"de", "Einstellungen", "Speichern"},
                        {"uk", "Налаштування", "Зберегти"},
                        {"ru", "Настройки", "Сохранить"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Service->Clear();
    Answer("GET", "/providers", Providers(json::array()));
    SettingsRun run(c.code);
    // The closed port makes the load fail, but the window's own texts come from the ini's language
    // regardless.
    ASSERT_TRUE(run.Open("http://127.0.0.1:" + std::to_string(ClosedPort())));
    EXPECT_EQ(TextOf(run.w.form), c.title);
    EXPECT_EQ(TextOf(run.w.save), c.save);
    // No text of the window is left as its key.
    for (HWND sheet : {run.w.servers, run.w.general, run.w.maintenance, run.w.gbClassified,
                       run.w.gbOpen})
      for (HWND ctl : DirectChildren(sheet))
        EXPECT_EQ(TextOf(ctl).find("dialog."), std::string::npos) << TextOf(ctl);
    EXPECT_EQ(TextOf(run.w.status).find("dialog."), std::string::npos);
  }
}

// ---- nothing saved that was not loaded, names as loaded, the keyboard --------------

TEST_F(SettingsWindowTest, SettingsThatWereNotLoadedAreNeverSaved) {
  const std::string notLoaded =
      "Saving is off: the settings could not be loaded from the service.";
  const std::string loaded =
      Providers({{{"name", "a"}, {"is_classified_chat", true}}}, {{"language", "en"}});
  struct Case {
    const char* name;
    // null means the window is pointed at a closed port instead.
    json script;  // of GET "/providers"; null: no service at all
    bool closeBox;  // else the cancel button
  };
  // Each case breaks the providers load in another way: an error status, a connection failure, a
  // body that is not JSON, a body cut short, an array, a time-out. Every case must switch saving
  // off.
  const Case cases[] = {
      {"status 500", {{"status", 500}, {"body", loaded}}, false},
      {"status 404", {{"status", 404}, {"body", "{}"}}, true},
      {"no connection", nullptr, true},
      {"not JSON", {{"body", "<html>providers</html>"}}, false},
      {"body cut off", {{"body", loaded}, {"cut_after", 12}}, true},
      {"not an object", {{"body", "[]"}}, false},
      // Longer than the window's read time-out.
      {"time-out", {{"body", loaded}, {"delay_headers_ms", 20000}, {"times", 1}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Service->Clear();
    Answer("GET", "/providers/presets", kPresets);
    if (!c.script.is_null()) {
      json s = c.script;
      s["method"] = "GET";
      s["route"] = "/providers";
      Service->Script(s);
    }
    SettingsRun run;
    ASSERT_TRUE(c.script.is_null() ? run.Open("http://127.0.0.1:" + std::to_string(ClosedPort()))
                                   : run.Open());
    const SettingsWindow& w = run.w;
    EXPECT_EQ(TextOf(w.status).rfind(kUnreachable, 0), 0u)
        << TextOf(w.status) << "; GET /providers asked " << RequestsTo("GET", "/providers").size()
        << " time(s)";
    // Save is disabled as soon as the providers did not load.
    EXPECT_FALSE(Enabled(w.save)) << "Save is off";
    // Even a click that reaches the handler sends nothing, and says why.
    Notify(w.save, BN_CLICKED);
    EXPECT_EQ(TextOf(w.status), notLoaded);
    // The window stays usable: a provider can be added and tested.
    ClickNow(w.add);
    EXPECT_EQ(ListCount(w.list), 1);
    Notify(w.save, BN_CLICKED);
    ClickNow(w.save);
    EXPECT_TRUE(IsWindowVisible(w.form));
    EXPECT_TRUE(RequestsTo("POST", "/providers").empty()) << "nothing was saved";
    // Closing by the close box and closing by Cancel must both exit cleanly without saving.
    if (c.closeBox)
      PostMessageW(w.form, WM_CLOSE, 0, 0);
    else
      ClickNow(w.cancel);
    EXPECT_TRUE(run.Ended());
    EXPECT_TRUE(RequestsTo("POST", "/providers").empty());
  }
  // Protocols that did not load lose nothing: the providers did, so Save works.
  Service->Clear();
  // The presets fail but the providers load, so Save stays enabled. The record without a dialect
  // still saves with the first protocol, even though the protocol list is empty.
  Answer("GET", "/providers/presets", "", 500);
  Answer("GET", "/providers", loaded);
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  EXPECT_TRUE(Enabled(run.w.save));
  const std::optional<std::string> saved = run.Save();
  ASSERT_TRUE(saved);
  json body = json::parse(*saved);
  EXPECT_EQ(body["providers"][0]["name"], "a");
  EXPECT_EQ(body["providers"][0]["dialect"], "ollama");
  EXPECT_EQ(body["defaults"]["classified_chat"], "a");
  EXPECT_EQ(body["language"], "en");
}

TEST_F(SettingsWindowTest, UneditedNamesDefaultsAndKeysStayAsLoaded) {
  Answer("GET", "/providers",
         Providers({{{"name", "Local"}, {"dialect", "ollama"}, {"purpose", "chat"},
                     {"is_classified_chat", true}},
                    {{"name", "Cloud"}, {"dialect", "anthropic"}, {"cloud", true},
                     {"has_key", true}, {"is_open_chat", true}, {"is_open_embedding", true}},
                    {{"name", " Two  Words "}, {"dialect", "openwebui"}, {"purpose", "embedding"},
                     {"has_key", true}, {"is_classified_embedding", true}},
                    {{"name", "Typed"}, {"dialect", "ollama"}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  // Clicked through, each shown and stored again without an edit.
  for (int i : {1, 2, 3, 0, 2, 1}) PickListItem(w.list, i);
  EXPECT_EQ(TextOf(w.name), "Cloud");
  EXPECT_EQ(TextOf(w.key), "********");

  // The test of an unedited provider goes to its own name, whose key the
  // service holds; no key is sent.
  Answer("POST", "/providers/Cloud/test", R"({"ok":true})");
  Answer("POST", "/providers/ Two  Words /test", R"({"ok":true})");
  ClickNow(w.test);
  EXPECT_EQ(TextOf(w.status), "The provider answers as configured.");
  PickListItem(w.list, 2);
  ClickNow(w.test);
  std::vector<std::string> routes;
  for (const auto& r : Service->Requests())
    if (r.value("method", "") == "POST") routes.push_back(r.value("route", ""));
  // The tests went to the loaded names as they are, spaces included, percent-encoded in the
  // recorded route. Without a key edit, the body carries no api_key, since the service holds the
  // key.
  EXPECT_EQ(routes, (std::vector<std::string>{"/providers/Cloud/test",
                                               "/providers/%20Two%20%20Words%20/test"}));
  auto tests = RequestsTo("POST", "/providers/Cloud/test");
  ASSERT_EQ(tests.size(), 1u);
  json tested = json::parse(tests[0].value("body", ""));
  EXPECT_EQ(tested["name"], "Cloud");
  EXPECT_FALSE(tested.contains("api_key"));

  // Only a typed name is trimmed and lower-cased.
  PickListItem(w.list, 3);
  // Only this typed name is trimmed and lower-cased. The three names that were not edited are
  // saved exactly as loaded.
  Type(w.name, "  Typed Name ");
  PickListItem(w.list, 0);
  const std::optional<std::string> saved = run.Save();
  ASSERT_TRUE(saved);
  json body = json::parse(*saved);
  std::vector<std::string> names;
  for (const auto& p : body["providers"]) {
    names.push_back(p.value("name", "?"));
    EXPECT_FALSE(p.contains("api_key")) << p.dump();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Local", "Cloud", " Two  Words ", "typed name"}));
  // The defaults name the loaded providers exactly, so case and spaces are kept.
  EXPECT_EQ(body["defaults"],
            (json{{"classified_chat", "Local"}, {"classified_embedding", " Two  Words "},
                  {"open_chat", "Cloud"}, {"open_embedding", "Cloud"}}));
}

// A NUL in a text of the service ends nothing: every list, field and status
// text shows a stand-in for it, and what goes back is the service's text.
TEST_F(SettingsWindowTest, TextsWithANulAreShownWholeAndSentBackExactly) {
  using namespace std::string_literals;
  const std::string nul = "\xE2\x90\x80";  // U+2400
  Answer("GET", "/providers",
         Providers({{{"name", "a\0b"s}, {"dialect", "ollama"}, {"purpose", "chat"},
                     {"model", "m\0x"s}, {"base_url", "http://h/\0x"s}, {"is_classified_chat", true}},
                    {{"name", "a"}, {"dialect", "ollama"}, {"purpose", "chat"}}},
                   {{"confidential_names", "X\0Y"s}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  using V = std::vector<std::string>;
  EXPECT_EQ(ListItems(w.list), (V{"a" + nul + "b", "a"}));
  EXPECT_EQ(TextOf(w.name), "a" + nul + "b");
  EXPECT_EQ(TextOf(w.model), "m" + nul + "x");
  EXPECT_EQ(TextOf(w.baseUrl), "http://h/" + nul + "x");
  EXPECT_EQ(ComboItems(w.classifiedChat), (V{"a" + nul + "b", "a"}));
  EXPECT_EQ(Shown(w.classifiedChat), "a" + nul + "b");
  EXPECT_EQ(TextOf(w.confidential), "X" + nul + "Y");

  // The model list; the unedited fields go out as loaded.
  const std::string route = "/providers/a%00b/test";
  Answer("POST", route, json{{"models", {"lla\0ma"s, "lla"}}}.dump(), 200, 1);
  ClickNow(w.refresh);
  EXPECT_EQ(ComboItems(w.model), (V{"lla" + nul + "ma", "lla"}));
  auto sent = RequestsTo("POST", route);
  ASSERT_EQ(sent.size(), 1u);
  // The fields were not edited, so the test body sends the raw text with its NUL, not the text
  // shown on screen.
  json tested = json::parse(sent[0].value("body", ""));
  EXPECT_EQ(tested["name"], "a\0b"s);
  EXPECT_EQ(tested["model"], "m\0x"s);
  EXPECT_EQ(tested["base_url"], "http://h/\0x"s);

  // The model picked from the list goes out as listed; the answer's message
  // is shown whole.
  PickComboItem(w.model, 0);
  EXPECT_EQ(TextOf(w.model), "lla" + nul + "ma");
  struct Case {
    std::string message, text;
  };
  // A message is shown whole past the NUL, including the model name inside a "model_missing"
  // message.
  const Case cases[] = {
      {"first\0hidden"s, "first" + nul + "hidden"},
      {"model_missing:lla\0ma"s, "The provider does not offer the model lla" + nul + "ma."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Answer("POST", route, json{{"ok", false}, {"message", c.message}}.dump(), 200, 1);
    ClickNow(w.test);
    EXPECT_EQ(TextOf(w.status), c.text);
    sent = RequestsTo("POST", route);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(json::parse(sent.back().value("body", ""))["model"], "lla\0ma"s);
  }

  // Errors of maintenance and of a refused save.
  ShowTab(w, 2);
  // A maintenance error and a refused save both show the whole text past the NUL.
  Answer("POST", "/maintenance/check", json{{"error", "first\0hidden"s}}.dump(), 200, 1);
  ClickNow(w.check);
  EXPECT_EQ(TextOf(w.output), "Error: first" + nul + "hidden");
  Answer("POST", "/providers", json{{"saved", false}, {"error", "first\0hidden"s}}.dump(), 200, 1);
  ClickNow(w.save);
  EXPECT_EQ(TextOf(w.status), "The settings were not saved: first" + nul + "hidden");

  // Saved without an edit of the defaults: the default is the named provider.
  Answer("POST", "/providers", R"({"saved":true})", 200, 1);
  ClickNow(w.save);
  ASSERT_TRUE(run.Ended());
  auto saves = RequestsTo("POST", "/providers");
  // The first POST was the refusal above; the second is the accepted save that closed the window.
  ASSERT_EQ(saves.size(), 2u);
  json body = json::parse(saves[1].value("body", ""));
  EXPECT_EQ(body["providers"][0]["name"], "a\0b"s);
  EXPECT_EQ(body["providers"][0]["model"], "lla\0ma"s);
  EXPECT_EQ(body["providers"][0]["base_url"], "http://h/\0x"s);
  EXPECT_EQ(body["providers"][1]["name"], "a");
  // The default was never edited, so the save names the loaded provider with its NUL.
  EXPECT_EQ(body["defaults"]["classified_chat"], "a\0b"s);
  EXPECT_EQ(body["confidential_names"], "X\0Y"s);
}

// Keys as the user types them: real input, so that the program sees Shift and
// Ctrl held down. The window must be in front to get them.
void PressKeys(HWND form, std::initializer_list<WORD> held, WORD vk) {
  // The wait's result is ignored. If the window does not come to the front, the keys go elsewhere
  // and KeyGoesTo reports where the focus stands.
  SetForegroundWindow(form);
  WaitUntil([&] { return GetForegroundWindow() == form; }, 3000);
  std::vector<INPUT> in;
  auto key = [&](WORD k, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(k, MAPVK_VK_TO_VSC));
    // Page Up, Page Down and the arrows are extended keys. Without the flag, the system could read
    // them as the numeric keypad's keys.
    i.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) |
                   (k == VK_NEXT || k == VK_PRIOR || k == VK_LEFT || k == VK_RIGHT
                        ? KEYEVENTF_EXTENDEDKEY
                        : 0);
    in.push_back(i);
  };
  // The order is: held keys down, the key down and up, then the held keys up in reverse. For
  // Ctrl+Shift+Tab that is Ctrl, Shift, Tab, Tab up, Shift up, Ctrl up.
  for (WORD h : held) key(h, false);
  key(vk, false);
  key(vk, true);
  for (auto h = std::rbegin(held); h != std::rend(held); ++h) key(*h, true);
  // One SendInput call puts all events into the input stream in a row, so no other input can come
  // between them.
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

// The control that has the focus; the edit of an editable combo box counts
// as the combo box.
HWND Focused(const SettingsRun& run) {
  GUITHREADINFO gti{sizeof gti};
  // GetGUIThreadInfo reads the focus of the program's GUI thread across processes. If the call
  // fails, the result is nullptr, which no expected stop matches.
  if (!GetGUIThreadInfo(run.app.ThreadId(), &gti)) return nullptr;
  HWND f = gti.hwndFocus;
  // An editable combo's focus sits in its child edit. Reporting the parent lets the stops be
  // listed by the combo handles from ReadWindow.
  if (f && ClassOf(GetParent(f)) == L"ComboBox") f = GetParent(f);
  return f;
}

int ActiveTab(const SettingsWindow& w) { return static_cast<int>(Send(w.pages, TCM_GETCURSEL)); }

// A key, then the wait until the focus stands on `focus` and `tab` is shown.
::testing::AssertionResult KeyGoesTo(SettingsRun& run, std::initializer_list<WORD> held, WORD vk,
                                     HWND focus, int tab, const char* name) {
  // Returns an AssertionResult, so a failure names the control that got the focus and the tab
  // shown, not just false.
  PressKeys(run.w.form, held, vk);
  if (WaitUntil([&] { return Focused(run) == focus && ActiveTab(run.w) == tab; }, 5000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected the focus on " << name << " and tab " << tab << ", got a "
         << WideToUtf8(ClassOf(Focused(run))) << " \"" << TextOf(Focused(run)) << "\" and tab "
         << ActiveTab(run.w);
}

TEST_F(SettingsWindowTest, TheTabStripAndThePagesFromTheKeyboard) {
  Answer("GET", "/providers",
         Providers({{{"name", "a"}, {"dialect", "ollama"}, {"purpose", "chat"}}}));
  SettingsRun run;
  ASSERT_TRUE(run.Open());
  const SettingsWindow& w = run.w;
  struct Stop {
    HWND h;
    const char* name;
  };
  // The strip comes first: it was made first. The key field of a local
  // provider is disabled and left out.
  ASSERT_TRUE(WaitUntil([&] { return Focused(run) == w.pages; })) << "the window opens on the strip";
  // The provider is local and uses protocol 0, so its key field is disabled and skipped. Tab runs
  // through the servers page, then Save and Cancel, then back to the strip.
  const std::vector<Stop> servers = {
      {w.list, "provider list"}, {w.add, "Add"},         {w.remove, "Remove"},
      {w.name, "name"},          {w.dialect, "protocol"}, {w.purpose, "purpose"},
      {w.baseUrl, "address"},    {w.model, "model"},     {w.refresh, "Models"},
      {w.ctx, "context"},        {w.timeout, "time-out"}, {w.cloud, "cloud"},
      {w.enabled, "enabled"},    {w.test, "Test"},       {w.save, "Save"},
      {w.cancel, "Cancel"},      {w.pages, "strip"}};
  for (const Stop& s : servers) ASSERT_TRUE(KeyGoesTo(run, {}, VK_TAB, s.h, 0, s.name));
  // Backwards from the strip: the buttons below the pages.
  ASSERT_TRUE(KeyGoesTo(run, {VK_SHIFT}, VK_TAB, w.cancel, 0, "Cancel"));
  ASSERT_TRUE(KeyGoesTo(run, {VK_SHIFT}, VK_TAB, w.save, 0, "Save"));
  ASSERT_TRUE(KeyGoesTo(run, {VK_SHIFT}, VK_TAB, w.test, 0, "Test"));
  ASSERT_TRUE(KeyGoesTo(run, {}, VK_TAB, w.save, 0, "Save"));
  ASSERT_TRUE(KeyGoesTo(run, {}, VK_TAB, w.cancel, 0, "Cancel"));
  ASSERT_TRUE(KeyGoesTo(run, {}, VK_TAB, w.pages, 0, "strip"));

  // On the strip the arrows change the page; Tab goes into the page shown.
  ASSERT_TRUE(KeyGoesTo(run, {}, VK_RIGHT, w.pages, 1, "strip"));
  const std::vector<Stop> general = {
      {w.classifiedChat, "classified chat"}, {w.classifiedEmbed, "classified embedding"},
      {w.openChat, "open chat"},             {w.openEmbed, "open embedding"},
      {w.language, "language"},              {w.cloudGlobal, "cloud switch"},
      {w.confidential, "confidential names"}, {w.fulltext, "full text"},
      {w.summaryWords, "summary words"},     {w.summaryPercent, "summary percent"},
      {w.save, "Save"},                      {w.cancel, "Cancel"},
      {w.pages, "strip"}};
  for (const Stop& s : general) ASSERT_TRUE(KeyGoesTo(run, {}, VK_TAB, s.h, 1, s.name));
  ASSERT_TRUE(KeyGoesTo(run, {}, VK_RIGHT, w.pages, 2, "strip"));
  ASSERT_TRUE(KeyGoesTo(run, {}, VK_LEFT, w.pages, 1, "strip"));

  // Ctrl+Tab and Ctrl+PageDown from anywhere, round the end; focus that was
  // on the page that goes moves to the new page, elsewhere it stays.
  ASSERT_TRUE(KeyGoesTo(run, {VK_CONTROL}, VK_TAB, w.pages, 2, "strip"));
  ASSERT_TRUE(KeyGoesTo(run, {}, VK_TAB, w.check, 2, "Check index"));
  ASSERT_TRUE(KeyGoesTo(run, {VK_CONTROL}, VK_TAB, w.list, 0, "provider list"));
  ASSERT_TRUE(KeyGoesTo(run, {VK_CONTROL, VK_SHIFT}, VK_TAB, w.check, 2, "Check index"));
  ASSERT_TRUE(KeyGoesTo(run, {VK_CONTROL, VK_SHIFT}, VK_TAB, w.classifiedChat, 1,
                        "classified chat"));
  ASSERT_TRUE(KeyGoesTo(run, {VK_CONTROL}, VK_NEXT, w.check, 2, "Check index"));
  ASSERT_TRUE(KeyGoesTo(run, {VK_CONTROL}, VK_NEXT, w.list, 0, "provider list"));
  ASSERT_TRUE(KeyGoesTo(run, {VK_CONTROL}, VK_PRIOR, w.check, 2, "Check index"));
  // Shift+Tab from the first stop of a page goes to the strip, and from there to Cancel.
  ASSERT_TRUE(KeyGoesTo(run, {VK_SHIFT}, VK_TAB, w.pages, 2, "strip"));
  ASSERT_TRUE(KeyGoesTo(run, {VK_SHIFT}, VK_TAB, w.cancel, 2, "Cancel"));
  // Focus on Cancel, outside the pages, stays there when Ctrl+Page Up shows page 1.
  ASSERT_TRUE(KeyGoesTo(run, {VK_CONTROL}, VK_PRIOR, w.cancel, 1, "Cancel"));

  // A page chosen with the mouse: Tab goes on from the strip into that page.
  RECT strip{};
  GetWindowRect(w.pages, &strip);
  POINT at{strip.left + 10, strip.top + 10};
  ScreenToClient(w.pages, &at);
  // Clicks are posted every 8 pixels along the strip, starting 10 in from its left edge, until tab
  // 2 becomes active. Each try waits up to 300 ms. The screen point is first turned into strip
  // client coordinates.
  for (int x = at.x; x < strip.right - strip.left; x += 8) {
    PostMessageW(w.pages, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, at.y));
    PostMessageW(w.pages, WM_LBUTTONUP, 0, MAKELPARAM(x, at.y));
    if (WaitUntil([&] { return ActiveTab(w) == 2; }, 300)) break;
  }
  ASSERT_EQ(ActiveTab(w), 2) << "no click reached the maintenance tab";
  ASSERT_TRUE(WaitUntil([&] { return Focused(run) == w.pages; })) << "the click focuses the strip";
  ASSERT_TRUE(KeyGoesTo(run, {}, VK_TAB, w.check, 2, "Check index"));
  // After a click on a tab, Tab from the strip goes into the page the click showed.
  ASSERT_TRUE(KeyGoesTo(run, {}, VK_TAB, w.removeMissing, 2, "Remove missing files"));
  ClickNow(w.cancel);
  EXPECT_TRUE(run.Ended());
}

}  // namespace

TEST_F(SettingsWindowTest, TemplateFlagsAndWidthsKeepEveryNumberWhole) {
  SettingsRun run;
  // Six placeholders for six values, so the template is used with its flags and widths and nothing
  // is appended. %70d pads 1 to 70 characters, %-3d gives "2  ", %+d gives "+3", %05d gives
  // "00004", and %i prints -6.
  PatchEnglish(run, {{"dialog.settings.maintenance.summary", "%70d|%-3d|%+d|%05d|%u|%i"}});
  Answer("GET", "/providers", Providers(json::array()));
  ASSERT_TRUE(run.Open());
  ShowTab(run.w, 2);
  Answer("POST", "/maintenance/check",
         R"({"entries":1,"sources":2,"available":3,"missing":4,"changed":5,"unchanged":-6})", 200, 1);
  ClickNow(run.w.check);
  EXPECT_TRUE(WaitUntil([&] { return !TextOf(run.w.output).empty(); }, 20000));
  // A width of 70 for the one-digit value 1 means 69 spaces in front of it.
  EXPECT_EQ(TextOf(run.w.output), std::string(69, ' ') + "1|2  |+3|00004|5|-6");
}
