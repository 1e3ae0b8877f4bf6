// The compare window, driven through the real program against scripted
// answers of the stand-in: layout, rows and their colours, the filter, the
// notes of failures and the clipboard text.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "dlg_driver.h"
#include "standin_test.h"
#include "winutil.h"

namespace {

using nlohmann::json;

const char kArrow[] = "\xE2\x86\x92";
const COLORREF kAdded = RGB(232, 248, 232);
const COLORREF kRemoved = RGB(248, 232, 232);
const COLORREF kOther = RGB(224, 244, 248);

// The longest a window of these runs is waited for (DialogApp::WaitForForm).
const DWORD kLongWaitMs = 30000;

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// The six controls of the compare window, in creation order.
struct CompareWindow {
  HWND form = nullptr, LbHeader = nullptr, LbNote = nullptr, ChOnlyChanged = nullptr,
       Grid = nullptr, BtCopy = nullptr, BtClose = nullptr;
  size_t count = 0;
};

class CompareRun {
 public:
  CompareRun() = default;

  // Starts the program in compare mode; `files` are the values of --a and
  // --b (none when empty).
  bool OpenAt(const std::string& url, const std::vector<std::wstring>& files) {
    std::wstring args = L"--mode compare --owner 0 --url " + Quoted(Utf8ToWide(url));
    if (files.size() == 2) args += L" --a " + Quoted(files[0]) + L" --b " + Quoted(files[1]);
    if (!app.Start(args)) return false;
    HWND h = app.WaitForForm();
    if (!h) return false;
    w.form = h;
    std::vector<HWND> c = DirectChildren(h);
    w.count = c.size();
    c.resize(6, nullptr);
    w.LbHeader = c[0];
    w.LbNote = c[1];
    w.ChOnlyChanged = c[2];
    w.Grid = c[3];
    w.BtCopy = c[4];
    w.BtClose = c[5];
    return w.count == 6;
  }
  bool Open(const std::vector<std::wstring>& files = {}) { return OpenAt(Service->Url(), files); }

  using TRows = std::vector<std::vector<std::string>>;
  TRows Rows() const {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < GridRowCount(w.Grid); ++r)
      rows.push_back({GridCell(w.Grid, r, 0), GridCell(w.Grid, r, 1), GridCell(w.Grid, r, 2),
                      GridCell(w.Grid, r, 3)});
    return rows;
  }
  // What the window shows can lag an action on a busy machine: these wait up
  // to a limit for the expected rows or colours and hand back what they last
  // saw, for the assertion to show.
  TRows AwaitRows(const TRows& want) const {
    TRows seen;
    WaitUntil([&] { return (seen = Rows()) == want; });
    return seen;
  }
  std::vector<COLORREF> AwaitColors(const std::vector<COLORREF>& want) const {
    std::vector<COLORREF> seen;
    WaitUntil([&] { return (seen = Colors()) == want; });
    return seen;
  }
  // The colour each row got when it was last painted (CLR_NONE: not yet).
  std::vector<COLORREF> Colors() const {
    RepaintNow(w.Grid);
    std::vector<COLORREF> out;
    const int n = GridRowCount(w.Grid);
    for (int r = 0; r < n; ++r) out.push_back(GridDrawnColor(w.Grid, r));
    return out;
  }
  void SetFilter(bool on) {
    Click(w.ChOnlyChanged);
    ASSERT_TRUE(WaitUntil([&] { return Checked(w.ChOnlyChanged) == on; }));
  }
  // The copy of a long grid on a busy machine is given as long as a window
  // to show. The wait asks whether there is text before it opens the
  // clipboard, which the program must open to put the text there.
  std::string Copy() {
    ClearClipboard();
    Click(w.BtCopy);
    std::string text;
    EXPECT_TRUE(WaitUntil([&] {
      return IsClipboardFormatAvailable(CF_UNICODETEXT) && !(text = ClipboardText()).empty();
    }, kLongWaitMs)) << "nothing copied";
    return text;
  }
  void Close() {
    Click(w.BtClose);
    DWORD code = 99;
    EXPECT_TRUE(app.WaitForExit(20000, &code)) << "the program did not end";
    EXPECT_EQ(code, 0u);
  }

  DialogApp app;
  CompareWindow w;
};

void Answer(const std::string& body, int status = 200) {
  Service->Script({{"method", "POST"}, {"route", "/compare"}, {"status", status}, {"body", body}});
}

class CompareWindowTest : public StandinTest {};

const json kThreeKinds = {
    {"mode", "text"},
    {"changes",
     {{{"kind", "changed"}, {"where", "\xC2\xA7 1"}, {"before", "alt"}, {"after", "neu"}},
      {{"kind", "added"}, {"where", "\xC2\xA7 2"}, {"after", "dazu"}},
      {{"kind", "removed"}, {"where", "\xC2\xA7 3"}, {"before", "weg"}}}}};

TEST_F(CompareWindowTest, LayoutRequestAndHeader) {
  Answer(kThreeKinds.dump());
  CompareRun run;
  ASSERT_TRUE(run.Open({L"C:\\docs\\old\\report.pdf", L"C:\\docs\\new\\report-2.pdf"}));
  const CompareWindow& w = run.w;

  auto requests = Service->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].value("method", ""), "POST");
  EXPECT_EQ(requests[0].value("route", ""), "/compare");
  EXPECT_EQ(requests[0].value("body", ""),
            "{\"a\":\"C:\\\\docs\\\\old\\\\report.pdf\",\"b\":\"C:\\\\docs\\\\new\\\\report-2.pdf\"}");
  EXPECT_EQ(requests[0]["headers"].value("Content-Type", ""), "application/json");

  EXPECT_EQ(TextOf(w.form), "Compare documents");
  RECT client{};
  GetClientRect(w.form, &client);
  EXPECT_EQ(client.right, 1000);
  EXPECT_EQ(client.bottom, 620);
  EXPECT_TRUE(GetWindowLongPtrW(w.form, GWL_STYLE) & WS_THICKFRAME) << "a sizeable window";
  struct Expect {
    HWND h;
    const wchar_t* cls;
    RECT r;  // left, top, right, bottom
    const char* text;
  };
  const Expect table[] = {
      {w.LbHeader, L"Static", {12, 10, 972, 28}, "report.pdf \xE2\x86\x92 report-2.pdf (text): 3 changes"},
      {w.LbNote, L"Static", {12, 30, 972, 48}, ""},
      {w.ChOnlyChanged, L"Button", {12, 54, 272, 76}, "Show changed passages only"},
      {w.Grid, L"SysListView32", {12, 82, 976, 542}, ""},
      {w.BtCopy, L"Button", {12, 554, 212, 582}, "Copy to clipboard"},
      {w.BtClose, L"Button", {876, 554, 976, 582}, "Close"},
  };
  for (const auto& e : table) {
    SCOPED_TRACE(WideToUtf8(e.cls));
    EXPECT_EQ(ClassOf(e.h), e.cls);
    RECT r = ClientRectIn(w.form, e.h);
    EXPECT_EQ(r.left, e.r.left);
    EXPECT_EQ(r.top, e.r.top);
    EXPECT_EQ(r.right, e.r.right);
    EXPECT_EQ(r.bottom, e.r.bottom);
    EXPECT_EQ(TextOf(e.h), e.text);
  }
  EXPECT_FALSE(Checked(w.ChOnlyChanged));
  const char* titles[] = {"Kind", "Where", "Before", "After"};
  const int widths[] = {90, 150, 350, 350};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(GridColumnTitle(w.Grid, c), titles[c]);
    EXPECT_EQ(GridColumnWidth(w.Grid, c), widths[c]);
  }
  LRESULT ex = SendMessageW(w.Grid, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  EXPECT_TRUE(ex & LVS_EX_FULLROWSELECT) << "whole-row selection";
  EXPECT_TRUE(ex & LVS_EX_GRIDLINES);

  // The grid follows all four edges, the buttons their corners.
  RECT wr{};
  GetWindowRect(w.form, &wr);
  SetWindowPos(w.form, nullptr, 0, 0, wr.right - wr.left + 100, wr.bottom - wr.top + 50,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT grid{}, close{}, copy{}, header{};
  WaitUntil([&] {
    grid = ClientRectIn(w.form, w.Grid);
    close = ClientRectIn(w.form, w.BtClose);
    copy = ClientRectIn(w.form, w.BtCopy);
    header = ClientRectIn(w.form, w.LbHeader);
    return grid.right == 1076 && grid.bottom == 592 && close.left == 976 && close.top == 604 &&
           copy.left == 12 && copy.top == 604 && header.right == 972;
  });
  EXPECT_EQ(grid.right, 1076);
  EXPECT_EQ(grid.bottom, 592);
  EXPECT_EQ(close.left, 976);
  EXPECT_EQ(close.top, 604);
  EXPECT_EQ(copy.left, 12);
  EXPECT_EQ(copy.top, 604);
  EXPECT_EQ(header.right, 972);

  run.Close();
}

TEST_F(CompareWindowTest, RowsColoursAndFilter) {
  json answer = kThreeKinds;
  answer["changes"].push_back({{"kind", "moved"}, {"where", "w"}, {"before", "b"}, {"after", "a"}});
  answer["changes"].push_back({{"where", "no kind"}, {"before", 5}});
  answer["changes"].push_back("not an object");
  Answer(answer.dump());
  CompareRun run;
  ASSERT_TRUE(run.Open({L"a.txt", L"b.txt"}));
  EXPECT_EQ(TextOf(run.w.LbHeader), std::string("a.txt ") + kArrow + " b.txt (text): 6 changes");
  const std::vector<std::vector<std::string>> all = {
      {"changed", "\xC2\xA7 1", "alt", "neu"},
      {"added", "\xC2\xA7 2", "", "dazu"},
      {"removed", "\xC2\xA7 3", "weg", ""},
      {"removed", "w", "b", "a"},
      {"removed", "no kind", "", ""},
      {"removed", "", "", ""},
  };
  EXPECT_EQ(run.Rows(), all);
  const std::vector<COLORREF> colours = {kOther, kAdded, kRemoved, kRemoved, kRemoved, kRemoved};
  EXPECT_EQ(run.AwaitColors(colours), colours);

  run.SetFilter(true);
  EXPECT_EQ(run.AwaitRows({all[0]}), (std::vector<std::vector<std::string>>{all[0]}));
  EXPECT_EQ(run.AwaitColors({kOther}), (std::vector<COLORREF>{kOther}));
  EXPECT_EQ(TextOf(run.w.LbHeader), std::string("a.txt ") + kArrow + " b.txt (text): 6 changes")
      << "the count is of all changes";
  run.SetFilter(false);
  EXPECT_EQ(run.AwaitRows(all), all);
  EXPECT_EQ(Service->Requests().size(), 1u) << "the filter uses the kept answer";
  run.Close();
}

TEST_F(CompareWindowTest, NoChangesGiveTheNoChangesRow) {
  Answer("{\"changes\":[],\"mode\":\"text\"}");
  CompareRun run;
  ASSERT_TRUE(run.Open({L"/x/old.txt", L"D:new.txt"}));
  EXPECT_EQ(TextOf(run.w.LbHeader), std::string("old.txt ") + kArrow + " new.txt (text): 0 changes");
  const std::vector<std::vector<std::string>> none = {{"", "No differences found.", "", ""}};
  EXPECT_EQ(run.Rows(), none);
  EXPECT_EQ(run.AwaitColors({kOther}), (std::vector<COLORREF>{kOther}));
  run.SetFilter(true);
  EXPECT_EQ(run.AwaitRows(none), none) << "the filter keeps the row";
  EXPECT_EQ(run.Copy(), std::string("old.txt ") + kArrow + " new.txt (text): 0 changes\r\n\r\n"
                            "[] No differences found.:  " + kArrow + " \r\n");
  run.Close();
}

TEST_F(CompareWindowTest, CopyIsHeaderNoteEmptyLineAndTheShownRows) {
  json answer = kThreeKinds;
  answer["changes"].erase(2);
  answer["limited"] = true;
  answer["note"] = "Nur die ersten 2 \xC3\x84nderungen";
  Answer(answer.dump());
  CompareRun run;
  ASSERT_TRUE(run.Open({L"C:\\a\\alt.txt", L"C:\\a\\neu.txt"}));
  const std::string header = std::string("alt.txt ") + kArrow + " neu.txt (text): 2 changes";
  EXPECT_EQ(TextOf(run.w.LbNote), "Nur die ersten 2 \xC3\x84nderungen");
  EXPECT_EQ(run.Copy(), header + "\r\nNur die ersten 2 \xC3\x84nderungen\r\n\r\n"
                                 "[changed] \xC2\xA7 1: alt " + kArrow + " neu\r\n"
                                 "[added] \xC2\xA7 2:  " + kArrow + " dazu\r\n");
  run.SetFilter(true);
  ASSERT_TRUE(WaitUntil([&] { return GridRowCount(run.w.Grid) == 1; })) << "the filter did not apply";
  EXPECT_EQ(run.Copy(), header + "\r\nNur die ersten 2 \xC3\x84nderungen\r\n\r\n"
                                 "[changed] \xC2\xA7 1: alt " + kArrow + " neu\r\n");
  run.Close();
}

TEST_F(CompareWindowTest, HeaderAndNoteOfTheAnswer) {
  struct Case {
    const char* name;
    json answer;
    std::vector<std::wstring> files;
    std::string header, note, body;
  };
  const std::string count = ": 0 changes";
  const Case cases[] = {
      {"no paths: empty file names", {{"changes", json::array()}, {"mode", "text"}}, {},
       std::string(" ") + kArrow + "  (text)" + count, "", "{\"a\":\"\",\"b\":\"\"}"},
      {"no mode", {{"changes", json::array()}, {"mode", 3}}, {L"a", L"b"},
       std::string("a ") + kArrow + " b ()" + count, "", ""},
      {"limited without note", {{"changes", json::array()}, {"mode", "m"}, {"limited", true}},
       {L"a", L"b"}, std::string("a ") + kArrow + " b (m)" + count,
       "Only part of the changes is shown.", ""},
      {"limited with an empty note",
       {{"changes", json::array()}, {"mode", "m"}, {"limited", true}, {"note", ""}}, {L"a", L"b"},
       std::string("a ") + kArrow + " b (m)" + count, "", ""},
      {"a note without limited", {{"changes", json::array()}, {"mode", "m"}, {"note", "n"}},
       {L"a", L"b"}, std::string("a ") + kArrow + " b (m)" + count, "", ""},
      {"a mode and a note with a NUL show whole",
       {{"changes", json::array()}, {"mode", std::string("m\0n", 3)}, {"limited", true},
        {"note", std::string("first\0hidden", 12)}},
       {L"a", L"b"}, std::string("a ") + kArrow + " b (m\xE2\x90\x80n)" + count,
       "first\xE2\x90\x80hidden", ""},
      // On the command line \" is a quote inside a quoted argument.
      {"texts that the escapes keep",
       {{"changes", json::array()}, {"mode", "m"}}, {L"q\\\"\u00E4\t.txt", L"dir/b"},
       std::string("q\"\xC3\xA4\t.txt ") + kArrow + " b (m)" + count, "",
       "{\"a\":\"q\\\"\xC3\xA4\\t.txt\",\"b\":\"dir/b\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Service->Clear();
    Answer(c.answer.dump());
    CompareRun run;
    ASSERT_TRUE(run.Open(c.files));
    EXPECT_EQ(TextOf(run.w.LbHeader), c.header);
    EXPECT_EQ(TextOf(run.w.LbNote), c.note);
    if (!c.body.empty()) {
      auto requests = Service->Requests();
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].value("body", ""), c.body);
    }
    run.Close();
  }
}

TEST_F(CompareWindowTest, FailuresShowInTheNoteLine) {
  struct Case {
    const char* name;
    std::string body;  // "-": no service at all
    int status;
    std::string note;  // expected prefix of the note
    bool exact;
  };
  const Case cases[] = {
      {"service down", "-", 200, "The service cannot be reached: ", false},
      {"error with a reason, any status", "{\"error\":\"Datei fehlt\",\"changes\":[]}", 500,
       "The comparison failed: Datei fehlt", true},
      {"error null", "{\"error\":null,\"changes\":[],\"mode\":\"m\"}", 200, "The comparison failed: ", true},
      {"error empty", "{\"error\":\"\"}", 200, "The comparison failed: ", true},
      {"error not a text", "{\"error\":{\"code\":1}}", 200, "The comparison failed: ", true},
      {"an error with a NUL shows whole", "{\"error\":\"first\\u0000hidden\"}", 200,
       "The comparison failed: first\xE2\x90\x80hidden", true},
      {"not JSON", "{\"changes\":[", 200, "The comparison failed: the answer is not valid JSON", true},
      {"not an object", "[]", 200, "The comparison failed: the answer is not a JSON object", true},
      {"no changes", "{\"mode\":\"m\"}", 200, "The comparison failed: the answer has no list of changes", true},
      {"changes not an array", "{\"changes\":{}}", 200,
       "The comparison failed: the answer has no list of changes", true},
      {"empty body", "", 200, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Service->Clear();
    if (c.body != "-") Answer(c.body, c.status);
    CompareRun run;
    const std::string url =
        c.body == "-" ? "http://127.0.0.1:" + std::to_string(ClosedPort()) : Service->Url();
    ASSERT_TRUE(run.OpenAt(url, {L"a", L"b"}));
    std::string note = TextOf(run.w.LbNote);
    if (c.exact) {
      EXPECT_EQ(note, c.note);
    } else {
      EXPECT_EQ(note.rfind(c.note, 0), 0u) << note;
      EXPECT_GT(note.size(), c.note.size()) << "the failure is described";
    }
    EXPECT_EQ(TextOf(run.w.LbHeader), "");
    EXPECT_EQ(GridRowCount(run.w.Grid), 0) << "only the header row";
    run.Close();
  }
}

TEST_F(CompareWindowTest, EqualKindTextsTakeTheFirstColourOfTheTable) {
  Answer(kThreeKinds.dump());
  CompareRun run;
  // Added and changed read the same; removed has its own text.
  const std::string lang = "{\"dialog.compare.kind.added\":\"X\",\"dialog.compare.kind.changed\":\"X\"}";
  HANDLE h = CreateFileW((run.app.Folder() + L"language\\en.json").c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(h, lang.data(), static_cast<DWORD>(lang.size()), &put, nullptr);
  CloseHandle(h);
  ASSERT_TRUE(run.Open({L"a", L"b"}));
  EXPECT_EQ(run.Rows()[0][0], "X");
  EXPECT_EQ(run.Rows()[2][0], "dialog.compare.kind.removed");
  EXPECT_EQ(run.AwaitColors({kAdded, kAdded, kRemoved}), (std::vector<COLORREF>{kAdded, kAdded, kRemoved}));
  run.Close();
}

TEST_F(CompareWindowTest, StandInDiffsTwoTextFiles) {
  DialogApp files;
  auto write = [&](const wchar_t* name, const std::string& text) {
    std::wstring path = files.Folder() + name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    CloseHandle(h);
    return path;
  };
  std::wstring a = write(L"old.txt", "eins\nzwei\ndrei\nvier\n");
  std::wstring b = write(L"new.txt", "eins\nZWEI\ndrei\nvier\nf\xC3\xBC" "nf\n");
  CompareRun run;
  ASSERT_TRUE(run.Open({a, b}));
  EXPECT_EQ(TextOf(run.w.LbHeader), std::string("old.txt ") + kArrow + " new.txt (text): 2 changes");
  EXPECT_EQ(run.Rows(), (std::vector<std::vector<std::string>>{{"changed", "Zeile 2", "zwei", "ZWEI"},
                                                               {"added", "Zeile 5", "", "f\xC3\xBCnf"}}));
  // The close box ends the run as the close button does.
  PostMessageW(run.w.form, WM_CLOSE, 0, 0);
  DWORD code = 99;
  EXPECT_TRUE(run.app.WaitForExit(20000, &code));
  EXPECT_EQ(code, 0u);
}

// The first column stays in view when the grid scrolls sideways: a second
// list view inside the grid shows it over the grid's own first column, with
// the same rows, colours, width and vertical scrolling.
TEST_F(CompareWindowTest, KindStaysInViewWhenTheGridScrollsSideways) {
  json answer = {{"mode", "text"}, {"changes", json::array()}};
  for (int i = 0; i < 60; ++i)
    answer["changes"].push_back({{"kind", i % 3 == 0 ? "changed" : i % 3 == 1 ? "added" : "removed"},
                                 {"where", "line " + std::to_string(i)},
                                 {"before", "old " + std::to_string(i)},
                                 {"after", "new " + std::to_string(i)}});
  Answer(answer.dump());
  CompareRun run;
  ASSERT_TRUE(run.Open());
  HWND grid = run.w.Grid;
  HWND fixed = FindWindowExW(grid, nullptr, L"SysListView32", nullptr);
  ASSERT_NE(fixed, nullptr) << "no fixed column";
  EXPECT_TRUE(IsWindowVisible(fixed));
  EXPECT_FALSE(GetWindowLongPtrW(fixed, GWL_STYLE) & WS_TABSTOP);
  EXPECT_EQ(GridColumnTitle(fixed, 0), "Kind");

  // What the fixed column shows: where it is, how wide, the rows at its top.
  auto shown = [&] {
    RECT r = ClientRectIn(grid, fixed);
    RECT box{};
    EXPECT_NE(GetWindowRgnBox(fixed, &box), ERROR);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    return box.right - box.left;
  };
  auto sameRows = [&] {
    const int n = GridRowCount(grid);
    if (GridRowCount(fixed) != n) return false;
    for (int r = 0; r < n; ++r)
      if (GridCell(fixed, r, 0) != GridCell(grid, r, 0)) return false;
    return true;
  };
  auto topsMatch = [&] {
    return SendMessageW(fixed, LVM_GETTOPINDEX, 0, 0) == SendMessageW(grid, LVM_GETTOPINDEX, 0, 0);
  };
  EXPECT_EQ(shown(), 90);
  EXPECT_TRUE(sameRows());

  // A wide last column gives the grid something to scroll sideways.
  SendMessageW(grid, LVM_SETCOLUMNWIDTH, 3, 900);
  SendMessageW(grid, LVM_SCROLL, 400, 0);
  // The grid's own header slides left with its columns.
  HWND gridHeader = reinterpret_cast<HWND>(SendMessageW(grid, LVM_GETHEADER, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return ClientRectIn(grid, gridHeader).left < 0; }))
      << "no sideways scrolling";
  EXPECT_TRUE(WaitUntil([&] { return shown() == 90; })) << "not at the left edge: " << shown();

  // Vertical scrolling, by the grid's scroll bar or its keys, is followed.
  SendMessageW(grid, WM_VSCROLL, SB_PAGEDOWN, 0);
  SendMessageW(grid, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_GT(SendMessageW(grid, LVM_GETTOPINDEX, 0, 0), 0);
  EXPECT_TRUE(WaitUntil(topsMatch)) << "the fixed column does not follow the rows";
  PostKey(grid, VK_END);
  EXPECT_TRUE(WaitUntil([&] {
    return SendMessageW(grid, LVM_GETTOPINDEX, 0, 0) + SendMessageW(grid, LVM_GETCOUNTPERPAGE, 0, 0) >=
               59 && topsMatch();
  }));

  // Sizing the first column, in the grid's header or the fixed one's.
  SendMessageW(grid, LVM_SETCOLUMNWIDTH, 0, 130);
  EXPECT_TRUE(WaitUntil([&] { return shown() == 130 && GridColumnWidth(fixed, 0) == 130; }))
      << shown() << ", " << GridColumnWidth(fixed, 0);
  SendMessageW(fixed, LVM_SETCOLUMNWIDTH, 0, 110);
  EXPECT_TRUE(WaitUntil([&] { return GridColumnWidth(grid, 0) == 110 && shown() == 110; }));

  // The filter rebuilds both; the colours are the rows' kinds.
  run.SetFilter(true);
  EXPECT_TRUE(WaitUntil([&] { return GridRowCount(grid) == 20 && sameRows(); }));
  EXPECT_EQ(run.AwaitColors(std::vector<COLORREF>(20, kOther)), std::vector<COLORREF>(20, kOther));
  run.SetFilter(false);
  EXPECT_TRUE(WaitUntil([&] { return GridRowCount(grid) == 60 && sameRows(); }));

  // A click on the fixed column selects the grid's row there.
  SendMessageW(grid, LVM_ENSUREVISIBLE, 0, FALSE);
  EXPECT_TRUE(WaitUntil(topsMatch));
  // The row height from what crosses the process boundary plainly: the
  // client height below the header over the rows per page.
  RECT client{};
  GetClientRect(fixed, &client);
  HWND header = reinterpret_cast<HWND>(SendMessageW(fixed, LVM_GETHEADER, 0, 0));
  RECT hr{};
  GetWindowRect(header, &hr);
  const int perPage = static_cast<int>(SendMessageW(grid, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(perPage, 3);
  const int rowH = (client.bottom - (hr.bottom - hr.top)) / perPage;
  const int y = (hr.bottom - hr.top) + rowH * 2 + rowH / 2;
  PostMessageW(fixed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
  PostMessageW(fixed, WM_LBUTTONUP, 0, MAKELPARAM(20, y));
  EXPECT_TRUE(WaitUntil([&] { return SendMessageW(grid, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == 2; }))
      << "the click did not reach the grid";

  EXPECT_EQ(run.Rows().size(), 60u);
  run.Close();
}

// n changes, the kinds in turn, with short texts; the "before" of row NulRow
// holds a NUL.
std::string LongChanges(int n, int NulRow = -1) {
  const char* kinds[] = {"changed", "added", "removed"};
  std::string body = "{\"mode\":\"text\",\"changes\":[";
  for (int i = 0; i < n; ++i) {
    const std::string no = std::to_string(i);
    body += std::string(i ? "," : "") + "{\"kind\":\"" + kinds[i % 3] + "\",\"where\":\"Zeile " + no +
            "\",\"before\":\"" + (i == NulRow ? "x\\u0000y" : "b " + no) + "\",\"after\":\"a " + no +
            "\"}";
  }
  body += "]}";
  return body;
}

// A long answer opens the window at once with every row: the grid reads
// each row from the answer when it shows it; the filter and the copy work on
// all of them. A NUL in a text shows as a visible stand-in in the grid and
// the copy instead of cutting the text there.
TEST_F(CompareWindowTest, LongAnswerOpensWithEveryRow) {
  const int n = 100000;
  Answer(LongChanges(n, 3));
  CompareRun run;
  ASSERT_TRUE(run.Open({L"a.txt", L"b.txt"}));
  const HWND grid = run.w.Grid;
  HWND fixed = FindWindowExW(grid, nullptr, L"SysListView32", nullptr);
  EXPECT_EQ(TextOf(run.w.LbHeader), std::string("a.txt ") + kArrow + " b.txt (text): 100000 changes");
  EXPECT_EQ(GridRowCount(grid), n);
  EXPECT_EQ(GridRowCount(fixed), n);
  const std::string nul = "x\xE2\x90\x80y";  // U+2400
  struct Row {
    int row;
    std::vector<std::string> cells;
  };
  const Row rows[] = {{0, {"changed", "Zeile 0", "b 0", "a 0"}},
                      {3, {"changed", "Zeile 3", nul, "a 3"}},
                      {n - 2, {"removed", "Zeile 99998", "b 99998", "a 99998"}},
                      {n - 1, {"changed", "Zeile 99999", "b 99999", "a 99999"}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(GridCell(grid, r.row, c), r.cells[c]);
    EXPECT_EQ(GridCell(fixed, r.row, 0), r.cells[0]);
  }
  // The rows at the end get the colours of their kinds once they are shown.
  SendMessageW(grid, LVM_ENSUREVISIBLE, n - 1, FALSE);
  std::vector<COLORREF> seen;
  EXPECT_TRUE(WaitUntil([&] {
    RepaintNow(grid);
    seen = {GridDrawnColor(grid, n - 3), GridDrawnColor(grid, n - 2), GridDrawnColor(grid, n - 1)};
    return seen == std::vector<COLORREF>{kAdded, kRemoved, kOther};
  })) << std::hex << seen[0] << " " << seen[1] << " " << seen[2];

  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      out.push_back(text.substr(at, end - at));
    return out;
  };
  const std::string header = TextOf(run.w.LbHeader);
  std::vector<std::string> copied = lines(run.Copy());
  ASSERT_EQ(copied.size(), static_cast<size_t>(n) + 2) << "header, empty line, every row";
  EXPECT_EQ(copied[0], header);
  EXPECT_EQ(copied[1], "");
  EXPECT_EQ(copied[2 + 3], "[changed] Zeile 3: " + nul + " " + kArrow + " a 3");
  EXPECT_EQ(copied.back(), std::string("[changed] Zeile 99999: b 99999 ") + kArrow + " a 99999");

  run.SetFilter(true);
  const int changed = (n + 2) / 3;
  EXPECT_TRUE(WaitUntil([&] { return GridRowCount(grid) == changed && GridRowCount(fixed) == changed; }))
      << GridRowCount(grid);
  EXPECT_EQ(GridCell(grid, 1, 2), nul);
  EXPECT_EQ(GridCell(grid, changed - 1, 1), "Zeile 99999");
  copied = lines(run.Copy());
  ASSERT_EQ(copied.size(), static_cast<size_t>(changed) + 2);
  EXPECT_EQ(copied[2 + 1], "[changed] Zeile 3: " + nul + " " + kArrow + " a 3");
  EXPECT_EQ(copied.back(), std::string("[changed] Zeile 99999: b 99999 ") + kArrow + " a 99999");
  EXPECT_EQ(TextOf(run.w.LbHeader), header) << "the count is of all changes";
  run.Close();
}

// The width of `text` in the font of a list view of the program.
int StringWidth(HWND view, const std::string& text) {
  const std::wstring wide = Utf8ToWide(text);
  DWORD pid = 0;
  GetWindowThreadProcessId(view, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return -1;
  const size_t size = (wide.size() + 1) * sizeof(wchar_t);
  void* at = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  int width = -1;
  if (at && WriteProcessMemory(process, at, wide.c_str(), size, nullptr))
    width = static_cast<int>(SendMessageW(view, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(at)));
  if (at) VirtualFreeEx(process, at, 0, MEM_RELEASE);
  CloseHandle(process);
  return width;
}

// Sizing a column to its content measures the rows in view, so that the
// window answers at once also with a long grid, in the grid and in its fixed
// column: the list view's own sizing asks for the text of every row.
TEST_F(CompareWindowTest, ColumnsFitTheRowsInViewAtOnceInALongGrid) {
  const int n = 100000;
  const std::string edgeText(120, 'W');  // of the first and the last row, never in view below
  const char* kinds[] = {"changed", "added", "removed"};
  std::string body = "{\"mode\":\"text\",\"changes\":[";
  for (int i = 0; i < n; ++i) {
    const std::string no = std::to_string(i);
    const bool edge = i == 0 || i == n - 1;
    const std::string where = edge         ? edgeText
                              : i == n / 2 ? "Zeile " + no + ", the widest place in view"
                                           : "Zeile " + no;
    body += std::string(i ? "," : "") + "{\"kind\":\"" + kinds[i % 3] + "\",\"where\":\"" + where +
            "\",\"before\":\"" + (edge ? edgeText : "b " + no) + "\",\"after\":\"" +
            (edge ? edgeText : "a " + no) + "\"}";
  }
  body += "]}";
  Answer(body);
  CompareRun run;
  ASSERT_TRUE(run.Open({L"a.txt", L"b.txt"}));
  const HWND grid = run.w.Grid;
  const HWND fixed = FindWindowExW(grid, nullptr, L"SysListView32", nullptr);
  ASSERT_NE(fixed, nullptr);
  ASSERT_EQ(GridRowCount(grid), n);
  // Rows from the middle in view: neither the first nor the last row shows.
  SendMessageW(grid, LVM_ENSUREVISIBLE, n / 2, FALSE);
  ASSERT_TRUE(WaitUntil([&] {
    return SendMessageW(fixed, LVM_GETTOPINDEX, 0, 0) == SendMessageW(grid, LVM_GETTOPINDEX, 0, 0) &&
           SendMessageW(grid, LVM_GETTOPINDEX, 0, 0) > 0;
  }));
  const int top = static_cast<int>(SendMessageW(grid, LVM_GETTOPINDEX, 0, 0));
  const int perPage = static_cast<int>(SendMessageW(grid, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(perPage, 3);
  ASSERT_LT(top + perPage, n - 1);

  enum How { kDoubleClick, kAutosize };
  struct Case {
    const char* name;
    HWND view;  // whose header is clicked, or who is asked to size
    int col;
    How how;
  };
  const Case cases[] = {
      {"the fixed column's divider", fixed, 0, kDoubleClick},
      {"the divider of the grid's first column", grid, 0, kDoubleClick},
      {"a divider of the grid's other columns", grid, 1, kDoubleClick},
      {"the view's own sizing, asked of the grid", grid, 2, kAutosize},
      {"the view's own sizing, asked of the fixed column", fixed, 0, kAutosize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Narrower than a text in view, wide enough for a divider at its edge.
    const int narrow = 30;
    SendMessageW(grid, LVM_SETCOLUMNWIDTH, c.col, narrow);
    ASSERT_TRUE(WaitUntil([&] { return GridColumnWidth(fixed, 0) == GridColumnWidth(grid, 0); }));
    ASSERT_EQ(GridColumnWidth(grid, c.col), narrow);
    int widest = 0;
    for (int row = top; row < top + perPage; ++row)
      widest = std::max(widest, StringWidth(grid, GridCell(grid, row, c.col)));
    ASSERT_GT(widest, narrow);

    DWORD_PTR ignored = 0;
    const DWORD t0 = GetTickCount();
    if (c.how == kDoubleClick) {
      HWND header = reinterpret_cast<HWND>(SendMessageW(c.view, LVM_GETHEADER, 0, 0));
      int x = 0;
      for (int col = 0; col <= c.col; ++col) x += GridColumnWidth(c.view, col);
      RECT hr{};
      GetClientRect(header, &hr);
      // Sent: it comes back once the header and the grid have handled it.
      EXPECT_TRUE(SendMessageTimeoutW(header, WM_LBUTTONDBLCLK, MK_LBUTTON,
                                      MAKELPARAM(x - 2, hr.bottom / 2), SMTO_NORMAL, 3000, &ignored))
          << "no answer to the double click";
      SendMessageTimeoutW(header, WM_LBUTTONUP, 0, MAKELPARAM(x - 2, hr.bottom / 2), SMTO_NORMAL,
                          3000, &ignored);
    } else {
      EXPECT_TRUE(SendMessageTimeoutW(c.view, LVM_SETCOLUMNWIDTH, c.view == fixed ? 0 : c.col,
                                      MAKELPARAM(LVSCW_AUTOSIZE, 0), SMTO_NORMAL, 3000, &ignored))
          << "no answer to the sizing";
    }
    EXPECT_TRUE(SendMessageTimeoutW(run.w.form, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &ignored))
        << "the window does not answer";
    EXPECT_LT(GetTickCount() - t0, 3000u);

    const int width = GridColumnWidth(grid, c.col);
    EXPECT_GE(width, widest) << "narrower than a text in view";
    EXPECT_LT(width, StringWidth(grid, edgeText)) << "sized by a row out of view";
    if (c.col == 0) {
      RECT box{};
      EXPECT_TRUE(WaitUntil([&] {
        return GridColumnWidth(fixed, 0) == width && GetWindowRgnBox(fixed, &box) != ERROR &&
               box.right - box.left == width;
      })) << "the fixed column is " << GridColumnWidth(fixed, 0) << " wide, the grid's " << width;
    }
  }
  EXPECT_EQ(TextOf(run.w.LbHeader), std::string("a.txt ") + kArrow + " b.txt (text): 100000 changes");
  run.Close();
}

// The colour a row of the long answers below gets from its kind.
COLORREF KindColour(int row) { return row % 3 == 1 ? kAdded : row % 3 == 2 ? kRemoved : kOther; }

// What the screen shows of the rows in view of a compare grid, read without
// a repaint, which would hide a stale picture, against each row's own kind.
class ScreenRows {
 public:
  ScreenRows(HWND grid, int count)
      : grid_(grid), fixed_(FindWindowExW(grid, nullptr, L"SysListView32", nullptr)), count_(count) {}
  HWND Fixed() const { return fixed_; }

  // Takes how the fixed column shows each kind's text from rows 0 to 2, which
  // must be in view: the cell's pixels inside its lines. Empty when it could
  // be taken, else what went wrong.
  std::string TakeKindTexts() {
    std::string off = Off(false);
    if (!off.empty()) return off;
    const Picture pic = Shot();
    for (int kind = 0; kind < 3; ++kind) texts_[kind] = TextCell(pic, kind);
    if (texts_[0].empty() || texts_[0] == texts_[1] || texts_[1] == texts_[2] || texts_[0] == texts_[2])
      return "the three kinds do not show three texts";
    textWidth_ = pic.fixedWidth;
    return {};
  }

  // The rows in view that show another colour than their kind's in the grid,
  // or beside them in the fixed column, or there another kind's text; empty
  // when every row in view is true in both views.
  std::string Off(bool withTexts = true) const {
    const Picture pic = Shot();
    if (pic.fixedWidth <= 0) return "no fixed column";
    if (withTexts && pic.fixedWidth != textWidth_) return "the fixed column changed its width";
    const int top = static_cast<int>(SendMessageW(grid_, LVM_GETTOPINDEX, 0, 0));
    const int perPage = static_cast<int>(SendMessageW(grid_, LVM_GETCOUNTPERPAGE, 0, 0));
    std::ostringstream off;
    off << std::hex;
    int wrong = 0;
    for (int row = top; row < std::min(count_, top + perPage); ++row) {
      const RECT r = GridRowRect(grid_, row);
      const int y = (r.top + r.bottom) / 2;
      if (y <= 0 || y >= pic.height) continue;
      const COLORREF want = KindColour(row);
      const COLORREF inGrid = Mode(pic, y, pic.fixedWidth + 2, pic.width);
      const COLORREF beside = pic.At(pic.fixedWidth - 6, y);
      const bool text = !withTexts || TextCell(pic, row) == texts_[row % 3];
      if (inGrid != want || beside != want || !text) {
        ++wrong;
        off << std::dec << row << std::hex << ": grid " << inGrid << ", fixed column " << beside
            << (text ? "" : " with another text") << ", kind " << want << "; ";
      }
    }
    return wrong ? std::to_string(wrong) + " of " + std::to_string(perPage) + " rows off: " + off.str()
                 : std::string();
  }

 private:
  struct Picture {
    std::vector<COLORREF> px;
    int width = 0, height = 0, fixedWidth = 0;
    COLORREF At(int x, int y) const {
      return x >= 0 && x < width && y >= 0 && y < height ? px[static_cast<size_t>(y) * width + x]
                                                         : CLR_NONE;
    }
  };
  // The grid's client area as the screen shows it.
  Picture Shot() const {
    Picture pic;
    RECT client{}, box{};
    GetClientRect(grid_, &client);
    if (GetWindowRgnBox(fixed_, &box) == ERROR) return pic;
    POINT at{0, 0};
    ClientToScreen(grid_, &at);
    pic.width = client.right;
    pic.height = client.bottom;
    pic.fixedWidth = box.right;
    pic.px = ScreenPixels({at.x, at.y, at.x + client.right, at.y + client.bottom});
    if (pic.px.size() != static_cast<size_t>(pic.width) * pic.height) pic.fixedWidth = 0;
    return pic;
  }
  // The commonest colour of line y from x0 to x1: the cells' background,
  // whatever text and lines cross it.
  static COLORREF Mode(const Picture& pic, int y, int x0, int x1) {
    std::map<COLORREF, int> seen;
    for (int x = x0; x < x1; ++x) ++seen[pic.At(x, y)];
    COLORREF best = CLR_NONE;
    int most = 0;
    for (const auto& [c, k] : seen)
      if (k > most) best = c, most = k;
    return best;
  }
  // The pixels of a row's fixed cell inside its lines.
  std::vector<COLORREF> TextCell(const Picture& pic, int row) const {
    const RECT r = GridRowRect(grid_, row);
    std::vector<COLORREF> out;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = 1; x < pic.fixedWidth - 2; ++x) out.push_back(pic.At(x, y));
    return out;
  }

  HWND grid_, fixed_;
  int count_;
  std::vector<COLORREF> texts_[3];
  int textWidth_ = -1;
};

// Whatever moves the grid's rows, both views show the rows of the grid's top
// row: each row in view has its own kind's colour in the grid, and beside it
// in the fixed column that colour with the kind's text. At the end of the
// list, a column fit that takes the horizontal scroll bar away, or a taller
// window, gives the rows more room and moves the top row up without a scroll
// of its own.
class GridMoves : public CompareWindowTest {
 protected:
  enum How { kDividerDoubleClick, kSetColumnWidth, kPageUp, kWheel, kScrollBar, kTaller };
  struct Case {
    const char* name;
    How how;
    bool fit = false;  // takes the horizontal scroll bar away
    int taller = 0;    // px, for kTaller
    int shorterFirst = 0;  // px the window is made shorter before the rest
  };
  void Check(int n, const std::vector<Case>& cases) {
    Answer(LongChanges(n));
    CompareRun run;
    ASSERT_TRUE(run.Open({L"a.txt", L"b.txt"}));
    const HWND grid = run.w.Grid;
    ScreenRows screen(grid, n);
    const HWND fixed = screen.Fixed();
    ASSERT_NE(fixed, nullptr) << "no fixed column";
    ASSERT_EQ(GridRowCount(grid), n);
    SetForegroundWindow(run.w.form);
    const HWND header = reinterpret_cast<HWND>(SendMessageW(grid, LVM_GETHEADER, 0, 0));
    auto top = [&] { return static_cast<int>(SendMessageW(grid, LVM_GETTOPINDEX, 0, 0)); };
    auto scrollBar = [&] { return (GetWindowLongPtrW(grid, GWL_STYLE) & WS_HSCROLL) != 0; };
    RECT home{};
    GetWindowRect(run.w.form, &home);
    auto resize = [&](int height) {
      SetWindowPos(run.w.form, nullptr, 0, 0, home.right - home.left, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // The last row focused and wholly in view: after a shorter window it
    // may already have the focus but be cut off.
    auto toEnd = [&] {
      PostKey(grid, VK_END);
      return WaitUntil([&] {
        return SendMessageW(grid, LVM_GETNEXTITEM, -1, LVNI_FOCUSED) == n - 1 &&
               top() + SendMessageW(grid, LVM_GETCOUNTPERPAGE, 0, 0) >= n &&
               SendMessageW(fixed, LVM_GETTOPINDEX, 0, 0) == top();
      });
    };
    RepaintNow(grid);
    std::string off;
    ASSERT_TRUE(WaitUntil([&] { return (off = screen.TakeKindTexts()).empty(); })) << off;

    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      resize(home.bottom - home.top - c.shorterFirst);
      // A wide "Before" gives the grid a horizontal scroll bar.
      SendMessageW(grid, LVM_SETCOLUMNWIDTH, 2, 800);
      ASSERT_TRUE(WaitUntil(scrollBar)) << "no horizontal scroll bar";
      // Into the grid, to its last row, and two pages to the right, where the
      // divider after "Before" is in view.
      const RECT first = GridRowRect(grid, top());
      const LPARAM inGrid = MAKELPARAM(GridColumnWidth(grid, 0) + 40, (first.top + first.bottom) / 2);
      PostMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, inGrid);
      PostMessageW(grid, WM_LBUTTONUP, 0, inGrid);
      ASSERT_TRUE(toEnd()) << "not at the end";
      SendMessageW(grid, WM_HSCROLL, SB_PAGERIGHT, 0);
      SendMessageW(grid, WM_HSCROLL, SB_PAGERIGHT, 0);
      ASSERT_TRUE(WaitUntil([&] { return ClientRectIn(grid, header).left < 0; })) << "no sideways scrolling";
      // Each case starts from a whole picture, whatever the one before left.
      RepaintNow(grid);
      EXPECT_TRUE(WaitUntil([&] { return (off = screen.Off()).empty(); })) << "at the end: " << off;
      const int before = top();

      DWORD_PTR ignored = 0;
      switch (c.how) {
        case kDividerDoubleClick: {
          int x = 0;
          for (int col = 0; col <= 2; ++col) x += GridColumnWidth(grid, col);
          RECT hr{};
          GetClientRect(header, &hr);
          const LPARAM divider = MAKELPARAM(x - 2, hr.bottom / 2);
          EXPECT_TRUE(SendMessageTimeoutW(header, WM_LBUTTONDBLCLK, MK_LBUTTON, divider, SMTO_NORMAL,
                                          5000, &ignored));
          SendMessageTimeoutW(header, WM_LBUTTONUP, 0, divider, SMTO_NORMAL, 5000, &ignored);
          break;
        }
        case kSetColumnWidth:
          EXPECT_TRUE(SendMessageTimeoutW(grid, LVM_SETCOLUMNWIDTH, 2, 200, SMTO_NORMAL, 5000, &ignored));
          break;
        case kPageUp:  // the first goes to the top of the page, the second a page up
          PostKey(grid, VK_PRIOR);
          PostKey(grid, VK_PRIOR);
          break;
        case kWheel: {
          RECT gr{};
          GetWindowRect(grid, &gr);
          PostMessageW(grid, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                       MAKELPARAM((gr.left + gr.right) / 2, (gr.top + gr.bottom) / 2));
          break;
        }
        case kScrollBar:
          SendMessageW(grid, WM_VSCROLL, SB_LINEUP, 0);
          break;
        case kTaller: {
          RECT wr{};
          GetWindowRect(run.w.form, &wr);
          resize(wr.bottom - wr.top + c.taller);
          break;
        }
      }
      if (c.fit) {
        ASSERT_TRUE(WaitUntil([&] { return !scrollBar(); }))
            << "the scroll bar stays; \"Before\" is " << GridColumnWidth(grid, 2) << " wide";
      }
      ASSERT_TRUE(WaitUntil([&] { return top() < before; })) << "the rows did not move from " << before;
      EXPECT_TRUE(WaitUntil([&] { return (off = screen.Off()).empty(); }))
          << "once they moved to " << top() << ": " << off;
    }
    run.Close();
  }
};

TEST_F(GridMoves, ALongListStaysTrueInBothViews) {
  Check(100000, {
                    {"the divider of \"Before\" double-clicked", kDividerDoubleClick, true},
                    {"\"Before\" narrowed by LVM_SETCOLUMNWIDTH", kSetColumnWidth, true},
                    {"Page Up twice", kPageUp},
                    {"the wheel", kWheel},
                    {"the scroll bar's arrow", kScrollBar},
                    {"the window 60 px taller", kTaller, false, 60},
                    {"the window 100 px taller", kTaller, false, 100},
                    {"the window 130 px taller", kTaller, false, 130},
                    {"the window 200 px shorter, End, then 200 px taller", kTaller, false, 200, 200},
                });
}

TEST_F(GridMoves, AShortListStaysTrueInBothViews) {
  Check(30, {
                {"the window 200 px shorter, End, then 200 px taller", kTaller, false, 200, 200},
                {"the window 100 px shorter, End, then 100 px taller", kTaller, false, 100, 100},
                {"the window 100 px shorter, then the divider of \"Before\" double-clicked",
                 kDividerDoubleClick, true, 0, 100},
            });
}

}  // namespace
