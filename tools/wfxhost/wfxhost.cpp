// wfxhost: a console host for WFX file-system plug-ins. It loads a plug-in DLL,
// hands it callbacks that print, and runs commands from its command line or a
// script file, one result per line, UTF-8 on stdout.
//
//   wfxhost PLUGIN.wfx64 [--script FILE] [COMMAND ARGS... [; COMMAND ARGS...]]
//
// Every message box that appears in this process is printed with what it was
// answered; "boxes" scripts the answers.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Callback types the host hands to FsInitW: progress, log and request. Each one below only prints
// what it receives.
typedef int(__stdcall* ProgressProc)(int, const WCHAR*, const WCHAR*, int);
typedef void(__stdcall* LogProc)(int, int, const WCHAR*);
typedef BOOL(__stdcall* RequestProc)(int, int, const WCHAR*, const WCHAR*, WCHAR*, int);

// Types of the plug-in's exports; each is looked up by name through Export when a command needs
// it.
typedef int(__stdcall* FsInitWFn)(int, ProgressProc, LogProc, RequestProc);
typedef void(__stdcall* FsSetDefaultParamsFn)(void*);
typedef int(__stdcall* FsGetDefRootNameWFn)(WCHAR*, int);
typedef HANDLE(__stdcall* FsFindFirstWFn)(const WCHAR*, WIN32_FIND_DATAW*);
typedef BOOL(__stdcall* FsFindNextWFn)(HANDLE, WIN32_FIND_DATAW*);
typedef int(__stdcall* FsFindCloseFn)(HANDLE);
typedef int(__stdcall* FsExecuteFileWFn)(HWND, WCHAR*, const WCHAR*);
typedef BOOL(__stdcall* FsLinksToLocalFilesFn)();
typedef BOOL(__stdcall* FsGetLocalNameWFn)(WCHAR*, int);
typedef int(__stdcall* FsContentGetSupportedFieldFn)(int, char*, char*, int);
typedef int(__stdcall* FsContentGetSupportedFieldWFn)(int, WCHAR*, WCHAR*, int);
typedef int(__stdcall* FsContentGetDefaultSortOrderFn)(int);
typedef BOOL(__stdcall* FsContentGetDefaultViewWFn)(WCHAR*, WCHAR*, WCHAR*, WCHAR*, int);
typedef int(__stdcall* FsContentGetValueWFn)(const WCHAR*, int, int, void*, int, int);
typedef int(__stdcall* FsExtractCustomIconWFn)(WCHAR*, int, HICON*);

// Loaded once in wmain and kept for the whole process; Export and the icon lookup read it.
HMODULE Plugin = nullptr;
// Counts progress callbacks since the last abortprogress or abortat command; both of those reset
// it.
int ProgressCalls = 0;
int AbortFrom = 0;  // answer "abort" from this progress call on; 0 = never
int AbortAt = 0;    // answer "abort" at exactly this progress call; 0 = never

// Makes two calls: the first measures the UTF-8 length, the second fills a string of that size.
// Empty input returns at once, because a zero length makes the conversion call fail.
std::string Utf8(const std::wstring& s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), out.data(), n);
  return out;
}

// Each line is flushed at once, so a reader sees every result even if a later plug-in call ends
// the process.
void Out(const std::string& line) {
  std::string l = line + "\n";
  fwrite(l.data(), 1, l.size(), stdout);
  fflush(stdout);
}

// A null pointer prints as (null), so it stays distinct from an empty string, which prints as two
// quotes.
std::string Quoted(const WCHAR* s) { return s ? "\"" + Utf8(s) + "\"" : std::string("(null)"); }

template <class F>
F Export(const char* name) {
  // GetProcAddress returns a generic function pointer, which goes through void* to the wanted
  // type. A missing export prints an error and yields null, and each caller checks for that before
  // calling.
  auto p = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Plugin, name)));
  if (!p) Out(std::string("error ") + name + " is not exported");
  return p;
}

// Returns 1 (printed as abort) or 0 (continue). With AbortFrom 3, calls 1 and 2 continue and every
// call from 3 on aborts. With AbortAt 3, only call 3 aborts.
int __stdcall OnProgress(int nr, const WCHAR* src, const WCHAR* dst, int percent) {
  ++ProgressCalls;
  int answer = ((AbortFrom > 0 && ProgressCalls >= AbortFrom) || ProgressCalls == AbortAt) ? 1 : 0;
  Out("progress plugin=" + std::to_string(nr) + " source=" + Quoted(src) +
      " target=" + Quoted(dst) + " percent=" + std::to_string(percent) +
      (answer ? " answer=abort" : " answer=continue"));
  return answer;
}

// Prints the plug-in number, the message type and the text, quoted or as (null).
void __stdcall OnLog(int nr, int type, const WCHAR* text) {
  Out("log plugin=" + std::to_string(nr) + " type=" + std::to_string(type) + " " + Quoted(text));
}

// Prints each request and declines it by returning FALSE, leaving the plug-in's return buffer
// untouched.
BOOL __stdcall OnRequest(int nr, int type, const WCHAR*, const WCHAR*, WCHAR*, int) {
  Out("request plugin=" + std::to_string(nr) + " type=" + std::to_string(type));
  return FALSE;
}

// An all-zero time prints as none, and one the system cannot convert prints as invalid. Any other
// time prints as UTC in ISO 8601 form, to the second.
std::string FileTimeText(const FILETIME& ft) {
  if (ft.dwHighDateTime == 0 && ft.dwLowDateTime == 0) return "none";
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&ft, &st)) return "invalid";
  char buf[64];
  snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02uZ", st.wYear, st.wMonth, st.wDay,
           st.wHour, st.wMinute, st.wSecond);
  return buf;
}

// The find structure sits inside a larger block whose tail must stay untouched.
struct GuardedFind {
  // Reset fills the find data with a byte pattern so that fields the plug-in leaves unset show up,
  // and fills the canary too. Because fd comes first, a write running past its end lands in
  // canary, which CanaryIntact checks.
  WIN32_FIND_DATAW fd;
  unsigned char canary[64];
  void Reset() {
    memset(&fd, 0xCC, sizeof fd);
    memset(canary, 0xA5, sizeof canary);
  }
  bool CanaryIntact() const {
    for (unsigned char c : canary)
      if (c != 0xA5) return false;
    return true;
  }
};

std::string EntryLine(const GuardedFind& g) {
  const WIN32_FIND_DATAW& fd = g.fd;
  bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  char attr[16];
  snprintf(attr, sizeof attr, "0x%08lX", (unsigned long)fd.dwFileAttributes);
  // The size joins its two 32-bit halves: high 1 and low 5 give 4294967301.
  unsigned long long size = ((unsigned long long)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
  // The name is read up to MAX_PATH characters, so a name with no terminating zero cannot run past
  // the array; that case is flagged as unterminated.
  std::wstring name(fd.cFileName, wcsnlen(fd.cFileName, MAX_PATH));
  std::string line = std::string("entry ") + (dir ? "dir" : "file") + " attr=" + attr +
                     " size=" + std::to_string(size) + " time=" + FileTimeText(fd.ftLastWriteTime) +
                     " \"" + Utf8(name) + "\"";
  if (wcsnlen(fd.cFileName, MAX_PATH) == MAX_PATH) line += " unterminated";
  if (!g.CanaryIntact()) line += " canary=TOUCHED";
  return line;
}

// ok is true only when the first call returned a usable handle. When it did not, lastError keeps
// the error code it set.
struct Listing {
  std::vector<std::pair<bool, std::wstring>> entries;  // dir?, name
  bool ok = false;
  DWORD lastError = 0;
};

// One enumeration as real hosts do it: first, next until false, close a valid handle.
Listing List(const std::wstring& path, bool print) {
  Listing result;
  auto first = Export<FsFindFirstWFn>("FsFindFirstW");
  auto next = Export<FsFindNextWFn>("FsFindNextW");
  auto close = Export<FsFindCloseFn>("FsFindClose");
  if (!first || !next || !close) return result;
  GuardedFind g;
  g.Reset();
  // Cleared first, so an error code left by earlier calls is not reported as the plug-in's.
  SetLastError(0);
  HANDLE h = first(path.c_str(), &g.fd);
  if (h == INVALID_HANDLE_VALUE) {
    result.lastError = GetLastError();
    if (print) Out("ls invalid-handle lasterror=" + std::to_string(result.lastError));
    return result;
  }
  result.ok = true;
  do {
    if (print) Out(EntryLine(g));
    bool dir = (g.fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    result.entries.emplace_back(dir, std::wstring(g.fd.cFileName, wcsnlen(g.fd.cFileName, MAX_PATH)));
    // Refilled before each next call, so every entry shows only what the plug-in wrote for it.
    g.Reset();
  } while (next(h, &g.fd));
  // Reached only with a valid handle; the early return above skips the close.
  close(h);
  if (print) Out("ls count=" + std::to_string(result.entries.size()));
  return result;
}

// Lists path without printing entries, then recurses into each folder while depth is above 1.
// Depth 2 shows the folder and the contents of each subfolder; depth 1 shows only the folder. Each
// level indents two more spaces and folders appear in brackets. A failed listing with
// ERROR_NO_MORE_FILES is reported as empty.
void Tree(const std::wstring& path, int depth, int indent) {
  Listing l = List(path, false);
  std::string pad(indent * 2, ' ');
  if (!l.ok) {
    Out("tree " + pad + "(" + (l.lastError == ERROR_NO_MORE_FILES ? "empty" : "cannot list") + ")");
    return;
  }
  for (auto& [dir, name] : l.entries) {
    Out("tree " + pad + (dir ? "[" + Utf8(name) + "]" : Utf8(name)));
    if (dir && depth > 1) {
      std::wstring sub = path;
      // Subfolder paths get one backslash between parts and none at the end.
      if (sub.empty() || sub.back() != L'\\') sub += L'\\';
      Tree(sub + name, depth - 1, indent + 1);
    }
  }
}

// A walk as a file manager makes it to copy, delete or size a folder: the
// folder as given, then each subfolder as its path with a closing "\", depth
// first. Each listing and each entry found is printed with its full path.
void Walk(const std::wstring& path) {
  Listing l = List(path, false);
  if (!l.ok) {
    Out("walk ls \"" + Utf8(path) + "\" invalid-handle lasterror=" + std::to_string(l.lastError));
    return;
  }
  Out("walk ls \"" + Utf8(path) + "\" count=" + std::to_string(l.entries.size()));
  std::wstring base = path;
  if (base.empty() || base.back() != L'\\') base += L'\\';
  for (auto& [dir, name] : l.entries) {
    Out(std::string("walk entry ") + (dir ? "dir" : "file") + " \"" + Utf8(base + name) + "\"");
    // Unlike Tree, each subfolder is listed under its path with a closing backslash, and there is
    // no depth limit.
    if (dir) Walk(base + name + L'\\');
  }
}

// Kinds of host window for "exec ... --window KIND". Real hosts differ in what
// their queue holds while a plug-in call waits: "self-posting" posts itself a
// message each time it handles one, "slow-timer" has a 10 ms timer whose
// handler takes 25 ms, "child" passes a panel inside its main window.
enum class HostKind { Plain, SelfPosting, SlowTimer, Child };

// Matching is exact and case-sensitive against the four names.
bool HostKindFrom(const std::wstring& name, HostKind& kind) {
  static const std::pair<const wchar_t*, HostKind> kKinds[] = {
      {L"plain", HostKind::Plain},
      {L"self-posting", HostKind::SelfPosting},
      {L"slow-timer", HostKind::SlowTimer},
      {L"child", HostKind::Child}};
  // The comma expression stores the kind and then returns true. An unknown name leaves kind
  // unchanged and returns false.
  for (auto& k : kKinds)
    if (name == k.first) return kind = k.second, true;
  return false;
}

// Set while a plug-in call runs; the self-posting handler reposts only as long as it is true.
std::atomic<bool> HostBusy{false};
int HostHandled = 0;  // busy messages handled, on the window's thread only
const UINT kSelfPost = WM_APP + 1;
const UINT_PTR kSlowTimer = 1;

// The two busy kinds keep the window's queue from going empty. Each self-posted message posts the
// next, and each 10 ms timer tick sleeps 25 ms, so another tick is always due. HostHandled counts
// how many of these a wait inside the plug-in dispatched; other messages go to the default
// procedure.
LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kSelfPost) {
    ++HostHandled;
    if (HostBusy) PostMessageW(h, kSelfPost, 0, 0);
    return 0;
  }
  if (m == WM_TIMER && w == kSlowTimer) {
    ++HostHandled;
    Sleep(25);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// The window passed to the plug-in; for "child" a child of the top-level one.
HWND MakeHostWindow(HostKind kind) {
  // The class is registered once, on first use, by this static initializer.
  static ATOM cls = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"wfxhost-window";
    return RegisterClassW(&wc);
  }();
  // The top-level window has no WS_VISIBLE, so it is never shown, but it still has a queue and can
  // be disabled.
  HWND top = CreateWindowExW(0, L"wfxhost-window", L"wfxhost", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                             200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // For every kind but child, and when registration or creation failed, the top-level window
  // (possibly null) is what the plug-in gets.
  if (!cls || !top || kind != HostKind::Child) return top;
  return CreateWindowExW(0, L"wfxhost-window", L"panel", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100,
                         top, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Meant to run right before the plug-in call: it zeroes the count, then seeds the first
// self-posted message or starts the 10 ms timer.
void StartBusy(HostKind kind, HWND wnd) {
  HostHandled = 0;
  HostBusy = true;
  if (kind == HostKind::SelfPosting) PostMessageW(wnd, kSelfPost, 0, 0);
  if (kind == HostKind::SlowTimer) SetTimer(wnd, kSlowTimer, 10, nullptr);
}

// Clearing the flag ends the self-post chain at the next message handled; the slow timer is killed
// directly.
void StopBusy(HostKind kind, HWND wnd) {
  HostBusy = false;
  if (kind == HostKind::SlowTimer) KillTimer(wnd, kSlowTimer);
}


// A buffer of MaxLen units (bytes or characters) followed by a canary that the
// plug-in must never touch.
template <class Ch>
struct Canaried {
  static constexpr size_t kCanary = 32;
  std::vector<Ch> buf;
  size_t maxLen;
  // Fills the first n units with fill and the 32 after them with a fixed pattern. For a char
  // element the cast keeps only the low byte, and Intact compares with the same cast, so the check
  // works for each element type. The plug-in gets data() and maxLen and must write only inside the
  // first maxLen units.
  explicit Canaried(size_t n, Ch fill) : buf(n + kCanary, fill), maxLen(n) {
    for (size_t i = n; i < buf.size(); ++i) buf[i] = static_cast<Ch>(0x5A5A);
  }
  Ch* data() { return buf.data(); }
  bool Intact() const {
    for (size_t i = maxLen; i < buf.size(); ++i)
      if (buf[i] != static_cast<Ch>(0x5A5A)) return false;
    return true;
  }
  std::string CanaryText() const { return std::string(" canary=") + (Intact() ? "intact" : "TOUCHED"); }
};

// A UTF-16 text from a buffer of MaxLen units: its length, or "unterminated".
std::string WideBufferText(const WCHAR* b, size_t maxLen) {
  // With maxLen 4 and no zero in abcd, the result is length=4 unterminated "abcd"; with a zero
  // after ab, it is length=2 "ab".
  size_t len = wcsnlen(b, maxLen);
  return "length=" + std::to_string(len) + (len == maxLen ? " unterminated" : "") + " \"" +
         Utf8(std::wstring(b, len)) + "\"";
}

void CmdLinks() {
  auto fn = Export<FsLinksToLocalFilesFn>("FsLinksToLocalFiles");
  if (fn) Out("links result=" + std::to_string(fn()));
}

void CmdLocal(const std::wstring& path, int maxLen) {
  auto fn = Export<FsGetLocalNameWFn>("FsGetLocalNameW");
  if (!fn) return;
  // A maxLen below 1 is raised to 1, so neither the buffer nor the copy below gets a size of zero
  // or less.
  if (maxLen < 1) maxLen = 1;
  // The host passes the virtual path in the buffer that receives the local one.
  Canaried<WCHAR> b(maxLen, 0);
  // At most maxLen - 1 characters are copied, so the zero fill keeps the path terminated; a
  // 10-character path with maxLen 5 keeps its first 4.
  path.copy(b.data(), path.size() < (size_t)maxLen ? path.size() : (size_t)maxLen - 1);
  // This copy, taken before the call with the canary included, shows whether the plug-in rewrote
  // the buffer at all.
  std::vector<WCHAR> before(b.buf);
  BOOL rc = fn(b.data(), maxLen);
  Out("local result=" + std::to_string(rc) + (before == b.buf ? " unchanged " : " changed ") +
      WideBufferText(b.data(), maxLen) + b.CanaryText());
}

void CmdFields(int maxLen) {
  auto fa = Export<FsContentGetSupportedFieldFn>("FsContentGetSupportedField");
  auto fw = Export<FsContentGetSupportedFieldWFn>("FsContentGetSupportedFieldW");
  if (!fa || !fw) return;
  if (maxLen < 1) maxLen = 1;
  // Indices -1 to 8 probe one below the first field and several above. The ANSI and the UTF-16
  // export are called with the same index and size.
  for (int i = -1; i <= 8; ++i) {
    Canaried<char> na(maxLen, 'x'), ua(maxLen, 'x');
    Canaried<WCHAR> nw(maxLen, L'x'), uw(maxLen, L'x');
    int ta = fa(i, na.data(), ua.data(), maxLen);
    int tw = fw(i, nw.data(), uw.data(), maxLen);
    size_t la = strnlen(na.data(), maxLen);
    std::string line = "field " + std::to_string(i) + " type=" + std::to_string(ta) +
                       " typeW=" + std::to_string(tw);
    // A non-zero type from either call prints all four texts, each cut at maxLen. When both return
    // 0, the first unit of every buffer must still hold the x fill.
    if (ta != 0 || tw != 0)
      line += " name=\"" + std::string(na.data(), la) + "\"" + (la == (size_t)maxLen ? " unterminated" : "") +
              " units=\"" + std::string(ua.data(), strnlen(ua.data(), maxLen)) + "\" nameW=\"" +
              Utf8(std::wstring(nw.data(), wcsnlen(nw.data(), maxLen))) + "\" unitsW=\"" +
              Utf8(std::wstring(uw.data(), wcsnlen(uw.data(), maxLen))) + "\"";
    else
      line += std::string(" untouched=") +
              (na.buf[0] == 'x' && ua.buf[0] == 'x' && nw.buf[0] == L'x' && uw.buf[0] == L'x' ? "yes" : "no");
    bool intact = na.Intact() && ua.Intact() && nw.Intact() && uw.Intact();
    Out(line + " canary=" + (intact ? "intact" : "TOUCHED"));
  }
}

void CmdSort(int index) {
  auto fn = Export<FsContentGetDefaultSortOrderFn>("FsContentGetDefaultSortOrder");
  if (fn) Out("sort " + std::to_string(index) + " order=" + std::to_string(fn(index)));
}

void CmdView(int maxLen) {
  auto fn = Export<FsContentGetDefaultViewWFn>("FsContentGetDefaultViewW");
  if (!fn) return;
  if (maxLen < 1) maxLen = 1;
  Canaried<WCHAR> c(maxLen, L'x'), h(maxLen, L'x'), w(maxLen, L'x'), o(maxLen, L'x');
  // All four buffers get the same maxLen, and each is reported with its own length and canary.
  BOOL rc = fn(c.data(), h.data(), w.data(), o.data(), maxLen);
  Out("view result=" + std::to_string(rc));
  Out("view contents " + WideBufferText(c.data(), maxLen) + c.CanaryText());
  Out("view headers " + WideBufferText(h.data(), maxLen) + h.CanaryText());
  Out("view widths " + WideBufferText(w.data(), maxLen) + w.CanaryText());
  Out("view options " + WideBufferText(o.data(), maxLen) + o.CanaryText());
}

void CmdValue(const std::wstring& path, int field, int maxLen) {
  auto fn = Export<FsContentGetValueWFn>("FsContentGetValueW");
  if (!fn) return;
  if (maxLen < 1) maxLen = 1;
  // Filled with a byte pattern, so in the default case a value the plug-in did not write shows as
  // untouched. The unit index and the flags are passed as 0.
  Canaried<unsigned char> b(maxLen, 0xCC);
  int type = fn(path.c_str(), field, 0, b.data(), maxLen, 0);
  std::string line = "value field=" + std::to_string(field) + " type=" + std::to_string(type);
  switch (type) {
    case 1: {  // 32-bit integer
      int32_t v;
      memcpy(&v, b.data(), 4);
      line += " int=" + std::to_string(v);
      break;
    }
    case 3: {  // 64-bit float
      double v;
      memcpy(&v, b.data(), 8);
      char t[64];
      snprintf(t, sizeof t, "%.17g", v);
      line += std::string(" float=") + t;
      break;
    }
    case 10: {  // file time, low half first
      int64_t v;
      memcpy(&v, b.data(), 8);
      FILETIME ft;
      ft.dwLowDateTime = static_cast<DWORD>(v);
      ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
      line += " filetime=" + std::to_string(v) + " utc=" + FileTimeText(ft);
      break;
    }
    case 11: {  // UTF-16 text
      // maxLen counts bytes but the text is in UTF-16 units, so it is halved: 2048 bytes allow
      // 1024 characters.
      line += " " + WideBufferText(reinterpret_cast<const WCHAR*>(b.data()), maxLen / 2);
      break;
    }
    default: {
      bool untouched = true;
      // For any other type, every byte up to maxLen must still hold the fill pattern.
      for (size_t i = 0; i < (size_t)maxLen; ++i) untouched = untouched && b.buf[i] == 0xCC;
      line += std::string(" untouched=") + (untouched ? "yes" : "no");
    }
  }
  Out(line + b.CanaryText());
}

// Which of the plug-in's own icons a handle is; shared icons compare by handle.
std::string IconName(HICON icon) {
  // LoadIconA with the plug-in module and a resource name returns the handle of that icon. A
  // handle matching none of these names prints as unknown, and null as none.
  static const char* const kNames[] = {"ACTION_SEARCH", "ACTION_SETTINGS", "ACTION_STATUS",
                                       "PLUGIN",        "FOLDER_REVIEW",   "FOLDER_COMPARE",
                                       "FOLDER_SUMMARY", "FOLDER_PUBLIC",  "FOLDER_PRIVATE"};
  if (!icon) return "none";
  for (const char* n : kNames)
    if (LoadIconA(Plugin, n) == icon) return n;
  return "unknown";
}

void CmdIcon(const std::wstring& path) {
  auto fn = Export<FsExtractCustomIconWFn>("FsExtractCustomIconW");
  if (!fn) return;
  Canaried<WCHAR> b(MAX_PATH + 1, 0);
  path.copy(b.data(), path.size() < MAX_PATH ? path.size() : MAX_PATH);
  std::vector<WCHAR> before(b.buf);
  // The handle starts at a marker value, so after a call that returns 0 the host can tell whether
  // the plug-in wrote a handle anyway, and whether that handle is null.
  HICON icon = reinterpret_cast<HICON>(static_cast<intptr_t>(0x7777));
  int rc = fn(b.data(), 0, &icon);
  // Result 0 prints as default; any other result names the icon that came back.
  std::string name = rc == 0 ? "default" : IconName(icon);
  if (rc == 0 && icon != reinterpret_cast<HICON>(static_cast<intptr_t>(0x7777)))
    name += icon ? " handle=set" : " handle=0";
  // remote=CHANGED when the path buffer differs from the copy taken before the call.
  Out("icon result=" + std::to_string(rc) + " " + name + (before == b.buf ? "" : " remote=CHANGED") +
      b.CanaryText());
}

using Args = std::vector<std::wstring>;

// ---- copies, new folders, deletions, and the message boxes they may show

typedef void(__stdcall* FsStatusInfoWFn)(const WCHAR*, int, int);
typedef int(__stdcall* FsPutFileWFn)(const WCHAR*, const WCHAR*, int);
typedef BOOL(__stdcall* FsPathFn)(const WCHAR*);

// Guards BoxAnswers, which the boxes command fills on the main thread and the watching thread
// takes from.
std::mutex BoxLock;
std::deque<std::wstring> BoxAnswers;  // "ok", "yes", "no", "cancel"

struct BoxButton {
  int id;
  const char* name;
  const char* style;
};
// Button ids with the answer names a script uses. The names are unique, so at most one entry
// matches a wanted answer.
const BoxButton kButtons[] = {{IDOK, "ok", "MB_OK"},   {IDCANCEL, "cancel", ""},
                              {IDYES, "yes", "MB_YES"}, {IDNO, "no", "MB_NO"}};

// A button counts only if the box has a control with that id and that control is visible.
bool ButtonShown(HWND box, int id) {
  HWND b = GetDlgItem(box, id);
  return b && IsWindowVisible(b);
}

// Finds the first static child with the icon style and asks it for its icon, with a one-second
// timeout so a box that stops responding does not hold the watching thread. The icon is compared
// with four stock system icons. An icon matching none prints as MB_ICON?, and no icon gives an
// empty string.
std::string IconName(HWND box) {
  struct Found {
    HICON icon = nullptr;
  } found;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM lp) -> BOOL {
        WCHAR cls[32] = {};
        GetClassNameW(child, cls, 32);
        if (_wcsicmp(cls, L"Static") == 0 &&
            (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
          DWORD_PTR icon = 0;
          SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 1000, &icon);
          reinterpret_cast<Found*>(lp)->icon = reinterpret_cast<HICON>(icon);
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  if (!found.icon) return "";
  struct {
    LPCWSTR id;
    const char* name;
  } icons[] = {{IDI_WARNING, "MB_ICONWARNING"}, {IDI_QUESTION, "MB_ICONQUESTION"},
               {IDI_ERROR, "MB_ICONERROR"},     {IDI_INFORMATION, "MB_ICONINFORMATION"}};
  for (auto& i : icons)
    if (LoadIconW(nullptr, i.id) == found.icon) return i.name;
  return "MB_ICON?";
}

std::string BoxStyle(HWND box) {
  std::string buttons;
  bool ok = ButtonShown(box, IDOK), cancel = ButtonShown(box, IDCANCEL);
  bool yes = ButtonShown(box, IDYES), no = ButtonShown(box, IDNO);
  // The widest combination is tested first, since a box with yes, no and cancel would also match
  // MB_YESNO.
  if (yes && no && cancel) buttons = "MB_YESNOCANCEL";
  else if (yes && no) buttons = "MB_YESNO";
  else if (ok && cancel) buttons = "MB_OKCANCEL";
  else if (ok) buttons = "MB_OK";
  else buttons = "MB_?";
  std::string icon = IconName(box);
  return icon.empty() ? buttons : icon + "|" + buttons;
}

std::wstring WindowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  // Sized one more than the length for the terminating zero, then cut to the count actually
  // copied.
  std::wstring text(n + 1, L'\0');
  text.resize(GetWindowTextW(h, text.data(), n + 1));
  return text;
}

// Prints the box and clicks the next scripted answer; without one, or when the
// box lacks that button, its first button.
void AnswerBox(HWND box) {
  // Each box takes one answer from the queue, even when it has no button of that name. The
  // fallback tries ok, yes, no, cancel in that order, so an unscripted yes/no box is answered yes.
  std::wstring wanted;
  {
    std::lock_guard<std::mutex> l(BoxLock);
    if (!BoxAnswers.empty()) {
      wanted = BoxAnswers.front();
      BoxAnswers.pop_front();
    }
  }
  const BoxButton* chosen = nullptr;
  for (auto& b : kButtons)
    if (ButtonShown(box, b.id) && Wide(b.name) == wanted) chosen = &b;
  for (int id : {IDOK, IDYES, IDNO, IDCANCEL})
    for (auto& b : kButtons)
      if (!chosen && b.id == id && ButtonShown(box, id)) chosen = &b;
  HWND owner = GetWindow(box, GW_OWNER);
  // The message text is read from the box's child with id 0xFFFF; when there is none, the text
  // prints empty.
  HWND textCtl = GetDlgItem(box, 0xFFFF);
  Out("box title=\"" + Utf8(WindowText(box)) + "\" text=\"" +
      Utf8(textCtl ? WindowText(textCtl) : L"") + "\" style=" + BoxStyle(box) +
      " owner=" + (owner ? "window" : "none") + " answer=" + (chosen ? chosen->name : "none"));
  // The click is posted, not sent, so this thread never waits on the thread running the box.
  if (chosen)
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(chosen->id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, chosen->id)));
}

// The boxes run in the plug-in on the host's thread; this thread sees them as
// dialog windows of the process.
void WatchBoxes() {
  // Every 20 ms this detached thread collects the process's visible windows of the dialog class
  // #32770 and answers each one not seen before. Handles of boxes that no longer exist are dropped
  // from the set first, so a new box that reuses a handle is still answered. The thread runs until
  // the process ends.
  std::thread([] {
    std::set<HWND> answered;
    for (;;) {
      std::vector<HWND> boxes;
      EnumWindows(
          [](HWND h, LPARAM lp) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            WCHAR cls[16] = {};
            GetClassNameW(h, cls, 16);
            if (pid == GetCurrentProcessId() && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h))
              reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&boxes));
      for (auto it = answered.begin(); it != answered.end();)
        it = IsWindow(*it) ? std::next(it) : answered.erase(it);
      for (HWND b : boxes)
        if (answered.insert(b).second) AnswerBox(b);
      Sleep(20);
    }
  }).detach();
}

std::string PutResultName(int rc) {
  switch (rc) {
    case 0: return "FS_FILE_OK";
    case 1: return "FS_FILE_EXISTS";
    case 2: return "FS_FILE_NOTFOUND";
    case 3: return "FS_FILE_READERROR";
    case 4: return "FS_FILE_WRITEERROR";
    case 5: return "FS_FILE_USERABORT";
    case 6: return "FS_FILE_NOTSUPPORTED";
  }
  return "?";
}

// Calls FsStatusInfoW on the root path with 0 for start and any other value for end. The line is
// printed only after the call returns.
void Notice(int startEnd, int op) {
  if (auto fn = Export<FsStatusInfoWFn>("FsStatusInfoW")) {
    fn(L"\\", startEnd, op);
    Out(std::string("status ") + (startEnd == 0 ? "start" : "end") + " op=" + std::to_string(op));
  }
}

void PutOne(const std::wstring& local, const std::wstring& remote, bool move) {
  auto fn = Export<FsPutFileWFn>("FsPutFileW");
  if (!fn) return;
  // With --move the call gets the value 4, which this host uses for moving; otherwise it gets 0.
  int rc = fn(local.c_str(), remote.c_str(), move ? 4 : 0);
  Out("putfile result=" + std::to_string(rc) + " " + PutResultName(rc) + " local=\"" +
      Utf8(local) + "\" remote=\"" + Utf8(remote) + "\"");
}

// Commands of this part of the host; false when the command is not one of them.
bool RunCopyCommand(const Args& a, bool& ok) {
  // Returns true when the command belongs here, with ok set to whether it ran. A known command
  // with the wrong number of words falls through to false, and so is reported as unknown.
  const std::wstring& cmd = a[0];
  ok = true;
  if (cmd == L"boxes") {
    std::lock_guard<std::mutex> l(BoxLock);
    // Replaces any answers still queued; each later box takes the next one in order.
    BoxAnswers.assign(a.begin() + 1, a.end());
    Out("boxes answers=" + std::to_string(BoxAnswers.size()));
  } else if (cmd == L"abortat") {
    // Without a number, AbortAt becomes 0, which turns the exact-call abort off.
    AbortAt = a.size() > 1 ? _wtoi(a[1].c_str()) : 0;
    ProgressCalls = 0;
    Out("abortat call=" + std::to_string(AbortAt));
  } else if (cmd == L"status" && a.size() == 3) {
    Notice(a[1] == L"start" ? 0 : 1, _wtoi(a[2].c_str()));
  } else if (cmd == L"putfile" && a.size() >= 3) {
    PutOne(a[1], a[2], a.size() > 3 && a[3] == L"--move");
  } else if (cmd == L"put" && a.size() >= 3) {
    // As a file manager copies: one start notice, each file with its full
    // target path, one end notice (which may run for as long as the jobs take).
    std::vector<std::wstring> words(a.begin() + 1, a.end());
    // For example, put a.txt C:\x\b.txt \dir --move gives the files a.txt and C:\x\b.txt and the
    // target folder \dir\. The targets are \dir\a.txt and \dir\b.txt, each moved.
    bool move = words.back() == L"--move";
    if (move) words.pop_back();
    // Once --move is taken off, at least one file and the target folder must remain.
    if (words.size() < 2) return ok = false, true;
    std::wstring dir = words.back();
    words.pop_back();
    if (dir.empty() || dir.back() != L'\\') dir += L'\\';
    // One operation code marks a single file and another marks several; the same code goes to the
    // start notice and the end notice.
    int op = words.size() == 1 ? 4 : 5;
    Notice(0, op);
    for (auto& local : words) {
      // The target name is the part after the last backslash or slash, or the whole word when
      // there is neither.
      size_t slash = local.find_last_of(L"\\/");
      PutOne(local, dir + (slash == std::wstring::npos ? local : local.substr(slash + 1)), move);
    }
    Notice(1, op);
  } else if ((cmd == L"mkdir" || cmd == L"rm" || cmd == L"rmdir") && a.size() == 2) {
    // Each of the three commands calls the export of the matching name with the single path given.
    const char* name = cmd == L"mkdir" ? "FsMkDirW" : cmd == L"rm" ? "FsDeleteFileW" : "FsRemoveDirW";
    auto fn = Export<FsPathFn>(name);
    if (!fn) return ok = false, true;
    Out(Utf8(cmd) + " result=" + std::to_string(fn(a[1].c_str())) + " \"" + Utf8(a[1]) + "\"");
  } else {
    return false;
  }
  return true;
}

// Runs one command and returns false on failure, which wmain counts. Missing arguments take the
// defaults given to arg. Numbers are read with _wtoi, so a word that is not a number reads as 0.
bool RunCommand(const Args& a) {
  const std::wstring& cmd = a[0];
  auto arg = [&](size_t i, const std::wstring& def = L"") { return i < a.size() ? a[i] : def; };
  if (cmd == L"echo") {
    std::string s = "#";
    for (size_t i = 1; i < a.size(); ++i) s += " " + Utf8(a[i]);
    Out(s);
  } else if (cmd == L"rootname") {
    auto fn = Export<FsGetDefRootNameWFn>("FsGetDefRootNameW");
    if (!fn) return false;
    int maxLen = _wtoi(arg(1, L"260").c_str());
    if (maxLen < 1) maxLen = 1;
    // The buffer has 32 units past maxLen, all filled with a fixed pattern, to show any write
    // beyond the size the plug-in was given.
    std::vector<WCHAR> buf(maxLen + 32, 0xBEEF);
    int rc = fn(buf.data(), maxLen);
    bool canary = true;
    for (size_t i = maxLen; i < buf.size(); ++i) canary = canary && buf[i] == 0xBEEF;
    size_t len = wcsnlen(buf.data(), maxLen);
    Out("rootname result=" + std::to_string(rc) + " length=" + std::to_string(len) +
        (len == (size_t)maxLen ? " unterminated" : "") + " canary=" + (canary ? "intact" : "TOUCHED") +
        " \"" + Utf8(std::wstring(buf.data(), len)) + "\"");
  } else if (cmd == L"init") {
    auto fn = Export<FsInitWFn>("FsInitW");
    if (!fn) return false;
    int nr = _wtoi(arg(1, L"1").c_str());
    // The plug-in number defaults to 1; the three callbacks only print what the plug-in reports.
    Out("init result=" + std::to_string(fn(nr, OnProgress, OnLog, OnRequest)));
  } else if (cmd == L"defaultparams") {
    auto fn = Export<FsSetDefaultParamsFn>("FsSetDefaultParams");
    if (!fn) return false;
    // A 272-byte record whose first three 32-bit fields hold 272, 0 and 2, followed by an ini path
    // at offset 12.
    unsigned char rec[272] = {};
    int size = 272, low = 0, hi = 2;
    memcpy(rec, &size, 4);
    memcpy(rec + 4, &low, 4);
    memcpy(rec + 8, &hi, 4);
    strcpy(reinterpret_cast<char*>(rec + 12), "C:\\host\\wfx-plugins.ini");
    fn(rec);
    Out("defaultparams done");
  } else if (cmd == L"abortprogress") {
    AbortFrom = _wtoi(arg(1, L"0").c_str());
    ProgressCalls = 0;
    Out("abortprogress from=" + std::to_string(AbortFrom));
  } else if (cmd == L"ls") {
    List(arg(1, L"\\"), true);
  } else if (cmd == L"walk") {
    Walk(arg(1, L"\\"));
  } else if (cmd == L"tree") {
    int depth = _wtoi(arg(2, L"2").c_str());
    Out("tree " + Utf8(arg(1, L"\\")));
    Tree(arg(1, L"\\"), depth < 1 ? 1 : depth, 1);
  } else if (cmd == L"exec") {
    auto fn = Export<FsExecuteFileWFn>("FsExecuteFileW");
    if (!fn) return false;
    // The words are the path, the verb (open by default), then --window and an optional kind;
    // without a kind the window is plain.
    bool withWindow = arg(3) == L"--window";
    HostKind kind = HostKind::Plain;
    if (withWindow && a.size() > 4 && !HostKindFrom(a[4], kind)) {
      Out("error unknown window kind " + Utf8(a[4]));
      return false;
    }
    HWND wnd = withWindow ? MakeHostWindow(kind) : nullptr;
    // What a modal wait disables: the top-level window, which is wnd itself
    // unless the host passed a child.
    HWND top = wnd ? GetAncestor(wnd, GA_ROOT) : nullptr;
    std::atomic<bool> running{true}, sawDisabled{false}, watched{false};
    // With a window, a second thread sends it messages as another program
    // would, and notes how long each answer took.
    std::atomic<int> answered{0}, unanswered{0};
    std::atomic<ULONGLONG> slowest{0};
    std::thread watcher;
    if (wnd) {
      // SendMessageTimeoutW to a window of another thread is answered only when that thread takes
      // messages. So answered, unanswered and slowest show whether the plug-in's wait kept the
      // queue moving, and sawDisabled records whether the top-level window was ever disabled
      // meanwhile.
      watcher = std::thread([&] {
        while (running) {
          if (!IsWindowEnabled(top)) sawDisabled = true;
          ULONGLONG t0 = GetTickCount64();
          DWORD_PTR ignored = 0;
          if (SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored)) {
            ++answered;
            ULONGLONG took = GetTickCount64() - t0;
            if (took > slowest) slowest = took;
          } else {
            ++unanswered;
          }
          Sleep(50);
        }
        watched = true;
      });
    }
    Canaried<WCHAR> remote(MAX_PATH, 0);
    std::wstring path = arg(1);
    // At most MAX_PATH - 1 characters go in, so the zero fill keeps the path terminated.
    wcsncpy(remote.data(), path.c_str(), MAX_PATH - 1);
    // The busy messages start just before the call and stop right after it, so HostHandled counts
    // only what was dispatched during the wait.
    if (wnd) StartBusy(kind, wnd);
    ULONGLONG started = GetTickCount64();
    int rc = fn(wnd, remote.data(), arg(2, L"open").c_str());
    ULONGLONG took = GetTickCount64() - started;
    if (wnd) StopBusy(kind, wnd);
    running = false;
    // The watcher may be sending to the window: answer it until it ends.
    while (wnd && !watched) {
      // PeekMessageW also delivers messages sent from the watcher. Without this loop, the
      // watcher's send could wait up to its 5 s timeout before join returns.
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(1);
    }
    if (watcher.joinable()) watcher.join();
    std::string line = "exec result=" + std::to_string(rc) + " remote=\"" +
                       Utf8(std::wstring(remote.data(), wcsnlen(remote.data(), MAX_PATH))) + "\"" +
                       remote.CanaryText();
    if (wnd) {
      line += std::string(" disabled-during=") + (sawDisabled ? "yes" : "no") +
              " enabled-after=" + (IsWindowEnabled(top) ? "yes" : "no") +
              " answered=" + std::to_string(answered) + " unanswered=" +
              std::to_string(unanswered) + " slowest-ms=" + std::to_string(slowest) +
              " took-ms=" + std::to_string(took);
      // a[4] exists whenever kind is not plain, because only a given fifth word can change it.
      if (kind != HostKind::Plain) line += " host=" + Utf8(a[4]);
      if (kind == HostKind::SelfPosting || kind == HostKind::SlowTimer)
        line += " handled=" + std::to_string(HostHandled);
    }
    Out(line);
    // Destroying the top-level window also destroys the child panel.
    if (top) DestroyWindow(top);
  } else if (cmd == L"links") {
    CmdLinks();
  } else if (cmd == L"local") {
    CmdLocal(arg(1), _wtoi(arg(2, L"260").c_str()));
  } else if (cmd == L"fields") {
    CmdFields(_wtoi(arg(1, L"260").c_str()));
  } else if (cmd == L"sort") {
    CmdSort(_wtoi(arg(1, L"0").c_str()));
  } else if (cmd == L"view") {
    CmdView(_wtoi(arg(1, L"4096").c_str()));
  } else if (cmd == L"value") {
    CmdValue(arg(1), _wtoi(arg(2, L"0").c_str()), _wtoi(arg(3, L"2048").c_str()));
  } else if (cmd == L"icon") {
    CmdIcon(arg(1));
  } else {
    // Commands not handled above go to RunCopyCommand; only if it does not know them either is the
    // command reported unknown.
    bool ok = false;
    if (RunCopyCommand(a, ok)) return ok;
    Out("error unknown command " + Utf8(cmd));
    return false;
  }
  return true;
}

// Splits a script line into words; double quotes group, and are removed.
Args SplitLine(const std::wstring& line) {
  // A quote toggles quoting and marks a word as present, so "" gives an empty word. For example, a
  // "b c" d gives a, b c and d, and x"y z" gives the single word xy z.
  Args out;
  std::wstring cur;
  bool inQuotes = false, have = false;
  for (wchar_t c : line) {
    if (c == L'"') {
      inQuotes = !inQuotes;
      have = true;
    } else if ((c == L' ' || c == L'\t') && !inQuotes) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

// Reads the whole file, then splits on \n and removes a trailing \r, so both line endings work.
// Lines with no words, and lines whose first word starts with #, are skipped. An unreadable file
// prints an error and adds no commands.
std::vector<Args> ReadScript(const std::wstring& file) {
  std::vector<Args> cmds;
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Out("error cannot read script " + Utf8(file));
    return cmds;
  }
  std::string data;
  char buf[4096];
  DWORD got;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) data.append(buf, got);
  CloseHandle(h);
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Args a = SplitLine(Wide(line));
    if (!a.empty() && a[0][0] != L'#') cmds.push_back(a);
  }
  return cmds;
}

}  // namespace

// The exit code is 2 for a usage error or a plug-in that cannot be loaded, 1 when any command
// failed or threw, and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: wfxhost PLUGIN [--script FILE] [COMMAND ARGS... [; COMMAND ...]]\n");
    return 2;
  }
  Plugin = LoadLibraryW(argv[1]);
  if (!Plugin) {
    Out("error cannot load " + Utf8(argv[1]) + " code=" + std::to_string(GetLastError()));
    return 2;
  }
  // Started before any command, so a box shown during any plug-in call gets answered.
  WatchBoxes();
  std::vector<Args> cmds;
  Args cur;
  for (int i = 2; i < argc; ++i) {
    std::wstring a = argv[i];
    // A script's commands are inserted where --script appears. Words gathered before it without a
    // closing ; are still pending, and they form a command that runs after the script's.
    if (a == L"--script" && i + 1 < argc) {
      auto s = ReadScript(argv[++i]);
      cmds.insert(cmds.end(), s.begin(), s.end());
    } else if (a == L";") {
      if (!cur.empty()) cmds.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(a);
    }
  }
  if (!cur.empty()) cmds.push_back(cur);
  int failures = 0;
  for (auto& c : cmds) {
    // An exception escaping a command counts as a failure, and the remaining commands still run.
    try {
      if (!RunCommand(c)) ++failures;
    } catch (...) {
      Out("error exception in command " + Utf8(c[0]));
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
