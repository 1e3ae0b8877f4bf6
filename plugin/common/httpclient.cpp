#include "httpclient.h"

#include <winhttp.h>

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

std::wstring ErrorText(const wchar_t* stage, DWORD code) {
  const wchar_t* what = nullptr;
  switch (code) {
    // Wine's WinHTTP reports an unanswered request as the socket's time-out.
    case WSAETIMEDOUT:
    case ERROR_WINHTTP_TIMEOUT: what = L"the service did not answer in time"; break;
    case ERROR_WINHTTP_CANNOT_CONNECT: what = L"cannot connect to the service"; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: what = L"the connection was reset"; break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: what = L"the service sent an invalid answer"; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: what = L"the service host name is unknown"; break;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: what = L"the service URL is not valid"; break;
    default: break;
  }
  std::wstring s = what ? std::wstring(what) : std::wstring(L"HTTP request failed");
  s += L" (";
  s += stage;
  s += L", WinHTTP error " + std::to_wstring(code) + L")";
  return s;
}

}  // namespace

HttpResult HttpSend(const HttpRequest& request) {
  HttpResult result;
  auto fail = [&](const wchar_t* stage) {
    const DWORD code = GetLastError();
    result.completed = false;
    result.error = ErrorText(stage, code);
    if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT) result.timedOut = true;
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
