// The dialog program's access to the service: one request per call on the
// shared HTTP transport, to the program's base URL (option "--url") followed
// by the route, with the status and the body handed back as they came.
#pragma once
#include <windows.h>

#include <string>

#include "httpclient.h"

// Default time-outs of the program's reads. The plug-in waits for this program
// without a limit while the host window is disabled, and a window reads up to
// three answers before it shows: a service that took the connection and went
// silent may delay a window by less than 10 s in all. A read waits up to
// kServiceIoMs, above what a slow but working service takes; once one read of
// the run had no answer in time, the later reads wait kServiceIoAfterTimeOutMs,
// still enough for a service that is slow on one route and quick on the next.
constexpr DWORD kServiceConnectMs = 3000;
constexpr DWORD kServiceIoMs = 4400;
constexpr DWORD kServiceIoAfterTimeOutMs = 2400;

HttpResult ServiceGet(const std::string& Route, DWORD ConnectMs = kServiceConnectMs,
                      DWORD IoMs = kServiceIoMs);
// POST with "Content-Type: application/json"; JsonBody is sent as it is.
HttpResult ServicePost(const std::string& Route, const std::string& JsonBody, DWORD ConnectMs,
                       DWORD IoMs);
// The same for a window that was given a base URL of its own.
HttpResult ServiceGetFrom(const std::string& BaseUrl, const std::string& Route,
                          DWORD ConnectMs = kServiceConnectMs, DWORD IoMs = kServiceIoMs);
HttpResult ServicePostTo(const std::string& BaseUrl, const std::string& Route,
                         const std::string& JsonBody, DWORD ConnectMs, DWORD IoMs);
// Forgets that a read of this run has timed out; each test is a run of its own.
void ServiceReadsStartAfresh();
