// The search dialog and the program's options, driven through the real
// program's windows; the service is the stand-in, configured per test.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>

#include "dlg_driver.h"
#include "standin_test.h"
#include "winutil.h"

namespace {

using nlohmann::json;

// Joined between the Exact label and "not available" when the service turns full text off; kept as
// UTF-8 bytes because every text read back from a control is compared as a narrow UTF-8 string.
const char kEnDash[] = "\xE2\x80\x93";

// Keeps a path or URL with blanks as one command-line argument; quotes inside the value are not
// escaped, so values passed here must not hold a double quote.
std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// One run of the dialog program in search mode, started as the plug-in does.
class SearchRun {
 public:
  // `languages` goes to DialogApp; with false the program runs without its language files and
  // shows keys in place of texts, as the test on the open zone relies on.
  explicit SearchRun(bool languages = true) : app(languages) {}

  bool Open(const std::string& url, bool expectForm = true) {
    // The same argument order the plug-in uses: mode, answer file, owner window 0 (none), then the
    // service's base URL.
    std::wstring args = L"--mode search --out " + Quoted(app.AnswerPath()) + L" --owner 0 --url " +
                        Quoted(Utf8ToWide(url));
    if (!app.Start(args)) return false;
    HWND h = app.WaitForForm();
    if (!h) return false;
    f = ReadSearchForm(h);
    // The search form has exactly 13 controls; any other count means ReadSearchForm did not find
    // the form's layout, so the run counts as not opened.
    return f.count == 13;
  }
  bool Open() { return Open(Service->Url()); }

  // Waits for the end of the run and returns the answer file's bytes.
  std::optional<std::string> Finish() {
    // Preset to a non-zero value so that a wait that never fills in the exit code cannot pass as a
    // clean exit.
    DWORD code = 99;
    EXPECT_TRUE(app.WaitForExit(20000, &code)) << "the dialog program did not end";
    EXPECT_EQ(code, 0u);
    // No file means the dialog was left without a search: Cancel, Escape and the close box all end
    // this way.
    return ReadBytes(app.AnswerPath());
  }

  // Sets the edit text at once rather than typing it, so tabs and line breaks reach the control
  // exactly as given.
  void Query(const std::wstring& q) { SetText(f.Edit, q); }
  void UncheckAllFolders() {
    // Clicking All folders unticks it and enables the folder list; clicks on a still-disabled list
    // would be lost, hence the wait.
    Click(f.AllFolders);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(f.FolderList) != FALSE; }));
  }
  void CheckFolder(int i) {
    // Waiting until the tick shows keeps a following OK press from racing ahead of the list's
    // state.
    ClickListBox(f.FolderList, i);
    ASSERT_TRUE(WaitUntil([&] { return ListChecked(f.FolderList, i); }));
  }
  // Presses OK and expects the warning box; answers it and waits for the form.
  std::string OkExpectingWarning(std::string* caption = nullptr) {
    Click(f.OkButton);
    HWND box = app.WaitForMessageBox();
    if (!box) {
      ADD_FAILURE() << "no warning box";
      return {};
    }
    // The message box's text is read from its static control, which carries the id 0xFFFF.
    std::string text = TextOf(GetDlgItem(box, 0xFFFF));
    if (caption) *caption = TextOf(box);
    // Posting IDOK closes the box even when another window holds the focus.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // A box that was destroyed or merely hidden both count as answered.
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
    // The next step acts on the form again, so it must be visible before this returns.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(f.form) != FALSE; }))
        << "the form did not come back";
    return text;
  }

  DialogApp app;
  // Zeroed until Open fills it, so a failed Open leaves count at 0.
  SearchForm f{};
};

class SearchDialog : public StandinTest {};

TEST_F(SearchDialog, ControlsStandWhereTheLayoutPutsThem) {
  // A preset of 0.3 gives the 30 % that the table below expects beside the slider.
  Service->Config({{"semantic_min_similarity", 0.3}});
  SearchRun run;
  ASSERT_TRUE(run.Open());
  const SearchForm& f = run.f;

  RECT client{};
  GetClientRect(f.form, &client);
  // Client size, measured without the frame, so the width and height checked here do not depend on
  // the frame style.
  EXPECT_EQ(client.right, 560);
  EXPECT_EQ(client.bottom, 540);
  EXPECT_EQ(TextOf(f.form), "New search");
  LONG_PTR style = GetWindowLongPtrW(f.form, GWL_STYLE);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) << "fixed dialog frame";
  // With owner 0 the form stands alone: no owner window, and a button of its own in the task bar.
  EXPECT_TRUE(GetWindowLongPtrW(f.form, GWL_EXSTYLE) & WS_EX_APPWINDOW) << "own task-bar button";
  EXPECT_EQ(GetWindow(f.form, GW_OWNER), nullptr);

  struct Expect {
    HWND h;
    const wchar_t* cls;
    RECT r;  // left, top, right, bottom
    const char* text;
  };
  const Expect table[] = {
      {f.QueryLabel, L"Static", {16, 16, 488, 38}, "Search for:"},
      {f.Edit, L"Edit", {16, 40, 488, 66}, ""},
      {f.Semantic, L"Button", {16, 82, 236, 106}, "By meaning (semantic)"},
      {f.Exact, L"Button", {16, 110, 446, 134}, "Exact words (full text)"},
      {f.SimilarityLabel, L"Static", {16, 146, 436, 168}, "Minimum similarity:"},
      {f.Similarity, L"msctls_trackbar32", {12, 168, 472, 210}, ""},
      {f.SimilarityValue, L"Static", {476, 176, 536, 198}, "30 %"},
      {f.ScopeLabel, L"Static", {16, 220, 516, 242}, "Search in:"},
      {f.AllFolders, L"Button", {16, 244, 516, 268}, "All folders"},
      {f.FolderList, L"ListBox", {32, 272, 528, 392}, ""},
      {f.RecursiveCheck, L"Button", {16, 402, 516, 426}, "Include subfolders"},
      {f.OkButton, L"Button", {316, 452, 418, 482}, "Search"},
      {f.CancelButton, L"Button", {426, 452, 528, 482}, "Cancel"},
  };
  // Each control is checked for its class, its rectangle in the form's client coordinates, and its
  // text when the table gives one.
  for (const auto& e : table) {
    SCOPED_TRACE(e.text);
    ASSERT_NE(e.h, nullptr);
    EXPECT_EQ(ClassOf(e.h), e.cls);
    RECT r = ClientRectIn(f.form, e.h);
    EXPECT_EQ(r.left, e.r.left);
    EXPECT_EQ(r.top, e.r.top);
    EXPECT_EQ(r.right, e.r.right);
    EXPECT_EQ(r.bottom, e.r.bottom);
    // An empty expected text means the text is not checked, as for the edit, the slider and the
    // list.
    if (*e.text) {
      EXPECT_EQ(TextOf(e.h), e.text);
    }
  }

  EXPECT_TRUE(Checked(f.Semantic));
  EXPECT_FALSE(Checked(f.Exact));
  EXPECT_TRUE(IsWindowEnabled(f.Exact));
  EXPECT_TRUE(Checked(f.AllFolders));
  EXPECT_TRUE(Checked(f.RecursiveCheck));
  EXPECT_FALSE(IsWindowEnabled(f.FolderList));
  // OK is the default button, which is why Return in the query field starts the search in later
  // tests.
  EXPECT_EQ(GetWindowLongPtrW(f.OkButton, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(SendMessageW(f.Similarity, TBM_GETRANGEMIN, 0, 0), 0);
  EXPECT_EQ(SendMessageW(f.Similarity, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_EQ(SendMessageW(f.Similarity, TBM_GETPAGESIZE, 0, 0), 5);
  // A range of 0 to 100 with a tick every 10 gives 11 tics, both ends included.
  EXPECT_EQ(SendMessageW(f.Similarity, TBM_GETNUMTICS, 0, 0), 11) << "a tick every 10";
  EXPECT_EQ(TrackPosition(f.Similarity), 30);

  // The stand-in's own folders, the two zones under their display names.
  ASSERT_EQ(ListCount(f.FolderList), 3);
  // "Offen" and "Eingestuft" are the two zones and show under their display names; the third is an
  // ordinary folder and shows its path unchanged.
  EXPECT_EQ(ListItem(f.FolderList, 0), "Open");
  EXPECT_EQ(ListItem(f.FolderList, 1), "Classified");
  EXPECT_EQ(ListItem(f.FolderList, 2), "Offen/Archiv");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(ListChecked(f.FolderList, i));

  // Other tests' windows may hold the front; once the form is active, the
  // query field has the focus.
  EXPECT_TRUE(WaitUntil(
      [&] {
        // Brought to the front again on every poll, because another test's window may take the
        // front between polls.
        SetForegroundWindow(f.form);
        GUITHREADINFO gti{};
        gti.cbSize = sizeof gti;
        // Focus belongs to a thread, so it is read from the dialog program's GUI thread; GetFocus
        // in the test process would not see it.
        return GetGUIThreadInfo(run.app.ThreadId(), &gti) && gti.hwndFocus == f.Edit;
      },
      5000))
      << "the query field has the focus";

  PostKey(f.Edit, VK_ESCAPE);
  EXPECT_FALSE(run.Finish().has_value());

  std::vector<std::string> routes;
  for (const auto& r : Service->Requests()) routes.push_back(r.value("method", "") + " " + r.value("route", ""));
  // Exactly these three GETs in this order, and nothing else is sent, not even after Escape.
  EXPECT_EQ(routes, (std::vector<std::string>{"GET /health", "GET /search/scopes", "GET /health"}));
}

TEST_F(SearchDialog, SliderStartsAtTheServiceDefault) {
  struct Case {
    json value;
    int percent;
  };
  // The preset times 100 is rounded with ties going to the even neighbour: 0.125 gives 12.5 and
  // then 12, 0.375 gives 37.5 and then 38. Values outside 0 to 1 are clamped (-0.2 to 0, 1.5 to
  // 100), the integer 1 counts as a number, and a string or null keeps the default 30.
  const Case cases[] = {{0.42, 42}, {0.125, 12}, {0.375, 38}, {-0.2, 0},
                        {1.5, 100}, {"0.5", 30}, {nullptr, 30}, {1, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    Service->Config({{"semantic_min_similarity", c.value}});
    SearchRun run;
    ASSERT_TRUE(run.Open());
    EXPECT_EQ(TrackPosition(run.f.Similarity), c.percent);
    EXPECT_EQ(TextOf(run.f.SimilarityValue), std::to_string(c.percent) + " %");
    Click(run.f.CancelButton);
    EXPECT_FALSE(run.Finish().has_value());
  }
}

TEST_F(SearchDialog, ExactIsOfferedOnlyWhenFullTextIsAvailable) {
  struct Case {
    json value;
    bool offered;
  };
  // Only the JSON value false turns Exact off; the string "false" and the number 0 leave it
  // offered.
  const Case cases[] = {{false, false}, {true, true}, {"false", true}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    Service->Config({{"fulltext_enabled", c.value}});
    SearchRun run;
    ASSERT_TRUE(run.Open());
    EXPECT_EQ(IsWindowEnabled(run.f.Exact) != FALSE, c.offered);
    EXPECT_EQ(TextOf(run.f.Exact), c.offered ? std::string("Exact words (full text)")
                                             : std::string("Exact words (full text) ") + kEnDash +
                                                   " not available");
    // The arrow key passes over a disabled choice: the mode stays semantic.
    PostKey(run.f.Semantic, VK_DOWN);
    run.Query(L"vertrag");
    PostKey(run.f.Edit, VK_RETURN);
    // When Exact is offered, the down arrow moves the radio choice onto it, so the answer says
    // exact; when it is disabled the choice stays semantic. The line's fields are mode, query,
    // percent, subfolders and the folder list (null for all).
    EXPECT_EQ(run.Finish().value_or("<none>"),
              std::string(c.offered ? "exact" : "semantic") + "\tvertrag\t30\tTrue\tnull\r\n");
  }
}

TEST_F(SearchDialog, UnreachableOrUnreadableServiceGivesTheDefaults) {
  struct Case {
    const char* name;
    std::vector<json> scripts;
    json config;
    bool down;
  };
  // Any fault in an answer drops that whole answer: one bad element in the folder list empties the
  // list rather than being skipped, and a leading byte-order mark makes an answer unreadable.
  const Case cases[] = {
      {"service down", {}, nullptr, true},
      {"status 500",
       {{{"method", "GET"}, {"route", "/health"}, {"status", 500}, {"body", "{\"fulltext_enabled\":false}"}},
        {{"method", "GET"}, {"route", "/search/scopes"}, {"status", 500}, {"body", "{\"folders\":[\"A\"]}"}}},
       nullptr, false},
      {"answers that are no objects",
       {{{"method", "GET"}, {"route", "/health"}, {"body", "[{\"semantic_min_similarity\":0.9}]"}},
        {{"method", "GET"}, {"route", "/search/scopes"}, {"body", "[\"A\"]"}}},
       nullptr, false},
      {"broken JSON",
       {{{"method", "GET"}, {"route", "/health"}, {"body", "{\"semantic_min_similarity\":0.9"}},
        {{"method", "GET"}, {"route", "/search/scopes"}, {"body", "{\"folders\":[\"A\""}}},
       nullptr, false},
      {"an element that is an object", {}, {{"scopes", json::array({"A", {{"x", 1}}, "B"})}}, false},
      {"an element that is an array", {}, {{"scopes", json::array({"A", json::array({"B"})})}}, false},
      {"an element that is null", {}, {{"scopes", json::array({"A", nullptr})}}, false},
      // Answers are UTF-8 without a mark, on both sides alike.
      {"answers with a byte-order mark",
       {{{"method", "GET"}, {"route", "/health"},
         {"body", "\xEF\xBB\xBF{\"semantic_min_similarity\":0.9,\"fulltext_enabled\":false}"}},
        {{"method", "GET"}, {"route", "/search/scopes"}, {"body", "\xEF\xBB\xBF{\"folders\":[\"A\"]}"}}},
       nullptr, false},
      {"folders not an array", {}, {{"scopes", "A"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripts and config from the previous case must not leak into this one.
    Service->Clear();
    for (const auto& s : c.scripts) Service->Script(s);
    if (!c.config.is_null()) Service->Config(c.config);
    SearchRun run;
    // The down case points the dialog at a port where nothing listens, so no connection is made at
    // all.
    ASSERT_TRUE(c.down ? run.Open("http://127.0.0.1:" + std::to_string(ClosedPort())) : run.Open());
    EXPECT_EQ(TrackPosition(run.f.Similarity), 30);
    EXPECT_EQ(TextOf(run.f.SimilarityValue), "30 %");
    EXPECT_TRUE(IsWindowEnabled(run.f.Exact));
    EXPECT_EQ(TextOf(run.f.Exact), "Exact words (full text)");
    // Each case ends with the same defaults: 30 %, Exact offered under its plain label, and no
    // folders to pick.
    EXPECT_EQ(ListCount(run.f.FolderList), 0);
    PostKey(run.f.Edit, VK_ESCAPE);
    EXPECT_FALSE(run.Finish().has_value());
  }
}

TEST_F(SearchDialog, PickedFoldersGoBackUnderTheServiceNames) {
  // Names with quotes, a backslash, a tab, a control character and non-ASCII letters, to check how
  // each goes back in the answer.
  Service->Config({{"scopes", json::array({"Offen", "Eingestuft", "Projekte/2024",
                                           "Q \"x\" \\ y", "Stra\xC3\x9F" "e\t\x01"})}});
  SearchRun run;
  ASSERT_TRUE(run.Open());
  ASSERT_EQ(ListCount(run.f.FolderList), 5);
  EXPECT_EQ(ListItem(run.f.FolderList, 0), "Open");
  EXPECT_EQ(ListItem(run.f.FolderList, 1), "Classified");
  run.UncheckAllFolders();
  // Index 0, the open zone, stays unticked, so the answer holds only the four folders after it.
  for (int i : {1, 2, 3, 4}) run.CheckFolder(i);
  run.Query(L"budget");
  Click(run.f.OkButton);
  EXPECT_EQ(run.Finish().value_or("<none>"),
            "semantic\tbudget\t30\tTrue\t"
            "[\"Eingestuft\", \"Projekte/2024\", \"Q \\\"x\\\" \\\\ y\", \"Stra\xC3\x9F" "e\\t\\u0001\"]\r\n");
}

// A NUL is no end of a folder's name: the list shows it, and a ticked folder
// goes back as the service named it, not as its neighbour "Offen/a".
TEST_F(SearchDialog, AFolderNameWithANulIsShownWholeAndGoesBackExactly) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside the std::string; a plain literal would end at the NUL and
  // give "Offen/a" twice.
  Service->Config({{"scopes", json::array({"Offen/a\0b"s, "Offen/a", "\0"s})}});
  SearchRun run;
  ASSERT_TRUE(run.Open());
  ASSERT_EQ(ListCount(run.f.FolderList), 3);
  // The list shows the NUL as a visible sign, so the first entry differs from its neighbour
  // "Offen/a".
  EXPECT_EQ(ListItem(run.f.FolderList, 0), "Offen/a\xE2\x90\x80" "b");
  EXPECT_EQ(ListItem(run.f.FolderList, 1), "Offen/a");
  EXPECT_EQ(ListItem(run.f.FolderList, 2), "\xE2\x90\x80");
  run.UncheckAllFolders();
  run.CheckFolder(0);
  run.CheckFolder(2);
  run.Query(L"x");
  Click(run.f.OkButton);
  EXPECT_EQ(run.Finish().value_or("<none>"),
            "semantic\tx\t30\tTrue\t[\"Offen/a\\u0000b\", \"\\u0000\"]\r\n");
}

// Each folder is taken as text, as the plug-in takes the paths of a hit.
TEST_F(SearchDialog, NumbersAndBooleansAmongTheFoldersAreShownAsText) {
  Service->Config({{"scopes", json::array({"Offen", 2024, true, false, 1.5, -3})}});
  SearchRun run;
  ASSERT_TRUE(run.Open());
  // Each non-string value is listed as its JSON text, so 2024, true and 1.5 read as they were
  // written.
  const char* expected[] = {"Open", "2024", "true", "false", "1.5", "-3"};
  ASSERT_EQ(ListCount(run.f.FolderList), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ListItem(run.f.FolderList, i), expected[i]);
  run.UncheckAllFolders();
  run.CheckFolder(1);
  run.Query(L"x");
  Click(run.f.OkButton);
  // The ticked number goes back as the string "2024", not as the number 2024.
  EXPECT_EQ(run.Finish().value_or("<none>"), "semantic\tx\t30\tTrue\t[\"2024\"]\r\n");
}

TEST_F(SearchDialog, WithoutLanguageFilesTheKeyStandsForTheOpenZone) {
  Service->Config({{"scopes", json::array({"Offen", "library.public", "Eingestuft"})}});
  SearchRun run(/*languages=*/false);
  ASSERT_TRUE(run.Open());
  ASSERT_EQ(ListCount(run.f.FolderList), 3);
  // Without language files the open zone shows its key, which is the same text as the folder named
  // "library.public"; the two look alike in the list.
  EXPECT_EQ(ListItem(run.f.FolderList, 0), "library.public");
  EXPECT_EQ(ListItem(run.f.FolderList, 1), "library.public");
  EXPECT_EQ(ListItem(run.f.FolderList, 2), "library.private");
  // Buttons also show their keys when no language file is loaded.
  EXPECT_EQ(TextOf(run.f.OkButton), "dialog.search.ok");
  run.UncheckAllFolders();
  for (int i : {0, 1, 2}) run.CheckFolder(i);
  run.Query(L"x");
  Click(run.f.OkButton);
  // Each goes back as the service named it: the folder named like the key stays
  // that folder.
  EXPECT_EQ(run.Finish().value_or("<none>"),
            "semantic\tx\t30\tTrue\t[\"Offen\", \"library.public\", \"Eingestuft\"]\r\n");
}

// A library folder named like a zone's display name shows like the zone, yet
// goes back as itself, and the zone as the zone.
TEST_F(SearchDialog, AFolderNamedLikeAZoneGoesBackAsItself) {
  // "Open" is an ordinary folder whose name equals the open zone's display name, so entries 0 and
  // 1 show the same text.
  Service->Config({{"scopes", json::array({"Offen", "Open", "Archiv"})}});
  const struct {
    std::vector<int> ticked;
    const char* scope;
  } cases[] = {
      {{1}, "[\"Open\"]"},
      {{0}, "[\"Offen\"]"},
      {{0, 1}, "[\"Offen\", \"Open\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope);
    SearchRun run;
    ASSERT_TRUE(run.Open());
    ASSERT_EQ(ListCount(run.f.FolderList), 3);
    EXPECT_EQ(ListItem(run.f.FolderList, 0), "Open");
    EXPECT_EQ(ListItem(run.f.FolderList, 1), "Open");
    run.UncheckAllFolders();
    for (int i : c.ticked) run.CheckFolder(i);
    run.Query(L"x");
    Click(run.f.OkButton);
    // Ticks are mapped back by position in the list, not by the shown text, so each entry keeps
    // its own service name.
    EXPECT_EQ(run.Finish().value_or("<none>"),
              std::string("semantic\tx\t30\tTrue\t") + c.scope + "\r\n");
  }
}

TEST_F(SearchDialog, KeyboardAndSliderMakeTheAnswerLine) {
  SearchRun run;
  ASSERT_TRUE(run.Open());
  // The blanks at both ends are trimmed in the answer, and the non-ASCII letter is written as
  // UTF-8.
  run.Query(L"  Budget \u00DCbersicht  ");
  Click(run.f.Exact);
  ASSERT_TRUE(WaitUntil([&] { return Checked(run.f.Exact); }));
  EXPECT_FALSE(Checked(run.f.Semantic));

  MoveTrack(run.f.form, run.f.Similarity, 57);
  EXPECT_EQ(TextOf(run.f.SimilarityValue), "57 %");
  // Each right arrow adds one: 57 plus three steps gives 60.
  for (int i = 0; i < 3; ++i) PostKey(run.f.Similarity, VK_RIGHT);
  EXPECT_TRUE(WaitUntil([&] { return TextOf(run.f.SimilarityValue) == "60 %"; }))
      << TextOf(run.f.SimilarityValue);
  // Page Down moves by the page size of 5 set above: 60 gives 65.
  PostKey(run.f.Similarity, VK_NEXT);  // a page: 5
  EXPECT_TRUE(WaitUntil([&] { return TextOf(run.f.SimilarityValue) == "65 %"; }))
      << TextOf(run.f.SimilarityValue);

  Click(run.f.RecursiveCheck);
  ASSERT_TRUE(WaitUntil([&] { return !Checked(run.f.RecursiveCheck); }));
  PostKey(run.f.Edit, VK_RETURN);
  auto answer = run.Finish();
  ASSERT_TRUE(answer.has_value());
  // Exact mode, the trimmed query, 65, False because subfolders were turned off, and null because
  // All folders is still ticked.
  EXPECT_EQ(*answer, "exact\tBudget \xC3\x9C" "bersicht\t65\tFalse\tnull\r\n");
  // The answer file must not begin with the three bytes of a UTF-8 byte-order mark.
  EXPECT_NE(answer->compare(0, 3, "\xEF\xBB\xBF"), 0) << "no byte-order mark";
}

TEST_F(SearchDialog, LineBreaksAndTabsInTheQueryBecomeBlanks) {
  struct Case {
    const wchar_t* typed;
    const char* query;
  };
  // Each tab, CR and LF becomes one blank before the ends are trimmed, so a CRLF pair gives two
  // blanks: "a\tb\r\nc" becomes "a b  c".
  const Case cases[] = {
      {L"a\tb\r\nc", "a b  c"},
      {L"\t\r\n lead and trail \t\r\n", "lead and trail"},
      {L"x\ny\rz", "x y z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    SearchRun run;
    ASSERT_TRUE(run.Open());
    run.Query(c.typed);
    Click(run.f.OkButton);
    EXPECT_EQ(run.Finish().value_or("<none>"),
              std::string("semantic\t") + c.query + "\t30\tTrue\tnull\r\n");
  }
}

TEST_F(SearchDialog, BlankQueryWarnsAndKeepsTheInput) {
  SearchRun run;
  ASSERT_TRUE(run.Open());
  run.Query(L"   ");
  std::string caption;
  EXPECT_EQ(run.OkExpectingWarning(&caption),
            "Enter a search text and choose at least one folder (or all folders).");
  EXPECT_EQ(caption, "Warning");
  // The untrimmed text stays in the field; trimming only happens in the answer.
  EXPECT_EQ(TextOf(run.f.Edit), "   ") << "shown again as the user left it";
  run.Query(L"  vertrag");
  Click(run.f.OkButton);
  // Two leading blanks are trimmed, so "  vertrag" goes back as "vertrag".
  EXPECT_EQ(run.Finish().value_or("<none>"), "semantic\tvertrag\t30\tTrue\tnull\r\n");
}

TEST_F(SearchDialog, NoFolderWarnsUntilAllFoldersIsCheckedAgain) {
  SearchRun run;
  ASSERT_TRUE(run.Open());
  run.Query(L"budget");
  run.UncheckAllFolders();
  // Nothing is ticked in the list, so OK warns instead of ending the run.
  run.OkExpectingWarning();
  EXPECT_TRUE(IsWindowEnabled(run.f.FolderList)) << "the form comes back as it was";
  run.CheckFolder(0);
  Click(run.f.AllFolders);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(run.f.FolderList); }));
  // Ticking All folders again disables the list but keeps its ticks.
  EXPECT_TRUE(ListChecked(run.f.FolderList, 0)) << "checks survive the toggling";
  Click(run.f.OkButton);
  // The answer says null because All folders wins over any ticks in the list.
  EXPECT_EQ(run.Finish().value_or("<none>"), "semantic\tbudget\t30\tTrue\tnull\r\n");
}

TEST_F(SearchDialog, NoFoldersOfferedWarnsOnEveryOk) {
  SearchRun run;
  // A closed port leaves the folder list empty, so no tick can satisfy the check.
  ASSERT_TRUE(run.Open("http://127.0.0.1:" + std::to_string(ClosedPort())));
  run.Query(L"budget");
  run.UncheckAllFolders();
  run.OkExpectingWarning();
  // A warning never ends the run; each OK warns again.
  run.OkExpectingWarning();
  PostKey(run.f.Edit, VK_ESCAPE);
  EXPECT_FALSE(run.Finish().has_value());
}

TEST_F(SearchDialog, EveryWayOutButOkWritesNothing) {
  const char* ways[] = {"cancel button", "escape", "close box"};
  for (const char* way : ways) {
    SCOPED_TRACE(way);
    SearchRun run;
    ASSERT_TRUE(run.Open());
    run.Query(L"budget");
    std::string w = way;
    if (w == "cancel button")
      Click(run.f.CancelButton);
    else if (w == "escape")
      PostKey(run.f.Edit, VK_ESCAPE);
    else
      PostMessageW(run.f.form, WM_CLOSE, 0, 0);
    EXPECT_FALSE(run.Finish().has_value());
  }
}

TEST_F(SearchDialog, SilentServiceIsGivenUpAfterTheTimeOut) {
  Service->Script({{"method", "GET"}, {"route", "/health"}, {"delay_headers_ms", 40000}, {"times", 1}});
  SearchRun run;
  DWORD start = GetTickCount();
  ASSERT_TRUE(run.Open());
  DWORD waited = GetTickCount() - start;
  EXPECT_GE(waited, 4000u);  // the first read's time-out
  // At least the first read's 4 s time-out, yet well under the 40 s the service stays silent.
  EXPECT_LT(waited, 35000u);
  EXPECT_EQ(TrackPosition(run.f.Similarity), 30);
  PostKey(run.f.Edit, VK_ESCAPE);
  EXPECT_FALSE(run.Finish().has_value());
}

// ---- Options ---------------------------------------------------------------

class Options : public SearchDialog {};

// Runs the program with `args`; when a form shows, types a query and presses
// OK. Returns whether a form showed.
bool RunWith(DialogApp& app, const std::wstring& args) {
  EXPECT_TRUE(app.Start(args));
  // Runs that start no form, such as an unknown mode, must end on their own with exit code 0.
  HWND form = app.WaitForForm(30000);
  DWORD code = 99;
  if (!form) {
    EXPECT_TRUE(app.WaitForExit(10000, &code));
    EXPECT_EQ(code, 0u);
    return false;
  }
  SearchForm f = ReadSearchForm(form);
  // Any non-blank query lets OK write an answer while All folders is ticked.
  SetText(f.Edit, L"q");
  Click(f.OkButton);
  EXPECT_TRUE(app.WaitForExit(20000, &code));
  EXPECT_EQ(code, 0u);
  return true;
}

TEST_F(Options, ModeIsComparedExactly) {
  struct Case {
    const wchar_t* mode;  // the arguments that carry the mode
    bool form;
  };
  const Case cases[] = {
      {L"--mode=status", true},  {L"--mode Status", false},  {L"--mode STATUS", false},
      {L"--mode Settings", false}, {L"--mode Compare", false}, {L"--mode \"\"", false},
      {L"--mode \" search\"", false}, {L"--mode anything", false}, {L"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.mode));
    DialogApp app;
    std::wstring args = std::wstring(c.mode) + L" --out " + Quoted(app.AnswerPath()) +
                        L" --owner 77 --url " + Quoted(Utf8ToWide(Service->Url()));
    EXPECT_EQ(RunWith(app, args), c.form);
    // An answer file exists exactly when a search form showed and OK was pressed.
    EXPECT_EQ(ReadBytes(app.AnswerPath()).has_value(), c.form);
  }
}

TEST_F(Options, FirstOccurrenceCountsAndALastNameKeepsTheDefault) {
  {
    SCOPED_TRACE("--out twice");
    DialogApp app;
    std::wstring second = app.Folder() + L"second.txt";
    ASSERT_TRUE(RunWith(app, L"--out " + Quoted(app.AnswerPath()) + L" --out " + Quoted(second) +
                                 L" --url " + Quoted(Utf8ToWide(Service->Url()))));
    // Only the first --out is used; the second path stays unwritten.
    EXPECT_EQ(ReadBytes(app.AnswerPath()).value_or("<none>"), "semantic\tq\t30\tTrue\tnull\r\n");
    EXPECT_FALSE(ReadBytes(second).has_value());
  }
  {
    SCOPED_TRACE("--url last: the default base URL, not the stand-in");
    Service->Clear();
    DialogApp app;
    ASSERT_TRUE(RunWith(app, L"--out " + Quoted(app.AnswerPath()) + L" --url"));
    EXPECT_TRUE(ReadBytes(app.AnswerPath()).has_value());
    EXPECT_TRUE(Service->Requests().empty());
  }
  {
    SCOPED_TRACE("a value that looks like a name is still the value");
    Service->Clear();
    DialogApp app;
    ASSERT_TRUE(RunWith(app, L"--url " + Quoted(Utf8ToWide(Service->Url())) + L" --owner --out --out " +
                                 Quoted(app.AnswerPath())));
    // "--out" is first found as the value of "--owner": its value is "--out".
    EXPECT_TRUE(ReadBytes(app.Folder() + L"--out").has_value());
    EXPECT_FALSE(ReadBytes(app.AnswerPath()).has_value());
  }
}

TEST_F(Options, OutPathWithBlanksAndNonAsciiCharacters) {
  DialogApp app;
  std::wstring dir = app.Folder() + L"Sp\u00E4ter \u0416 \u65E5\u672C";
  // A folder name with blanks, an umlaut, Cyrillic and CJK characters, plus a file name with more
  // non-ASCII letters.
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  std::wstring out = dir + L"\\answer \u0153 \u20AC.txt";
  ASSERT_TRUE(RunWith(app, L"--mode search --out " + Quoted(out) + L" --owner 0 --url " +
                               Quoted(Utf8ToWide(Service->Url()))));
  EXPECT_EQ(ReadBytes(out).value_or("<none>"), "semantic\tq\t30\tTrue\tnull\r\n");
}

TEST_F(Options, UrlIsJoinedToTheRouteAsItIs) {
  RawListener raw;
  DialogApp app;
  ASSERT_TRUE(RunWith(app, L"--out " + Quoted(app.AnswerPath()) + L" --url " +
                               Quoted(L"http://127.0.0.1:" + std::to_wstring(raw.Port()) + L"/")));
  // The base URL's trailing slash is kept, so each route starts with a double slash on the request
  // line.
  EXPECT_EQ(raw.RequestLines(),
            (std::vector<std::string>{"GET //health HTTP/1.1", "GET //search/scopes HTTP/1.1",
                                      "GET //health HTTP/1.1"}));
}

// The slider's preset comes from the first "/health", the exact choice from
// the second, read after the scope list.
TEST_F(SearchDialog, PresetFromTheFirstHealthExactChoiceFromTheSecond) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    int percent;
    bool offered;
  };
  const Case cases[] = {
      {"second says no full text", "{\"semantic_min_similarity\":0.55}",
       "{\"semantic_min_similarity\":0.9,\"fulltext_enabled\":false}", 55, false},
      {"first says no full text", "{\"fulltext_enabled\":false}", "{\"semantic_min_similarity\":0.9}", 30,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Service->Clear();
    // The newest script that matches answers; each one answers once.
    Service->Script({{"method", "GET"}, {"route", "/health"}, {"body", c.second}, {"times", 1}});
    Service->Script({{"method", "GET"}, {"route", "/health"}, {"body", c.first}, {"times", 1}});
    SearchRun run;
    ASSERT_TRUE(run.Open());
    // The slider takes its preset from the first /health only; the second answer's 0.9 is never
    // used for it.
    EXPECT_EQ(TrackPosition(run.f.Similarity), c.percent);
    // Exact follows the second /health alone: in the second case the first answer says no full
    // text, but the second says nothing, so Exact stays offered.
    EXPECT_EQ(IsWindowEnabled(run.f.Exact) != FALSE, c.offered);
    PostKey(run.f.Edit, VK_ESCAPE);
    EXPECT_FALSE(run.Finish().has_value());
    std::vector<std::string> routes;
    for (const auto& r : Service->Requests()) routes.push_back(r.value("route", ""));
    // The scope list is read between the two /health reads.
    EXPECT_EQ(routes, (std::vector<std::string>{"/health", "/search/scopes", "/health"}));
  }
}

}  // namespace
