// wfxhost: a console host for WFX file-system plug-ins. It loads a plug-in DLL,
// hands it callbacks that print, and runs commands from its command line or a
// script file, one result per line, UTF-8 on stdout.
//
//   wfxhost PLUGIN.wfx64 [--script FILE] [COMMAND ARGS... [; COMMAND ARGS...]]
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef int(__stdcall* ProgressProc)(int, const WCHAR*, const WCHAR*, int);
typedef void(__stdcall* LogProc)(int, int, const WCHAR*);
typedef BOOL(__stdcall* RequestProc)(int, int, const WCHAR*, const WCHAR*, WCHAR*, int);

typedef int(__stdcall* FsInitWFn)(int, ProgressProc, LogProc, RequestProc);
typedef void(__stdcall* FsSetDefaultParamsFn)(void*);
typedef int(__stdcall* FsGetDefRootNameWFn)(WCHAR*, int);
typedef HANDLE(__stdcall* FsFindFirstWFn)(const WCHAR*, WIN32_FIND_DATAW*);
typedef BOOL(__stdcall* FsFindNextWFn)(HANDLE, WIN32_FIND_DATAW*);
typedef int(__stdcall* FsFindCloseFn)(HANDLE);
typedef int(__stdcall* FsExecuteFileWFn)(HWND, WCHAR*, const WCHAR*);

HMODULE Plugin = nullptr;
int ProgressCalls = 0;
int AbortFrom = 0;  // answer "abort" from this progress call on; 0 = never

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

void Out(const std::string& line) {
  std::string l = line + "\n";
  fwrite(l.data(), 1, l.size(), stdout);
  fflush(stdout);
}

std::string Quoted(const WCHAR* s) { return s ? "\"" + Utf8(s) + "\"" : std::string("(null)"); }

template <class F>
F Export(const char* name) {
  auto p = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Plugin, name)));
  if (!p) Out(std::string("error ") + name + " is not exported");
  return p;
}

int __stdcall OnProgress(int nr, const WCHAR* src, const WCHAR* dst, int percent) {
  ++ProgressCalls;
  int answer = (AbortFrom > 0 && ProgressCalls >= AbortFrom) ? 1 : 0;
  Out("progress plugin=" + std::to_string(nr) + " source=" + Quoted(src) +
      " target=" + Quoted(dst) + " percent=" + std::to_string(percent) +
      (answer ? " answer=abort" : " answer=continue"));
  return answer;
}

void __stdcall OnLog(int nr, int type, const WCHAR* text) {
  Out("log plugin=" + std::to_string(nr) + " type=" + std::to_string(type) + " " + Quoted(text));
}

BOOL __stdcall OnRequest(int nr, int type, const WCHAR*, const WCHAR*, WCHAR*, int) {
  Out("request plugin=" + std::to_string(nr) + " type=" + std::to_string(type));
  return FALSE;
}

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
  unsigned long long size = ((unsigned long long)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
  std::wstring name(fd.cFileName, wcsnlen(fd.cFileName, MAX_PATH));
  std::string line = std::string("entry ") + (dir ? "dir" : "file") + " attr=" + attr +
                     " size=" + std::to_string(size) + " time=" + FileTimeText(fd.ftLastWriteTime) +
                     " \"" + Utf8(name) + "\"";
  if (wcsnlen(fd.cFileName, MAX_PATH) == MAX_PATH) line += " unterminated";
  if (!g.CanaryIntact()) line += " canary=TOUCHED";
  return line;
}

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
    g.Reset();
  } while (next(h, &g.fd));
  close(h);
  if (print) Out("ls count=" + std::to_string(result.entries.size()));
  return result;
}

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
      if (sub.empty() || sub.back() != L'\\') sub += L'\\';
      Tree(sub + name, depth - 1, indent + 1);
    }
  }
}

HWND MakeHostWindow() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"wfxhost-window";
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"wfxhost", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

using Args = std::vector<std::wstring>;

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
    Out("init result=" + std::to_string(fn(nr, OnProgress, OnLog, OnRequest)));
  } else if (cmd == L"defaultparams") {
    auto fn = Export<FsSetDefaultParamsFn>("FsSetDefaultParams");
    if (!fn) return false;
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
  } else if (cmd == L"tree") {
    int depth = _wtoi(arg(2, L"2").c_str());
    Out("tree " + Utf8(arg(1, L"\\")));
    Tree(arg(1, L"\\"), depth < 1 ? 1 : depth, 1);
  } else if (cmd == L"exec") {
    auto fn = Export<FsExecuteFileWFn>("FsExecuteFileW");
    if (!fn) return false;
    bool withWindow = arg(3) == L"--window";
    HWND wnd = withWindow ? MakeHostWindow() : nullptr;
    std::atomic<bool> running{true}, sawDisabled{false};
    std::thread watcher;
    if (wnd) {
      watcher = std::thread([&] {
        while (running) {
          if (!IsWindowEnabled(wnd)) sawDisabled = true;
          Sleep(10);
        }
      });
    }
    std::vector<WCHAR> remote(MAX_PATH, 0);
    std::wstring path = arg(1);
    wcsncpy(remote.data(), path.c_str(), MAX_PATH - 1);
    int rc = fn(wnd, remote.data(), arg(2, L"open").c_str());
    running = false;
    if (watcher.joinable()) watcher.join();
    std::string line = "exec result=" + std::to_string(rc) + " remote=\"" +
                       Utf8(std::wstring(remote.data(), wcsnlen(remote.data(), MAX_PATH))) + "\"";
    if (wnd) {
      line += std::string(" disabled-during=") + (sawDisabled ? "yes" : "no") +
              " enabled-after=" + (IsWindowEnabled(wnd) ? "yes" : "no");
      DestroyWindow(wnd);
    }
    Out(line);
  } else {
    Out("error unknown command " + Utf8(cmd));
    return false;
  }
  return true;
}

// Splits a script line into words; double quotes group, and are removed.
Args SplitLine(const std::wstring& line) {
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
  std::vector<Args> cmds;
  Args cur;
  for (int i = 2; i < argc; ++i) {
    std::wstring a = argv[i];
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
    try {
      if (!RunCommand(c)) ++failures;
    } catch (...) {
      Out("error exception in command " + Utf8(c[0]));
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
