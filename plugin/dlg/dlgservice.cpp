#include "dlgservice.h"

#include "orvanta-dlg.h"

namespace {

// Before the program's first request: the settings window sends its reads on
// the transport itself, so the rule belongs to the transport of this process.
[[maybe_unused]] const bool kReadsBounded =
    (HttpBoundGetsAfterTimeOut(kServiceIoAfterTimeOutMs), true);

HttpResult Send(const char* Method, const std::string& Route, const std::string& Body,
                DWORD ConnectMs, DWORD IoMs) {
  HttpRequest r;
  r.method = Method;
  r.url = Url + Route;  // plain concatenation: no separator added or removed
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

HttpResult ServiceGet(const std::string& Route, DWORD ConnectMs, DWORD IoMs) {
  return Send("GET", Route, "", ConnectMs, IoMs);
}

HttpResult ServicePost(const std::string& Route, const std::string& JsonBody, DWORD ConnectMs,
                       DWORD IoMs) {
  return Send("POST", Route, JsonBody, ConnectMs, IoMs);
}
