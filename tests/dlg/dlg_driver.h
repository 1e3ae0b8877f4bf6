// Drives the dialog program from outside its process: a throw-away install
// folder with a copy of the program, the start and end of one run, and the
// windows of that run found by class and creation order.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin.h"

class DialogApp {
 public:
  // languages: copy the shipped language files; iniLanguage: "language" of
  // the ini file beside the program (none when empty).
  explicit DialogApp(bool languages = true, const std::string& iniLanguage = "");
  ~DialogApp();
  DialogApp(const DialogApp&) = delete;
  DialogApp& operator=(const DialogApp&) = delete;

  const std::wstring& Folder() const { return folder_; }  // trailing "\"
  std::wstring AnswerPath() const { return folder_ + L"answer.txt"; }

  // Starts the program; `args` follows its quoted path on the command line.
  bool Start(const std::wstring& args);
  // The visible search form of this run, or nullptr after `ms` or once the run
  // has ended.
  HWND WaitForForm(DWORD ms = 30000) const;
  // A visible message box of this run, or nullptr after `ms` or once the run
  // has ended.
  HWND WaitForMessageBox(DWORD ms = 30000) const;
  // True when the run ended within `ms`; its exit code goes to `code`.
  bool WaitForExit(DWORD ms, DWORD* code = nullptr) const;
  DWORD ThreadId() const { return pi_.dwThreadId; }

 private:
  HWND FindTopLevel(const wchar_t* cls) const;
  std::wstring folder_;
  PROCESS_INFORMATION pi_{};
};

// The thirteen controls of the search form, in creation order.
struct SearchForm {
  HWND form = nullptr;
  HWND QueryLabel, Edit, Semantic, Exact, SimilarityLabel, Similarity, SimilarityValue,
      ScopeLabel, AllFolders, FolderList, RecursiveCheck, OkButton, CancelButton;
  size_t count = 0;  // how many direct children the form has
};
SearchForm ReadSearchForm(HWND form);

std::vector<HWND> DirectChildren(HWND parent);
std::wstring ClassOf(HWND h);
std::string TextOf(HWND h);  // UTF-8
RECT ClientRectIn(HWND parent, HWND child);
// The direct child of `parent` of class `cls` whose top-left corner lies at
// left, top of the parent's client area; finding controls by the place the
// layout gives them also checks that place.
HWND At(HWND parent, const wchar_t* cls, int left, int top);

void SetText(HWND h, const std::wstring& text);
void Click(HWND button);  // posted, like a user's click
void PostKey(HWND target, UINT vk);
int TrackPosition(HWND track);
void MoveTrack(HWND form, HWND track, int position);  // as a drag of the thumb would
int ListCount(HWND list);
std::string ListItem(HWND list, int index);
bool ListChecked(HWND list, int index);
void ClickListBox(HWND list, int index);  // a click on the item's check box
bool Checked(HWND button);

bool WaitUntil(const std::function<bool()>& condition, DWORD ms = 10000);
std::optional<std::string> ReadBytes(const std::wstring& path);
// The screen's pixels inside `r` (screen coordinates), row by row from the top:
// one copy, as reading them one by one takes seconds under Wine.
std::vector<COLORREF> ScreenPixels(const RECT& r);

// The whole text of a window of any length (UTF-8).
std::string LongTextOf(HWND h);
// The text of a message box (its static 0xFFFF), and the box's caption.
std::string MessageBoxText(HWND box);

// A list view of another process, read through memory of that process.
int GridRowCount(HWND grid);
std::string GridCell(HWND grid, int row, int col);
std::string GridColumnTitle(HWND grid, int col);
int GridColumnWidth(HWND grid, int col);
// The background the grid's custom draw last handed out for `row` (CLR_NONE
// before it was painted), asked through the window layer's registered message.
COLORREF GridDrawnColor(HWND grid, int row);
// Paints the grid now, so that every visible row gets its colour.
void RepaintNow(HWND h);

// The clipboard's Unicode text as UTF-8; empty when there is none.
std::string ClipboardText();
// Empties the clipboard.
void ClearClipboard();

// A bare HTTP listener on a free loopback port that records each request
// line exactly as it arrived and answers 404.
class RawListener {
 public:
  RawListener();
  ~RawListener();
  int Port() const { return port_; }
  std::vector<std::string> RequestLines();

 private:
  struct State;
  std::unique_ptr<State> state_;
  int port_ = 0;
};

// The bounds of a row of a list view of another process (LVIR_BOUNDS), in the
// view's client area; empty when the view has no such row.
RECT GridRowRect(HWND grid, int row);
