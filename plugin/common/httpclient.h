// One HTTP request on WinHTTP, shared by the plug-in and the dialog program.
// Every call makes its own session and connection and frees them on every path:
// nothing carries over from one request to the next.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // full URL, UTF-8 ("http://127.0.0.1:8765/health")
  std::string body;            // bytes sent as they are
  std::vector<std::pair<std::wstring, std::wstring>> headers;
  DWORD connectTimeoutMs = 3000;
  // Longest silence while sending or receiving, the wait for the response
  // headers included; 0 means no limit.
  DWORD ioTimeoutMs = 30000;
};

struct HttpResult {
  bool completed = false;  // a whole answer arrived (any status)
  DWORD status = 0;        // HTTP status when the headers arrived, else 0
  std::string body;        // the bytes received, also the part before a failure
  std::wstring error;      // why the request did not complete; empty when completed
  bool timedOut = false;   // no answer in time (a refused connection is not one)
};

HttpResult HttpSend(const HttpRequest& request);

// The same request on a thread of its own, waited for at most LimitMs from
// the call, connection, headers and body together, however the bytes arrive.
// At the limit the result is a time-out and the thread is left to end by
// itself: it holds its own copy of everything it uses and stops at its next
// chance (a blocked read is not ended from outside).
HttpResult HttpSendWithin(const HttpRequest& request, DWORD LimitMs);
