#include "searchdlg.h"

#include <ntsecapi.h>

#include <atomic>
#include <vector>

#include "answerfile.h"
#include "localization.h"
#include "winutil.h"

namespace {

TDialogSeams Seams;

int ShowBox(HWND Owner, const std::wstring& Text, const std::wstring& Title, UINT Flags) {
  if (Seams.MessageBoxFn) return Seams.MessageBoxFn(Owner, Text.c_str(), Title.c_str(), Flags);
  return MessageBoxW(Owner, Text.c_str(), Title.c_str(), Flags);
}

std::wstring TempFolder() {
  std::vector<wchar_t> buf(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0) return {};
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(n + 1);
  }
}

// Each start gets a file of its own, so that two host processes of one user
// (or two plug-in builds) never read each other's answer. The name is random:
// a name that others can guess can be prepared for them.
std::wstring NewAnswerFile() {
  if (!Seams.AnswerFile.empty()) return Seams.AnswerFile;
  std::wstring dir = TempFolder();
  // Without a temp folder the name would land in the host's current folder.
  if (dir.empty()) return {};
  unsigned char random[16];
  if (!RtlGenRandom(random, sizeof random)) return {};
  static const wchar_t hex[] = L"0123456789abcdef";
  std::wstring name = L"orvanta_dlg-";
  for (unsigned char b : random) {
    name += hex[b >> 4];
    name += hex[b & 15];
  }
  return dir + name + L".txt";
}

bool ReadPercent(const std::wstring& S, int32_t& Value) {
  size_t i = 0;
  bool negative = false;
  if (i < S.size() && (S[i] == L'+' || S[i] == L'-')) negative = S[i++] == L'-';
  if (i == S.size()) return false;
  int64_t v = 0;
  for (; i < S.size(); ++i) {
    if (S[i] < L'0' || S[i] > L'9') return false;
    v = v * 10 + (S[i] - L'0');
    if (v > int64_t(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

// Waits for the child as a modal window would: the thread's messages are
// dispatched meanwhile, so the host window repaints and answers SendMessage.
// Returns only once the process has ended. A WM_QUIT seen meanwhile is posted
// again afterwards, for the host's own loop.
void WaitPumpingMessages(HANDLE Process) {
  bool quit = false;
  WPARAM quitCode = 0;
  bool ended = false;
  while (!ended) {
    DWORD r = MsgWaitForMultipleObjectsEx(1, &Process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0) break;
    if (r != WAIT_OBJECT_0 + 1) {
      // The wait itself failed: still never return before the program ended.
      WaitForSingleObject(Process, INFINITE);
      break;
    }
    // A host's queue may never run empty (a window that posts to itself, a
    // timer whose handler outlasts its interval): the program is looked at
    // after every message, not only once the queue is empty.
    MSG msg;
    while (!ended && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = msg.wParam;
      } else {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      ended = WaitForSingleObject(Process, 0) == WAIT_OBJECT_0;
    }
  }
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

// Disables the host's top-level window for as long as it lives, as a modal
// window does for its owner (a host may pass one of its panels), and only
// when it was enabled: one that is already disabled is left as it was.
class TDisabledHost {
 public:
  explicit TDisabledHost(HWND Owner) {
    HWND top = Owner && IsWindow(Owner) ? GetAncestor(Owner, GA_ROOT) : nullptr;
    if (top && IsWindowEnabled(top)) {
      Top = top;
      EnableWindow(Top, FALSE);
    }
  }
  ~TDisabledHost() {
    if (!Top) return;
    EnableWindow(Top, TRUE);
    SetForegroundWindow(Top);
  }
  TDisabledHost(const TDisabledHost&) = delete;
  TDisabledHost& operator=(const TDisabledHost&) = delete;

 private:
  HWND Top = nullptr;
};

// One dialog program at a time: while it runs, the host may call again from
// the messages dispatched above (a timer, a repaint), and such a call must not
// start a second one.
std::atomic<bool> DialogRunning{false};

std::wstring UrlOption(const TServiceClient& Svc) {
  return L"--url " + QuoteArgument(Utf8ToWide(Svc.BaseUrl()));
}

}  // namespace

std::wstring QuoteArgument(const std::wstring& Value) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : Value) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only in front of a double quote.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

TDialogSeams SetDialogSeams(const TDialogSeams& S) {
  TDialogSeams old = Seams;
  Seams = S;
  return old;
}

int ShowMessageBox(HWND Owner, const std::wstring& Text, const std::wstring& Title, UINT Flags) {
  return ShowBox(Owner, Text, Title, Flags);
}

std::wstring DialogExe() {
  std::wstring dir = Seams.DialogFolder.empty() ? ThisModuleFolder()
                                                : Seams.DialogFolder;
  if (dir.empty()) return {};
  return dir + L"orvanta-dlg.exe";
}

bool RunDialog(HWND Owner, const std::wstring& Mode, const std::wstring& Extra,
               std::wstring& Answer) {
  Answer.clear();
  if (DialogRunning.exchange(true)) return false;
  struct Done {
    ~Done() { DialogRunning = false; }
  } done;
  std::wstring answerFile = NewAnswerFile();
  if (!answerFile.empty()) DeleteAnswerFile(answerFile);

  std::wstring exe = DialogExe();
  // The program token is read without escapes; a path holds no double quote.
  std::wstring cmd = L"\"" + exe + L"\" --mode " + Mode + L" --out " + QuoteArgument(answerFile) +
                     L" --owner " + std::to_wstring(reinterpret_cast<uintptr_t>(Owner));
  if (!Extra.empty()) cmd += L" " + Extra;

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> buf(cmd.begin(), cmd.end());
  buf.push_back(L'\0');
  if (exe.empty() ||
      !CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    // A box owned by a handle that is no window is never shown.
    ShowBox(Owner && IsWindow(Owner) ? Owner : nullptr, L(L"dialog.error.executable_missing"),
            L(L"app.name"), MB_ICONERROR | MB_OK);
    return false;
  }

  {
    TDisabledHost host(Owner);
    WaitPumpingMessages(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }

  if (answerFile.empty()) return false;
  // A file that cannot be read counts as no answer, and is removed all the same;
  // what a planted link names is neither read nor removed.
  std::optional<std::string> line = ReadAnswerLine(answerFile);
  DeleteAnswerFile(answerFile);
  if (line) Answer = Utf8ToWide(*line);
  return !Answer.empty();
}

bool ShowSearchDialog(HWND Owner, const TServiceClient& Svc, std::wstring& Query,
                      std::wstring& SearchMode, std::wstring& ScopeJson,
                      int32_t& MinSimilarityPercent, bool& Recursive) {
  Query.clear();
  SearchMode.clear();
  ScopeJson = L"null";
  MinSimilarityPercent = 30;
  Recursive = true;
  std::wstring line;
  if (!RunDialog(Owner, L"search", UrlOption(Svc), line)) return false;

  // Fields 1 to 4 end at the next TAB; the scope is the rest of the line.
  size_t tab = line.find(L'\t');
  if (tab == std::wstring::npos) {
    SearchMode = L"semantic";
    Query = line;
    return !Query.empty();
  }
  SearchMode = line.substr(0, tab);
  std::wstring rest = line.substr(tab + 1);

  tab = rest.find(L'\t');
  Query = rest.substr(0, tab);
  if (tab == std::wstring::npos) return !Query.empty();
  rest = rest.substr(tab + 1);

  tab = rest.find(L'\t');
  if (!ReadPercent(rest.substr(0, tab), MinSimilarityPercent)) MinSimilarityPercent = 30;
  if (tab == std::wstring::npos) return !Query.empty();
  rest = rest.substr(tab + 1);

  tab = rest.find(L'\t');
  if (tab == std::wstring::npos) return !Query.empty();
  Recursive = SameTextAscii(rest.substr(0, tab), L"true");
  ScopeJson = rest.substr(tab + 1);
  return !Query.empty();
}

void ShowSettingsDialog(HWND Owner, const TServiceClient& Svc) {
  std::wstring ignored;
  RunDialog(Owner, L"settings", UrlOption(Svc), ignored);
}

void ShowStatusDialog(HWND Owner, const TServiceClient& Svc) {
  std::wstring ignored;
  RunDialog(Owner, L"status", UrlOption(Svc), ignored);
}
