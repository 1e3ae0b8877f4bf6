// Core of the window layer: set-up, fonts, the control base, containers,
// forms with their modal loop and hints, message boxes and the clipboard.
#include "wingui.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>

#include "winutil.h"

namespace wingui {

namespace {

const wchar_t kFormClass[] = L"orvanta.form";
const wchar_t kPanelClass[] = L"orvanta.panel";
// The window property under which Create stores each Control pointer and from which
// ControlFromHandle reads it back.
const wchar_t kControlProp[] = L"orvanta.control";

// Built lazily by MakeFonts and dropped by OverrideDpi, so the next font request rebuilds them at
// the current DPI.
UniqueFont gFont;
UniqueFont gBoldFont;
// 0 means no override, and Dpi then falls back to the display's value.
int gOverrideDpi = 0;

int DisplayDpi() {
  // Worked out once per process and cached, so later changes to the display's DPI are not seen.
  // The chain is GetDpiForSystem if user32 exports it, then the screen's LOGPIXELSY, then 96.
  static const int dpi = [] {
    // Windows 10 and Wine have it; without it the screen's device context.
    using GetDpiForSystemFn = UINT(WINAPI*)();
    auto fn = reinterpret_cast<GetDpiForSystemFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
    int d = fn ? static_cast<int>(fn()) : 0;
    if (d <= 0) {
      WindowDC screen(nullptr);
      d = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    }
    return d > 0 ? d : 96;
  }();
  return dpi;
}

void MakeFonts() {
  // Nothing is rebuilt while a regular font exists; only OverrideDpi clears it.
  if (gFont) return;
  LOGFONTW lf{};
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0))
    lf = ncm.lfMessageFont;
  else
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // The system's font is at the display's DPI; an overridden DPI scales it.
  if (Dpi() != DisplayDpi()) lf.lfHeight = MulDiv(lf.lfHeight, Dpi(), DisplayDpi());
  // Example: a height of -12 at a display DPI of 96, with the DPI overridden to 144, becomes
  // MulDiv(-12, 144, 96) = -18.
  gFont.reset(CreateFontIndirectW(&lf));
  lf.lfWeight = FW_BOLD;
  // The bold font differs from the regular one in weight only.
  gBoldFont.reset(CreateFontIndirectW(&lf));
}

}  // namespace

HFONT MessageFont() {
  MakeFonts();
  // If creating the font failed, the stock GUI font stands in. The bold font in turn falls back to
  // this one.
  return gFont ? gFont.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HFONT BoldMessageFont() {
  MakeFonts();
  return gBoldFont ? gBoldFont.get() : MessageFont();
}

int Dpi() { return gOverrideDpi > 0 ? gOverrideDpi : DisplayDpi(); }

void OverrideDpi(int dpi) {
  // Zero or negative values clear the override.
  gOverrideDpi = dpi > 0 ? dpi : 0;
  gBoldFont.reset();
  gFont.reset();
}

// Layout numbers are in 96-DPI units, and MulDiv rounds to the nearest pixel. At 144 DPI,
// Scale(10) is 15 and Unscale(15) is 10.
int Scale(int at96) { return MulDiv(at96, Dpi(), 96); }

int Unscale(int pixels) { return MulDiv(pixels, 96, Dpi()); }

Bounds Scale(const Bounds& b) {
  // Edges are scaled, not the width: neighbours that touch at 96 DPI still touch.
  int left = Scale(b.left), top = Scale(b.top);
  // Example at 144 DPI: bounds at left 0 width 5 and at left 5 width 5 become 0..8 and 8..15.
  // Scaling each width alone would give 8 for both and a second right edge of 16.
  return {left, top, Scale(b.left + b.width) - left, Scale(b.top + b.height) - top};
}

int TextWidth(const std::string& utf8, bool bold) {
  std::wstring w = Utf8ToWide(utf8);
  // Measured in the screen's device context; without one, the width is 0.
  WindowDC dc(nullptr);
  if (!dc) return 0;
  SelectScope font(dc.get(), bold ? BoldMessageFont() : MessageFont());
  SIZE size{};
  GetTextExtentPoint32W(dc.get(), w.c_str(), static_cast<int>(w.size()), &size);
  // Converts pixels back to 96-DPI units, rounded up so text is never cut: 151 px at 144 DPI gives
  // (14496 + 143) / 144 = 101.
  return (size.cx * 96 + Dpi() - 1) / Dpi();
}

int LabelColumn(const std::vector<std::string>& labels, bool bold) {
  int widest = 0;
  for (const auto& l : labels) widest = std::max(widest, TextWidth(l, bold));
  // The widest label in 96-DPI units; an empty list gives just the 4 of margin.
  return widest + 4;  // a static control's own margin
}

POINT CenteredOnWorkArea(const RECT& work, int width, int height) {
  auto axis = [](LONG lo, LONG hi, int size) {
    LONG room = hi - lo;
    // A window larger than the area keeps its edge at the area's start. Otherwise the spare room
    // is split, so a width of 400 in 0..1000 starts at 300.
    return size >= room ? lo : lo + (room - size) / 2;
  };
  return {axis(work.left, work.right, width), axis(work.top, work.bottom, height)};
}

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // Uses the work area of the window's monitor, or of the primary one. If that lookup fails, it
  // takes the system work area, and if that fails too, the whole primary screen set up just
  // before.
  if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi)) return mi.rcWork;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

void Initialize() {
  static bool done = false;
  // Runs once per process. Form's constructor calls it, so it is done before the first form
  // exists.
  if (done) return;
  done = true;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_BAR_CLASSES |
                                           ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES |
                                           ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&icc);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Both classes are registered for the process's executable module. The form icon is that
  // module's resource 1, else the stock application icon.
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The usual system-colour brush convention: the colour index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpfnWndProc = &Form::FormProc;
  wc.lpszClassName = kFormClass;
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  RegisterClassExW(&wc);

  // The panel class reuses the same record with its own procedure.
  wc.lpfnWndProc = &Container::PanelProc;
  wc.lpszClassName = kPanelClass;
  wc.hbrBackground = nullptr;  // painted with the container's colour
  wc.hIcon = nullptr;
  RegisterClassExW(&wc);
  MakeFonts();
}

Control* ControlFromHandle(HWND hwnd) {
  // Windows not made by Control::Create carry no property and give null, which the message routing
  // treats as no control.
  return hwnd ? static_cast<Control*>(GetPropW(hwnd, kControlProp)) : nullptr;
}

// ---- Control ---------------------------------------------------------------

void Control::Create(Container& parent, const wchar_t* cls, const std::wstring& text, DWORD style,
                     DWORD exStyle, const Bounds& b, unsigned anchors, bool bold,
                     void* createParam) {
  form_ = parent.form_;
  parent_ = &parent;
  id_ = form_->NextId();
  // Both the current and the base bounds start at the scaled value. Together with the parent's
  // client size at this moment, they are the base from which Realign measures every resize.
  bounds_ = bounds0_ = Scale(b);
  anchors_ = anchors;
  RECT rc{};
  GetClientRect(parent.client_, &rc);
  parentW0_ = rc.right;
  parentH0_ = rc.bottom;
  hwnd_ = CreateWindowExW(exStyle, cls, text.c_str(), style | WS_CHILD, bounds_.left, bounds_.top,
                          bounds_.width, bounds_.height, parent.client_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                          GetModuleHandleW(nullptr), createParam);
  // If the window cannot be made, the control is neither listed in its parent nor registered with
  // the form, though its id is already used up.
  if (!hwnd_) return;
  // The property is what lets containers route WM_COMMAND, WM_NOTIFY and the other messages back
  // to this object.
  SetPropW(hwnd_, kControlProp, this);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(bold ? BoldMessageFont() : MessageFont()),
               FALSE);
  parent.children_.push_back(this);
  form_->Register(this);
}

Control* Control::LastChildOf(const Container& parent) {
  // The most recently created child, or null for an empty container.
  return parent.children_.empty() ? nullptr : parent.children_.back();
}

std::string Control::Text() const {
  int n = GetWindowTextLengthW(hwnd_);
  // One extra character makes room for the terminator. The copy count then trims it, and a failed
  // read (0) gives an empty string.
  std::wstring w(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(hwnd_, w.data(), n + 1);
  w.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return WideToUtf8(w);
}

void Control::SetText(const std::string& utf8) { SetWindowTextW(hwnd_, Utf8ToWide(utf8).c_str()); }

bool Control::Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }

void Control::SetEnabled(bool enabled) {
  EnableWindow(hwnd_, enabled ? TRUE : FALSE);
  // The hint is registered again whenever enabling, visibility or position changes, because
  // AddTool covers a disabled control through a rectangle on its parent.
  if (!hint_.empty()) form_->AddTool(this);
}

bool Control::Visible() const {
  return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Control::SetVisible(bool visible) {
  // SW_SHOWNA shows the window without activating it.
  ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  if (!hint_.empty()) form_->AddTool(this);
}

void Control::SetFocus() { ::SetFocus(hwnd_); }

HBRUSH Control::ParentBackground(HDC dc) const {
  // Sets the text background colour in the DC and returns the parent's brush for the rest, as the
  // WM_CTLCOLOR handling needs.
  SetBkColor(dc, parent_->backgroundColor_);
  return parent_->background_;
}

void Control::SetHint(const std::string& utf8) {
  hint_ = Utf8ToWide(utf8);
  form_->AddTool(this);
}

void Control::SetBounds(const Bounds& b) {
  // Sets a new base: the new bounds and the parent's current size become what later resizes are
  // measured from. Realign(0, 0) then moves the window there.
  bounds_ = bounds0_ = Scale(b);
  RECT rc{};
  GetClientRect(parent_->client_, &rc);
  parentW0_ = rc.right;
  parentH0_ = rc.bottom;
  Realign(0, 0);
}

void Control::Realign(int dw, int dh) {
  // Example: with a base width of 100, both AnchorLeft and AnchorRight, and a parent 50 wider, the
  // width becomes 150. With AnchorRight alone, the left edge moves by 50 and the width stays 100.
  // Without AnchorRight, the horizontal place stays at its base.
  Bounds b = bounds0_;
  if (anchors_ & AnchorRight) {
    if (anchors_ & AnchorLeft)
      b.width += dw;
    else
      b.left += dw;
  }
  if (anchors_ & AnchorBottom) {
    if (anchors_ & AnchorTop)
      b.height += dh;
    else
      b.top += dh;
  }
  // A parent shrunk below its base size can make the size negative, so it stops at zero.
  if (b.width < 0) b.width = 0;
  if (b.height < 0) b.height = 0;
  bounds_ = b;
  MoveWindow(hwnd_, b.left, b.top, b.width, b.height, TRUE);
  if (!hint_.empty()) form_->AddTool(this);
}

// ---- Container -------------------------------------------------------------

void Container::Adopt(std::unique_ptr<Control> c) { form_->owned_.push_back(std::move(c)); }

void Container::ChildrenResized() {
  RECT rc{};
  GetClientRect(client_, &rc);
  // Each child gets its own delta from the parent size it recorded, not from the last size, so
  // rounding does not build up over many resizes.
  for (Control* c : children_) c->Realign(rc.right - c->parentW0_, rc.bottom - c->parentH0_);
}

void Container::InheritBackground(const Container& from) {
  background_ = from.background_;
  backgroundColor_ = from.backgroundColor_;
}

HWND Container::MakePanel(HWND parent, const Bounds& b) {
  // The container itself travels as the creation parameter, and PanelProc stores it at
  // WM_NCCREATE.
  return CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                         WS_CHILD | WS_CLIPSIBLINGS, b.left, b.top, b.width, b.height, parent,
                         nullptr, GetModuleHandleW(nullptr), this);
}

LRESULT Container::ContainerMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  *handled = true;
  switch (msg) {
    case WM_COMMAND:
      // Menu and accelerator commands carry no control window, find no control and are left
      // unhandled.
      if (Control* c = ControlFromHandle(reinterpret_cast<HWND>(lp))) {
        c->HandleCommand(HIWORD(wp));
        return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (Control* c = ControlFromHandle(hdr->hwndFrom)) {
        LRESULT r = 0;
        // A control that declines the notice leaves it to the default procedure.
        if (c->HandleNotify(hdr, &r)) return r;
      }
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (Control* c = ControlFromHandle(reinterpret_cast<HWND>(lp))) {
        c->HandleScroll(LOWORD(wp));
        return 0;
      }
      break;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (Control* c = ControlFromHandle(dis->hwndItem))
        if (c->HandleDrawItem(dis)) return TRUE;
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wp);
      HWND from = reinterpret_cast<HWND>(lp);
      // An editable combo box passes on what its edit part asks.
      Control* c = ControlFromHandle(from);
      // A window without its own Control has its parent asked instead. If neither gives a brush,
      // the container's colours are used.
      if (!c) c = ControlFromHandle(GetParent(from));
      if (c)
        if (HBRUSH b = c->Background(dc)) return reinterpret_cast<LRESULT>(b);
      SetBkColor(dc, backgroundColor_);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(background_);
    }
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      // The whole client area is filled with the container's brush, which is why the panel class
      // has none.
      FillRect(reinterpret_cast<HDC>(wp), &rc, background_);
      return TRUE;
    }
    case WM_SIZE:
      ChildrenResized();
      return 0;
  }
  *handled = false;
  return 0;
}

LRESULT CALLBACK Container::PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Messages before WM_NCCREATE find no pointer and go to the default procedure.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Container*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Callers set client_ only after CreateWindowExW returns (as in GroupBox::Build and AddSheet),
  // so a panel handles nothing itself during its own creation.
  if (self && self->client_ == hwnd) {
    bool handled = false;
    LRESULT r = self->ContainerMessage(hwnd, msg, wp, lp, &handled);
    if (handled) return r;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- Form ------------------------------------------------------------------

Form::Form(const Args& a) : centerOnScreen_(a.centerOnScreen) {
  // Makes sure the window classes exist before the form window is created.
  Initialize();
  form_ = this;
  background_ = GetSysColorBrush(COLOR_BTNFACE);
  backgroundColor_ = GetSysColor(COLOR_BTNFACE);
  // A form that is not sizeable has no sizing border or maximize box, only a caption and a system
  // menu.
  DWORD style = a.sizeable ? WS_OVERLAPPEDWINDOW : (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
  style |= WS_CLIPCHILDREN;
  DWORD ex = WS_EX_CONTROLPARENT | (a.sizeable ? 0 : WS_EX_DLGMODALFRAME) |
             (a.taskbarButton ? WS_EX_APPWINDOW : 0);
  // The requested size is for the client area, and AdjustWindowRectEx turns it into the outer
  // size. CW_USEDEFAULT positions pass through unscaled.
  const int width = Scale(a.clientWidth), height = Scale(a.clientHeight);
  RECT rc{0, 0, width, height};
  AdjustWindowRectEx(&rc, style, FALSE, ex);
  client_ = CreateWindowExW(ex, kFormClass, Utf8ToWide(a.caption).c_str(), style,
                            a.left == CW_USEDEFAULT ? a.left : Scale(a.left),
                            a.top == CW_USEDEFAULT ? a.top : Scale(a.top), rc.right - rc.left,
                            rc.bottom - rc.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  // window_ takes over the handle, which the destructor releases first.
  window_.reset(client_);
  // The frame may come out of a different size than asked (Wine's metrics);
  // the client area is what the layout counts in.
  RECT got{};
  GetClientRect(client_, &got);
  // Example: asked for 400x300 and got 398x300, the window grows by 2 so that the client area
  // becomes 400 wide.
  if (got.right != width || got.bottom != height) {
    RECT wr;
    GetWindowRect(client_, &wr);
    SetWindowPos(client_, nullptr, 0, 0, (wr.right - wr.left) + width - got.right,
                 (wr.bottom - wr.top) + height - got.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The window goes in the destructor body, so its destruction messages still find every member of
// the form alive.
Form::~Form() { window_.reset(); }

std::string Form::Caption() const {
  int n = GetWindowTextLengthW(client_);
  std::wstring w(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(client_, w.data(), n + 1);
  w.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return WideToUtf8(w);
}

void Form::SetCaption(const std::string& utf8) {
  SetWindowTextW(client_, Utf8ToWide(utf8).c_str());
}

Control* Form::ById(int id) const {
  // A linear search that returns null for an id no registered control has.
  for (Control* c : byId_)
    if (c->id_ == id) return c;
  return nullptr;
}

void Form::AddTool(Control* c) {
  // The tooltip window is made on first use and owned by the form window, so it is destroyed with
  // it; WM_DESTROY forgets the handle.
  if (!tooltip_) {
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, client_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(420));
  }
  // Each tool is exactly one window's area: the control, the windows it is
  // made of (the edit part of an editable combo box, a spin edit's arrows),
  // and, while it is disabled and so gets no mouse messages, its window's
  // rectangle on the parent. Never the height a combo box keeps for its list.
  auto tool = [&](HWND on, UINT_PTR id, UINT flags) {
    TTTOOLINFOW t{};
    t.cbSize = sizeof t;
    t.uFlags = flags;
    t.hwnd = on;
    t.uId = id;
    return t;
  };
  std::vector<HWND> parts{c->hwnd_};
  for (HWND part : c->HintParts())
    if (part && part != c->hwnd_) parts.push_back(part);
  for (HWND part : parts) {
    // Each part's tool is deleted before it is added, so repeated calls replace it rather than
    // pile up, and an empty hint just removes it.
    TTTOOLINFOW own = tool(client_, reinterpret_cast<UINT_PTR>(part), TTF_IDISHWND | TTF_SUBCLASS);
    SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&own));
    if (c->hint_.empty()) continue;
    own.lpszText = const_cast<wchar_t*>(c->hint_.c_str());
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&own));
  }
  // The parent-area tool is keyed by the control's id and always removed first. It comes back only
  // for a hinted control that is visible and disabled.
  TTTOOLINFOW area = tool(c->parent_->client_, static_cast<UINT_PTR>(c->id_), TTF_SUBCLASS);
  SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&area));
  const LONG_PTR style = GetWindowLongPtrW(c->hwnd_, GWL_STYLE);
  if (c->hint_.empty() || !(style & WS_VISIBLE) || !(style & WS_DISABLED)) return;
  RECT wr{};
  GetWindowRect(c->hwnd_, &wr);
  // The window rectangle is in screen coordinates, but the tool needs it in the parent's client
  // coordinates.
  MapWindowPoints(nullptr, c->parent_->client_, reinterpret_cast<POINT*>(&wr), 2);
  area.rect = wr;
  area.lpszText = const_cast<wchar_t*>(c->hint_.c_str());
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&area));
}

void Form::HideHint() {
  if (tooltip_) SendMessageW(tooltip_, TTM_POP, 0, 0);
}

void Form::Close(ModalResult r) {
  result_ = r;
  // WM_NULL only wakes GetMessageW so the loop sees the new result. Outside the loop, setting
  // result_ is enough.
  if (inLoop_) PostMessageW(client_, WM_NULL, 0, 0);
}

ModalResult Form::ShowModal() {
  // The form is centred once, on its first showing; later showings keep the window's position.
  if (centerOnScreen_ && !centered_) {
    // The work area, not the screen: the task bar must not hide the buttons.
    RECT wr;
    GetWindowRect(client_, &wr);
    POINT at = CenteredOnWorkArea(WorkAreaOf(client_), wr.right - wr.left, wr.bottom - wr.top);
    SetWindowPos(client_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    centered_ = true;
  }
  result_ = ModalResult::None;
  // Focus goes back where it was last time, else to the active control, else to the first
  // reachable tab stop.
  HWND focus = lastFocus_ && IsWindow(lastFocus_) ? lastFocus_
               : active_                          ? active_->hwnd_
                                                  : NextTabStop(nullptr, false);
  // Also when the form is not brought to the front now, its activation later
  // must put the focus there.
  lastFocus_ = focus;
  ShowWindow(client_, SW_SHOW);
  SetForegroundWindow(client_);
  if (focus) ::SetFocus(focus);
  inLoop_ = true;
  MSG m;
  // A handler that calls Close ends the loop once its message returns.
  while (result_ == ModalResult::None) {
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == 0) {
      // Keep the quit request for whoever runs the outer loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      result_ = ModalResult::Close;
      break;
    }
    // A failing GetMessageW also ends the loop, as a close.
    if (got == -1) {
      result_ = ModalResult::Close;
      break;
    }
    // Keys the form handles itself are neither translated nor dispatched.
    if (TranslateDialogMessage(m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  inLoop_ = false;
  HideHint();
  HWND f = GetFocus();
  // Focus is remembered before hiding. The form is hidden rather than destroyed, so ShowModal can
  // run again.
  if (f && IsChild(client_, f)) lastFocus_ = f;
  ShowWindow(client_, SW_HIDE);
  return result_;
}

bool Form::TranslateDialogMessage(MSG& m) {
  // Order matters: Enter and Escape come first, then the page keys ahead of TabKey so that
  // Ctrl+Tab changes the page, and only then the system's dialog handling.
  return PreTranslate(m) || PageKey(m) || TabKey(m) || IsDialogMessageW(client_, &m) != FALSE;
}

// ---- Keyboard: the tab order and the pages ------------------------------------

namespace {

// The controls of a container in creation order; those of a group box and of
// each page follow their holder.
void InCreationOrder(const Container& c, std::vector<Control*>& out) {
  for (Control* k : c.Children()) {
    out.push_back(k);
    // Holders come before their contents: a group box's children follow it directly, and each
    // page's controls follow the page control.
    if (auto* g = dynamic_cast<GroupBox*>(k)) InCreationOrder(*g, out);
    if (auto* p = dynamic_cast<PageControl*>(k))
      for (int i = 0; i < p->SheetCount(); ++i) InCreationOrder(*p->Sheet(i), out);
  }
}

// A tab stop that the user can reach: shown and enabled up to the form, so
// that the controls of hidden pages drop out.
bool Reachable(HWND h, HWND form) {
  // WS_TABSTOP is checked on the control only; visibility and enabling are checked on it and every
  // ancestor. A window that runs out of parents before reaching the form is not reachable.
  if (!(GetWindowLongPtrW(h, GWL_STYLE) & WS_TABSTOP)) return false;
  for (; h && h != form; h = GetParent(h)) {
    LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) return false;
  }
  return h == form;
}

bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

HWND Form::NextTabStop(HWND from, bool back) const {
  std::vector<Control*> all;
  InCreationOrder(*this, all);
  const int n = static_cast<int>(all.size());
  // The control that `from` belongs to (the edit of a combo box is its child).
  int at = -1;
  // Walks up from `from` so that a focused inner window is found as its control; at stays -1 if
  // nothing matches.
  for (HWND h = from; h && h != client_ && at < 0; h = GetParent(h))
    for (int i = 0; i < n && at < 0; ++i)
      if (all[i]->hwnd_ == h) at = i;
  for (int k = 1; k <= n; ++k) {
    // Example with 5 controls, going back from index 1: k = 1 gives 0 and k = 2 gives 4, wrapping
    // round. With no start, forward begins at 0 and backward at 4. k = n reaches the start itself,
    // so a lone tab stop returns itself.
    int i = at < 0 ? (back ? n - k : k - 1) : ((at + (back ? -k : k)) % n + n) % n;
    if (Reachable(all[i]->hwnd_, client_)) return all[i]->hwnd_;
  }
  // Null when nothing is reachable.
  return nullptr;
}

void Form::FocusTabStop(HWND h) {
  if (!h) return;
  // As the dialog manager does: an edit's text is selected, focus cues shown.
  if (SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(h, EM_SETSEL, 0, -1);
  SendMessageW(client_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  ::SetFocus(h);
}

bool Form::TabKey(const MSG& m) {
  // Ctrl+Tab is left to PageKey, and Alt combinations to the system.
  if (m.message != WM_KEYDOWN || m.wParam != VK_TAB || KeyDown(VK_CONTROL) || KeyDown(VK_MENU))
    return false;
  if (m.hwnd != client_ && !IsChild(client_, m.hwnd)) return false;
  MSG copy = m;
  // Controls that want the Tab key, as multi-line edits may, keep it.
  if (SendMessageW(m.hwnd, WM_GETDLGCODE, m.wParam, reinterpret_cast<LPARAM>(&copy)) &
      DLGC_WANTTAB)
    return false;
  FocusTabStop(NextTabStop(GetFocus(), KeyDown(VK_SHIFT)));
  return true;
}

// Ctrl+Tab and Ctrl+PageDown show the next page, Ctrl+Shift+Tab and
// Ctrl+PageUp the previous one, round the end, from anywhere in the form: of
// the page control that holds the focus, else of the first one. Focus on a
// page that goes moves to the new page.
bool Form::PageKey(const MSG& m) {
  if (m.message != WM_KEYDOWN || !KeyDown(VK_CONTROL) || KeyDown(VK_MENU)) return false;
  const bool shift = KeyDown(VK_SHIFT);
  int step = 0;
  if (m.wParam == VK_TAB)
    step = shift ? -1 : 1;
  else if (!shift && (m.wParam == VK_NEXT || m.wParam == VK_PRIOR))
    step = m.wParam == VK_NEXT ? 1 : -1;
  // Only Tab, PageDown and PageUp with Ctrl move pages; PageUp and PageDown with Shift as well are
  // not taken.
  if (step == 0 || (m.hwnd != client_ && !IsChild(client_, m.hwnd))) return false;
  std::vector<Control*> all;
  InCreationOrder(*this, all);
  const HWND focus = GetFocus();
  PageControl* pages = nullptr;
  for (Control* c : all) {
    auto* p = dynamic_cast<PageControl*>(c);
    // Only page controls the user can reach count.
    if (!p || !Reachable(p->hwnd_, client_)) continue;
    // Nested page controls come later in creation order: the last holder wins.
    if (focus && (focus == p->hwnd_ || IsChild(p->hwnd_, focus)))
      pages = p;
    else if (!pages)
      pages = p;
  }
  // With fewer than two pages the key is not taken, and it goes on to the other handlers.
  if (!pages || pages->SheetCount() < 2) return false;
  const int n = pages->SheetCount();
  const int now = pages->ActiveIndex();
  const bool onPage = focus && focus != pages->hwnd_ && IsChild(pages->hwnd_, focus);
  // Wraps round: with 3 pages, going forward from index 2 gives 0. No selection (-1) counts as
  // page 0.
  pages->SetActiveIndex(((now < 0 ? 0 : now) + step + n) % n);
  // Setting the selection by message raises no TCN_SELCHANGE, so the change handler is called
  // here.
  if (pages->OnChange) pages->OnChange();
  if (onPage) {
    HWND first = NextTabStop(pages->hwnd_, false);
    // Focuses the first reachable tab stop after the strip if it lies on the pages, otherwise the
    // strip itself.
    FocusTabStop(first && IsChild(pages->hwnd_, first) ? first : pages->hwnd_);
  }
  return true;
}

// Enter and Escape as the class library treats them: a focused push button
// takes Enter itself, a control that wants the key keeps it, an open
// drop-down list closes first; otherwise Enter clicks the default button and
// Escape the cancel button.
bool Form::PreTranslate(MSG& m) {
  if (m.message != WM_KEYDOWN || (m.wParam != VK_RETURN && m.wParam != VK_ESCAPE)) return false;
  if (m.hwnd != client_ && !IsChild(client_, m.hwnd)) return false;
  HWND combo = m.hwnd;
  // Both the window and its parent are checked, so an editable combo box's edit part is covered
  // too.
  for (int up = 0; up < 2 && combo; ++up) {
    wchar_t cls[32] = {};
    GetClassNameW(combo, cls, 32);
    if (lstrcmpiW(cls, WC_COMBOBOXW) == 0) {
      // Returning false leaves the key to the combo box, which closes its list.
      if (SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) return false;
      break;
    }
    combo = GetParent(combo);
  }
  auto clickIfEnabled = [](Control* b) {
    if (b && IsWindowEnabled(b->hwnd_) && IsWindowVisible(b->hwnd_)) {
      if (auto* button = dynamic_cast<Button*>(b)) button->Click();
    }
  };
  if (m.wParam == VK_ESCAPE) {
    // Escape is taken even when there is no cancel button or it cannot be clicked.
    clickIfEnabled(cancelButton_);
    return true;
  }
  // The message is passed along so the control can answer for this exact key.
  LRESULT code = SendMessageW(m.hwnd, WM_GETDLGCODE, m.wParam, reinterpret_cast<LPARAM>(&m));
  if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    // A focused push button is clicked directly, whether it is the default button or not.
    if (auto* b = dynamic_cast<Button*>(ControlFromHandle(m.hwnd))) {
      b->Click();
      return true;
    }
  }
  if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
  // Enter is taken even when no default button is set.
  clickIfEnabled(defaultButton_);
  return true;
}

LRESULT CALLBACK Form::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* f = static_cast<Form*>(cs->lpCreateParams);
    // client_ is set here, before CreateWindowExW returns, because Message uses it for every later
    // message of the creation.
    f->client_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
  }
  auto* self = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages before WM_NCCREATE go to the default procedure.
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Message(msg, wp, lp);
}

LRESULT Form::Message(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      // Close only ends the modal loop. The window survives and is hidden by ShowModal.
      if (!OnCloseQuery || OnCloseQuery()) Close(ModalResult::Close);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HideHint();
        HWND f = GetFocus();
        // On leaving, the focused child is saved and the hint hidden, so reactivation can put the
        // focus back.
        if (f && IsChild(client_, f)) lastFocus_ = f;
      } else if (lastFocus_ && IsWindow(lastFocus_)) {
        ::SetFocus(lastFocus_);
        // Returning 0 stops the default procedure from moving the focus elsewhere.
        return 0;
      }
      break;
    case WM_NEXTDLGCTL: {
      // A nonzero lParam means wParam is the window to focus. Otherwise a nonzero wParam means the
      // previous tab stop.
      HWND next = lp ? reinterpret_cast<HWND>(wp) : NextTabStop(GetFocus(), wp != 0);
      if (next) ::SetFocus(next);
      return 0;
    }
    case WM_DESTROY:
      // The tooltip, owned by this window, is destroyed along with it.
      tooltip_ = nullptr;
      return 0;
  }
  bool handled = false;
  LRESULT r = ContainerMessage(client_, msg, wp, lp, &handled);
  if (handled) return r;
  return DefWindowProcW(client_, msg, wp, lp);
}


// ---- Group box and page control --------------------------------------------

void GroupBox::Build(Container& p, const Args& a) {
  // A group box is both a control and a container. Its container side gets the form and the
  // parent's background before the window is made.
  Container::form_ = &p.OwnerForm();
  InheritBackground(p);
  // The panel receives the container part as its creation parameter, which PanelProc reads back as
  // a Container.
  Control::Create(p, kPanelClass, L"", WS_VISIBLE | WS_GROUP, WS_EX_CONTROLPARENT, a.bounds,
                  a.anchors, false, static_cast<Container*>(this));
  // Setting client_ after creation turns on the panel's own message handling.
  client_ = hwnd_;
  // The visible frame is a BS_GROUPBOX button filling the panel, and the text lives on it, not on
  // the panel.
  frame_ = CreateWindowExW(0, L"BUTTON", Utf8ToWide(a.text).c_str(),
                           WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, bounds_.width,
                           bounds_.height, client_, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(frame_, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), FALSE);
}

std::string GroupBox::Text() const {
  // Captions longer than the buffer are cut short.
  wchar_t buf[512] = {};
  GetWindowTextW(frame_, buf, 512);
  return WideToUtf8(buf);
}

void GroupBox::SetText(const std::string& utf8) {
  SetWindowTextW(frame_, Utf8ToWide(utf8).c_str());
}

void GroupBox::Realign(int dw, int dh) {
  Control::Realign(dw, dh);
  // The frame follows the panel's new size.
  MoveWindow(frame_, 0, 0, bounds_.width, bounds_.height, TRUE);
}

void PageControl::Build(Container& p, const Args& a) {
  // No control parent: the dialog manager would step into it and never stop
  // at the strip; the form walks into the visible page itself.
  Create(p, WC_TABCONTROLW, L"", WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_CLIPCHILDREN |
         WS_CLIPSIBLINGS, 0, a.bounds, a.anchors);
}

TabSheet* PageControl::AddSheet(const std::string& caption) {
  std::wstring text = Utf8ToWide(caption);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text.data();
  int index = static_cast<int>(sheets_.size());
  // The tab item is appended at the end, so each sheet's index matches its tab position.
  SendMessageW(hwnd_, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
  auto sheet = std::make_unique<TabSheet>();
  sheet->form_ = form_;
  sheet->pages_ = this;
  sheet->index_ = index;
  // A themed tab body is drawn in the window colour; the sheets match it.
  int color = IsAppThemed() ? COLOR_WINDOW : COLOR_BTNFACE;
  sheet->background_ = GetSysColorBrush(color);
  sheet->backgroundColor_ = GetSysColor(color);
  // The sheet is created with empty bounds, and PlaceSheets then sizes every sheet to the display
  // area at once.
  sheet->client_ = sheet->MakePanel(hwnd_, Bounds{});
  TabSheet* raw = sheet.get();
  sheets_.push_back(std::move(sheet));
  PlaceSheets();
  if (index == 0) SetActiveIndex(0);  // later sheets start hidden
  return raw;
}

int PageControl::ActiveIndex() const {
  // -1 when no tab is selected.
  return static_cast<int>(SendMessageW(hwnd_, TCM_GETCURSEL, 0, 0));
}

void PageControl::SetActiveIndex(int index) {
  // Out-of-range indexes are ignored.
  if (index < 0 || index >= static_cast<int>(sheets_.size())) return;
  SendMessageW(hwnd_, TCM_SETCURSEL, index, 0);
  HWND focus = GetFocus();
  for (auto& s : sheets_) {
    bool show = s->index_ == index;
    // Focus inside a page being hidden moves to the strip first, so it is not left on a hidden
    // window.
    if (!show && focus && IsChild(s->client_, focus)) ::SetFocus(hwnd_);
    ShowWindow(s->client_, show ? SW_SHOWNA : SW_HIDE);
  }
}

void PageControl::PlaceSheets() {
  RECT rc{};
  GetClientRect(hwnd_, &rc);
  // Turns the tab control's client rectangle into the area below the tab strip.
  SendMessageW(hwnd_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
  for (auto& s : sheets_)
    MoveWindow(s->client_, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

void PageControl::Realign(int dw, int dh) {
  Control::Realign(dw, dh);
  PlaceSheets();
}

bool PageControl::HandleNotify(NMHDR* hdr, LRESULT* result) {
  if (hdr->code != TCN_SELCHANGE) return false;
  // The user picked a tab: the matching sheet is shown and the handler called.
  SetActiveIndex(ActiveIndex());
  if (OnChange) OnChange();
  *result = 0;
  return true;
}

// ---- Message boxes and the clipboard --------------------------------------

MsgAnswer MessageDlg(const std::string& text, MsgKind kind, MsgButtons buttons,
                     const std::string& caption) {
  // Stock titles of the kinds, as a class library brings them along.
  static const wchar_t* const kTitles[] = {L"Information", L"Warning", L"Error", L"Confirm"};
  // Both tables are indexed by the kind's integer value and follow MsgKind's order.
  static const UINT kIcons[] = {MB_ICONINFORMATION, MB_ICONWARNING, MB_ICONERROR,
                                MB_ICONQUESTION};
  UINT flags = kIcons[static_cast<int>(kind)] | MB_TASKMODAL | MB_SETFOREGROUND;
  flags |= buttons == MsgButtons::OkCancel ? MB_OKCANCEL : buttons == MsgButtons::YesNo ? MB_YESNO
                                                                                        : MB_OK;
  // An empty caption selects the kind's stock title.
  std::wstring title = caption.empty() ? kTitles[static_cast<int>(kind)] : Utf8ToWide(caption);
  switch (MessageBoxW(nullptr, Utf8ToWide(text).c_str(), title.c_str(), flags)) {
    case IDYES:
      return MsgAnswer::Yes;
    case IDNO:
      return MsgAnswer::No;
    case IDCANCEL:
      // A cancel answer counts as No when only Yes and No were offered.
      return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
    default:
      // Every other answer, OK included, counts as Ok.
      return MsgAnswer::Ok;
  }
}

bool SetClipboardText(const std::string& utf8) {
  std::wstring w = Utf8ToWide(utf8);
  // Includes the terminator: "ab" needs 3 * 2 = 6 bytes.
  const size_t bytes = (w.size() + 1) * sizeof(wchar_t);
  UniqueHGlobal mem(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!mem) return false;
  {
    // The lock is released when this block ends, before the memory goes to the clipboard.
    GlobalLockScope<wchar_t> p(mem.get());
    if (!p.get()) return false;
    memcpy(p.get(), w.c_str(), bytes);
  }
  ClipboardScope clipboard;
  if (!clipboard) return false;
  EmptyClipboard();
  // On failure the memory still belongs to this code and is freed on return.
  if (!SetClipboardData(CF_UNICODETEXT, mem.get())) return false;
  mem.release();  // the clipboard owns it now
  return true;
}

std::string GetClipboardText() {
  ClipboardScope clipboard;
  if (!clipboard) return {};
  // With no text on the clipboard there is nothing to lock, and the result is empty.
  GlobalLockScope<const wchar_t> p(GetClipboardData(CF_UNICODETEXT));
  return p.get() ? WideToUtf8(p.get()) : std::string();
}

// ---- Rows of label + control -----------------------------------------------

RowLayout::RowLayout(Container& parent, const Args& a) : parent_(&parent), a_(a), top_(a.top) {
  width_ = a.width;
  // With no width given, the width is the parent's client width in 96-DPI units less the left
  // margin on both sides: 600 px at 144 DPI with left 8 gives 400 - 16 = 384.
  if (width_ <= 0) {
    RECT rc{};
    GetClientRect(parent.ClientHandle(), &rc);
    width_ = Unscale(rc.right) - 2 * a.left;
  }
}

}  // namespace wingui
