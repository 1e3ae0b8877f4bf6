// The dialog launcher against a stand-in dialog program (tests/fakedlg) that is
// copied into a fresh folder as "orvanta-dlg.exe" for every case: the exact
// command line, the host window rules, the answer file's life and its parsing.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "localization.h"
#include "sandbox.h"
#include "searchdlg.h"
#include "svcclient.h"
#include "unixlink.h"
#include "winutil.h"

#ifndef ORVANTA_WFXHOST
#error ORVANTA_WFXHOST must name the test host
#endif
#ifndef ORVANTA_FAKEDLG
#error ORVANTA_FAKEDLG must name the stand-in dialog program
#endif

namespace {

struct Box {
  HWND owner;
  std::wstring text, title;
  UINT flags;
};
std::vector<Box> Boxes;
int RecordBox(HWND owner, LPCWSTR text, LPCWSTR title, UINT flags) {
  Boxes.push_back({owner, text, title, flags});
  return IDOK;
}

// What the stand-in saw while it ran.
struct Record {
  bool ran = false;
  std::wstring commandLine;
  bool outExisted = false;
  std::string ownerState;  // "enabled", "disabled" or "none"
  std::string rootState;   // the same for the owner's top-level window
};

// Blanks outside double quotes separate tokens; the quotes stay in the token.
std::vector<std::wstring> Tokens(const std::wstring& line) {
  std::vector<std::wstring> out(1);
  bool quoted = false;
  for (wchar_t c : line) {
    if (c == L'"') quoted = !quoted;
    if (c == L' ' && !quoted)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::wstring Unquote(const std::wstring& s) {
  return s.size() >= 2 && s.front() == L'"' && s.back() == L'"' ? s.substr(1, s.size() - 2) : s;
}

std::wstring Decimal(HWND h) { return std::to_wstring(reinterpret_cast<uintptr_t>(h)); }

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

HWND MakeWindow(const wchar_t* title) {
  static ATOM cls = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SearchDlgTestHost";
    return RegisterClassW(&wc);
  }();
  if (!cls) return nullptr;
  HWND h = CreateWindowExW(0, L"SearchDlgTestHost", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                           10, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  Pump();
  return h;
}

HWND MakeChild(HWND parent) {
  HWND h = parent ? CreateWindowExW(0, L"SearchDlgTestHost", L"panel", WS_CHILD | WS_VISIBLE, 0, 0,
                                    100, 100, parent, nullptr, GetModuleHandleW(nullptr), nullptr)
                  : nullptr;
  Pump();
  return h;
}

// A host window with a panel inside, and another window that is in front at the
// start of each case. Made once and never destroyed: destroying a window costs
// seconds under Wine.
struct Windows {
  HWND host = nullptr, other = nullptr, panel = nullptr;
};
Windows FreshWindows() {
  static Windows w = [] {
    Windows made{MakeWindow(L"host"), MakeWindow(L"other")};
    made.panel = MakeChild(made.host);
    return made;
  }();
  if (!w.host || !w.other || !w.panel) {
    ADD_FAILURE() << "cannot create windows: is an X display reachable?";
    return {};
  }
  EnableWindow(w.host, TRUE);
  EnableWindow(w.panel, TRUE);
  SetForegroundWindow(w.other);
  Pump();
  EXPECT_EQ(GetForegroundWindow(), w.other);
  return w;
}

class SearchDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A blank and a non-ASCII letter in the program's path test the quoting.
    folder_ = MakeTempFolder(L"searchdlg \u00FC ");
    ASSERT_TRUE(CopyFileW(ORVANTA_FAKEDLG, (folder_ + L"orvanta-dlg.exe").c_str(), FALSE));
    Boxes.clear();
    TDialogSeams s;
    s.DialogFolder = folder_;
    s.MessageBoxFn = RecordBox;
    old_ = SetDialogSeams(s);
  }
  void TearDown() override {
    SetDialogSeams(old_);
    RemoveTree(folder_);
  }

  void Put(const std::wstring& name, const std::string& bytes) {
    HANDLE h = CreateFileW((folder_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
  }
  // The bytes that the stand-in writes as the answer file.
  void Answer(const std::string& bytes) { Put(L"answer.bin", bytes); }
  // Pins the answer file into the test folder.
  std::wstring PinAnswerFile(const std::wstring& name) {
    TDialogSeams s;
    s.DialogFolder = folder_;
    s.MessageBoxFn = RecordBox;
    s.AnswerFile = folder_ + name;
    SetDialogSeams(s);
    return s.AnswerFile;
  }

  // The stand-in's record of the last run; cleared so that each run is seen once.
  Record Seen() {
    Record r;
    std::wstring path = folder_ + L"record.txt";
    auto bytes = ReadWholeFile(path);
    DeleteFileW(path.c_str());
    if (!bytes) return r;
    std::vector<std::string> lines(1);
    for (char c : *bytes) {
      if (c == '\n')
        lines.emplace_back();
      else
        lines.back() += c;
    }
    if (lines.size() < 4) return r;
    r.ran = true;
    r.commandLine = Utf8ToWide(lines[0]);
    r.outExisted = lines[1] == "1";
    r.ownerState = lines[2];
    r.rootState = lines[3];
    return r;
  }
  std::wstring OutPath(const Record& r) {
    auto t = Tokens(r.commandLine);
    return t.size() > 4 ? Unquote(t[4]) : std::wstring();
  }

  std::wstring folder_;
  TDialogSeams old_;
};

// --- command line -----------------------------------------------------------

TEST_F(SearchDlgTest, CommandLineTokenByTokenInEveryMode) {
  Put(L"orvanta.ini", "[service]\nurl=http://b\xC3\xBC" "cher.test:9000/a b\n");
  TServiceClient svc(WideToUtf8(folder_ + L"orvanta.ini"));
  ASSERT_EQ(svc.BaseUrl(), "http://b\xC3\xBC" "cher.test:9000/a b");
  // Above the signed 32-bit range: printed unsigned. Not a window.
  HWND owner = reinterpret_cast<HWND>(uintptr_t(0xFEDCBA98u));
  ASSERT_FALSE(IsWindow(owner));

  wchar_t tmp[MAX_PATH + 1];
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, tmp), 0u);
  const std::wstring prefix = std::wstring(tmp) + L"orvanta_dlg-";

  std::set<std::wstring> answerFiles;
  for (const wchar_t* mode : {L"search", L"settings", L"status"}) {
    SCOPED_TRACE(WideToUtf8(mode));
    std::wstring q, m, scope;
    int32_t pct = 0;
    bool rec = false;
    if (std::wstring(mode) == L"search")
      EXPECT_FALSE(ShowSearchDialog(owner, svc, q, m, scope, pct, rec));
    else if (std::wstring(mode) == L"settings")
      ShowSettingsDialog(owner, svc);
    else
      ShowStatusDialog(owner, svc);

    Record r = Seen();
    ASSERT_TRUE(r.ran);
    std::vector<std::wstring> t = Tokens(r.commandLine);
    ASSERT_EQ(t.size(), 9u) << WideToUtf8(r.commandLine);
    EXPECT_EQ(t[0], L"\"" + folder_ + L"orvanta-dlg.exe\"");
    EXPECT_EQ(t[1], L"--mode");
    EXPECT_EQ(t[2], mode);
    EXPECT_EQ(t[3], L"--out");
    // A file of its own per start, named at random: <temp>orvanta_dlg-<32 hex digits>.txt
    std::wstring out = Unquote(t[4]);
    EXPECT_EQ(t[4], L"\"" + out + L"\"");
    ASSERT_EQ(out.compare(0, prefix.size(), prefix), 0) << WideToUtf8(out);
    std::wstring random = out.substr(prefix.size());
    ASSERT_EQ(random.size(), 36u) << WideToUtf8(out);
    EXPECT_EQ(random.substr(32), L".txt");
    random.resize(32);
    EXPECT_EQ(random.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
    EXPECT_EQ(t[5], L"--owner");
    EXPECT_EQ(t[6], L"4275878552");
    EXPECT_EQ(t[7], L"--url");
    EXPECT_EQ(t[8], L"\"http://b\u00FCcher.test:9000/a b\"");
    // Exactly one blank between tokens, nothing before or after.
    std::wstring joined;
    for (auto& s : t) joined += (joined.empty() ? L"" : L" ") + s;
    EXPECT_EQ(r.commandLine, joined);
    answerFiles.insert(out);
  }
  EXPECT_EQ(answerFiles.size(), 3u);
}

// The dialog program splits its command line by the system's rules: every value
// must come back exactly, also one ending in a backslash or holding quotes.
TEST_F(SearchDlgTest, BaseUrlSurvivesTheCommandLine) {
  const struct {
    std::string url;
    const wchar_t* token;  // as it stands on the command line
  } cases[] = {
      {"http://127.0.0.1:8765", L"\"http://127.0.0.1:8765\""},
      {"http://h/a b", L"\"http://h/a b\""},
      {"http://h/a\\b", L"\"http://h/a\\b\""},
      {"http://h/dir\\", L"\"http://h/dir\\\\\""},
      {"http://h/dir\\\\", L"\"http://h/dir\\\\\\\\\""},
      {"http://h/\"q\"", L"\"http://h/\\\"q\\\"\""},
      {"http://h/\\\"q", L"\"http://h/\\\\\\\"q\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Put(L"orvanta.ini", "[service]\nurl=" + c.url + "\n");
    TServiceClient svc(WideToUtf8(folder_ + L"orvanta.ini"));
    ASSERT_EQ(svc.BaseUrl(), c.url);
    ShowSettingsDialog(nullptr, svc);
    Record r = Seen();
    ASSERT_TRUE(r.ran);
    EXPECT_NE(r.commandLine.find(std::wstring(L" --url ") + c.token), std::wstring::npos)
        << WideToUtf8(r.commandLine);
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(r.commandLine.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    ASSERT_EQ(args.size(), 9u) << WideToUtf8(r.commandLine);
    EXPECT_EQ(args[0], folder_ + L"orvanta-dlg.exe");
    EXPECT_EQ(args[2], L"settings");
    EXPECT_EQ(args[4], OutPath(r));
    EXPECT_EQ(args[7], L"--url");
    EXPECT_EQ(args[8], Utf8ToWide(c.url));
  }
}

TEST_F(SearchDlgTest, DialogProgramLivesBesideTheModule) {
  TDialogSeams none;
  TDialogSeams mine = SetDialogSeams(none);
  // In the test program the module holding the code is the program itself.
  EXPECT_EQ(DialogExe(), FolderOf(ModuleFileName(nullptr)) + L"orvanta-dlg.exe");
  SetDialogSeams(mine);
  EXPECT_EQ(DialogExe(), folder_ + L"orvanta-dlg.exe");
}

// --- host window ------------------------------------------------------------

struct WindowCase {
  const char* name;
  // Panel: the host passes a child of its window, which may itself be disabled.
  enum Owner { None, Enabled, Disabled, NoWindow, Panel, PanelOfDisabled } owner;
  const char* stateDuringRun;  // as the stand-in saw the owner
  const char* rootDuringRun;   // as it saw the owner's top-level window
  bool enabledAfter;           // of the host window
  bool hostInFront;            // else the other window stays in front
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class HostWindowTest : public SearchDlgTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(HostWindowTest, DisabledOnlyWhenEnabledAtStart) {
  const WindowCase& c = GetParam();
  const auto [host, other, panel] = FreshWindows();
  ASSERT_TRUE(host && other && GetForegroundWindow() == other);
  if (c.owner == WindowCase::Disabled || c.owner == WindowCase::PanelOfDisabled)
    EnableWindow(host, FALSE);

  HWND owner = nullptr;
  if (c.owner == WindowCase::Enabled || c.owner == WindowCase::Disabled) owner = host;
  if (c.owner == WindowCase::Panel || c.owner == WindowCase::PanelOfDisabled) owner = panel;
  if (c.owner == WindowCase::NoWindow) {
    owner = reinterpret_cast<HWND>(uintptr_t(0x7FFF1230));
    ASSERT_FALSE(IsWindow(owner));
  }

  Answer("exact\twords\r\n");
  std::wstring line;
  EXPECT_TRUE(RunDialog(owner, L"search", L"", line));
  EXPECT_EQ(line, L"exact\twords");
  Pump();

  Record r = Seen();
  ASSERT_TRUE(r.ran);
  std::vector<std::wstring> t = Tokens(r.commandLine);
  ASSERT_EQ(t.size(), 7u) << "empty extra options add nothing: " << WideToUtf8(r.commandLine);
  EXPECT_EQ(t[6], owner ? Decimal(owner) : L"0");
  EXPECT_EQ(r.ownerState, c.stateDuringRun);
  EXPECT_EQ(r.rootState, c.rootDuringRun);
  EXPECT_EQ(IsWindowEnabled(host) != FALSE, c.enabledAfter);
  EXPECT_TRUE(IsWindowEnabled(panel));
  EXPECT_EQ(GetForegroundWindow(), c.hostInFront ? host : other);
  EXPECT_TRUE(Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostWindowTest,
    ::testing::Values(
        WindowCase{"NoOwner", WindowCase::None, "none", "none", true, false},
        WindowCase{"EnabledWindow", WindowCase::Enabled, "disabled", "disabled", true, true},
        WindowCase{"AlreadyDisabled", WindowCase::Disabled, "disabled", "disabled", false, false},
        WindowCase{"HandleThatIsNoWindow", WindowCase::NoWindow, "none", "none", true, false},
        // As a modal window: the panel's top-level window is what is disabled.
        WindowCase{"ChildWindow", WindowCase::Panel, "enabled", "disabled", true, true},
        WindowCase{"ChildOfDisabledWindow", WindowCase::PanelOfDisabled, "enabled", "disabled",
                   false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the host window while the program runs --------------------------------

// A host window whose WM_APP asks for a second dialog, as a host's timer or
// repaint may call the plug-in again while the first one is open.
struct Reentrant {
  static inline std::atomic<int> calls{0};
  static inline std::atomic<bool> nestedResult{true};
  static inline std::atomic<bool> disabledWhileCalled{false};
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_APP) return DefWindowProcW(h, m, w, l);
    ++calls;
    disabledWhileCalled = !IsWindowEnabled(h);
    std::wstring line;
    nestedResult = RunDialog(h, L"status", L"", line);
    return 42;
  }
  static HWND Make() {
    static ATOM cls = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"SearchDlgReentrantHost";
      return RegisterClassW(&wc);
    }();
    return cls ? CreateWindowExW(0, L"SearchDlgReentrantHost", L"reentrant", WS_OVERLAPPEDWINDOW,
                                 10, 10, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr),
                                 nullptr)
               : nullptr;
  }
};

TEST_F(SearchDlgTest, HostWindowAnswersWhileTheProgramRunsAndNoSecondOneStarts) {
  HWND host = Reentrant::Make();
  ASSERT_NE(host, nullptr);
  Put(L"hold.txt", "");
  Answer("exact\theld\r\n");

  DWORD sendResult = 0, sendMs = 0, nullMs = 0;
  DWORD_PTR answer = 0, nullAnswer = 0;
  ULONGLONG released = 0;
  std::thread other([&] {
    // Until the program runs, then as another process's SendMessage would.
    for (int i = 0; i < 1000 && !FileExistsW(folder_ + L"record.txt"); ++i) Sleep(20);
    ULONGLONG t0 = GetTickCount64();
    sendResult = SendMessageTimeoutW(host, WM_APP, 0, 0, SMTO_NORMAL, 10000, &answer) ? 1 : 0;
    sendMs = DWORD(GetTickCount64() - t0);
    t0 = GetTickCount64();
    SendMessageTimeoutW(host, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &nullAnswer);
    nullMs = DWORD(GetTickCount64() - t0);
    Sleep(500);
    released = GetTickCount64();
    DeleteFileW((folder_ + L"hold.txt").c_str());
  });
  std::wstring line;
  bool result = RunDialog(host, L"search", L"", line);
  ULONGLONG returned = GetTickCount64();
  other.join();

  EXPECT_TRUE(result);
  EXPECT_EQ(line, L"exact\theld");
  EXPECT_EQ(sendResult, 1u);
  EXPECT_EQ(answer, 42u);
  EXPECT_LT(sendMs, 1000u) << "the host window must answer while the program runs";
  EXPECT_LT(nullMs, 1000u);
  // The launcher returns only after the program has ended.
  ASSERT_NE(released, 0u);
  EXPECT_GE(returned, released);
  EXPECT_EQ(Reentrant::calls, 1);
  EXPECT_TRUE(Reentrant::disabledWhileCalled);
  EXPECT_FALSE(Reentrant::nestedResult);
  EXPECT_EQ(ReadWholeFile(folder_ + L"starts.txt"), "start\n") << "one dialog program only";
  EXPECT_TRUE(IsWindowEnabled(host));
  EXPECT_TRUE(Boxes.empty());
  Pump();

  // Afterwards the next call starts its program again.
  DeleteFileW((folder_ + L"starts.txt").c_str());
  EXPECT_TRUE(RunDialog(nullptr, L"search", L"", line));
  EXPECT_EQ(ReadWholeFile(folder_ + L"starts.txt"), "start\n");
  DestroyWindow(host);
}

// A quit request that arrives while the program runs is the host's: it ends
// no wait early and is there again for the host's own loop afterwards.
TEST_F(SearchDlgTest, QuitRequestDuringTheRunIsPostedAgainAfterwards) {
  Put(L"hold.txt", "");
  ULONGLONG released = 0;
  std::thread other([&] {
    for (int i = 0; i < 1000 && !FileExistsW(folder_ + L"record.txt"); ++i) Sleep(20);
    Sleep(300);
    released = GetTickCount64();
    DeleteFileW((folder_ + L"hold.txt").c_str());
  });
  PostQuitMessage(7);
  std::wstring line;
  RunDialog(nullptr, L"status", L"", line);
  ULONGLONG returned = GetTickCount64();
  other.join();
  ASSERT_NE(released, 0u);
  EXPECT_GE(returned, released);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_TRUE(Seen().ran);
}

// What one "exec \Settings open --window KIND" in the test host printed, with the
// stand-in dialog program held open for HoldMs once it runs.
struct HostRun {
  std::string line;        // the "exec result=" line, empty when none came
  long releasedToLineMs = -1;  // from letting the program end to that line
  std::string starts;      // the stand-in's starts.txt
  std::string Field(const std::string& name) const {
    size_t p = line.find(" " + name + "=");
    if (p == std::string::npos) return std::string();
    p += name.size() + 2;
    return line.substr(p, line.find_first_of(" \r", p) - p);
  }
  int Number(const std::string& name) const { return std::atoi(Field(name).c_str()); }
};

HostRun RunInTestHost(const std::string& kind, DWORD holdMs) {
  HostRun run;
  PluginSandbox box;
  box.InstallLanguages();
  box.WriteIni("[service]\r\nurl=http://127.0.0.1:9\r\nlanguage=en\r\n");
  if (!CopyFileW(ORVANTA_FAKEDLG, (box.Folder() + L"orvanta-dlg.exe").c_str(), FALSE)) {
    ADD_FAILURE() << "cannot install the stand-in dialog program";
    return run;
  }
  box.WriteFile(L"hold.txt", "");
  box.WriteFile(L"script.txt",
                "init 1\nexec \\Settings open --window" + (kind.empty() ? "" : " " + kind) + "\n");
  const std::wstring outFile = box.Folder() + L"host-output.txt";
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE output = CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &sa, CREATE_ALWAYS, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot create the host's output file";
    return run;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = output;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring cmd = std::wstring(L"\"") + ORVANTA_WFXHOST + L"\" \"" + box.PluginPath() +
                     L"\" --script \"" + box.Folder() + L"script.txt\"";
  PROCESS_INFORMATION pi{};
  BOOL started =
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  DWORD startError = GetLastError();
  CloseHandle(output);
  if (!started) {
    ADD_FAILURE() << "the test host did not start, error " << startError;
    return run;
  }
  // Held open for a while once it runs, then let go.
  for (int i = 0; i < 1000 && !FileExistsW(box.Folder() + L"record.txt"); ++i) Sleep(20);
  Sleep(holdMs);
  box.RemoveFile(L"hold.txt");
  ULONGLONG released = GetTickCount64();
  // A host that never gets its call back is given up on well before a minute.
  std::string out;
  for (;;) {
    out = ReadWholeFile(outFile).value_or("");
    size_t at = out.find("exec result=");
    size_t end = at == std::string::npos ? at : out.find('\n', at);
    if (end != std::string::npos) {
      run.releasedToLineMs = long(GetTickCount64() - released);
      run.line = out.substr(at, end - at);
      break;
    }
    if (GetTickCount64() - released > 20000 ||
        WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
      break;
    Sleep(20);
  }
  if (WaitForSingleObject(pi.hProcess, run.line.empty() ? 0 : 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the test host did not end";
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  if (run.line.empty()) ADD_FAILURE() << "no exec result line:\n" << out;
  run.starts = ReadWholeFile(box.Folder() + L"starts.txt").value_or("");
  return run;
}

// The same through the real plug-in in the test host: the host window answers
// another thread's messages while the settings window is open, is disabled
// meanwhile, and the call returns only once the program has ended.
TEST(HostWindowInTheTestHost, AnswersWhileTheDialogProgramRuns) {
  HostRun run = RunInTestHost("", 1500);
  const std::string& line = run.line;
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.compare(0, 14, "exec result=0 "), 0) << line;
  EXPECT_EQ(run.Field("disabled-during"), "yes") << line;
  EXPECT_EQ(run.Field("enabled-after"), "yes") << line;
  EXPECT_EQ(run.Field("unanswered"), "0") << line;
  EXPECT_GE(run.Number("answered"), 5) << line;
  EXPECT_LT(run.Number("slowest-ms"), 1000) << line;
  EXPECT_GE(run.Number("took-ms"), 1500) << line;
  EXPECT_EQ(run.starts, "start\n");
}

// Hosts whose queue never runs empty, and one that passes a panel of its main
// window: the call still comes back soon after the program has ended, and the
// top-level window is disabled meanwhile and enabled again.
struct HostCase {
  const char* name;
  const char* kind;  // as "exec ... --window KIND" takes it
  bool busy;         // its queue is never empty
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class OtherHostsInTheTestHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(OtherHostsInTheTestHost, CallReturnsOnceTheDialogProgramHasEnded) {
  const HostCase& c = GetParam();
  HostRun run = RunInTestHost(c.kind, 600);
  const std::string& line = run.line;
  ASSERT_FALSE(line.empty()) << "the call never came back";
  EXPECT_EQ(line.compare(0, 14, "exec result=0 "), 0) << line;
  EXPECT_EQ(run.Field("host"), c.kind) << line;
  // Generous: the machine may be busy, the fault held the call for good.
  EXPECT_LT(run.releasedToLineMs, 3000) << line;
  EXPECT_GE(run.Number("took-ms"), 600) << line;
  EXPECT_EQ(run.Field("disabled-during"), "yes") << line;
  EXPECT_EQ(run.Field("enabled-after"), "yes") << line;
  EXPECT_EQ(run.Field("unanswered"), "0") << line;
  EXPECT_LT(run.Number("slowest-ms"), 1000) << line;
  if (c.busy) {
    EXPECT_GE(run.Number("handled"), 10) << line;
  }
  EXPECT_EQ(run.starts, "start\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherHostsInTheTestHost,
                         ::testing::Values(HostCase{"SelfPostingWindow", "self-posting", true},
                                           HostCase{"SlowTimer", "slow-timer", true},
                                           HostCase{"ChildWindow", "child", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- missing program ----------------------------------------------------------

TEST_F(SearchDlgTest, MissingProgramShowsErrorBoxOwnedByHostAndCancels) {
  ASSERT_TRUE(DeleteFileW((folder_ + L"orvanta-dlg.exe").c_str()));
  std::wstring answer = PinAnswerFile(L"stale.txt");
  Put(L"stale.txt", "semantic\tstale\r\n");
  const auto [host, other, panel] = FreshWindows();
  ASSERT_TRUE(host && other && GetForegroundWindow() == other);
  TServiceClient svc("");

  std::wstring q = L"x", m = L"x", scope = L"x";
  int32_t pct = 0;
  bool rec = false;
  EXPECT_FALSE(ShowSearchDialog(host, svc, q, m, scope, pct, rec));
  EXPECT_EQ(q, L"");
  EXPECT_EQ(m, L"");
  EXPECT_EQ(scope, L"null");
  EXPECT_EQ(pct, 30);
  EXPECT_TRUE(rec);
  EXPECT_FALSE(FileExistsW(answer)) << "an old answer is never taken for a new one";
  ShowSettingsDialog(host, svc);
  ShowStatusDialog(nullptr, svc);
  // A box owned by a handle that is no window would never show: it gets none.
  HWND noWindow = reinterpret_cast<HWND>(uintptr_t(0x7FFF1230));
  ASSERT_FALSE(IsWindow(noWindow));
  ShowStatusDialog(noWindow, svc);

  ASSERT_EQ(Boxes.size(), 4u);
  for (size_t i = 0; i < Boxes.size(); ++i) {
    EXPECT_EQ(Boxes[i].owner, i < 2 ? host : nullptr);
    EXPECT_EQ(Boxes[i].text, L(L"dialog.error.executable_missing"));
    EXPECT_EQ(Boxes[i].title, L(L"app.name"));
    EXPECT_EQ(Boxes[i].flags, UINT(MB_ICONERROR | MB_OK));
  }
  Pump();
  EXPECT_TRUE(IsWindowEnabled(host));
  EXPECT_EQ(GetForegroundWindow(), other);
}

// --- answer file ------------------------------------------------------------

struct AnswerCase {
  const char* name;
  std::string bytes;
  bool result;
  std::wstring query, mode;
  int32_t percent;
  bool recursive;
  std::wstring scope;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerTest : public SearchDlgTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, FieldsAndDefaults) {
  const AnswerCase& c = GetParam();
  Answer(c.bytes);
  TServiceClient svc("");
  std::wstring q = L"x", m = L"x", scope = L"x";
  int32_t pct = 0;
  bool rec = false;
  EXPECT_EQ(ShowSearchDialog(nullptr, svc, q, m, scope, pct, rec), c.result);
  EXPECT_EQ(q, c.query);
  EXPECT_EQ(m, c.mode);
  EXPECT_EQ(pct, c.percent);
  EXPECT_EQ(rec, c.recursive);
  EXPECT_EQ(scope, c.scope);

  Record r = Seen();
  ASSERT_TRUE(r.ran);
  EXPECT_FALSE(r.outExisted);
  EXPECT_FALSE(FileExistsW(OutPath(r))) << "the answer file never outlives the call";
}

const std::wstring kNull = L"null";

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerTest,
    ::testing::Values(
        AnswerCase{"OneField", "just words\r\n", true, L"just words", L"semantic", 30, true, kNull},
        AnswerCase{"TwoFields", "exact\tfoo bar\r\n", true, L"foo bar", L"exact", 30, true, kNull},
        AnswerCase{"ThreeFields", "exact\tq\t55\r\n", true, L"q", L"exact", 55, true, kNull},
        AnswerCase{"FourthFieldIgnored", "exact\tq\t55\tFalse\r\n", true, L"q", L"exact", 55, true,
                   kNull},
        AnswerCase{"FiveFields", "semantic\tq\t70\tFalse\t[\"Offen\"]\r\n", true, L"q",
                   L"semantic", 70, false, L"[\"Offen\"]"},
        AnswerCase{"RecursiveLowerCase", "semantic\tq\t30\ttrue\tnull\r\n", true, L"q",
                   L"semantic", 30, true, kNull},
        AnswerCase{"RecursiveUpperCase", "semantic\tq\t30\tTRUE\tnull\r\n", true, L"q",
                   L"semantic", 30, true, kNull},
        AnswerCase{"RecursiveOtherText", "semantic\tq\t30\tyes\tnull\r\n", true, L"q",
                   L"semantic", 30, false, kNull},
        AnswerCase{"RecursiveEmpty", "semantic\tq\t30\t\tnull\r\n", true, L"q", L"semantic", 30,
                   false, kNull},
        AnswerCase{"PercentEmpty", "exact\tq\t\tFalse\tnull\r\n", true, L"q", L"exact", 30, false,
                   kNull},
        AnswerCase{"PercentNotANumber", "exact\tq\tabc\tFalse\tnull\r\n", true, L"q", L"exact", 30,
                   false, kNull},
        AnswerCase{"PercentNegative", "exact\tq\t-5\tTrue\tnull\r\n", true, L"q", L"exact", -5,
                   true, kNull},
        AnswerCase{"PercentOutOfRangeKeptAsIs", "exact\tq\t250\r\n", true, L"q", L"exact", 250,
                   true, kNull},
        AnswerCase{"PercentBeyond32Bits", "exact\tq\t99999999999\r\n", true, L"q", L"exact", 30,
                   true, kNull},
        AnswerCase{"LeadingTabGivesEmptyMode", "\tq\t40\tTrue\tnull\r\n", true, L"q", L"", 40,
                   true, kNull},
        AnswerCase{"ScopeKeepsItsTabs", "semantic\tq\t30\tTrue\t[\"a\tb\"]\t\tx\r\n", true, L"q",
                   L"semantic", 30, true, L"[\"a\tb\"]\t\tx"},
        AnswerCase{"EmptyQueryIsCancel", "exact\t\t40\tFalse\tnull\r\n", false, L"", L"exact", 40,
                   false, kNull},
        AnswerCase{"EmptyFirstLineDespiteLaterText", "\r\nsemantic\tq\t30\tTrue\tnull\r\n", false,
                   L"", L"", 30, true, kNull},
        AnswerCase{"EmptyFile", "", false, L"", L"", 30, true, kNull},
        AnswerCase{"LfOnly", "exact\tq\nsemantic\tother\n", true, L"q", L"exact", 30, true, kNull},
        AnswerCase{"CrOnly", "exact\tq\rmore", true, L"q", L"exact", 30, true, kNull},
        AnswerCase{"NoLineBreak", "exact\tq\t12", true, L"q", L"exact", 12, true, kNull},
        // At most 64 KiB are read; a first line that is not whole by then is none.
        AnswerCase{"ShortLineInOneMegabyte", "exact\tq\r\n" + std::string(1 << 20, 'x'), true,
                   L"q", L"exact", 30, true, kNull},
        AnswerCase{"OneMegabyteLine", "exact\t" + std::string(1 << 20, 'q'), false, L"", L"",
                   30, true, kNull},
        AnswerCase{"NonAsciiQuery",
                   "semantic\tPr\xC3\xBC" "fung \xE2\x80\x93 \xF0\x9F\x94\x8D\t30\tTrue\t[\"Eingestuft\"]\r\n",
                   true, L"Pr\u00FCfung \u2013 \U0001F50D", L"semantic", 30, true,
                   L"[\"Eingestuft\"]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchDlgTest, NoAnswerFileIsCancel) {
  TServiceClient svc("");
  std::wstring q = L"x", m = L"x", scope = L"x";
  int32_t pct = 0;
  bool rec = false;
  EXPECT_FALSE(ShowSearchDialog(nullptr, svc, q, m, scope, pct, rec));
  EXPECT_EQ(q, L"");
  EXPECT_EQ(m, L"");
  EXPECT_EQ(scope, L"null");
  EXPECT_EQ(pct, 30);
  EXPECT_TRUE(rec);
  EXPECT_TRUE(Seen().ran);
}

// A link planted as the answer is neither read through nor used to delete
// what it names.
TEST_F(SearchDlgTest, PlantedLinkIsNoAnswer) {
  Put(L"victim.txt", "semantic\tsecret\r\n");
  Put(L"answer.link", WideToUtf8(folder_ + L"victim.txt"));
  std::wstring line = L"x";
  EXPECT_FALSE(RunDialog(nullptr, L"search", L"", line));
  EXPECT_EQ(line, L"");
  Record r = Seen();
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(ReadWholeFile(folder_ + L"victim.txt"), "semantic\tsecret\r\n");
  RemoveUnixLink(OutPath(r));
}

TEST_F(SearchDlgTest, UnreadableAnswerCountsAsNoAnswer) {
  std::wstring answer = PinAnswerFile(L"answer-as-folder");
  Put(L"answer.dir", "");
  std::wstring line = L"x";
  EXPECT_FALSE(RunDialog(nullptr, L"search", L"", line));
  EXPECT_EQ(line, L"");
  EXPECT_TRUE(Seen().ran);
  EXPECT_TRUE(Boxes.empty());
}

// An answer left from an earlier run is gone before the start in every mode, and
// one written in a mode that is not read is still removed afterwards.
TEST_F(SearchDlgTest, StaleAnswerDeletedBeforeAndAfterInEveryMode) {
  std::wstring answer = PinAnswerFile(L"answer \u00E4 file.txt");
  TServiceClient svc("");
  for (const wchar_t* mode : {L"search", L"settings", L"status"}) {
    SCOPED_TRACE(WideToUtf8(mode));
    for (bool childWrites : {false, true}) {
      Put(L"answer \u00E4 file.txt", "semantic\tstale\r\n");
      DeleteFileW((folder_ + L"answer.bin").c_str());
      if (childWrites) Answer("exact\tfresh\r\n");
      std::wstring q, m, scope;
      int32_t pct = 0;
      bool rec = false;
      if (std::wstring(mode) == L"search")
        EXPECT_EQ(ShowSearchDialog(nullptr, svc, q, m, scope, pct, rec), childWrites);
      else if (std::wstring(mode) == L"settings")
        ShowSettingsDialog(nullptr, svc);
      else
        ShowStatusDialog(nullptr, svc);
      Record r = Seen();
      ASSERT_TRUE(r.ran);
      EXPECT_EQ(OutPath(r), answer);
      EXPECT_FALSE(r.outExisted);
      EXPECT_FALSE(FileExistsW(answer));
      EXPECT_EQ(q, childWrites && std::wstring(mode) == L"search" ? L"fresh" : L"");
    }
  }
}

}  // namespace
