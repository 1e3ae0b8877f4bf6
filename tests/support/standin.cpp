/*
 * Runs the service program in its test mode and talks to it over loopback HTTP. The constructor
 * starts the program on a free port and polls a port file for the port it picked. Every later call
 * goes through Call, which builds the URL from that port. Requests decodes the base64 bodies the
 * service recorded. ClosedPort and WriteTempIni give tests an unused port or a config file.
 */
#include <winsock2.h>

#include "standin.h"

#include <windows.h>

#include <cstdio>

#include "httpclient.h"
#include "sandbox.h"
#include "winutil.h"

#ifndef ORVANTA_STANDIN
#error ORVANTA_STANDIN must name the stand-in program
#endif

// Packs six bits per alphabet character into acc and emits a byte whenever eight or more bits are
// pending. '=' padding and any other character are skipped. Example: "TQ==" gives 19, then 16,
// which is twelve bits and the byte (1232 >> 4) & 0xFF = 77.
std::string Base64Decode(const std::string& in) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  int bits = 0, acc = 0;
  for (char c : in) {
    int v = val(c);
    if (v < 0) continue;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

StandinService::StandinService(const std::wstring& ini) : folder_(MakeTempFolder(L"orvanta-svc-")) {
  state_ = folder_ + L"state\\";
  std::wstring portFile = folder_ + L"port";
  // Port 0 lets the system pick a free port. The state path drops its trailing backslash because a
  // backslash just before the closing quote would escape the quote when the command line is split.
  std::wstring cmd = std::wstring(L"\"") + ORVANTA_STANDIN + L"\"";
  if (!ini.empty()) cmd += L" --config \"" + ini + L"\"";
  cmd += L" serve --listen 127.0.0.1:0 --test-mode --exit-after 600 --port-file \"" + portFile +
         L"\" --state \"" + state_.substr(0, state_.size() - 1) + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi)) {
    DWORD e = GetLastError();
    fprintf(stderr, "cannot start the stand-in service %ls, error %lu\n", ORVANTA_STANDIN, e);
    return;
  }
  // Neither handle is used, since readiness is seen only through the port file.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Wine hands out no handle of a Unix program: wait for the port file only. A
  // busy machine may take long to start Python.
  for (DWORD start = GetTickCount(); port_ == 0 && GetTickCount() - start < 60000;) {
    // port_ stays 0 until the file holds a nonzero number, so a missing or empty file keeps the
    // loop polling every 20 ms.
    if (auto text = ReadWholeFile(portFile)) port_ = atoi(text->c_str());
    if (port_ == 0) Sleep(20);
  }
  // After a failed start or a timeout, port_ stays 0 and Ok() reports it. The destructor then
  // skips Shutdown but still removes the folder.
  if (port_ == 0) fprintf(stderr, "the stand-in service wrote no port within 60 s\n");
}

StandinService::~StandinService() {
  if (port_) Shutdown();
  RemoveTree(folder_);
}

nlohmann::json StandinService::Call(const char* method, const std::string& route,
                                    const std::string& body) {
  HttpRequest r;
  r.method = method;
  r.url = Url() + route;
  r.body = body;
  r.ioTimeoutMs = 10000;
  if (r.method == "POST") r.headers.push_back({L"Content-Type", L"application/json"});
  HttpResult res = HttpSend(r);
  // Only a request that never completed gives null. The HTTP status is not checked, and a body
  // that is not JSON yields a discarded value instead of an exception.
  if (!res.completed) return nullptr;
  return nlohmann::json::parse(res.body, nullptr, false);
}

nlohmann::json StandinService::Script(const nlohmann::json& s) {
  return Call("POST", "/_test/script", s.dump());
}
nlohmann::json StandinService::Config(const nlohmann::json& c) {
  return Call("POST", "/_test/config", c.dump());
}
void StandinService::Clear() { Call("POST", "/_test/clear", "{}"); }
void StandinService::Shutdown() {
  Call("POST", "/_test/shutdown", "{}");
  // Zeroing the port stops the destructor from sending a second shutdown.
  port_ = 0;
}

nlohmann::json StandinService::Requests() {
  nlohmann::json all = Call("GET", "/_test/requests", "");
  nlohmann::json out = nlohmann::json::array();
  if (!all.is_object() || !all["requests"].is_array()) return out;
  for (auto r : all["requests"]) {
    r["body"] = Base64Decode(r.value("body_b64", ""));
    out.push_back(r);
  }
  return out;
}

std::wstring WriteTempIni(const std::wstring& folder, const std::string& serviceLines) {
  std::wstring path = folder + L"orvanta.ini";
  std::string text = "[service]\r\n" + serviceLines;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD put = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
  CloseHandle(h);
  return path;
}

// Binding loopback to port 0 gets a port assigned, and closing the socket at once leaves that port
// with no listener. The function returns 0 if bind or getsockname fails.
int ClosedPort() {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  closesocket(s);
  return port;
}
