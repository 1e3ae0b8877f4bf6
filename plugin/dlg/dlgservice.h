// The dialog program's access to the service: one request per call on the
// shared HTTP transport, to the program's base URL (option "--url") followed
// by the route, with the status and the body handed back as they came.
#pragma once
#include <windows.h>

#include <string>

#include "httpclient.h"

// Limits of the program's reads. Every GET of the program runs before its
// window shows, and the plug-in waits for the program without a limit while
// the host window is disabled: whatever the service does, no window may wait
// for it more than 10 s from the program's start. Each read ends at its limit,
// headers and body together, however slowly its bytes arrive.
// - A read waits up to kServiceIoMs while every read of the run was quick, so
//   that a first answer within 4 s is taken and one after 4.2 s is not, with
//   room on both sides for a busy machine.
// - Once a read took longer than kServiceSlowReadMs (answered, timed out or cut
//   off), each later one waits up to kServiceIoAfterSlowMs: still enough for an
//   answer within 2 s.
// - All reads of a run end by kServiceReadsBudgetMs after the program's start,
//   however many there are; the rest of the 10 s builds and shows the window.
constexpr DWORD kServiceConnectMs = 3000;
constexpr DWORD kServiceIoMs = 4150;
constexpr DWORD kServiceSlowReadMs = 2000;
constexpr DWORD kServiceIoAfterSlowMs = 2300;
constexpr DWORD kServiceReadsBudgetMs = 9200;

// A read runs on a thread of its own, which is left to end by itself when the
// read's limit comes first: under Wine nothing ends a blocked read from outside.
HttpResult ServiceGet(const std::string& Route, DWORD ConnectMs = kServiceConnectMs,
                      DWORD IoMs = kServiceIoMs);
// POST with "Content-Type: application/json"; JsonBody is sent as it is. A
// POST is a user's action in a shown window and keeps the time-outs it is given.
HttpResult ServicePost(const std::string& Route, const std::string& JsonBody, DWORD ConnectMs,
                       DWORD IoMs);
// The same for a window that was given a base URL of its own.
HttpResult ServiceGetFrom(const std::string& BaseUrl, const std::string& Route,
                          DWORD ConnectMs = kServiceConnectMs, DWORD IoMs = kServiceIoMs);
HttpResult ServicePostTo(const std::string& BaseUrl, const std::string& Route,
                         const std::string& JsonBody, DWORD ConnectMs, DWORD IoMs);
// Starts a run of reads now, with BudgetMs for all of them, and forgets the
// slow reads before it; each test is a run of its own. A program's run starts
// with the program.
void ServiceReadsStartAfresh(DWORD BudgetMs = kServiceReadsBudgetMs);
