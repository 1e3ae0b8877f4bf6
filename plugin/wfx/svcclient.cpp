/*
 * Talks to the local service over HTTP and starts the service program when it does not answer. Get
 * and Post send through Exchange, which sets timeouts, applies the status rules and writes any
 * failure text into FLastError, kept per calling thread by TFailureText. EnsureRunning pings
 * "/health", launches the program through the StartProcess seam, then polls until it answers or
 * WAIT_MS has passed. A failed start sets a cooldown, and calls within it report the stored reason
 * without starting again. Tick count, sleep and process creation go through Seams, so tests can
 * replace them.
 */
#include "svcclient.h"

#include <algorithm>
#include <cmath>

#include "httpclient.h"
#include "json.h"
#include "inifile.h"
#include "localization.h"
#include "winutil.h"

namespace {

uint64_t RealTick() { return GetTickCount64(); }
void RealSleep(DWORD ms) { ::Sleep(ms); }
// Starts the program hidden and detached, with no console; an empty CurrentDir means the child
// inherits the host's current folder. On failure Error gets GetLastError.
bool RealStartProcess(const std::wstring& CommandLine, const std::wstring& CurrentDir,
                      DWORD& Error) {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  std::wstring cmd = CommandLine;  // CreateProcessW may write into it
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr,
                      CurrentDir.empty() ? nullptr : CurrentDir.c_str(), &si, &pi)) {
    Error = GetLastError();
    return false;
  }
  // The service program runs on its own; it is never waited for or watched.
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return true;
}

// SetServiceSeams swaps any null member for the real function, so these pointers are called
// without a null check.
TServiceSeams Seams{RealTick, RealSleep, RealStartProcess};

const char* kDefaultBaseUrl = "http://127.0.0.1:8765";

// True for "C:..." or a path starting with two slashes of either kind. For example,
// "svc\\orvanta.exe" is false, so the constructor joins it to the ini file's folder.
bool HasDrivePart(const std::wstring& p) {
  bool letter = p.size() >= 2 && p[1] == L':' &&
                ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
  bool unc = p.size() >= 2 && (p[0] == L'\\' || p[0] == L'/') && (p[1] == L'\\' || p[1] == L'/');
  return letter || unc;
}

// The first call with size 0 returns the length including the terminator. The second returns the
// length without it, which the resize trims to. A path the system cannot expand comes back
// unchanged.
std::wstring FullPath(const std::wstring& p) {
  DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (n == 0) return p;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(p.c_str(), n, out.data(), nullptr);
  out.resize(n);
  return out;
}

std::wstring StatusText(DWORD status) {
  return L"the service answered with HTTP status " + std::to_wstring(status);
}

// What a JSON object body says about a failure: "message", else "error", else
// (with Detail) "detail", each only as a non-empty string; empty otherwise.
std::wstring ServiceMessage(const std::string& body, bool Detail) noexcept {
  try {
    if (body.empty() || JsonTooDeep(body)) return {};
    TJson said = TJson::parse(body, nullptr, false);
    if (!said.is_object()) return {};
    for (const char* name : {"message", "error", "detail"}) {
      // "detail" is last in the list, so stopping here skips only it.
      if (!Detail && std::string(name) == "detail") break;
      std::wstring text = JsonText(said, name);
      if (!text.empty()) return text;
    }
  } catch (...) {
  }
  return {};
}

}  // namespace

TServiceSeams SetServiceSeams(const TServiceSeams& s) {
  TServiceSeams old = Seams;
  Seams.TickCount = s.TickCount ? s.TickCount : RealTick;
  Seams.SleepMs = s.SleepMs ? s.SleepMs : RealSleep;
  Seams.StartProcess = s.StartProcess ? s.StartProcess : RealStartProcess;
  return old;
}

void SeamSleep(DWORD Ms) { Seams.SleepMs(Ms); }

std::string UrlEncodeSegment(const std::wstring& S) { return PercentEncodeSegment(WideToUtf8(S)); }

std::wstring LocalizedValue(const std::wstring& Key, const std::wstring& Token,
                            const std::wstring& Value) {
  return ReplaceAll(L(Key), Token, Value);
}

std::wstring ModuleDir() { return ThisModuleFolder(); }

// FBaseUrl keeps the default unless the key is present. A relative exe is resolved against the
// ini's folder: ini "D:\\cfg\\p.ini" and exe "svc\\o.exe" become "D:\\cfg\\svc\\o.exe".
TServiceClient::TServiceClient(const std::string& AIniFile) : FBaseUrl(kDefaultBaseUrl) {
  FIniPath = Utf8ToWide(AIniFile);
  if (AIniFile.empty() || !FileExistsW(FIniPath)) return;
  if (auto url = IniReadValue(FIniPath, "service", "url")) FBaseUrl = *url;
  std::wstring exe = Utf8ToWide(IniReadValue(FIniPath, "service", "exe").value_or(""));
  if (!exe.empty() && !HasDrivePart(exe)) exe = FullPath(FolderOf(FullPath(FIniPath)) + exe);
  FExePath = exe;
}

namespace {

// 0 when the times cannot be read.
uint64_t CreationTime(HANDLE Thread) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetThreadTimes(Thread, &created, &exited, &kernel, &user)) return 0;
  return (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// False once the thread has ended, or when its id now names a later thread.
bool StillRunning(DWORD Id, uint64_t Created) {
  // An id that no longer names any thread cannot be opened and counts as ended.
  HANDLE h = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, Id);
  if (!h) return false;
  // WAIT_TIMEOUT means the thread is not yet signalled. A different creation time means the id now
  // belongs to a later thread.
  bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT && CreationTime(h) == Created;
  CloseHandle(h);
  return running;
}

// Below this many texts nothing is looked after: a host has few threads.
constexpr size_t kPruneFrom = 8;

}  // namespace

// Entries are matched on thread id and creation time together. An empty text removes the calling
// thread's entry instead of storing it.
TFailureText& TFailureText::operator=(const std::wstring& Text) {
  const DWORD me = GetCurrentThreadId();
  if (Text.empty()) {
    clear();
    return *this;
  }
  const uint64_t created = CreationTime(GetCurrentThread());
  std::lock_guard<std::mutex> hold(FLock);
  for (auto& t : FTexts)
    if (t.Thread == me && t.Created == created) {
      t.Text = Text;
      return *this;
    }
  // Ended threads are swept only while adding a new entry and only from 8 entries on, so lists of
  // 7 or fewer never pay for OpenThread.
  if (FTexts.size() >= kPruneFrom)
    FTexts.erase(std::remove_if(FTexts.begin(), FTexts.end(),
                                [](const TEntry& t) { return !StillRunning(t.Thread, t.Created); }),
                 FTexts.end());
  FTexts.push_back({me, created, Text});
  return *this;
}

void TFailureText::clear() noexcept {
  const DWORD me = GetCurrentThreadId();
  try {
    std::lock_guard<std::mutex> hold(FLock);
    // Matches on id alone, so a stale entry left by an earlier thread with the same id goes too.
    FTexts.erase(std::remove_if(FTexts.begin(), FTexts.end(),
                                [me](const TEntry& t) { return t.Thread == me; }),
                 FTexts.end());
  } catch (...) {
  }
}

std::wstring TFailureText::Get() const {
  const DWORD me = GetCurrentThreadId();
  const uint64_t created = CreationTime(GetCurrentThread());
  std::lock_guard<std::mutex> hold(FLock);
  for (const auto& t : FTexts)
    if (t.Thread == me && t.Created == created) return t.Text;
  return {};
}

size_t TFailureText::Count() const {
  std::lock_guard<std::mutex> hold(FLock);
  return FTexts.size();
}

bool TServiceClient::Fail(const std::wstring& Text) {
  FLastError = Text;
  return false;
}

bool TServiceClient::Exchange(TVerb Verb, const std::string& Route, const std::string& Body,
                              bool AcceptRefusal, std::string& Answer) {
  Answer.clear();
  const bool post = Verb == TVerb::Post;
  // Only POST starts with a cleared text. A GET that succeeds leaves the thread's earlier failure
  // text in place.
  if (post) FLastError.clear();
  HttpResult res;
  try {
    HttpRequest r;
    r.method = post ? "POST" : "GET";
    r.url = FBaseUrl + Route;
    r.connectTimeoutMs = 3000;
    // POST may wait up to ten minutes for its answer, GET up to 30 seconds.
    r.ioTimeoutMs = post ? 600000 : 30000;
    if (post) {
      r.body = Body;
      r.headers.push_back({L"Content-Type", L"application/json"});
    }
    res = HttpSend(r);
  } catch (const std::exception& e) {
    return Fail(Utf8ToWide(e.what()));
  } catch (...) {
    return Fail(L"unexpected failure");
  }
  if (!res.completed) {
    // A broken GET reports the transport error. A broken POST first looks for a reason in whatever
    // body arrived.
    if (!post) return Fail(res.error);
    // The service may have said why before the answer broke off.
    std::wstring said = ServiceMessage(res.body, false);
    if (said.empty()) said = res.error;
    if (said.empty()) said = L(L"error.service_no_response");
    return Fail(said);
  }
  if (res.status >= 400 && !AcceptRefusal) {
    std::wstring said = ServiceMessage(res.body, true);
    return Fail(said.empty() ? StatusText(res.status) : said);
  }
  // GET accepts exactly 200, so a 204 or a 3xx fails even though it is below 400.
  if (!post && res.status != 200) return Fail(StatusText(res.status));
  Answer = std::move(res.body);
  return true;
}

// If ParseUtf8Json returns no value without throwing, the result is false and no new text is
// written.
bool TServiceClient::Get(const std::string& Route, std::optional<TJson>& Data) {
  Data.reset();
  std::string answer;
  if (!Exchange(TVerb::Get, Route, "", false, answer)) return false;
  try {
    Data = ParseUtf8Json(answer);
    return Data.has_value();
  } catch (const std::exception& e) {
    Data.reset();
    return FailQuietly([&] { return Utf8ToWide(e.what()); });
  } catch (...) {
    Data.reset();
    return FailQuietly([] { return std::wstring(L"unexpected failure"); });
  }
}

bool TServiceClient::Post(const std::string& Route, const std::string& Body,
                          std::optional<TJson>& Data) {
  Data.reset();
  std::string answer;
  // Every status is read here: the route methods decide what a refusal means.
  if (!Exchange(TVerb::Post, Route, Body, true, answer)) return false;
  std::wstring failure;
  try {
    Data = ParseUtf8Json(answer);
    return Data.has_value();
  } catch (const std::exception& e) {
    failure = Utf8ToWide(e.what());
  } catch (...) {
    failure = L"unexpected failure";
  }
  Data.reset();
  std::wstring said = ServiceMessage(answer, false);
  // A reason the service wrote in an unparsable body is preferred over the parser's own text.
  return Fail(said.empty() ? failure : said);
}

// Short timeouts keep EnsureRunning's polling loop brisk. The body only has to contain the
// substring "\"ok\"" somewhere.
bool TServiceClient::Ping() {
  try {
    HttpRequest r;
    r.method = "GET";
    r.url = FBaseUrl + "/health";
    r.connectTimeoutMs = 800;
    r.ioTimeoutMs = 1500;
    HttpResult res = HttpSend(r);
    return res.completed && res.status == 200 && res.body.find("\"ok\"") != std::string::npos;
  } catch (...) {
    return false;
  }
}

bool TServiceClient::LaunchService() {
  std::wstring program = FExePath;
  if (program.empty()) {
    // Never fall back to a bare name: that would search the host's current folder.
    std::wstring dir = ModuleDir();
    // The name is still built when dir is empty, so the error text names a program.
    program = dir.empty() ? std::wstring(L"orvanta.exe") : dir + L"orvanta.exe";
    if (dir.empty()) {
      FLastError = LocalizedValue(L"error.service_program_missing", L"{path}", program);
      return false;
    }
  }
  if (!FileExistsW(program)) {
    FLastError = LocalizedValue(L"error.service_program_missing", L"{path}", program);
    return false;
  }
  // Yields, for example, "\"C:\\p\\orvanta.exe\" --config \"C:\\p\\x.ini\" serve", started in the
  // program's own folder.
  std::wstring cmd = L"\"" + program + L"\"";
  if (!FIniPath.empty()) cmd += L" --config \"" + FIniPath + L"\"";
  cmd += L" serve";
  DWORD error = 0;
  if (!Seams.StartProcess(cmd, FolderOf(program), error)) {
    FLastError = LocalizedValue(L"error.service_start_failed", L"{code}", std::to_wstring(error));
    return false;
  }
  return true;
}

bool TServiceClient::EnsureRunning() {
  // Two root listings at once must not start two services.
  std::lock_guard<std::mutex> starting(FStartLock);
  if (Ping()) {
    FStartFailed = false;
    return true;
  }
  // Example: a start failed at tick 10000. A call at 50000 is within the 60000 ms cooldown and
  // returns the stored reason, while a call at 71000 tries again.
  if (FStartFailed && Seams.TickCount() - FLastStart < COOLDOWN_MS) {
    // Requests since the failed start may have left other texts; the reason
    // for no service is still why the start failed.
    FLastError = FStartError;
    return false;
  }
  // The tick is taken before launching, so a launch that fails also starts the cooldown.
  FLastStart = Seams.TickCount();
  if (!LaunchService()) {
    FStartFailed = true;
    FStartError = FLastError.Get();
    return false;
  }
  // 25000 / 500 gives 50 polls, each after a 500 ms sleep, so roughly 25 s plus the time the pings
  // take.
  for (uint64_t i = 0; i < WAIT_MS / 500; ++i) {
    Seams.SleepMs(500);
    if (Ping()) {
      FStartFailed = false;
      return true;
    }
  }
  FStartFailed = true;
  FLastError = L(L"error.service_no_response");
  FStartError = FLastError.Get();
  return false;
}
