#include "httpclient.h"

#include <winhttp.h>

#include <atomic>
#include <memory>

#include "winutil.h"

namespace {

struct InternetCloser {
  void operator()(HINTERNET h) const {
    if (h) WinHttpCloseHandle(h);
  }
};
using unique_hinternet = std::unique_ptr<void, InternetCloser>;

// Answers larger than this are refused rather than held in memory.
constexpr size_t kMaxBody = 256u * 1024u * 1024u;

// Whose code it is: Wine's WinHTTP passes some failures on with the socket's
// own code.
std::wstring CodeText(DWORD code) {
  const std::wstring n = std::to_wstring(code);
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_BASE + 999) return L"WinHTTP error " + n;
  if (code >= WSABASEERR && code <= WSABASEERR + 1999) return L"socket error " + n;
  return L"error " + n;
}

bool IsTimeOut(DWORD code) { return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT; }

// A time-out is said without a code: Wine gives the socket's for it, Windows
// WinHTTP's own, and neither tells the user more.
std::wstring TimeOutText(const wchar_t* stage) {
  return std::wstring(L"the service did not answer in time (") + stage + L")";
}

std::wstring ErrorText(const wchar_t* stage, DWORD code) {
  if (IsTimeOut(code)) return TimeOutText(stage);
  const wchar_t* what = nullptr;
  switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT: what = L"cannot connect to the service"; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: what = L"the connection was reset"; break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: what = L"the service sent an invalid answer"; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: what = L"the service host name is unknown"; break;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: what = L"the service URL is not valid"; break;
    default: break;
  }
  std::wstring s = what ? std::wstring(what) : std::wstring(L"HTTP request failed");
  return s + L" (" + stage + L", " + CodeText(code) + L")";
}

// What a request on a thread of its own shares with the caller that waits for it.
struct Progress {
  std::atomic<bool> headers{false};  // the status line has arrived
  ULONGLONG deadline = 0;            // GetTickCount64 after which no further read starts
};

HttpResult Send(const HttpRequest& request, Progress* progress) {
  HttpResult result;
  auto fail = [&](const wchar_t* stage) {
    const DWORD code = GetLastError();
    result.completed = false;
    result.error = ErrorText(stage, code);
    result.timedOut = IsTimeOut(code);
    return result;
  };

  std::wstring url = Utf8ToWide(request.url);
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    return fail(L"URL");
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  unique_hinternet session(WinHttpOpen(L"orvanta", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return fail(L"session");
  const int io = static_cast<int>(request.ioTimeoutMs);  // 0: no limit
  if (!WinHttpSetTimeouts(session.get(), static_cast<int>(request.connectTimeoutMs),
                          static_cast<int>(request.connectTimeoutMs), io, io))
    return fail(L"time-outs");

  unique_hinternet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return fail(L"connect");

  std::wstring verb = Utf8ToWide(request.method);
  DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  unique_hinternet req(WinHttpOpenRequest(connection.get(), verb.c_str(), path.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!req) return fail(L"request");

  // Redirects and cookies would carry state between requests.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(req.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  // The receive time-out alone does not bound the wait for the response headers
  // on every WinHTTP; this option does.
  DWORD headerWait = request.ioTimeoutMs ? request.ioTimeoutMs : INFINITE;
  WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headerWait,
                   sizeof headerWait);

  std::wstring headers;
  for (const auto& [name, value] : request.headers) headers += name + L": " + value + L"\r\n";
  if (!WinHttpSendRequest(req.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          headers.empty() ? 0 : static_cast<DWORD>(-1L),
                          request.body.empty() ? WINHTTP_NO_REQUEST_DATA
                                               : const_cast<char*>(request.body.data()),
                          static_cast<DWORD>(request.body.size()),
                          static_cast<DWORD>(request.body.size()), 0))
    return fail(L"send");
  if (!WinHttpReceiveResponse(req.get(), nullptr)) return fail(L"response");
  if (progress) progress->headers = true;

  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return fail(L"status");
  result.status = status;

  // Read straight into a body reserved from Content-Length: no regrowing and
  // no second copy of every byte. Each read takes what has arrived, so that the
  // part before a broken connection is kept (a failed read returns nothing).
  DWORD declared = 0;
  size = sizeof declared;
  if (WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &declared, &size, WINHTTP_NO_HEADER_INDEX))
    result.body.reserve(declared < kMaxBody ? declared : kMaxBody);
  std::string& body = result.body;
  for (;;) {
    if (progress && progress->deadline && GetTickCount64() >= progress->deadline) {
      result.error = TimeOutText(L"receive");
      result.timedOut = true;
      return result;
    }
    DWORD avail = 0;
    if (!WinHttpQueryDataAvailable(req.get(), &avail)) return fail(L"receive");
    if (avail == 0) break;
    const size_t have = body.size();
    if (have + avail > kMaxBody) {
      result.error = L"the answer is too large";
      return result;
    }
    body.resize(have + avail);
    DWORD got = 0;
    const BOOL ok = WinHttpReadData(req.get(), &body[have], avail, &got);
    const DWORD error = GetLastError();
    body.resize(have + (ok && got <= avail ? got : 0));
    if (!ok) {
      SetLastError(error);
      return fail(L"receive");
    }
    if (got == 0) break;
  }
  result.completed = true;
  return result;
}

// One request handed to a thread of its own. The thread and its caller each
// hold a reference; whichever lets go last frees it.
struct Job {
  HttpRequest request;
  HttpResult result;
  Progress progress;
  HANDLE done = nullptr;  // set once `result` is final
  ~Job() {
    if (done) CloseHandle(done);
  }
};

DWORD WINAPI RunJob(void* param) {
  std::unique_ptr<std::shared_ptr<Job>> own(static_cast<std::shared_ptr<Job>*>(param));
  Job& job = **own;
  try {
    job.result = Send(job.request, &job.progress);
  } catch (...) {
    // Only memory can run out here.
    job.result.completed = false;
    job.result.body.clear();
  }
  SetEvent(job.done);
  return 0;
}

}  // namespace

HttpResult HttpSend(const HttpRequest& request) { return Send(request, nullptr); }

HttpResult HttpSendWithin(const HttpRequest& request, DWORD LimitMs) {
  const ULONGLONG start = GetTickCount64();
  auto job = std::make_shared<Job>();
  job->request = request;
  // The thread's own limits end it soon after its caller stopped waiting.
  HttpRequest& r = job->request;
  if (r.ioTimeoutMs == 0 || r.ioTimeoutMs > LimitMs) r.ioTimeoutMs = LimitMs;
  if (r.connectTimeoutMs > LimitMs) r.connectTimeoutMs = LimitMs;
  job->progress.deadline = start + LimitMs;
  job->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto* handoff = job->done ? new std::shared_ptr<Job>(job) : nullptr;
  HANDLE thread = handoff ? CreateThread(nullptr, 0, RunJob, handoff, 0, nullptr) : nullptr;
  if (!thread) {
    // No thread to spare: the same limits, as closely as a blocked read allows.
    delete handoff;
    return Send(r, &job->progress);
  }
  CloseHandle(thread);
  const ULONGLONG spent = GetTickCount64() - start;
  const DWORD left = spent >= LimitMs ? 0 : static_cast<DWORD>(LimitMs - spent);
  if (WaitForSingleObject(job->done, left) == WAIT_OBJECT_0) {
    if (job->result.error.empty() && !job->result.completed)
      job->result.error = L"the request could not be made";
    return std::move(job->result);
  }
  HttpResult late;
  late.timedOut = true;
  late.error = TimeOutText(job->progress.headers ? L"receive" : L"response");
  return late;
}
