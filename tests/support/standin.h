// The stand-in service program, started for one test fixture on a free port in
// test mode with a state folder of its own, and ended again.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

class StandinService {
 public:
  // Starts the program and waits until it answers; Ok() tells whether it did.
  // An ini file (Windows path) may be passed for "--config".
  explicit StandinService(const std::wstring& ini = L"");
  ~StandinService();
  StandinService(const StandinService&) = delete;
  StandinService& operator=(const StandinService&) = delete;

  bool Ok() const { return port_ != 0; }
  int Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::wstring& StateFolder() const { return state_; }  // trailing "\"

  // Test-mode calls; each returns the parsed answer (null on failure).
  nlohmann::json Script(const nlohmann::json& script);
  nlohmann::json Config(const nlohmann::json& config);
  void Clear();
  // The requests received so far, each with "method", "route", "headers" and
  // "body" (the decoded bytes).
  nlohmann::json Requests();
  void Shutdown();

 private:
  nlohmann::json Call(const char* method, const std::string& route, const std::string& body);
  std::wstring folder_;
  std::wstring state_;
  int port_ = 0;
};

// An ini file in a fresh folder: "[service]" with the given lines.
std::wstring WriteTempIni(const std::wstring& folder, const std::string& serviceLines);
std::string Base64Decode(const std::string& in);

// A loopback port that nothing listens on.
int ClosedPort();
