#include "dlgservice.h"

#include "orvanta-dlg.h"

namespace {

// One thread makes every request of the program.
bool ReadTimedOut = false;

HttpResult Send(const char* Method, const std::string& BaseUrl, const std::string& Route,
                const std::string& Body, DWORD ConnectMs, DWORD IoMs) {
  HttpRequest r;
  r.method = Method;
  r.url = BaseUrl + Route;  // plain concatenation: no separator added or removed
  r.body = Body;
  if (r.method == "POST") r.headers.push_back({L"Content-Type", L"application/json"});
  r.connectTimeoutMs = ConnectMs;
  r.ioTimeoutMs = IoMs;
  try {
    return HttpSend(r);
  } catch (...) {
    // Only memory can run out here; a window shows it as a failed request.
    HttpResult failed;
    failed.error = L"the request could not be made";
    return failed;
  }
}

}  // namespace

HttpResult ServiceGetFrom(const std::string& BaseUrl, const std::string& Route, DWORD ConnectMs,
                          DWORD IoMs) {
  if (ReadTimedOut && (IoMs == 0 || IoMs > kServiceIoAfterTimeOutMs))
    IoMs = kServiceIoAfterTimeOutMs;
  HttpResult res = Send("GET", BaseUrl, Route, "", ConnectMs, IoMs);
  if (res.timedOut) ReadTimedOut = true;
  return res;
}

HttpResult ServicePostTo(const std::string& BaseUrl, const std::string& Route,
                         const std::string& JsonBody, DWORD ConnectMs, DWORD IoMs) {
  return Send("POST", BaseUrl, Route, JsonBody, ConnectMs, IoMs);
}

HttpResult ServiceGet(const std::string& Route, DWORD ConnectMs, DWORD IoMs) {
  return ServiceGetFrom(Url, Route, ConnectMs, IoMs);
}

HttpResult ServicePost(const std::string& Route, const std::string& JsonBody, DWORD ConnectMs,
                       DWORD IoMs) {
  return ServicePostTo(Url, Route, JsonBody, ConnectMs, IoMs);
}

void ServiceReadsStartAfresh() { ReadTimedOut = false; }
