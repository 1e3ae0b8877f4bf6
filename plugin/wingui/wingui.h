// A thin window layer over Win32 and the common controls for the dialog
// program: modal forms built in code, the controls its windows need, hints,
// anchoring, fonts, message boxes and the clipboard.
//
// Every control is made from a small argument struct with defaulted fields
// and returned as a pointer that its form owns; events are std::function
// members. Texts cross this interface as UTF-8. Focus order is creation order:
// a page control is a tab stop itself, followed by the controls of its
// visible page.
//
// Positions and sizes in argument structs, SetBounds, form sizes and column
// widths are given as at 96 DPI, relative to the parent's client area (a group
// box counts from its own top-left corner); the layer scales them by the
// display's DPI (Dpi()) when it creates the window, and the message fonts come
// at that DPI too, so a text that fits at 96 DPI fits at 120, 144 and 192.
// What the layer hands back (GetBounds, client sizes) is device pixels.
//
// RowLayout places rows of label + control, so that a tab sheet is written as
// a list of rows instead of a column of coordinates:
//
//   RowLayout rows(*sheet, {.labelWidth = LabelColumn({Loc("a"), Loc("b")})});
//   EdName = rows.Add<Edit>(Loc("a"), {.hint = Loc("a.hint")});
//   CbKind = rows.Add<ComboBox>(Loc("b"), {.items = kinds});
//   rows.Skip(4);
//   ChOn = rows.AddWide<CheckBox>({.text = Loc("c")});
//   BtTest = rows.AddIndented<Button>({.bounds = {0, 0, 120, 28}, .text = Loc("d")});
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "holders.h"

namespace wingui {

enum class ModalResult { None, Ok, Cancel, Close };

// Edges a control keeps its distance to when its parent is resized.
enum Anchor : unsigned {
  AnchorLeft = 1,
  AnchorTop = 2,
  AnchorRight = 4,
  AnchorBottom = 8,
  AnchorDefault = AnchorLeft | AnchorTop,
  AnchorAll = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom,
};

struct Bounds {
  int left = 0, top = 0, width = 0, height = 0;
};

class Form;
class Container;

// Sets up the common controls; called once before the first window.
void Initialize();
// The system's message font and its bold variant at Dpi() (created on first use).
HFONT MessageFont();
HFONT BoldMessageFont();

// The DPI that positions are scaled to: the display's (the program declares
// itself DPI-aware), unless OverrideDpi set another one.
int Dpi();
// Scales positions for `dpi` instead (0: the display's again) and remakes the
// fonts to match. Only while no window exists: for tests of other DPIs.
void OverrideDpi(int dpi);
// A length at 96 DPI in device pixels at Dpi(), and back.
int Scale(int at96);
int Unscale(int pixels);
Bounds Scale(const Bounds& at96);
// Width of a one-line text in the message font (bold: its bold variant), as
// at 96 DPI; rounded up, so that a box of this width holds the text.
int TextWidth(const std::string& utf8, bool bold = false);
// Width of a label column that holds each of `labels`, as at 96 DPI.
int LabelColumn(const std::vector<std::string>& labels, bool bold = false);

// Top-left corner of a window of `width` x `height` (device pixels, frame
// included) centred on the work area `work`; a window larger than the work
// area starts at its left or top edge, so that the title bar stays on it.
POINT CenteredOnWorkArea(const RECT& work, int width, int height);
// The work area of the monitor that holds most of `hwnd` (the primary one
// when it is on none).
RECT WorkAreaOf(HWND hwnd);

class Control {
 public:
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  HWND Handle() const { return hwnd_; }
  int Id() const { return id_; }
  Form& OwnerForm() const { return *form_; }

  virtual std::string Text() const;
  virtual void SetText(const std::string& utf8);
  bool Enabled() const;
  virtual void SetEnabled(bool enabled);
  bool Visible() const;
  virtual void SetVisible(bool visible);
  void SetFocus();
  // Shown as a tooltip, also while the control is disabled.
  void SetHint(const std::string& utf8);
  // `b` as at 96 DPI; it becomes the place that anchoring starts from.
  void SetBounds(const Bounds& b);
  // Where the control stands now, in device pixels.
  Bounds GetBounds() const { return bounds_; }

  // Message hooks, called by the parent's window procedure.
  virtual void HandleCommand(WORD code) {}
  virtual bool HandleNotify(NMHDR* hdr, LRESULT* result) { return false; }
  virtual void HandleScroll(WORD code) {}
  virtual bool HandleDrawItem(DRAWITEMSTRUCT* dis) { return false; }
  // Brush for WM_CTLCOLOR*; nullptr leaves the default.
  virtual HBRUSH Background(HDC dc) { return nullptr; }
  // Windows besides Handle() that the control is made of; its hint shows
  // over them too.
  virtual std::vector<HWND> HintParts() const { return {}; }

 protected:
  Control() = default;
  // The parent's background, with dc's background colour set to match.
  HBRUSH ParentBackground(HDC dc) const;
  // Creates the window as a child of `parent` and registers it with the form;
  // `b` is as at 96 DPI.
  void Create(Container& parent, const wchar_t* cls, const std::wstring& text, DWORD style,
              DWORD exStyle, const Bounds& b, unsigned anchors, bool bold = false,
              void* createParam = nullptr);
  // Moves the control for a parent that is dw, dh pixels larger than when
  // the control was placed (bounds0_ and bounds_ are device pixels).
  virtual void Realign(int dw, int dh);
  static Control* LastChildOf(const Container& parent);

  Form* form_ = nullptr;
  Container* parent_ = nullptr;
  HWND hwnd_ = nullptr;
  int id_ = 0;
  Bounds bounds_;
  unsigned anchors_ = AnchorDefault;
  // Parent's client size when the control was placed (for anchoring).
  int parentW0_ = 0, parentH0_ = 0;
  Bounds bounds0_;
  std::wstring hint_;

  friend class Container;
  friend class Form;
};

// Finds the object behind a control's window (nullptr for foreign windows).
Control* ControlFromHandle(HWND hwnd);

// A window that holds controls: the form, a tab sheet, a group box.
class Container {
 public:
  virtual ~Container() = default;
  static LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND ClientHandle() const { return client_; }
  Form& OwnerForm() const { return *form_; }
  // The controls placed directly on this container, in creation order.
  const std::vector<Control*>& Children() const { return children_; }

  // Creates a control of kind T from its argument struct; the form owns it.
  template <class T>
  T* Add(const typename T::Args& args) {
    auto c = std::make_unique<T>();
    T* raw = c.get();
    Adopt(std::move(c));
    raw->Build(*this, args);
    return raw;
  }

 protected:
  void Adopt(std::unique_ptr<Control> c);
  void ChildrenResized();
  LRESULT ContainerMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* handled);
  HWND MakePanel(HWND parent, const Bounds& b);
  void InheritBackground(const Container& from);

  Form* form_ = nullptr;
  HWND client_ = nullptr;
  std::vector<Control*> children_;
  HBRUSH background_ = nullptr;
  COLORREF backgroundColor_ = 0;

  friend class Control;
  friend class Form;
};

class Form : public Container {
 public:
  struct Args {
    std::string caption{};
    int clientWidth = 400, clientHeight = 300;  // as at 96 DPI
    bool sizeable = false;        // else a fixed dialog frame
    bool taskbarButton = true;    // its own task-bar button (no owner)
    bool centerOnScreen = true;   // on the work area of its monitor
    int left = CW_USEDEFAULT, top = CW_USEDEFAULT;  // screen, as at 96 DPI
  };
  explicit Form(const Args& args);
  ~Form() override;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND Handle() const { return client_; }
  std::string Caption() const;
  void SetCaption(const std::string& utf8);

  // Shows the form and runs its own message loop until a modal result is
  // set; then hides it. It can be shown again as the user left it.
  ModalResult ShowModal();
  // Ends the modal loop with `r` (from buttons, or from code).
  void Close(ModalResult r);
  ModalResult Result() const { return result_; }

  // The control that has the focus when the form is shown.
  void SetActiveControl(Control* c) { active_ = c; }
  // Enter clicks the default button, Escape the cancel button.
  void SetDefaultButton(Control* b) { defaultButton_ = b; }
  void SetCancelButton(Control* b) { cancelButton_ = b; }

  // Called when the user closes the window with its close box; return false
  // to keep it open.
  std::function<bool()> OnCloseQuery;

  // The form's keys for a message of its own loop (or of a loop that lets
  // pending messages run): Enter, Escape, Tab and Shift+Tab in creation
  // order, and Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown, Ctrl+PageUp for the
  // pages. True when the message was handled and must not be dispatched.
  bool TranslateDialogMessage(MSG& m);

  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

 private:
  LRESULT Message(UINT msg, WPARAM wp, LPARAM lp);
  bool PreTranslate(MSG& m);
  bool TabKey(const MSG& m);
  bool PageKey(const MSG& m);
  // The tab stop after (or before) `from` in creation order, round the end;
  // the first (or last) one when `from` is none of the form's controls.
  HWND NextTabStop(HWND from, bool back) const;
  void FocusTabStop(HWND h);
  int NextId() { return nextId_++; }
  void Register(Control* c) { byId_.push_back(c); }
  Control* ById(int id) const;
  void AddTool(Control* c);
  void HideHint();

  std::vector<std::unique_ptr<Control>> owned_;
  std::vector<Control*> byId_;
  int nextId_ = 100;
  HWND tooltip_ = nullptr;
  Control* active_ = nullptr;
  Control* defaultButton_ = nullptr;
  Control* cancelButton_ = nullptr;
  HWND lastFocus_ = nullptr;
  ModalResult result_ = ModalResult::None;
  bool inLoop_ = false;
  bool centered_ = false;
  bool centerOnScreen_ = true;
  // Destroyed first thing in ~Form, while the controls that its children's
  // last messages reach still exist.
  UniqueWindow window_;

  friend class Control;
  friend class Container;
};

class Label : public Control {
 public:
  struct Args {
    Bounds bounds{};
    std::string text{};
    bool bold = false;
    bool centerVertically = false;
    COLORREF textColor = CLR_DEFAULT;  // CLR_DEFAULT: the system's
    std::string hint{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  COLORREF TextColor() const { return textColor_; }
  HBRUSH Background(HDC dc) override;

 private:
  COLORREF textColor_ = CLR_DEFAULT;
};

class Edit : public Control {
 public:
  struct Args {
    Bounds bounds{};
    std::string text{};
    wchar_t passwordChar = 0;  // 0: plain text
    bool readOnly = false;
    std::string hint{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  void HandleCommand(WORD code) override;
  HBRUSH Background(HDC dc) override;
  std::function<void()> OnChange;
};

// Multi-line text with word wrap and a vertical scroll bar.
class Memo : public Control {
 public:
  struct Args {
    Bounds bounds{};
    std::string text{};
    bool readOnly = false;
    std::string hint{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  // Lines end in CR LF in the control; "\n" alone is accepted here.
  void SetText(const std::string& utf8) override;
  HBRUSH Background(HDC dc) override;
};

class Button : public Control {
 public:
  struct Args {
    Bounds bounds{};
    std::string text{};
    bool isDefault = false;  // Enter
    bool isCancel = false;   // Escape
    ModalResult modalResult = ModalResult::None;  // closes the form with it
    std::string hint{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  void HandleCommand(WORD code) override;
  void Click();
  std::function<void()> OnClick;

 private:
  ModalResult modalResult_ = ModalResult::None;
};

class CheckBox : public Control {
 public:
  struct Args {
    Bounds bounds{};
    std::string text{};
    bool checked = false;
    std::string hint{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  bool Checked() const;
  void SetChecked(bool on);  // does not call OnChange
  void HandleCommand(WORD code) override;
  std::function<void()> OnChange;
};

// Radio buttons with the same parent exclude each other.
class RadioButton : public CheckBox {
 public:
  void Build(Container& p, const Args& a);
  void SetChecked(bool on);  // unchecks the others; calls no OnChange
  // Calls OnChange of every radio button of the parent whose state changed.
  void HandleCommand(WORD code) override;

 private:
  bool last_ = false;
};

class ListBox : public Control {
 public:
  struct Args {
    Bounds bounds{};
    std::vector<std::string> items{};
    std::string hint{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  int Count() const;
  void Clear();
  void AddItem(const std::string& utf8);
  std::string Item(int index) const;
  int ItemIndex() const;  // -1 when nothing is selected
  void SetItemIndex(int index);
  void HandleCommand(WORD code) override;
  std::function<void()> OnSelect;
  std::function<void()> OnDoubleClick;

 protected:
  void BuildList(Container& p, const Args& a, DWORD extraStyle);
};

// A list box with a check box per item (Space or a click on the box toggles).
// An item's check state is also its item data (1 or 0), readable with
// LB_GETITEMDATA from outside the process.
class CheckListBox : public ListBox {
 public:
  void Build(Container& p, const Args& a);
  bool Checked(int index) const;
  void SetChecked(int index, bool on);
  bool HandleDrawItem(DRAWITEMSTRUCT* dis) override;
  std::function<void(int index)> OnItemCheck;

 private:
  static LRESULT CALLBACK SubProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void Toggle(int index);
  int BoxSize() const { return Scale(13); }
  int itemHeight_ = 18;
};

class ComboBox : public Control {
 public:
  struct Args {
    Bounds bounds{};
    bool dropDownList = true;  // false: editable
    std::vector<std::string> items{};
    std::string hint{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  int Count() const;
  void Clear();
  void AddItem(const std::string& utf8);
  std::string Item(int index) const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  void HandleCommand(WORD code) override;
  HBRUSH Background(HDC dc) override;
  std::vector<HWND> HintParts() const override;
  // Selection changed, or (editable) the text was typed.
  std::function<void()> OnChange;
};

// Whole numbers within a range: an edit with an up-down buddy.
class SpinEdit : public Control {
 public:
  struct Args {
    Bounds bounds{};
    int minValue = 0, maxValue = 100, value = 0;
    std::string hint{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  // The typed number clamped into the range; the minimum when it is no number.
  int Value() const;
  void SetValue(int v);
  void SetEnabled(bool enabled) override;
  HBRUSH Background(HDC dc) override;
  std::vector<HWND> HintParts() const override { return {updown_}; }
  void SetVisible(bool visible) override;
  void HandleCommand(WORD code) override;
  std::function<void()> OnChange;

 protected:
  void Realign(int dw, int dh) override;

 private:
  void PlaceUpDown();
  HWND updown_ = nullptr;
  int min_ = 0, max_ = 100;
};

class TrackBar : public Control {
 public:
  struct Args {
    Bounds bounds{};
    int minValue = 0, maxValue = 10, position = 0;
    int tickFrequency = 1, pageSize = 2;
    std::string hint{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  int Position() const;
  void SetPosition(int v);  // does not call OnChange
  void HandleScroll(WORD code) override;
  std::function<void()> OnChange;

 private:
  int last_ = 0;
};

class GroupBox : public Control, public Container {
 public:
  struct Args {
    Bounds bounds{};
    std::string text{};
    unsigned anchors = AnchorDefault;
  };
  using Control::OwnerForm;
  void Build(Container& p, const Args& a);
  std::string Text() const override;
  void SetText(const std::string& utf8) override;

 protected:
  void Realign(int dw, int dh) override;

 private:
  HWND frame_ = nullptr;
};

class PageControl;

class TabSheet : public Container {
 public:
  PageControl& Pages() const { return *pages_; }
  int Index() const { return index_; }

 private:
  PageControl* pages_ = nullptr;
  int index_ = 0;
  friend class PageControl;
};

class PageControl : public Control {
 public:
  struct Args {
    Bounds bounds{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  TabSheet* AddSheet(const std::string& caption);
  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  TabSheet* Sheet(int index) const { return sheets_[index].get(); }
  int ActiveIndex() const;
  void SetActiveIndex(int index);
  bool HandleNotify(NMHDR* hdr, LRESULT* result) override;
  std::function<void()> OnChange;

 protected:
  void Realign(int dw, int dh) override;

 private:
  void PlaceSheets();
  std::vector<std::unique_ptr<TabSheet>> sheets_;
};

// A grid of text cells with a header row and a background colour per row
// (a report list view). The view holds no texts: it asks for the cells of
// the rows it shows when it shows them, so a grid of many rows opens at once.
// Its rows are those of AddRow, or, with CellText set, SetRowCount rows of
// the caller's data.
class StringGrid : public Control {
 public:
  struct Column {
    std::string title{};
    int width = 100;  // as at 96 DPI
  };
  struct Args {
    Bounds bounds{};
    std::vector<Column> columns{};
    bool gridLines = true;
    // 1: the first column stays in view when the grid scrolls sideways. It
    // is then shown by a second list view inside the grid, over the grid's
    // own first column, that follows its rows, width and vertical scrolling.
    int fixedColumns = 0;
    std::string hint{};
    unsigned anchors = AnchorDefault;
  };
  void Build(Container& p, const Args& a);
  int RowCount() const;
  void Clear();
  // Appends a row; returns its index.
  int AddRow(const std::vector<std::string>& cells);
  // The text of a cell as given, from AddRow and SetCell or from CellText.
  std::string Cell(int row, int col) const;
  void SetCell(int row, int col, const std::string& utf8);
  // The cells of the caller's data, asked only for rows being shown or read;
  // set it before the first SetRowCount. A NUL in a text shows as U+2400.
  std::function<std::string(int row, int col)> CellText;
  // With CellText: the grid now has `count` rows of that data, shown from
  // the top; selection and scrolling start afresh.
  void SetRowCount(int count);
  // Background of every cell of a row, asked each time the row is painted;
  // CLR_DEFAULT for the system colour. A row with a colour keeps it while
  // selected or focused.
  std::function<COLORREF(int row)> RowColor;
  // The background the last painting of `row` got: its RowColor, or
  // CLR_DEFAULT; CLR_NONE before the row was painted. Also answered to the
  // registered message GridDrawnColorMessage() (wParam: the row), so that a
  // test can ask from outside the process.
  COLORREF DrawnColor(int row) const;
  static UINT GridDrawnColorMessage();
  bool HandleNotify(NMHDR* hdr, LRESULT* result) override;

 private:
  static LRESULT CALLBACK SubProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  static LRESULT CALLBACK FixedProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  LRESULT CustomDraw(NMHDR* hdr, bool record);
  // Answers a view's request for a cell's text (LVN_GETDISPINFOW).
  void DispInfo(NMHDR* hdr);
  // The row for the view's type-ahead search (LVN_ODFINDITEMW), or -1.
  int FindRow(const NMLVFINDITEMW& find) const;
  void SetViewCount(int count, bool keepPlace);
  void PlaceFixed();
  void FollowScrolling();
  // Sizes a column to the widest text it shows, from the rows in view.
  void FitColumn(int col, bool withHeader);
  int columns_ = 0;
  int count_ = 0;
  std::vector<std::vector<std::string>> rows_;  // without CellText
  std::vector<COLORREF> drawn_;
  HWND fixed_ = nullptr;  // the fixed first column, or none
  int fixedWidth_ = -1, fixedHeight_ = -1;
  // The grid's top row that both views were last drawn for; a new view is
  // drawn whole from row 0.
  int drawnTop_ = 0;
  bool placing_ = false;
};

// Rows of label + control, top to bottom, in one container. Every number is
// as at 96 DPI. A row is as high as its control: the height of the control's
// bounds when given, else rowHeight; its label is vertically centred beside
// it. A control fills the row to the right edge unless its bounds give a
// width; the left and top of the bounds are ignored, the anchors kept.
class RowLayout {
 public:
  struct Args {
    int left = 12, top = 12;  // the first row's top-left corner
    int width = 0;            // of a whole row; 0: the container's width less left on both sides
    int labelWidth = 140;     // the label column (see LabelColumn)
    int gap = 8;              // between the label and its control
    int rowHeight = 24;
    int spacing = 8;          // between one row and the next
  };
  RowLayout(Container& parent, const Args& a);

  // A label with `label` and, right of it, the control.
  template <class T>
  T* Add(const std::string& label, typename T::Args args) {
    int h = HeightOf(args.bounds);
    last_ = parent_->Add<Label>(
        {.bounds = {a_.left, top_, a_.labelWidth, h}, .text = label, .centerVertically = true});
    return Place<T>(args, a_.left + a_.labelWidth + a_.gap);
  }
  // A control over the whole row (a check box with its own text, a group box).
  template <class T>
  T* AddWide(typename T::Args args) {
    return Place<T>(args, a_.left);
  }
  // A control in the control column with no label (a button under an edit).
  template <class T>
  T* AddIndented(typename T::Args args) {
    return Place<T>(args, a_.left + a_.labelWidth + a_.gap);
  }
  // Leaves `height` empty before the next row.
  void Skip(int height) { top_ += height; }
  // The top of the next row.
  int Top() const { return top_; }
  // The right edge of the rows.
  int Right() const { return a_.left + width_; }
  // The label of the last Add, or nullptr.
  Label* LastLabel() const { return last_; }

 private:
  int HeightOf(const Bounds& b) const { return b.height > 0 ? b.height : a_.rowHeight; }
  template <class T>
  T* Place(typename T::Args& args, int left) {
    int h = HeightOf(args.bounds);
    int w = args.bounds.width > 0 ? args.bounds.width : a_.left + width_ - left;
    args.bounds = {left, top_, w, h};
    top_ += h + a_.spacing;
    return parent_->Add<T>(args);
  }
  Container* parent_;
  Args a_;
  int width_ = 0;
  int top_ = 0;
  Label* last_ = nullptr;
};

// Message boxes without an owner window.
enum class MsgKind { Information, Warning, Error, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };
// An empty caption takes the standard title of the kind.
MsgAnswer MessageDlg(const std::string& text, MsgKind kind, MsgButtons buttons = MsgButtons::Ok,
                     const std::string& caption = {});

// The clipboard as Unicode text.
bool SetClipboardText(const std::string& utf8);
std::string GetClipboardText();

}  // namespace wingui
