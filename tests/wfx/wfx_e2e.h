// The real plug-in DLL installed in a sandbox with the language files and a
// stand-in dialog program, started as a host starts it, against one stand-in
// service per test program. Shared by the opening and column tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sandbox.h"
#include "standin.h"
#include "wfxdecl.h"
#include "winutil.h"

#ifndef ORVANTA_FAKEDLG
#error ORVANTA_FAKEDLG must name the stand-in dialog program
#endif

namespace e2e {

using nlohmann::json;

// MaxLen units followed by a canary that the plug-in must never touch.
template <class Ch>
struct Guarded {
  static constexpr size_t kCanary = 16;
  std::vector<Ch> buf;
  size_t maxLen;
  Guarded(size_t n, Ch fill) : buf(n + kCanary, fill), maxLen(n) {
    for (size_t i = n; i < buf.size(); ++i) buf[i] = static_cast<Ch>(0x5A5A);
  }
  Ch* data() { return buf.data(); }
  bool CanaryIntact() const {
    for (size_t i = maxLen; i < buf.size(); ++i)
      if (buf[i] != static_cast<Ch>(0x5A5A)) return false;
    return true;
  }
};

inline std::wstring Text(const WCHAR* b, size_t maxLen) {
  return std::wstring(b, wcsnlen(b, maxLen));
}

class Plugin {
 public:
  explicit Plugin(const std::string& url, const std::string& language = "en") {
    box_.InstallLanguages();
    WriteIni(url, language);
    EXPECT_TRUE(CopyFileW(ORVANTA_FAKEDLG, (box_.Folder() + L"orvanta-dlg.exe").c_str(), FALSE))
        << "cannot copy the stand-in dialog program, error " << GetLastError();
    Bind();
    auto init = box_.Fn<int(__stdcall*)(int, void*, void*, void*)>("FsInitW");
    if (init) init(1, nullptr, nullptr, nullptr);
  }
  void WriteIni(const std::string& url, const std::string& language) {
    box_.WriteIni("[service]\r\nurl=" + url + "\r\nlanguage=" + language + "\r\n");
  }

  // The stand-in dialog program's record of its last start ("" when it did not
  // run), cleared so that each start is seen once.
  std::string DialogCommandLine() {
    auto bytes = ReadWholeFile(box_.Folder() + L"record.txt");
    box_.RemoveFile(L"record.txt");
    if (!bytes) return "";
    return bytes->substr(0, bytes->find('\n'));
  }
  // What the stand-in dialog program writes as the answer file; empty: none.
  void DialogAnswer(const std::string& line) {
    if (line.empty())
      box_.RemoveFile(L"answer.bin");
    else
      box_.WriteFile(L"answer.bin", line);
  }

  PluginSandbox box_;
  int(__stdcall* Execute)(HWND, WCHAR*, WCHAR*) = nullptr;
  BOOL(__stdcall* LinksToLocalFiles)() = nullptr;
  BOOL(__stdcall* GetLocalName)(WCHAR*, int) = nullptr;
  int(__stdcall* SupportedField)(int, char*, char*, int) = nullptr;
  int(__stdcall* SupportedFieldW)(int, WCHAR*, WCHAR*, int) = nullptr;
  int(__stdcall* SortOrder)(int) = nullptr;
  BOOL(__stdcall* DefaultView)(WCHAR*, WCHAR*, WCHAR*, WCHAR*, int) = nullptr;
  int(__stdcall* Value)(WCHAR*, int, int, void*, int, int) = nullptr;
  int(__stdcall* Icon)(WCHAR*, int, HICON*) = nullptr;
  HANDLE(__stdcall* FindFirst)(const WCHAR*, WIN32_FIND_DATAW*) = nullptr;
  BOOL(__stdcall* FindNext)(HANDLE, WIN32_FIND_DATAW*) = nullptr;
  int(__stdcall* FindClose)(HANDLE) = nullptr;

 private:
  template <class F>
  void Get(F& f, const char* name) {
    f = box_.Fn<F>(name);
    EXPECT_NE(f, nullptr) << name << " is not exported";
  }
  void Bind() {
    Get(Execute, "FsExecuteFileW");
    Get(LinksToLocalFiles, "FsLinksToLocalFiles");
    Get(GetLocalName, "FsGetLocalNameW");
    Get(SupportedField, "FsContentGetSupportedField");
    Get(SupportedFieldW, "FsContentGetSupportedFieldW");
    Get(SortOrder, "FsContentGetDefaultSortOrder");
    Get(DefaultView, "FsContentGetDefaultViewW");
    Get(Value, "FsContentGetValueW");
    Get(Icon, "FsExtractCustomIconW");
    Get(FindFirst, "FsFindFirstW");
    Get(FindNext, "FsFindNextW");
    Get(FindClose, "FsFindClose");
  }
};

// One stand-in service for the whole test program, cleared before each test.
class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { svc_ = new StandinService(); }
  static void TearDownTestSuite() {
    delete svc_;
    svc_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(svc_->Ok());
    svc_->Clear();
  }
  void Answer(const char* method, const std::string& route, const json& body, int status = 200) {
    svc_->Script({{"method", method}, {"route", route}, {"status", status}, {"body", body.dump()}});
  }
  // Stored searches and the hits of each, as the service would answer them.
  void Searches(const json& searches) { Answer("GET", "/searches", {{"searches", searches}}); }
  void Hits(int id, const json& hits) {
    Answer("GET", "/search/" + std::to_string(id) + "/results", {{"results", hits}});
  }
  std::vector<std::string> Routes() {
    std::vector<std::string> out;
    for (auto& r : svc_->Requests())
      out.push_back(r["method"].get<std::string>() + " " + r["route"].get<std::string>());
    return out;
  }
  std::string LastBody(const std::string& route) {
    std::string body;
    for (auto& r : svc_->Requests())
      if (r["route"] == route) body = r["body"].get<std::string>();
    return body;
  }
  static StandinService* svc_;
};
inline StandinService* ServiceTest::svc_ = nullptr;

}  // namespace e2e
