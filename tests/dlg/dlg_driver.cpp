/*
 * Drives the dialog program from another process. DialogApp builds a throw-away folder holding a
 * copy of the program, optional language files and an ini file. It then starts one run with that
 * folder as the current directory and polls for the run's visible top-level windows by class. Its
 * destructor ends a run that is still going and removes the folder. The free helpers read and
 * operate controls by sending or posting window messages; list-view messages whose parameters are
 * pointers go through RemoteBuffer, memory allocated in the program's process. RawListener records
 * request lines on a worker thread, and ScreenPixels copies a screen rectangle in one blit.
 */
#include "dlg_driver.h"

#include <winsock2.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "sandbox.h"
#include "winutil.h"

#ifndef ORVANTA_DLG_EXE
#error ORVANTA_DLG_EXE must name the built dialog program
#endif

DialogApp::DialogApp(bool languages, const std::string& iniLanguage)
    : folder_(MakeTempFolder(L"orvanta-dlg-")) {
  // FALSE lets the copy overwrite an existing file; a failure is recorded as a test failure, but
  // construction goes on.
  if (!CopyFileW(ORVANTA_DLG_EXE, (folder_ + L"orvanta-dlg.exe").c_str(), FALSE))
    ADD_FAILURE() << "cannot copy the dialog program, error " << GetLastError();
  if (languages) {
    CreateDirectoryW((folder_ + L"language").c_str(), nullptr);
    for (const wchar_t* name : {L"en.json", L"de.json"})
      CopyFileW((std::wstring(ORVANTA_LANGUAGE_DIR) + L"\\" + name).c_str(),
                (folder_ + L"language\\" + name).c_str(), FALSE);
  }
  if (!iniLanguage.empty()) {
    // For iniLanguage "de" this writes "[service]\r\nlanguage=de\r\n".
    std::string ini = "[service]\r\nlanguage=" + iniLanguage + "\r\n";
    HANDLE h = CreateFileW((folder_ + L"orvanta.ini").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(h, ini.data(), static_cast<DWORD>(ini.size()), &put, nullptr);
    CloseHandle(h);
  }
}

DialogApp::~DialogApp() {
  if (pi_.hProcess) {
    // A zero timeout only tests the state. A run still going is ended with code 1 and waited for
    // up to 5 s before its folder is removed.
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(pi_.hProcess, 1);
      WaitForSingleObject(pi_.hProcess, 5000);
    }
    // hProcess is null when Start failed, because Start clears pi_, so nothing is closed twice.
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  RemoveTree(folder_);
}

bool DialogApp::Start(const std::wstring& args) {
  // The path is quoted so that spaces in the temporary folder do not split it into arguments.
  std::wstring cmd = L"\"" + folder_ + L"orvanta-dlg.exe\"";
  if (!args.empty()) cmd += L" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // CreateProcessW may write into its command-line buffer, hence the non-const cmd.data().
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &si,
                     &pi_))
    return true;
  DWORD e = GetLastError();
  // A cleared pi_ makes the wait methods return nullptr or false at once.
  pi_ = {};
  ADD_FAILURE() << "cannot start " << WideToUtf8(cmd) << ", error " << e;
  return false;
}

HWND DialogApp::FindTopLevel(const wchar_t* cls) const {
  struct Search {
    DWORD pid;
    const wchar_t* cls;
    HWND found;
  } s{pi_.dwProcessId, cls, nullptr};
  // The callback stops enumeration by returning FALSE at the first visible window of this process
  // whose class matches exactly.
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid == s->pid && IsWindowVisible(h) && ClassOf(h) == s->cls) {
          s->found = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// A run that did not start or has ended shows nothing more: no waiting then.
HWND DialogApp::WaitForForm(DWORD ms) const {
  HWND h = nullptr;
  if (!pi_.hProcess) return nullptr;
  // h keeps the last search result. The loop stops on a found window or on an exit seen with a 0
  // ms wait, so an ended run returns nullptr without waiting out ms.
  WaitUntil([&] { return (h = FindTopLevel(L"orvanta.form")) != nullptr || WaitForExit(0); }, ms);
  return h;
}

HWND DialogApp::WaitForMessageBox(DWORD ms) const {
  HWND h = nullptr;
  if (!pi_.hProcess) return nullptr;
  // "#32770" is the system dialog class that message boxes use.
  WaitUntil([&] { return (h = FindTopLevel(L"#32770")) != nullptr || WaitForExit(0); }, ms);
  return h;
}

bool DialogApp::WaitForExit(DWORD ms, DWORD* code) const {
  // False both when no run started and when the timeout passed; code is written only after an
  // exit.
  if (!pi_.hProcess || WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return false;
  if (code) GetExitCodeProcess(pi_.hProcess, code);
  return true;
}

std::vector<HWND> DirectChildren(HWND parent) {
  std::vector<HWND> out;
  // GW_CHILD starts at the top of the children's z-order, and GW_HWNDNEXT walks down it; callers
  // read this as creation order.
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
  return out;
}

SearchForm ReadSearchForm(HWND form) {
  SearchForm f{};
  f.form = form;
  std::vector<HWND> c = DirectChildren(form);
  f.count = c.size();
  // Padding to 13 turns missing children into nullptr instead of reading past the end. Extra
  // children are ignored, but count keeps the real number.
  c.resize(13, nullptr);
  HWND* slots[] = {&f.QueryLabel,      &f.Edit,        &f.Semantic,   &f.Exact,
                   &f.SimilarityLabel, &f.Similarity,  &f.SimilarityValue,
                   &f.ScopeLabel,      &f.AllFolders,  &f.FolderList, &f.RecursiveCheck,
                   &f.OkButton,        &f.CancelButton};
  for (size_t i = 0; i < 13; ++i) *slots[i] = c[i];
  return f;
}

std::wstring ClassOf(HWND h) {
  wchar_t buf[64] = {};
  // Class names of 64 characters or more are cut off and then compare unequal.
  GetClassNameW(h, buf, 64);
  return buf;
}

// Not "abort if hung": a window that has just come out of a long request has not
// asked for messages for a while, and would read as empty.
std::string TextOf(HWND h) {
  // Texts longer than 1023 characters are cut off; LongTextOf reads any length.
  wchar_t buf[1024] = {};
  SendMessageTimeoutW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL, 5000,
                      nullptr);
  return WideToUtf8(buf);
}

RECT ClientRectIn(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  // Two points convert the rectangle from screen coordinates to the parent's client coordinates.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

HWND At(HWND parent, const wchar_t* cls, int left, int top) {
  for (HWND c : DirectChildren(parent)) {
    RECT r = ClientRectIn(parent, c);
    if (r.left == left && r.top == top && ClassOf(c) == cls) return c;
  }
  return nullptr;
}

void SetText(HWND h, const std::wstring& text) {
  SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Posted, so it returns before the button acts; callers wait for the effect.
void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void PostKey(HWND target, UINT vk) {
  // The scan code goes in bits 16–23 with a repeat count of 1. The key-up also sets bit 30 (key
  // was down) and bit 31 (being released).
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(target, WM_KEYDOWN, vk, scan | 1);
  PostMessageW(target, WM_KEYUP, vk, scan | 1 | (1u << 30) | (1u << 31));
}

int TrackPosition(HWND track) { return static_cast<int>(SendMessageW(track, TBM_GETPOS, 0, 0)); }

void MoveTrack(HWND form, HWND track, int position) {
  SendMessageW(track, TBM_SETPOS, TRUE, position);
  // TBM_SETPOS moves the thumb without notifying the parent, so the form is sent the thumb-track
  // and end-track scrolls itself.
  SendMessageW(form, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(track));
  SendMessageW(form, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(track));
}

int ListCount(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); }

std::string ListItem(HWND list, int index) {
  wchar_t buf[1024] = {};
  SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buf));
  return WideToUtf8(buf);
}

bool ListChecked(HWND list, int index) {
  // Only item data exactly 1 counts as checked.
  return SendMessageW(list, LB_GETITEMDATA, index, 0) == 1;
}

void ClickListBox(HWND list, int index) {
  int h = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  // For item height 16, top index 2 and index 5: y = 3*16 + 8 = 56, at x = 8. The row must be in
  // view.
  LPARAM at = MAKELPARAM(8, (index - top) * h + h / 2);
  PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(list, WM_LBUTTONUP, 0, at);
}

bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

bool WaitUntil(const std::function<bool()>& condition, DWORD ms) {
  // Unsigned subtraction stays correct across a tick-count wrap. The condition is tried at least
  // once, even for ms 0, then every 30 ms.
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start >= ms) return false;
    Sleep(30);
  }
}

std::optional<std::string> ReadBytes(const std::wstring& path) {
  // nullopt tells a missing file apart from an empty one.
  if (!FileExistsW(path)) return std::nullopt;
  return ReadWholeFile(path);
}


std::string LongTextOf(HWND h) {
  DWORD_PTR n = 0;
  // If either call times out, n or got stays 0 and the result is empty. got excludes the
  // terminator that n + 1 makes room for.
  SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &n);
  std::wstring buf(n + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                      SMTO_NORMAL, 5000, &got);
  buf.resize(got);
  return WideToUtf8(buf);
}

std::string MessageBoxText(HWND box) { return LongTextOf(GetDlgItem(box, 0xFFFF)); }

namespace {

// Memory in the process that owns `window`, for messages that carry pointers.
class RemoteBuffer {
 public:
  // When OpenProcess or the allocation fails, at_ stays null and every Write and Read returns
  // false.
  RemoteBuffer(HWND window, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_)
      at_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (at_) VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  // The address is valid only in the other process, so it serves as a message parameter, never for
  // direct access.
  char* At() const { return static_cast<char*>(at_); }
  bool Write(size_t offset, const void* data, size_t n) {
    return at_ && WriteProcessMemory(process_, At() + offset, data, n, nullptr);
  }
  bool Read(size_t offset, void* data, size_t n) const {
    return at_ && ReadProcessMemory(process_, At() + offset, data, n, nullptr);
  }

 private:
  HANDLE process_ = nullptr;
  void* at_ = nullptr;
  size_t size_;
};

// In characters, not bytes.
const int kTextMax = 8192;

}  // namespace

int GridRowCount(HWND grid) {
  return static_cast<int>(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0));
}

std::string GridCell(HWND grid, int row, int col) {
  // One allocation holds the LVITEMW followed by its text buffer, so pszText points into the list
  // view's own process.
  RemoteBuffer mem(grid, sizeof(LVITEMW) + kTextMax * sizeof(wchar_t));
  LVITEMW it{};
  it.iSubItem = col;
  it.pszText = reinterpret_cast<wchar_t*>(mem.At() + sizeof(LVITEMW));
  it.cchTextMax = kTextMax;
  if (!mem.Write(0, &it, sizeof it)) return "<unreadable>";
  LRESULT n = SendMessageW(grid, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(mem.At()));
  std::wstring text(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
  // The result is the character count without the terminator, so exactly n characters are read
  // back.
  if (n > 0) mem.Read(sizeof(LVITEMW), text.data(), n * sizeof(wchar_t));
  return WideToUtf8(text);
}

std::string GridColumnTitle(HWND grid, int col) {
  RemoteBuffer mem(grid, sizeof(LVCOLUMNW) + kTextMax * sizeof(wchar_t));
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT;
  c.pszText = reinterpret_cast<wchar_t*>(mem.At() + sizeof(LVCOLUMNW));
  c.cchTextMax = kTextMax;
  if (!mem.Write(0, &c, sizeof c)) return "<unreadable>";
  // FALSE means no such column. The title's length is not returned, so the whole buffer is read
  // and cut at the first NUL.
  if (!SendMessageW(grid, LVM_GETCOLUMNW, col, reinterpret_cast<LPARAM>(mem.At()))) return "<none>";
  std::wstring text(kTextMax, L'\0');
  mem.Read(sizeof(LVCOLUMNW), text.data(), kTextMax * sizeof(wchar_t));
  text.resize(wcsnlen(text.c_str(), kTextMax));
  return WideToUtf8(text);
}

int GridColumnWidth(HWND grid, int col) {
  return static_cast<int>(SendMessageW(grid, LVM_GETCOLUMNWIDTH, col, 0));
}

COLORREF GridDrawnColor(HWND grid, int row) {
  // Registered once per test process; the same name yields the same message number in the program.
  // A timed-out send gives CLR_NONE.
  static const UINT msg = RegisterWindowMessageW(L"orvanta.grid.drawncolor");
  DWORD_PTR c = CLR_NONE;
  if (!SendMessageTimeoutW(grid, msg, row, 0, SMTO_NORMAL, 5000, &c)) return CLR_NONE;
  return static_cast<COLORREF>(c);
}

void RepaintNow(HWND h) {
  // RDW_UPDATENOW paints before returning, so custom draw has run for every visible row.
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

std::string ClipboardText() {
  std::string out;
  // Another process may hold the clipboard, so opening is retried for up to about one second.
  for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(20);
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      out = WideToUtf8(p);
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

void ClearClipboard() {
  for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(20);
  EmptyClipboard();
  CloseClipboard();
}

struct RawListener::State {
  SOCKET listener = INVALID_SOCKET;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::vector<std::string> lines;
  std::thread worker;
};

RawListener::RawListener() : state_(std::make_unique<State>()) {
  WSADATA wsa;
  // Winsock must be started before the first socket call.
  WSAStartup(MAKEWORD(2, 2), &wsa);
  State* st = state_.get();
  st->listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0, from the zero initialisation, lets the system choose a free port, which getsockname
  // reads back.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  bind(st->listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(st->listener, 8);
  getsockname(st->listener, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  st->worker = std::thread([st] {
    while (!st->stop) {
      SOCKET c = accept(st->listener, nullptr, nullptr);
      if (c == INVALID_SOCKET) break;
      std::string got;
      char buf[2048];
      // Reads until the blank line that ends the headers, or until the peer closes or fails. Only
      // the text before the first CRLF is kept; without one, all of it.
      while (got.find("\r\n\r\n") == std::string::npos) {
        int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, n);
      }
      {
        std::lock_guard<std::mutex> g(st->lock);
        st->lines.push_back(got.substr(0, got.find("\r\n")));
      }
      const char answer[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      // sizeof answer - 1 leaves out the string's terminating NUL.
      send(c, answer, sizeof answer - 1, 0);
      shutdown(c, SD_SEND);
      closesocket(c);
    }
  });
}

RawListener::~RawListener() {
  // Closing the listener makes a blocked accept fail, so the worker leaves its loop and the join
  // returns.
  state_->stop = true;
  closesocket(state_->listener);
  if (state_->worker.joinable()) state_->worker.join();
}

std::vector<std::string> RawListener::RequestLines() {
  std::lock_guard<std::mutex> g(state_->lock);
  // A copy is returned under the lock while the worker may still append.
  return state_->lines;
}

std::vector<COLORREF> ScreenPixels(const RECT& r) {
  const int width = r.right - r.left, height = r.bottom - r.top;
  std::vector<COLORREF> out;
  if (width <= 0 || height <= 0) return out;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // The blit must be finished before its bits are read.
  GdiFlush();
  if (const auto* px = static_cast<const DWORD*>(bits)) {
    out.reserve(static_cast<size_t>(width) * height);
    // Each 32-bit pixel holds 0x00RRGGBB, and RGB reorders it; for example, 0x00FF8000 becomes
    // RGB(255, 128, 0).
    for (int i = 0; i < width * height; ++i)
      out.push_back(RGB((px[i] >> 16) & 0xFF, (px[i] >> 8) & 0xFF, px[i] & 0xFF));
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return out;
}

RECT GridRowRect(HWND grid, int row) {
  RemoteBuffer mem(grid, sizeof(RECT));
  // LVM_GETITEMRECT reads the rectangle's left field as input, choosing which part to measure; any
  // failure gives an empty RECT.
  RECT r{LVIR_BOUNDS, 0, 0, 0};
  if (!mem.Write(0, &r, sizeof r) ||
      !SendMessageW(grid, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(mem.At())) ||
      !mem.Read(0, &r, sizeof r))
    return RECT{};
  return r;
}
