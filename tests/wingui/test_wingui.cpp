// The window layer in-process: key handling and modal results, anchoring,
// tab sheets, spin edits, the grid's row colours and the clipboard. Input is
// posted before ShowModal, so the form's own loop handles it.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "wingui.h"

using namespace wingui;

namespace {

// Posted rather than sent, so the keys wait in the queue until the form's own loop handles them.
// The low bit sets a repeat count of one, and the key-up also sets bits 30 and 31, which mark the
// key as down before and now released.
void PostKey(HWND target, UINT vk) {
  PostMessageW(target, WM_KEYDOWN, vk, 1);
  PostMessageW(target, WM_KEYUP, vk, 1 | (1u << 30) | (1u << 31));
}

// The members start in the order they are declared, so `form` exists before the later members add
// their controls to it. `ok` is the default button and `cancel` the cancel button, and both hold
// the bottom right corner.
struct SmallForm {
  Form form{{.caption = "t", .clientWidth = 300, .clientHeight = 200, .sizeable = true}};
  wingui::Edit* edit = form.Add<wingui::Edit>({.bounds = {10, 10, 200, 24}});
  Button* other = form.Add<Button>({.bounds = {10, 100, 80, 28}, .text = "other"});
  // Its Ok result is what Enter in the edit ends the loop with, because `isDefault` makes it the
  // button that Enter reaches when no other button has the focus.
  Button* ok = form.Add<Button>(
      {.bounds = {120, 160, 80, 28}, .text = "ok", .isDefault = true, .modalResult = ModalResult::Ok,
       .anchors = AnchorRight | AnchorBottom});
  // `isCancel` ties Escape to this button, so Escape ends the loop with Cancel.
  Button* cancel = form.Add<Button>({.bounds = {210, 160, 80, 28},
                                     .text = "cancel",
                                     .isCancel = true,
                                     .modalResult = ModalResult::Cancel,
                                     .anchors = AnchorRight | AnchorBottom});
};

// Each case builds a new form and posts its input before ShowModal. It then checks the result,
// whether `other` was clicked, and that the form is hidden once the loop ends.
TEST(WinGui, KeysAndCloseBoxEndTheModalLoop) {
  struct Case {
    const char* what;
    std::function<void(SmallForm&)> act;
    ModalResult result;
    bool otherClicked;
  };
  const Case cases[] = {
      {"Enter in the edit", [](SmallForm& f) { PostKey(f.edit->Handle(), VK_RETURN); },
       ModalResult::Ok, false},
      {"Escape", [](SmallForm& f) { PostKey(f.edit->Handle(), VK_ESCAPE); }, ModalResult::Cancel,
       false},
      {"close box", [](SmallForm& f) { PostMessageW(f.form.Handle(), WM_CLOSE, 0, 0); },
       ModalResult::Close, false},
      // Enter on a focused button is that button's click, not the default's.
      {"Enter on another button",
       [](SmallForm& f) {
         // Enter on `other` clicks it but does not end the loop, so the Escape posted after it is
         // what ends it. Without the Escape, ShowModal would not return, and the expected result
         // is Cancel rather than Ok.
         PostKey(f.other->Handle(), VK_RETURN);
         PostKey(f.edit->Handle(), VK_ESCAPE);
       },
       ModalResult::Cancel, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmallForm f;
    bool clicked = false;
    // `clicked` is captured by reference and lives on the stack for the whole of ShowModal, so the
    // handler can set it while the loop runs.
    f.other->OnClick = [&] { clicked = true; };
    c.act(f);
    EXPECT_EQ(f.form.ShowModal(), c.result);
    EXPECT_EQ(clicked, c.otherClicked);
    // The style of the window is read after the loop, so this checks that the window is hidden,
    // not that it is destroyed.
    EXPECT_FALSE(IsWindowVisible(f.form.Handle()));
  }
}

TEST(WinGui, CloseQueryCanKeepTheFormOpen) {
  SmallForm f;
  int asked = 0;
  // The first question gives 1 > 1, false, and keeps the form open. The second gives 2 > 1, true,
  // and lets it close.
  f.form.OnCloseQuery = [&] { return ++asked > 1; };
  // Both closes are queued before the loop starts. The first is refused, and only the second ends
  // ShowModal, so `asked` must end at 2.
  PostMessageW(f.form.Handle(), WM_CLOSE, 0, 0);
  PostMessageW(f.form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(f.form.ShowModal(), ModalResult::Close);
  EXPECT_EQ(asked, 2);
}

TEST(WinGui, AnchoredControlsFollowTheEdges) {
  Form form({.caption = "t", .clientWidth = 400, .clientHeight = 300, .sizeable = true});
  auto* pages = form.Add<PageControl>({.bounds = {12, 12, 376, 230}, .anchors = AnchorAll});
  auto* button = form.Add<Button>(
      {.bounds = {300, 256, 88, 28}, .text = "b", .anchors = AnchorRight | AnchorBottom});
  auto* label = form.Add<Label>({.bounds = {12, 256, 100, 22}, .text = "l",
                                 .anchors = AnchorLeft | AnchorBottom});
  TabSheet* sheet = pages->AddSheet("one");
  auto* wide = sheet->Add<wingui::Edit>(
      {.bounds = {8, 8, 200, 24}, .anchors = AnchorLeft | AnchorTop | AnchorRight});
  // The width of the sheet is taken before the resize, so that its growth can be measured against
  // the growth of the page control.
  RECT before{};
  GetClientRect(sheet->ClientHandle(), &before);

  RECT wr{};
  GetWindowRect(form.Handle(), &wr);
  // The outer size grows by 100 × 50, and SWP_NOMOVE keeps the position. The expectations below
  // read this as a client area grown by the same amounts.
  SetWindowPos(form.Handle(), nullptr, 0, 0, wr.right - wr.left + 100, wr.bottom - wr.top + 50,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // All four anchors stretch the page control: 376 + 100 = 476 wide and 230 + 50 = 280 high.
  EXPECT_EQ(pages->GetBounds().width, 476);
  EXPECT_EQ(pages->GetBounds().height, 280);
  // Anchored right and bottom, the button moves without resizing: 300 + 100 = 400 and 256 + 50 =
  // 306.
  EXPECT_EQ(button->GetBounds().left, 400);
  EXPECT_EQ(button->GetBounds().top, 306);
  // Anchored left and bottom, the label keeps its left edge at 12 and only moves down to 306.
  EXPECT_EQ(label->GetBounds().left, 12);
  EXPECT_EQ(label->GetBounds().top, 306);
  RECT after{};
  GetClientRect(sheet->ClientHandle(), &after);
  EXPECT_EQ(after.right - before.right, 100) << "the sheet fills the grown page control";
  // The edit is anchored on both sides inside the sheet, so it widens with the sheet: 200 + 100 =
  // 300.
  EXPECT_EQ(wide->GetBounds().width, 300);
}

TEST(WinGui, OnlyTheActiveSheetIsShown) {
  Form form({.caption = "t", .clientWidth = 400, .clientHeight = 300});
  auto* pages = form.Add<PageControl>({.bounds = {0, 0, 400, 300}});
  TabSheet* a = pages->AddSheet("a");
  TabSheet* b = pages->AddSheet("b");
  auto* onB = b->Add<CheckBox>({.bounds = {8, 8, 100, 24}, .text = "on b"});
  EXPECT_EQ(pages->ActiveIndex(), 0);
  // The WS_VISIBLE bit is tested rather than IsWindowVisible, because the form is never shown, and
  // IsWindowVisible would report every child as hidden.
  EXPECT_TRUE(GetWindowLongPtrW(a->ClientHandle(), GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(GetWindowLongPtrW(b->ClientHandle(), GWL_STYLE) & WS_VISIBLE);
  pages->SetActiveIndex(1);
  EXPECT_FALSE(GetWindowLongPtrW(a->ClientHandle(), GWL_STYLE) & WS_VISIBLE);
  EXPECT_TRUE(GetWindowLongPtrW(b->ClientHandle(), GWL_STYLE) & WS_VISIBLE);
  // Events of controls on a sheet reach their handlers.
  int changes = 0;
  onB->OnChange = [&] { ++changes; };
  // BM_CLICK sends the click through the control's parent chain on the sheet. One click must reach
  // OnChange exactly once and leave the box checked.
  SendMessageW(onB->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(onB->Checked());
}

TEST(WinGui, GroupBoxHoldsItsControls) {
  Form form({.caption = "t", .clientWidth = 400, .clientHeight = 300});
  auto* group = form.Add<GroupBox>({.bounds = {12, 12, 300, 100}, .text = "zone"});
  auto* combo = group->Add<ComboBox>({.bounds = {16, 24, 200, 24}, .items = {"x", "y"}});
  auto* check = group->Add<CheckBox>({.bounds = {16, 56, 200, 24}, .text = "c"});
  int changes = 0;
  check->OnChange = [&] { ++changes; };
  // Controls added to the group become children of the group box's own window, not of the form.
  EXPECT_EQ(GetParent(combo->Handle()), group->Handle());
  EXPECT_EQ(group->Text(), "zone");
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Text(), "y");
  EXPECT_EQ(combo->Count(), 2);
  // The click's notification goes first to the group box, its parent, and the handler must still
  // run.
  SendMessageW(check->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(changes, 1) << "events pass through the group box";
}

TEST(WinGui, SpinEditKeepsItsRange) {
  Form form({.caption = "t", .clientWidth = 300, .clientHeight = 100});
  auto* spin = form.Add<SpinEdit>({.bounds = {10, 10, 120, 24}, .minValue = 1, .maxValue = 3600, .value = 30});
  EXPECT_EQ(spin->Value(), 30);
  // Text above the range clamps to `maxValue`, so 99999 gives 3600.
  spin->SetText("99999");
  EXPECT_EQ(spin->Value(), 3600);
  // Empty text clamps to `minValue`, here 1.
  spin->SetText("");
  EXPECT_EQ(spin->Value(), 1);
  // SetValue clamps as well, and the shown text follows the clamped value.
  spin->SetValue(0);
  EXPECT_EQ(spin->Text(), "1");
}

TEST(WinGui, GridAsksForEachRowsColour) {
  Form form({.caption = "t", .clientWidth = 400, .clientHeight = 300});
  auto* grid = form.Add<StringGrid>(
      {.bounds = {0, 0, 400, 300}, .columns = {{"kind", 90}, {"where", 150}}});
  std::vector<int> asked;
  grid->RowColor = [&](int row) {
    asked.push_back(row);
    // Row 0 gets its own colour, and every other row leaves the colour to the view.
    return row == 0 ? RGB(232, 248, 232) : CLR_DEFAULT;
  };
  // The cells are UTF-8 with a two-byte character, and Cell must hand the same bytes back.
  EXPECT_EQ(grid->AddRow({"added", "\xC2\xA7 1"}), 0);
  EXPECT_EQ(grid->AddRow({"removed", "\xC2\xA7 2"}), 1);
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->Cell(1, 1), "\xC2\xA7 2");
  // SW_SHOWNA shows the form without activating it. UpdateWindow then paints the grid at once, so
  // RowColor has run for both rows before the checks.
  ShowWindow(form.Handle(), SW_SHOWNA);
  UpdateWindow(grid->Handle());
  EXPECT_NE(std::find(asked.begin(), asked.end(), 0), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), 1), asked.end());
}

// A cell as a list view hands it to any reader, one outside the process too.
std::wstring ViewText(HWND view, int row, int col) {
  wchar_t buf[64] = {};
  LVITEMW it{};
  it.iSubItem = col;
  it.pszText = buf;
  it.cchTextMax = 64;
  // The message copies at most `cchTextMax` units into `buf` and returns how many it copied. A
  // count of zero or less gives an empty string.
  LRESULT n = SendMessageW(view, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&it));
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// Rows of the caller's data: however many there are, the views ask only for
// the rows they show; every cell still reads from the data, through the grid
// and through either view, and a NUL shows instead of ending the text.
TEST(WinGui, GridShowsRowsOfTheCallersDataOnDemand) {
  Form form({.caption = "t", .clientWidth = 400, .clientHeight = 300});
  auto* grid = form.Add<StringGrid>({.bounds = {0, 0, 400, 300},
                                     .columns = {{"kind", 90}, {"where", 150}},
                                     .fixedColumns = 1});
  // The fixed column is a second list view, a child of the grid's own view.
  HWND fixed = FindWindowExW(grid->Handle(), nullptr, WC_LISTVIEWW, nullptr);
  ASSERT_NE(fixed, nullptr);
  std::set<int> asked, coloured;
  grid->CellText = [&](int row, int col) {
    asked.insert(row);
    // The length 3 is needed, because a string built from the literal alone would stop at the NUL
    // and keep only "a".
    if (row == 7 && col == 1) return std::string("a\0b", 3);
    return "r" + std::to_string(row) + "c" + std::to_string(col);
  };
  grid->RowColor = [&](int row) {
    coloured.insert(row);
    return CLR_DEFAULT;
  };
  const int n = 1000000;
  grid->SetRowCount(n);
  EXPECT_EQ(grid->RowCount(), n);
  // Both the grid's view and the fixed view report all million rows, so the fixed column scrolls
  // in step with the grid.
  for (HWND view : {grid->Handle(), fixed}) EXPECT_EQ(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0), n);
  ShowWindow(form.Handle(), SW_SHOWNA);
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ASSERT_FALSE(asked.empty()) << "nothing was shown";
  // A 300-pixel view shows far fewer than 50 rows. A larger row number here would mean the rows
  // were fetched eagerly.
  EXPECT_LT(*asked.rbegin(), 50) << "only rows in view are asked for";
  EXPECT_TRUE(coloured.count(0));
  EXPECT_LT(*coloured.rbegin(), 50);

  // Cell reads through CellText directly, so the last row answers without ever having been
  // painted.
  EXPECT_EQ(grid->Cell(n - 1, 1), "r999999c1");
  EXPECT_EQ(grid->Cell(7, 1), std::string("a\0b", 3)) << "the grid hands back the data as given";
  // Row n is one past the end, and it reads as empty text instead of calling CellText.
  EXPECT_EQ(grid->Cell(n, 0), "");
  EXPECT_EQ(ViewText(grid->Handle(), n - 1, 1), L"r999999c1");
  EXPECT_EQ(ViewText(grid->Handle(), 7, 1), L"a\u2400b");
  EXPECT_EQ(ViewText(fixed, n - 1, 0), L"r999999c0");

  // Typing in the view finds a row by its first cell, as in a list of its own.
  grid->SetRowCount(100);
  LVFINDINFOW find{};
  find.flags = LVFI_PARTIAL | LVFI_WRAP;
  find.psz = L"R12C";
  // The search starts after row 5 and matches the start of the first cell without regard to case.
  // "R12C" therefore matches "r12c0" at row 12, since rows 120 and above do not exist among the
  // 100.
  EXPECT_EQ(SendMessageW(grid->Handle(), LVM_FINDITEMW, 5, reinterpret_cast<LPARAM>(&find)), 12);
  find.psz = L"r3c0";
  find.flags = LVFI_STRING | LVFI_WRAP;
  // An exact match for row 3 lies before the start at 5, so LVFI_WRAP must carry the search past
  // row 99 and back to the top.
  EXPECT_EQ(SendMessageW(grid->Handle(), LVM_FINDITEMW, 5, reinterpret_cast<LPARAM>(&find)), 3)
      << "round the end";
  find.psz = L"none";
  EXPECT_EQ(SendMessageW(grid->Handle(), LVM_FINDITEMW, -1, reinterpret_cast<LPARAM>(&find)), -1);

  grid->SetRowCount(2);
  // Shrinking the count must reach both views, not only the grid's own.
  for (HWND view : {grid->Handle(), fixed}) EXPECT_EQ(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(ViewText(fixed, 1, 0), L"r1c0");
  grid->Clear();
  EXPECT_EQ(grid->RowCount(), 0);
  EXPECT_EQ(SendMessageW(fixed, LVM_GETITEMCOUNT, 0, 0), 0);
}

// Sizing a column to its content asks only for the rows in view, however
// many rows there are: a double click on a divider of the grid's header or
// the fixed column's, the view's own sizing asked by message, and Ctrl with
// the keypad's plus sign, which sizes every column.
TEST(WinGui, GridFitsColumnsToTheRowsInView) {
  Form form({.caption = "t", .clientWidth = 400, .clientHeight = 300});
  auto* grid = form.Add<StringGrid>(
      {.bounds = {0, 0, 400, 300},
       .columns = {{"kind", 90}, {"a much longer title", 150}, {"last", 60}},
       .fixedColumns = 1});
  const HWND view = grid->Handle();
  const HWND fixed = FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr);
  ASSERT_NE(fixed, nullptr);
  const int n = 1000000;
  const std::string longest(200, 'W');
  std::set<int> asked;
  grid->CellText = [&](int row, int col) {
    asked.insert(row);
    // If any sizing read this row, the column would grow past the width of 200 W's. The last check
    // of each case rules that out.
    if (row == n - 1) return longest;  // never in view
    // Column 1 is empty in every row, so only its title can set its width.
    if (col == 1) return std::string();
    return row == 5 ? std::string("the widest in view") : "r" + std::to_string(row);
  };
  grid->SetRowCount(n);
  ShowWindow(form.Handle(), SW_SHOWNA);
  UpdateWindow(view);
  auto textWidth = [&](const wchar_t* text) {
    return static_cast<int>(SendMessageW(view, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text)));
  };
  auto width = [&](int col) { return static_cast<int>(SendMessageW(view, LVM_GETCOLUMNWIDTH, col, 0)); };
  // The double click lands 2 pixels inside the right edge of the item, which is on its divider, at
  // half its height. The columns are first narrowed to 30 pixels, so that point stays inside the
  // item.
  auto doubleClick = [](HWND listView, int col) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(listView, LVM_GETHEADER, 0, 0));
    RECT item{};
    SendMessageW(header, HDM_GETITEMRECT, col, reinterpret_cast<LPARAM>(&item));
    SendMessageW(header, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(item.right - 2, item.bottom / 2));
  };
  const int widest = textWidth(L"the widest in view");
  const int header = textWidth(L"a much longer title");
  RECT client{};
  GetClientRect(view, &client);
  // For example, with a client 400 pixels wide and no scroll bar, the last column must reach 400 −
  // 60 = 340.
  const int rest = client.right - 30 - 30;  // right of the first two columns, narrowed
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<int> cols;   // narrowed first
    std::vector<int> least;  // the width each must reach at least
  };
  const Case cases[] = {
      {"the fixed column's divider", [&] { doubleClick(fixed, 0); }, {0}, {widest}},
      {"a divider of the grid", [&] { doubleClick(view, 0); }, {0}, {widest}},
      {"a divider over empty cells: the title", [&] { doubleClick(view, 1); }, {1}, {header}},
      {"the view's sizing", [&] { SendMessageW(view, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE); }, {2},
       {textWidth(L"r10")}},
      {"the fixed view's sizing", [&] { ListView_SetColumnWidth(fixed, 0, LVSCW_AUTOSIZE); },
       {0}, {widest}},
      {"the last column with its title fills the rest",
       [&] { SendMessageW(view, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE_USEHEADER); }, {2}, {rest}},
      {"Ctrl and plus",
       [&] {
         BYTE keys[256] = {};
         // The whole keyboard state is read first, so only Ctrl changes. Because SendMessageW
         // handles the key at once, the view sees Ctrl held while it does.
         GetKeyboardState(keys);
         keys[VK_CONTROL] = 0x80;
         SetKeyboardState(keys);
         SendMessageW(view, WM_KEYDOWN, VK_ADD, 1);
         // Ctrl is released again, so the next case and later tests do not see it held.
         keys[VK_CONTROL] = 0;
         SetKeyboardState(keys);
       },
       {0, 1, 2}, {widest, header, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Narrower than what they show, wide enough for a divider at the edge.
    for (int col = 0; col < 3; ++col) SendMessageW(view, LVM_SETCOLUMNWIDTH, col, 30);
    asked.clear();
    c.act();
    ASSERT_FALSE(asked.empty()) << "nothing measured";
    // Only rows in view may be measured, whatever sizing was asked for.
    EXPECT_LT(*asked.rbegin(), 60) << "a row out of view was asked for";
    for (size_t k = 0; k < c.cols.size(); ++k) {
      EXPECT_GE(width(c.cols[k]), c.least[k]) << "column " << c.cols[k];
      EXPECT_GT(width(c.cols[k]), 30) << "column " << c.cols[k];
      // Every width stays below the width of 200 W's. This shows that row n − 1, the only row with
      // that text, was not measured.
      EXPECT_LT(width(c.cols[k]), textWidth(std::wstring(longest.begin(), longest.end()).c_str()))
          << "column " << c.cols[k];
    }
    // After each case, column 0 of the fixed view has the same width as column 0 of the grid.
    EXPECT_EQ(SendMessageW(fixed, LVM_GETCOLUMNWIDTH, 0, 0), width(0)) << "the fixed column follows";
  }
}

TEST(WinGui, MemoAndClipboardKeepTheText) {
  Form form({.caption = "t", .clientWidth = 300, .clientHeight = 200});
  auto* memo = form.Add<Memo>({.bounds = {0, 0, 300, 200}, .text = "a\nb", .readOnly = true});
  // The memo stores line breaks as CR LF, so "\n" reads back as "\r\n".
  EXPECT_EQ(memo->Text(), "a\r\nb");
  EXPECT_TRUE(GetWindowLongPtrW(memo->Handle(), GWL_STYLE) & WS_VSCROLL);
  // The text mixes CR LF with multibyte UTF-8 characters, so the round trip through the clipboard
  // must keep both the line breaks and the encoding.
  const std::string text = "Zeile 1\r\n\xE2\x80\x93 Stra\xC3\x9F" "e";
  ASSERT_TRUE(SetClipboardText(text));
  EXPECT_EQ(GetClipboardText(), text);
}

// Positions are written as at 96 DPI; at other DPIs they and the fonts grow
// together, so a text sized to fit at 96 DPI still fits.
TEST(WinGui, PositionsAndFontsFollowTheDpi) {
  const std::string text = "Nach Bedeutung (semantisch)";
  const int fit96 = [&] {
    OverrideDpi(96);
    // The width is measured at 96 DPI plus 4 pixels of slack, and it is used at every DPI as if it
    // were a 96-DPI bound.
    return TextWidth(text) + 4;
  }();
  for (int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    OverrideDpi(dpi);
    {
      Form form({.caption = "t", .clientWidth = 400, .clientHeight = 300});
      RECT client{};
      GetClientRect(form.Handle(), &client);
      // For example, at 144 DPI 400 becomes 600 and 16 becomes 24.
      auto at = [dpi](int v) { return MulDiv(v, dpi, 96); };
      EXPECT_EQ(client.right, at(400));
      EXPECT_EQ(client.bottom, at(300));
      auto* label = form.Add<Label>({.bounds = {16, 20, fit96, 22}, .text = text});
      auto* grid = form.Add<StringGrid>({.bounds = {0, 60, 400, 200}, .columns = {{"kind", 90}}});
      const Bounds b = label->GetBounds();
      EXPECT_EQ(b.left, at(16));
      EXPECT_EQ(b.top, at(20));
      // For example, at 192 DPI the bottom edge must be at(42) = 84, which is at(20) + at(22).
      EXPECT_EQ(b.top + b.height, at(42)) << "edges are scaled, so neighbours stay neighbours";
      EXPECT_EQ(SendMessageW(grid->Handle(), LVM_GETCOLUMNWIDTH, 0, 0), at(90));

      WindowDC dc(label->Handle());
      SelectScope font(dc.get(), reinterpret_cast<HFONT>(SendMessageW(label->Handle(), WM_GETFONT, 0, 0)));
      SIZE size{};
      std::wstring w(text.begin(), text.end());
      GetTextExtentPoint32W(dc.get(), w.c_str(), static_cast<int>(w.size()), &size);
      // The label's font grew with the DPI, yet the text still fits in a width sized at 96 DPI.
      EXPECT_LE(size.cx, b.width) << "the text fits its label";
      TEXTMETRICW tm{};
      GetTextMetricsW(dc.get(), &tm);
      EXPECT_LE(tm.tmHeight, b.height);
    }
  }
  // The override is set back to 0 after the loop, as the other DPI tests in this file also do.
  OverrideDpi(0);
}

TEST(WinGui, RowsOfLabelAndControlAreWrittenAsAList) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    OverrideDpi(dpi);
    {
      Form form({.caption = "t", .clientWidth = 400, .clientHeight = 300});
      const std::vector<std::string> labels = {"Name:", "A much longer label:"};
      // LabelColumn gives one width for all labels, so every control starts at the same left edge.
      const int column = LabelColumn(labels);
      RowLayout rows(form, {.left = 10, .top = 10, .labelWidth = column});
      auto* name = rows.Add<wingui::Edit>(labels[0], {.text = "n"});
      Label* nameLabel = rows.LastLabel();
      auto* kind = rows.Add<ComboBox>(labels[1], {.bounds = {0, 0, 120, 0}, .items = {"a"}});
      rows.Skip(4);
      auto* on = rows.AddWide<CheckBox>({.text = "on"});
      auto* test = rows.AddIndented<Button>({.bounds = {0, 0, 100, 28}, .text = "test"});
      // Each row adds its height and an 8-pixel gap, and Skip adds 4: 10 + 32 + 32 + 4 + 32 + 36 =
      // 146.
      EXPECT_EQ(rows.Top(), 10 + 24 + 8 + 24 + 8 + 4 + 24 + 8 + 28 + 8);

      auto at = [](int v) { return MulDiv(v, Dpi(), 96); };
      // Controls start after the label column and an 8-pixel gap.
      const int controlLeft = 10 + column + 8;
      struct Expect {
        Control* c;
        int left, top, right, bottom;  // as at 96 DPI
      };
      // The edit and the check box end at 390, which is 10 pixels from the 400-wide client. The
      // combo box keeps its own 120 and the button its own 100. The check box starts at the left
      // margin, and the button starts at the controls' left edge.
      const Expect table[] = {
          {nameLabel, 10, 10, 10 + column, 34},
          {name, controlLeft, 10, 390, 34},
          {kind, controlLeft, 42, controlLeft + 120, 66},
          {on, 10, 78, 390, 102},
          {test, controlLeft, 110, controlLeft + 100, 138},
      };
      for (const auto& e : table) {
        Bounds b = e.c->GetBounds();
        EXPECT_EQ(b.left, at(e.left));
        EXPECT_EQ(b.top, at(e.top));
        EXPECT_EQ(b.left + b.width, at(e.right));
        if (e.c != kind) {  // a combo box's window includes its drop-down list
          EXPECT_EQ(b.top + b.height, at(e.bottom));
        }
      }
      EXPECT_EQ(nameLabel->Text(), "Name:");
      // SS_CENTERIMAGE centres the single line of the label against its 24-pixel row.
      EXPECT_TRUE(GetWindowLongPtrW(nameLabel->Handle(), GWL_STYLE) & SS_CENTERIMAGE);
      // The label column holds the longer label in the font at this DPI.
      Label* longLabel = form.Add<Label>({.bounds = {10, 200, column, 24}, .text = labels[1]});
      WindowDC dc(longLabel->Handle());
      SelectScope font(dc.get(), MessageFont());
      SIZE size{};
      // 20 is the number of characters in the literal, so the whole label is measured in the
      // message font at this DPI.
      GetTextExtentPoint32W(dc.get(), L"A much longer label:", 20, &size);
      EXPECT_LE(size.cx, longLabel->GetBounds().width);
    }
  }
  OverrideDpi(0);
}

}  // namespace
