// A host asks for column values and icons from a second thread while its main
// thread lists folders and may start the plug-in again. Two threads list and
// read names and texts through the real DLL while a third restarts the plug-in
// and switches its language; every listing must be whole in one language.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sandbox.h"
#include "standin.h"
#include "winutil.h"

namespace {

using nlohmann::json;

struct Texts {
  json doc;
  std::wstring operator()(const char* key) const { return Utf8ToWide(doc.at(key).get<std::string>()); }
};

Texts Shipped(const wchar_t* name) {
  auto bytes = ReadWholeFile(std::wstring(ORVANTA_LANGUAGE_DIR) + L"\\" + name);
  return {bytes ? json::parse(*bytes) : json::object()};
}

std::vector<std::wstring> RootOf(const Texts& t) {
  return {t("root.new_search"), t("root.files"),     t("root.searches"),
          t("root.prompts"),    t("root.settings"), t("root.status")};
}

using FindFirst = HANDLE(__stdcall*)(const WCHAR*, WIN32_FIND_DATAW*);
using FindNext = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAW*);
using FindClose_ = int(__stdcall*)(HANDLE);
using InitFn = int(__stdcall*)(int, void*, void*, void*);
using DefaultParams = void(__stdcall*)(void*);
using RootNameFn = int(__stdcall*)(WCHAR*, int);

struct Entry {
  std::wstring name;
  bool dir;
};

struct Api {
  FindFirst first;
  FindNext next;
  FindClose_ close;
  // Empty when the folder cannot be listed (a path from before a switch).
  std::vector<Entry> List(const std::wstring& path) const {
    std::vector<Entry> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = first(path.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
      out.push_back({fd.cFileName, fd.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY});
    } while (next(h, &fd));
    close(h);
    return out;
  }
};

void __stdcall Quiet(int, int, const WCHAR*) {}

// Rewrites a file in place while the plug-in may hold it open for reading, as
// an editor would; a moment of sharing conflict is waited out.
void Rewrite(const std::wstring& path, const std::string& bytes) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD put = 0;
      WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
      CloseHandle(h);
      return;
    }
    Sleep(1);
  }
  ADD_FAILURE() << "cannot rewrite " << WideToUtf8(path);
}

TEST(Threads, ListingsStayWholeWhileThePluginRestarts) {
  StandinService svc;
  ASSERT_TRUE(svc.Ok());
  PluginSandbox box;
  box.InstallLanguages();
  const std::string iniEn = "[service]\r\nurl=" + svc.Url() + "\r\nlanguage=en\r\n";
  const std::string iniDe = "[service]\r\nurl=" + svc.Url() + "\r\nlanguage=de\r\n";
  box.WriteIni(iniEn);
  const auto de = ReadWholeFile(box.Folder() + L"language\\de.json");
  ASSERT_TRUE(de.has_value());

  auto init = box.Fn<InitFn>("FsInitW");
  auto params = box.Fn<DefaultParams>("FsSetDefaultParams");
  auto rootName = box.Fn<RootNameFn>("FsGetDefRootNameW");
  Api api{box.Fn<FindFirst>("FsFindFirstW"), box.Fn<FindNext>("FsFindNextW"),
          box.Fn<FindClose_>("FsFindClose")};
  ASSERT_TRUE(init && params && rootName && api.first && api.next && api.close);
  init(1, nullptr, reinterpret_cast<void*>(&Quiet), nullptr);

  const Texts en = Shipped(L"en.json"), ger = Shipped(L"de.json");
  const std::vector<std::wstring> rootEn = RootOf(en), rootDe = RootOf(ger);
  const std::set<std::wstring> appNames = {en("app.name"), ger("app.name")};
  const std::set<std::wstring> hints = {en("action.copy_files_here"), en("action.copy_one_file_here"),
                                        ger("action.copy_files_here"), ger("action.copy_one_file_here")};
  const bool rootIsFile[] = {true, false, false, false, true, true};

  constexpr int kRounds = 120;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, germanSeen{0}, englishSeen{0};
  auto fail = [&](const std::string& what) {
    if (failures++ < 10) ADD_FAILURE() << what;
  };

  auto reader = [&] {
    for (int round = 0; round < kRounds; ++round) {
      std::vector<Entry> root = api.List(L"\\");
      std::vector<std::wstring> names;
      for (const auto& e : root) names.push_back(e.name);
      const bool german = names == rootDe;
      if (!german && names != rootEn) {
        std::string got;
        for (const auto& n : names) got += WideToUtf8(n) + "|";
        fail("root listing of no one language: " + got);
        continue;
      }
      (german ? germanSeen : englishSeen)++;
      for (size_t i = 0; i < root.size(); ++i)
        if (root[i].dir == rootIsFile[i]) fail("root entry of the wrong kind: " + WideToUtf8(root[i].name));

      WCHAR buf[64];
      rootName(buf, 64);
      if (!appNames.count(buf)) fail("root name " + WideToUtf8(buf));

      const Texts& t = german ? ger : en;
      // Paths of this language may be gone by now: then they cannot be listed.
      for (const auto& e : api.List(L"\\" + t("root.files")))
        if (e.name.empty()) fail("empty library name");
      api.List(L"\\" + t("root.searches"));
      auto zone = api.List(L"\\" + t("root.prompts") + L"\\" + t("prompt.review") + L"\\" +
                           t("library.public"));
      if (!zone.empty() && !hints.count(zone.back().name))
        fail("hint " + WideToUtf8(zone.back().name));
    }
  };

  std::thread restarter([&] {
    for (int round = 0; !done; ++round) {
      Rewrite(box.Folder() + L"orvanta.ini", round % 2 ? iniEn : iniDe);
      // Rewritten in place, so that a load may meet a file half written.
      Rewrite(box.Folder() + L"language\\de.json", *de);
      if (round % 2)
        init(1, nullptr, reinterpret_cast<void*>(&Quiet), nullptr);
      else
        params(nullptr);
      Sleep(round % 3);
    }
  });
  std::thread a(reader), b(reader);
  a.join();
  b.join();
  done = true;
  restarter.join();

  EXPECT_EQ(failures.load(), 0);
  // Both languages were met, so the switching really raced the readers.
  EXPECT_GT(germanSeen.load(), 0);
  EXPECT_GT(englishSeen.load(), 0);
}

}  // namespace
