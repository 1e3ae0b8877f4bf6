// The plain controls of the window layer.
#include "wingui.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "winutil.h"

namespace wingui {

namespace {

const DWORD kTab = WS_VISIBLE | WS_TABSTOP | WS_GROUP;

std::wstring LinesForEdit(const std::string& utf8) {
  std::wstring in = Utf8ToWide(utf8), out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == L'\n' && (i == 0 || in[i - 1] != L'\r')) out += L'\r';
    out += in[i];
  }
  return out;
}

std::string ListText(HWND h, UINT lenMsg, UINT getMsg, int index) {
  LRESULT n = SendMessageW(h, lenMsg, index, 0);
  if (n < 0) return {};
  std::wstring w(static_cast<size_t>(n) + 1, L'\0');
  n = SendMessageW(h, getMsg, index, reinterpret_cast<LPARAM>(w.data()));
  w.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return WideToUtf8(w);
}

// An edit that cannot be typed into asks with WM_CTLCOLORSTATIC; it takes the
// system's disabled look, never its parent's background (a tab page is white,
// as white as an edit that can be typed into).
HBRUSH DisabledEditBackground(HWND edit, HDC dc) {
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetTextColor(dc, GetSysColor(IsWindowEnabled(edit) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  return GetSysColorBrush(COLOR_BTNFACE);
}

}  // namespace

void Label::Build(Container& p, const Args& a) {
  DWORD style = WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX | SS_NOTIFY;
  if (a.centerVertically) style |= SS_CENTERIMAGE;
  textColor_ = a.textColor;
  Create(p, WC_STATICW, Utf8ToWide(a.text), style, 0, a.bounds, a.anchors, a.bold);
  if (!a.hint.empty()) SetHint(a.hint);
}

HBRUSH Label::Background(HDC dc) {
  if (textColor_ == CLR_DEFAULT) return nullptr;
  SetTextColor(dc, textColor_);
  return ParentBackground(dc);
}

void Edit::Build(Container& p, const Args& a) {
  DWORD style = kTab | ES_AUTOHSCROLL | (a.passwordChar ? ES_PASSWORD : 0) |
                (a.readOnly ? ES_READONLY : 0);
  Create(p, WC_EDITW, Utf8ToWide(a.text), style, WS_EX_CLIENTEDGE, a.bounds, a.anchors);
  if (a.passwordChar) SendMessageW(hwnd_, EM_SETPASSWORDCHAR, a.passwordChar, 0);
  if (!a.hint.empty()) SetHint(a.hint);
}

void Edit::HandleCommand(WORD code) {
  if (code == EN_CHANGE && OnChange) OnChange();
}

HBRUSH Edit::Background(HDC dc) { return DisabledEditBackground(hwnd_, dc); }

void Memo::Build(Container& p, const Args& a) {
  DWORD style = kTab | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL |
                (a.readOnly ? ES_READONLY : ES_WANTRETURN);
  Create(p, WC_EDITW, LinesForEdit(a.text), style, WS_EX_CLIENTEDGE, a.bounds, a.anchors);
  if (!a.hint.empty()) SetHint(a.hint);
}

void Memo::SetText(const std::string& utf8) { SetWindowTextW(hwnd_, LinesForEdit(utf8).c_str()); }

HBRUSH Memo::Background(HDC dc) {
  if (!IsWindowEnabled(hwnd_)) return DisabledEditBackground(hwnd_, dc);
  // A read-only memo (an output log) still reads as a text area.
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  return GetSysColorBrush(COLOR_WINDOW);
}

void Button::Build(Container& p, const Args& a) {
  modalResult_ = a.modalResult;
  Create(p, WC_BUTTONW, Utf8ToWide(a.text), kTab | (a.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
         0, a.bounds, a.anchors);
  if (a.isDefault) form_->SetDefaultButton(this);
  if (a.isCancel) form_->SetCancelButton(this);
  if (!a.hint.empty()) SetHint(a.hint);
}

void Button::HandleCommand(WORD code) {
  if (code == BN_CLICKED) Click();
}

void Button::Click() {
  if (OnClick) OnClick();
  if (modalResult_ != ModalResult::None) form_->Close(modalResult_);
}

void CheckBox::Build(Container& p, const Args& a) {
  Create(p, WC_BUTTONW, Utf8ToWide(a.text), kTab | BS_AUTOCHECKBOX, 0, a.bounds, a.anchors);
  SetChecked(a.checked);
  if (!a.hint.empty()) SetHint(a.hint);
}

bool CheckBox::Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::SetChecked(bool on) {
  SendMessageW(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CheckBox::HandleCommand(WORD code) {
  if (code == BN_CLICKED && OnChange) OnChange();
}

void RadioButton::Build(Container& p, const Args& a) {
  // A run of radio buttons is one group for the arrow keys.
  bool first = dynamic_cast<RadioButton*>(LastChildOf(p)) == nullptr;
  DWORD style = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | (first ? WS_GROUP : 0);
  Create(p, WC_BUTTONW, Utf8ToWide(a.text), style, 0, a.bounds, a.anchors);
  if (a.checked) SetChecked(true);
  if (!a.hint.empty()) SetHint(a.hint);
}

void RadioButton::SetChecked(bool on) {
  if (on) {
    for (Control* c : parent_->Children())
      if (auto* r = dynamic_cast<RadioButton*>(c); r && r != this) {
        SendMessageW(r->hwnd_, BM_SETCHECK, BST_UNCHECKED, 0);
        r->last_ = false;
      }
  }
  CheckBox::SetChecked(on);
  last_ = on;
}

void RadioButton::HandleCommand(WORD code) {
  // Focus alone can notify a click without checking; only a checked button
  // changes the choice.
  if (code != BN_CLICKED || !Checked()) return;
  std::vector<RadioButton*> changed;
  for (Control* c : parent_->Children()) {
    auto* r = dynamic_cast<RadioButton*>(c);
    if (!r) continue;
    bool on = r == this;
    if (r != this && r->Checked()) SendMessageW(r->hwnd_, BM_SETCHECK, BST_UNCHECKED, 0);
    if (r->last_ != on) {
      r->last_ = on;
      changed.push_back(r);
    }
  }
  for (RadioButton* r : changed)
    if (r->OnChange) r->OnChange();
}

void ListBox::Build(Container& p, const Args& a) { BuildList(p, a, 0); }

void ListBox::BuildList(Container& p, const Args& a, DWORD extraStyle) {
  DWORD style = kTab | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | extraStyle;
  Create(p, WC_LISTBOXW, L"", style, WS_EX_CLIENTEDGE, a.bounds, a.anchors);
  for (const auto& item : a.items) AddItem(item);
  if (!a.hint.empty()) SetHint(a.hint);
}

int ListBox::Count() const { return static_cast<int>(SendMessageW(hwnd_, LB_GETCOUNT, 0, 0)); }

void ListBox::Clear() { SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0); }

void ListBox::AddItem(const std::string& utf8) {
  std::wstring w = Utf8ToWide(utf8);
  LRESULT i = SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
  if (i >= 0) SendMessageW(hwnd_, LB_SETITEMDATA, i, 0);
}

std::string ListBox::Item(int index) const {
  return ListText(hwnd_, LB_GETTEXTLEN, LB_GETTEXT, index);
}

int ListBox::ItemIndex() const { return static_cast<int>(SendMessageW(hwnd_, LB_GETCURSEL, 0, 0)); }

void ListBox::SetItemIndex(int index) { SendMessageW(hwnd_, LB_SETCURSEL, index, 0); }

void ListBox::HandleCommand(WORD code) {
  if (code == LBN_SELCHANGE && OnSelect) OnSelect();
  if (code == LBN_DBLCLK && OnDoubleClick) OnDoubleClick();
}

void CheckListBox::Build(Container& p, const Args& a) {
  BuildList(p, a, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
  TEXTMETRICW tm{};
  {
    WindowDC dc(hwnd_);
    SelectScope font(dc.get(), MessageFont());
    GetTextMetricsW(dc.get(), &tm);
  }
  itemHeight_ = std::max<int>(tm.tmHeight + Scale(4), Scale(17));
  SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, itemHeight_);
  SetWindowSubclass(hwnd_, &CheckListBox::SubProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

bool CheckListBox::Checked(int index) const {
  LRESULT d = SendMessageW(hwnd_, LB_GETITEMDATA, index, 0);
  return d != LB_ERR && d != 0;
}

void CheckListBox::SetChecked(int index, bool on) {
  if (index < 0 || index >= Count()) return;
  SendMessageW(hwnd_, LB_SETITEMDATA, index, on ? 1 : 0);
  RECT rc{};
  if (SendMessageW(hwnd_, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rc)) != LB_ERR)
    InvalidateRect(hwnd_, &rc, TRUE);
}

void CheckListBox::Toggle(int index) {
  SetChecked(index, !Checked(index));
  if (OnItemCheck) OnItemCheck(index);
}

LRESULT CALLBACK CheckListBox::SubProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                       DWORD_PTR ref) {
  auto* self = reinterpret_cast<CheckListBox*>(ref);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      LRESULT hit = SendMessageW(h, LB_ITEMFROMPOINT, 0, lp);
      LRESULT r = DefSubclassProc(h, msg, wp, lp);
      // Only a click on the box itself toggles; the text selects.
      if (HIWORD(hit) == 0 && GET_X_LPARAM(lp) < self->BoxSize() + Scale(5))
        self->Toggle(LOWORD(hit));
      return r;
    }
    case WM_CHAR:
      if (wp == L' ') {
        int caret = static_cast<int>(SendMessageW(h, LB_GETCARETINDEX, 0, 0));
        if (caret >= 0 && caret < self->Count()) self->Toggle(caret);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(h, &CheckListBox::SubProc, 1);
      break;
  }
  return DefSubclassProc(h, msg, wp, lp);
}

bool CheckListBox::HandleDrawItem(DRAWITEMSTRUCT* dis) {
  HDC dc = dis->hDC;
  RECT rc = dis->rcItem;
  bool enabled = IsWindowEnabled(hwnd_) != FALSE;
  bool selected = (dis->itemState & ODS_SELECTED) && enabled;
  FillRect(dc, &rc, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (dis->itemID == static_cast<UINT>(-1)) return true;
  bool checked = Checked(static_cast<int>(dis->itemID));
  const int box = BoxSize();
  RECT br{rc.left + Scale(3), rc.top + (rc.bottom - rc.top - box) / 2, 0, 0};
  br.right = br.left + box;
  br.bottom = br.top + box;
  if (ThemeData theme(hwnd_, L"BUTTON"); theme) {
    int state = checked ? (enabled ? CBS_CHECKEDNORMAL : CBS_CHECKEDDISABLED)
                        : (enabled ? CBS_UNCHECKEDNORMAL : CBS_UNCHECKEDDISABLED);
    DrawThemeBackground(theme.get(), dc, BP_CHECKBOX, state, &br, nullptr);
  } else {
    DrawFrameControl(dc, &br, DFC_BUTTON,
                     DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0) |
                         (enabled ? 0 : DFCS_INACTIVE));
  }
  std::wstring text = Utf8ToWide(Item(static_cast<int>(dis->itemID)));
  RECT tr = rc;
  tr.left += Scale(3) + box + Scale(5);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT
                               : selected ? COLOR_HIGHLIGHTTEXT
                                          : COLOR_WINDOWTEXT));
  {
    SelectScope font(dc, MessageFont());
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  if ((dis->itemState & ODS_FOCUS) && !(dis->itemState & ODS_NOFOCUSRECT)) DrawFocusRect(dc, &rc);
  return true;
}

void ComboBox::Build(Container& p, const Args& a) {
  DWORD style = kTab | WS_VSCROLL | CBS_AUTOHSCROLL | (a.dropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
  // The window's height includes the drop-down list.
  Bounds b = a.bounds;
  b.height += 240;
  Create(p, WC_COMBOBOXW, L"", style, 0, b, a.anchors);
  if (a.bounds.height > 8)
    SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scale(a.bounds.height - 6));
  for (const auto& item : a.items) AddItem(item);
  if (!a.hint.empty()) SetHint(a.hint);
}

int ComboBox::Count() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0)); }

void ComboBox::Clear() { SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0); }

void ComboBox::AddItem(const std::string& utf8) {
  std::wstring w = Utf8ToWide(utf8);
  SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
}

std::string ComboBox::Item(int index) const {
  return ListText(hwnd_, CB_GETLBTEXTLEN, CB_GETLBTEXT, index);
}

int ComboBox::ItemIndex() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)); }

void ComboBox::SetItemIndex(int index) { SendMessageW(hwnd_, CB_SETCURSEL, index, 0); }

void ComboBox::HandleCommand(WORD code) {
  if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && OnChange) OnChange();
}

std::vector<HWND> ComboBox::HintParts() const {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(hwnd_, &info)) return {};
  return {info.hwndItem};
}

HBRUSH ComboBox::Background(HDC dc) {
  return IsWindowEnabled(hwnd_) ? nullptr : DisabledEditBackground(hwnd_, dc);
}

void SpinEdit::Build(Container& p, const Args& a) {
  min_ = a.minValue;
  max_ = a.maxValue < a.minValue ? a.minValue : a.maxValue;
  DWORD style = kTab | ES_AUTOHSCROLL | (min_ >= 0 ? ES_NUMBER : 0);
  Create(p, WC_EDITW, L"", style, WS_EX_CLIENTEDGE, a.bounds, a.anchors);
  updown_ = CreateWindowExW(0, UPDOWN_CLASSW, nullptr,
                            WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS,
                            0, 0, 0, 0, p.ClientHandle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(updown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(hwnd_), 0);
  SendMessageW(updown_, UDM_SETRANGE32, min_, max_);
  PlaceUpDown();
  SetValue(a.value);
  if (!a.hint.empty()) SetHint(a.hint);
}

void SpinEdit::PlaceUpDown() {
  int w = GetSystemMetrics(SM_CXVSCROLL);
  if (w > bounds_.width / 2) w = bounds_.width / 2;
  MoveWindow(hwnd_, bounds_.left, bounds_.top, bounds_.width - w, bounds_.height, TRUE);
  MoveWindow(updown_, bounds_.left + bounds_.width - w, bounds_.top, w, bounds_.height, TRUE);
}

void SpinEdit::Realign(int dw, int dh) {
  Control::Realign(dw, dh);
  PlaceUpDown();
}

int SpinEdit::Value() const {
  std::string t = Text();
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (t.empty() || end == t.c_str()) return min_;
  if (v < min_) return min_;
  if (v > max_) return max_;
  return static_cast<int>(v);
}

void SpinEdit::SetValue(int v) {
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  SendMessageW(updown_, UDM_SETPOS32, 0, v);
  SetWindowTextW(hwnd_, std::to_wstring(v).c_str());
}

void SpinEdit::SetEnabled(bool enabled) {
  Control::SetEnabled(enabled);
  EnableWindow(updown_, enabled ? TRUE : FALSE);
}

HBRUSH SpinEdit::Background(HDC dc) { return DisabledEditBackground(hwnd_, dc); }

void SpinEdit::SetVisible(bool visible) {
  Control::SetVisible(visible);
  ShowWindow(updown_, visible ? SW_SHOWNA : SW_HIDE);
}

void SpinEdit::HandleCommand(WORD code) {
  if (code == EN_CHANGE && OnChange) OnChange();
}

void TrackBar::Build(Container& p, const Args& a) {
  Create(p, TRACKBAR_CLASSW, L"", kTab | TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM, 0, a.bounds,
         a.anchors);
  SendMessageW(hwnd_, TBM_SETRANGEMIN, FALSE, a.minValue);
  SendMessageW(hwnd_, TBM_SETRANGEMAX, TRUE, a.maxValue);
  SendMessageW(hwnd_, TBM_SETTICFREQ, a.tickFrequency, 0);
  SendMessageW(hwnd_, TBM_SETPAGESIZE, 0, a.pageSize);
  SetPosition(a.position);
  if (!a.hint.empty()) SetHint(a.hint);
}

int TrackBar::Position() const { return static_cast<int>(SendMessageW(hwnd_, TBM_GETPOS, 0, 0)); }

void TrackBar::SetPosition(int v) {
  SendMessageW(hwnd_, TBM_SETPOS, TRUE, v);
  last_ = Position();
}

void TrackBar::HandleScroll(WORD code) {
  int now = Position();
  if (now == last_) return;
  last_ = now;
  if (OnChange) OnChange();
}

void StringGrid::Build(Container& p, const Args& a) {
  const bool fixed = a.fixedColumns > 0 && !a.columns.empty();
  Create(p, WC_LISTVIEWW, L"",
         kTab | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SINGLESEL |
             (fixed ? WS_CLIPCHILDREN : 0),
         WS_EX_CLIENTEDGE, a.bounds, a.anchors);
  DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | (a.gridLines ? LVS_EX_GRIDLINES : 0);
  SendMessageW(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  for (const auto& col : a.columns) {
    std::wstring title = Utf8ToWide(col.title);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.cx = Scale(col.width);
    c.pszText = title.data();
    SendMessageW(hwnd_, LVM_INSERTCOLUMNW, columns_++, reinterpret_cast<LPARAM>(&c));
  }
  if (!a.hint.empty()) SetHint(a.hint);
  SetWindowSubclass(hwnd_, &StringGrid::SubProc, 1, reinterpret_cast<DWORD_PTR>(this));
  if (!fixed) return;
  // The fixed column lies over the grid's own first column; the grid's
  // header must not paint over it.
  HWND header = reinterpret_cast<HWND>(SendMessageW(hwnd_, LVM_GETHEADER, 0, 0));
  SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) | WS_CLIPSIBLINGS);
  fixed_ = CreateWindowExW(0, WC_LISTVIEWW, L"",
                           WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS |
                               LVS_SINGLESEL,
                           0, 0, 0, 0, hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(fixed_, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), FALSE);
  SendMessageW(fixed_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  std::wstring title = Utf8ToWide(a.columns[0].title);
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.cx = Scale(a.columns[0].width);
  c.pszText = title.data();
  SendMessageW(fixed_, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
  SetWindowSubclass(fixed_, &StringGrid::FixedProc, 1, reinterpret_cast<DWORD_PTR>(this));
  PlaceFixed();
}

UINT StringGrid::GridDrawnColorMessage() {
  static const UINT msg = RegisterWindowMessageW(L"orvanta.grid.drawncolor");
  return msg;
}

COLORREF StringGrid::DrawnColor(int row) const {
  return row >= 0 && row < static_cast<int>(drawn_.size()) ? drawn_[row] : CLR_NONE;
}

// The fixed column covers the grid's first column at the left edge of the
// grid's client area, whatever the horizontal scrolling; its own vertical
// scroll bar lies outside its window region, so that the grid's one shows.
void StringGrid::PlaceFixed() {
  if (!fixed_ || placing_) return;
  placing_ = true;
  const int width = static_cast<int>(SendMessageW(hwnd_, LVM_GETCOLUMNWIDTH, 0, 0));
  if (SendMessageW(fixed_, LVM_GETCOLUMNWIDTH, 0, 0) != width)
    SendMessageW(fixed_, LVM_SETCOLUMNWIDTH, 0, width);
  RECT rc{};
  GetClientRect(hwnd_, &rc);
  if (width != fixedWidth_ || rc.bottom != fixedHeight_) {
    fixedWidth_ = width;
    fixedHeight_ = rc.bottom;
    SetWindowPos(fixed_, HWND_TOP, 0, 0, width + GetSystemMetrics(SM_CXVSCROLL), rc.bottom,
                 SWP_NOACTIVATE);
    SetWindowRgn(fixed_, CreateRectRgn(0, 0, width, rc.bottom), TRUE);
  }
  placing_ = false;
  FollowScrolling();
}

// A list view's top row can move without its picture: at the end of the
// list, a taller view (a resize, a horizontal scroll bar that goes) takes a
// smaller top row and keeps the pixels it had, the grid's as well as the
// fixed column's. So neither view is trusted to show its top row: whenever
// the grid's top row is another than the one both were last drawn for, both
// are drawn afresh, and the fixed column is scrolled into line first. The
// grid paints whenever its rows move, by whatever means, and each painting
// comes here.
void StringGrid::FollowScrolling() {
  if (!fixed_) return;
  const int top = static_cast<int>(SendMessageW(hwnd_, LVM_GETTOPINDEX, 0, 0));
  const int fixedTop = static_cast<int>(SendMessageW(fixed_, LVM_GETTOPINDEX, 0, 0));
  if (top != fixedTop && RowCount() > 0) {
    RECT item{LVIR_BOUNDS, 0, 0, 0};
    if (SendMessageW(fixed_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)))
      SendMessageW(fixed_, LVM_SCROLL, 0, (top - fixedTop) * (item.bottom - item.top));
  }
  if (top != drawnTop_) {
    drawnTop_ = top;
    InvalidateRect(hwnd_, nullptr, FALSE);
    InvalidateRect(fixed_, nullptr, TRUE);
  } else if (top != fixedTop) {
    InvalidateRect(fixed_, nullptr, TRUE);
  }
}

namespace {

// What a cell shows of a longer text: the view paints it from a buffer of
// 260 characters with the NUL.
constexpr int kShownChars = 259;
// What a list view adds to a text to make its cell, as at 96 DPI.
constexpr int kCellPadding = 12;

bool IsDividerDoubleClick(LPARAM lp, HWND header) {
  auto* hdr = reinterpret_cast<NMHDR*>(lp);
  return hdr->hwndFrom == header &&
         (hdr->code == HDN_DIVIDERDBLCLICKW || hdr->code == HDN_DIVIDERDBLCLICKA);
}

// Whether LVM_SETCOLUMNWIDTH asks the view to size the column to its content
// (its width is the low word, as a signed number), and with the title.
bool IsAutosize(LPARAM lp, bool* withHeader) {
  const short cx = static_cast<short>(LOWORD(lp));
  *withHeader = cx == LVSCW_AUTOSIZE_USEHEADER;
  return cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER;
}

HWND HeaderOf(HWND view) { return reinterpret_cast<HWND>(SendMessageW(view, LVM_GETHEADER, 0, 0)); }

int TextWidth(HDC dc, const std::wstring& s) {
  SIZE size{};
  GetTextExtentPoint32W(dc, s.c_str(), std::min(static_cast<int>(s.size()), kShownChars), &size);
  return size.cx;
}

}  // namespace

// The view's own sizing of a column to its content asks for the text of every
// row, which takes seconds for a long list; this one measures the rows in
// view only (with the header's text, or for the last column the rest of the
// view, when asked), in the font of the view that shows the column.
void StringGrid::FitColumn(int col, bool withHeader) {
  if (col < 0 || col >= columns_) return;
  HWND view = col == 0 && fixed_ ? fixed_ : hwnd_;
  const int top = static_cast<int>(SendMessageW(hwnd_, LVM_GETTOPINDEX, 0, 0));
  const int perPage = static_cast<int>(SendMessageW(hwnd_, LVM_GETCOUNTPERPAGE, 0, 0));
  const int end = std::min(count_, top + perPage + 1);  // with a row cut at the bottom
  HDC dc = GetDC(view);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(view, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (int row = std::max(top, 0); row < end; ++row)
    widest = std::max(widest, TextWidth(dc, Shown(Utf8ToWide(Cell(row, col)))));
  int width = widest + Scale(kCellPadding);
  HWND header = HeaderOf(view);
  if (withHeader && header) {
    wchar_t title[kShownChars + 1] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = title;
    item.cchTextMax = kShownChars + 1;
    if (SendMessageW(header, HDM_GETITEMW, view == fixed_ ? 0 : col, reinterpret_cast<LPARAM>(&item))) {
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0)));
      width = std::max(width, TextWidth(dc, title) + Scale(kCellPadding));
    }
    RECT place{};
    if (col == columns_ - 1 &&
        SendMessageW(header, HDM_GETITEMRECT, col, reinterpret_cast<LPARAM>(&place))) {
      MapWindowPoints(header, hwnd_, reinterpret_cast<POINT*>(&place), 2);
      RECT client{};
      GetClientRect(hwnd_, &client);
      width = std::max(width, static_cast<int>(client.right - place.left));
    }
  }
  SelectObject(dc, old);
  ReleaseDC(view, dc);
  // The grid's first column sets the fixed one's (PlaceFixed).
  SendMessageW(hwnd_, LVM_SETCOLUMNWIDTH, col, width);
}

LRESULT CALLBACK StringGrid::SubProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                     DWORD_PTR ref) {
  auto* self = reinterpret_cast<StringGrid*>(ref);
  if (msg == GridDrawnColorMessage()) return self->DrawnColor(static_cast<int>(wp));
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(h, &StringGrid::SubProc, 1);
    return DefSubclassProc(h, msg, wp, lp);
  }
  // Every way of sizing a column to its content goes to FitColumn, never to
  // the view's own sizing.
  bool withHeader = false;
  if (msg == WM_NOTIFY && IsDividerDoubleClick(lp, HeaderOf(h))) {
    self->FitColumn(reinterpret_cast<NMHEADERW*>(lp)->iItem, true);
    return 0;
  }
  if (msg == LVM_SETCOLUMNWIDTH && IsAutosize(lp, &withHeader)) {
    self->FitColumn(static_cast<int>(wp), withHeader);
    return TRUE;
  }
  if (msg == WM_KEYDOWN && wp == VK_ADD && GetKeyState(VK_CONTROL) < 0) {
    for (int col = 0; col < self->columns_; ++col) self->FitColumn(col, true);
    return 0;
  }
  if (!self->fixed_) return DefSubclassProc(h, msg, wp, lp);
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    if (hdr->hwndFrom == self->fixed_) {
      if (hdr->code == LVN_GETDISPINFOW) self->DispInfo(hdr);
      return hdr->code == NM_CUSTOMDRAW ? self->CustomDraw(hdr, false) : 0;
    }
  }
  LRESULT r = DefSubclassProc(h, msg, wp, lp);
  if (msg == WM_NOTIFY) {
    UINT code = reinterpret_cast<NMHDR*>(lp)->code;
    if (code == HDN_ITEMCHANGEDW || code == HDN_ITEMCHANGEDA || code == HDN_ENDTRACKW ||
        code == HDN_ENDTRACKA)
      self->PlaceFixed();  // the grid's header: a column was sized
    return r;
  }
  switch (msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
    case LVM_SETCOLUMNWIDTH:
      self->PlaceFixed();
      break;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case LVM_SCROLL:
    case LVM_ENSUREVISIBLE:
    case LVM_DELETEALLITEMS:
    case LVM_SETITEMCOUNT:
      self->FollowScrolling();
      break;
  }
  return r;
}

// The fixed column takes no focus and no input of its own: clicks and the
// wheel go to the grid, at the same place of the grid's client area, and a
// width dragged in its header becomes the grid's first column's.
LRESULT CALLBACK StringGrid::FixedProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                       DWORD_PTR ref) {
  auto* self = reinterpret_cast<StringGrid*>(ref);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      ::SetFocus(self->hwnd_);
      return SendMessageW(self->hwnd_, msg, wp, lp);
    case WM_MOUSEWHEEL:
      return SendMessageW(self->hwnd_, msg, wp, lp);
    case LVM_SETCOLUMNWIDTH: {
      bool withHeader = false;
      if (wp == 0 && IsAutosize(lp, &withHeader)) {
        self->FitColumn(0, withHeader);
        return TRUE;
      }
      break;
    }
    case WM_SETFOCUS:
      ::SetFocus(self->hwnd_);
      return 0;
    case WM_NOTIFY: {
      if (IsDividerDoubleClick(lp, HeaderOf(h))) {
        self->FitColumn(0, true);
        return 0;
      }
      LRESULT r = DefSubclassProc(h, msg, wp, lp);
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->code == HDN_ITEMCHANGEDW || hdr->code == HDN_ITEMCHANGEDA) {
        int width = static_cast<int>(SendMessageW(h, LVM_GETCOLUMNWIDTH, 0, 0));
        if (!self->placing_ && width != SendMessageW(self->hwnd_, LVM_GETCOLUMNWIDTH, 0, 0))
          SendMessageW(self->hwnd_, LVM_SETCOLUMNWIDTH, 0, width);
      }
      return r;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(h, &StringGrid::FixedProc, 1);
      break;
  }
  return DefSubclassProc(h, msg, wp, lp);
}

int StringGrid::RowCount() const { return count_; }

void StringGrid::SetViewCount(int count, bool keepPlace) {
  count_ = count;
  for (HWND h : {hwnd_, fixed_}) {
    if (!h) continue;
    if (!keepPlace) SendMessageW(h, LVM_DELETEALLITEMS, 0, 0);
    SendMessageW(h, LVM_SETITEMCOUNT, count, keepPlace ? LVSICF_NOSCROLL : 0);
  }
}

void StringGrid::Clear() {
  rows_.clear();
  drawn_.clear();
  SetViewCount(0, false);
}

void StringGrid::SetRowCount(int count) {
  drawn_.clear();
  SetViewCount(count < 0 ? 0 : count, false);
}

int StringGrid::AddRow(const std::vector<std::string>& cells) {
  rows_.emplace_back(cells.begin(),
                     cells.begin() + std::min<size_t>(cells.size(), static_cast<size_t>(columns_)));
  SetViewCount(static_cast<int>(rows_.size()), true);
  return count_ - 1;
}

std::string StringGrid::Cell(int row, int col) const {
  if (row < 0 || row >= count_ || col < 0 || col >= columns_) return {};
  if (CellText) return CellText(row, col);
  if (row >= static_cast<int>(rows_.size())) return {};
  const auto& cells = rows_[row];
  return col < static_cast<int>(cells.size()) ? cells[col] : std::string();
}

void StringGrid::SetCell(int row, int col, const std::string& utf8) {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || col < 0 || col >= columns_) return;
  auto& cells = rows_[row];
  if (col >= static_cast<int>(cells.size())) cells.resize(col + 1);
  cells[col] = utf8;
  SendMessageW(hwnd_, LVM_REDRAWITEMS, row, row);
  if (fixed_ && col == 0) SendMessageW(fixed_, LVM_REDRAWITEMS, row, row);
}

void StringGrid::DispInfo(NMHDR* hdr) {
  LVITEMW& it = reinterpret_cast<NMLVDISPINFOW*>(hdr)->item;
  if (!(it.mask & LVIF_TEXT) || !it.pszText || it.cchTextMax <= 0) return;
  // A view also asks for a cell it does not show (a read from outside): the
  // text goes into its buffer, cut to the buffer's size.
  const std::wstring text = Shown(Utf8ToWide(Cell(it.iItem, it.iSubItem)));
  const size_t n = std::min(text.size(), static_cast<size_t>(it.cchTextMax - 1));
  text.copy(it.pszText, n);
  it.pszText[n] = L'\0';
}

// Row colours for the grid and its fixed column alike; only the grid's own
// painting is recorded for DrawnColor.
LRESULT StringGrid::CustomDraw(NMHDR* hdr, bool record) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      if (record) FollowScrolling();
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const int row = static_cast<int>(cd->nmcd.dwItemSpec);
      COLORREF c = RowColor ? RowColor(row) : CLR_DEFAULT;
      if (c != CLR_DEFAULT) {
        cd->clrTextBk = c;
        cd->clrText = GetSysColor(COLOR_WINDOWTEXT);
        // Drawn as selected, the row would take the highlight colour instead.
        cd->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_HOT);
      }
      if (record && row >= 0 && row < (1 << 20)) {
        if (row >= static_cast<int>(drawn_.size())) drawn_.resize(row + 1, CLR_NONE);
        drawn_[row] = c;
      }
      return CDRF_DODEFAULT;
    }
  }
  return CDRF_DODEFAULT;
}

// The first row from the start on, round the end, whose first cell begins
// with the typed text (LVFI_PARTIAL) or is that text, letter case aside.
int StringGrid::FindRow(const NMLVFINDITEMW& find) const {
  const LVFINDINFOW& f = find.lvfi;
  if (!(f.flags & (LVFI_STRING | LVFI_PARTIAL)) || !f.psz || count_ == 0) return -1;
  const std::wstring typed = f.psz;
  const int start = find.iStart >= 0 && find.iStart < count_ ? find.iStart : 0;
  for (int k = 0; k < count_; ++k) {
    const int row = (start + k) % count_;
    if (!(f.flags & LVFI_WRAP) && row < start) break;
    std::wstring cell = Shown(Utf8ToWide(Cell(row, 0)));
    if (f.flags & LVFI_PARTIAL) cell.resize(std::min(cell.size(), typed.size()));
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, cell.c_str(), static_cast<int>(cell.size()),
                       typed.c_str(), static_cast<int>(typed.size())) == CSTR_EQUAL)
      return row;
  }
  return -1;
}

bool StringGrid::HandleNotify(NMHDR* hdr, LRESULT* result) {
  if (hdr->code == LVN_GETDISPINFOW) {
    DispInfo(hdr);
    return true;
  }
  if (hdr->code == LVN_ODFINDITEMW) {
    *result = FindRow(*reinterpret_cast<NMLVFINDITEMW*>(hdr));
    return true;
  }
  if (hdr->code == LVN_ITEMCHANGED && fixed_) {
    // The fixed column shows the grid's selection and focus; item -1 is all.
    auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
    if ((nm->uChanged & LVIF_STATE) && nm->iItem >= -1) {
      LVITEMW it{};
      it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      it.state = nm->uNewState & it.stateMask;
      SendMessageW(fixed_, LVM_SETITEMSTATE, nm->iItem, reinterpret_cast<LPARAM>(&it));
    }
    return false;
  }
  if (hdr->code != NM_CUSTOMDRAW) return false;
  *result = CustomDraw(hdr, true);
  return true;
}

}  // namespace wingui
