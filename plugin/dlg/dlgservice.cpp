#include "dlgservice.h"

#include <algorithm>

#include "orvanta-dlg.h"

namespace {

// The program's own thread makes every request; the thread of a read touches
// none of this.
bool SlowReadSeen = false;
ULONGLONG ReadsEnd = 0;  // GetTickCount64 by which every read has ended; 0 until the first

ULONGLONG FileTimeMs(const FILETIME& t) {
  return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000;
}

// The tick count at which this process was created: the wait that a user
// sees starts there, not when the first read is made.
ULONGLONG ProgramStartTick() {
  const ULONGLONG tick = GetTickCount64();
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return tick;
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG c = FileTimeMs(created), n = FileTimeMs(now);
  const ULONGLONG since = n > c ? n - c : 0;
  return since < tick ? tick - since : 0;
}

HttpRequest Request(const char* Method, const std::string& BaseUrl, const std::string& Route,
                    const std::string& Body, DWORD ConnectMs, DWORD IoMs) {
  HttpRequest r;
  r.method = Method;
  r.url = BaseUrl + Route;  // plain concatenation: no separator added or removed
  r.body = Body;
  if (r.method == "POST") r.headers.push_back({L"Content-Type", L"application/json"});
  r.connectTimeoutMs = ConnectMs;
  r.ioTimeoutMs = IoMs;
  return r;
}

HttpResult Failed(const wchar_t* Why, bool TimedOut = false) {
  HttpResult r;
  r.error = Why;
  r.timedOut = TimedOut;
  return r;
}

}  // namespace

HttpResult ServiceGetFrom(const std::string& BaseUrl, const std::string& Route, DWORD ConnectMs,
                          DWORD IoMs) {
  const ULONGLONG start = GetTickCount64();
  if (!ReadsEnd) ReadsEnd = ProgramStartTick() + kServiceReadsBudgetMs;
  if (start >= ReadsEnd) {
    SlowReadSeen = true;
    return Failed(L"the service did not answer in time (no time was left to wait)", true);
  }
  ULONGLONG limit = IoMs ? IoMs : ReadsEnd - start;
  if (SlowReadSeen) limit = std::min<ULONGLONG>(limit, kServiceIoAfterSlowMs);
  limit = std::min(limit, ReadsEnd - start);
  HttpResult res;
  try {
    res = HttpSendWithin(Request("GET", BaseUrl, Route, "", ConnectMs, IoMs),
                         static_cast<DWORD>(limit));
  } catch (...) {
    // Only memory can run out here; a window shows it as a failed request.
    res = Failed(L"the request could not be made");
  }
  if (res.timedOut || GetTickCount64() - start > kServiceSlowReadMs) SlowReadSeen = true;
  return res;
}

HttpResult ServicePostTo(const std::string& BaseUrl, const std::string& Route,
                         const std::string& JsonBody, DWORD ConnectMs, DWORD IoMs) {
  try {
    return HttpSend(Request("POST", BaseUrl, Route, JsonBody, ConnectMs, IoMs));
  } catch (...) {
    return Failed(L"the request could not be made");
  }
}

HttpResult ServiceGet(const std::string& Route, DWORD ConnectMs, DWORD IoMs) {
  return ServiceGetFrom(Url, Route, ConnectMs, IoMs);
}

HttpResult ServicePost(const std::string& Route, const std::string& JsonBody, DWORD ConnectMs,
                       DWORD IoMs) {
  return ServicePostTo(Url, Route, JsonBody, ConnectMs, IoMs);
}

void ServiceReadsStartAfresh(DWORD BudgetMs) {
  SlowReadSeen = false;
  ReadsEnd = GetTickCount64() + BudgetMs;
}
