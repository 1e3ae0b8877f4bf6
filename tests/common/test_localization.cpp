// Language texts through the real plug-in DLL: every case gets its own copy of
// the DLL in a fresh folder, so each load starts from nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include "sandbox.h"

namespace {

// An absent optional means the file is not written at all, which differs from writing an empty
// one.
struct LanguageCase {
  const char* name;
  std::optional<std::string> ini;  // nullopt: no ini file
  std::optional<std::string> en;   // nullopt: no en.json
  std::optional<std::string> de;   // nullopt: no de.json
  std::wstring expected;           // what FsGetDefRootNameW shows
};

// Only kEn has "root.files" and both have "app.name", so the root name tells which file a text
// came from.
const std::string kEn = R"({"app.name":"English","root.files":"Files"})";
const std::string kDe = R"({"app.name":"Deutsch"})";

// The language value is trimmed and read regardless of case; German texts lie over English key by
// key, and a key missing in German keeps its English text. With no usable text the key itself is
// shown, and keys match case-sensitively. Any flaw makes the whole file give nothing: byte-order
// mark, non-object, repeated key, non-string value, truncation, bad UTF-8 or trailing text.
std::vector<LanguageCase> Cases() {
  return {
      {"ini DE with blanks picks German", "[service]\nlanguage= DE \n", kEn, kDe, L"Deutsch"},
      {"German file lacks key: English text", "[service]\nlanguage=de\n",
       kEn, R"({"root.files":"Dateien"})", L"English"},
      {"key only in German file is appended", "[service]\nlanguage=de\n",
       R"({"root.files":"Files"})", kDe, L"Deutsch"},
      {"ini EN reads only English", "[service]\nlanguage=EN\n", kEn, kDe, L"English"},
      {"empty language value", "[service]\nlanguage=\n", kEn, kDe, L"English"},
      {"no ini file", std::nullopt, kEn, kDe, L"English"},
      {"language key in another section", "[other]\nlanguage=de\n[service]\nurl=x\n", kEn, kDe,
       L"English"},
      {"ini with CRLF and other letter case", "[Service]\r\nLanguage = de\r\n", kEn, kDe,
       L"Deutsch"},
      // Files are UTF-8 without a byte-order mark; one with a mark is unusable.
      {"ini with byte-order mark: default language", "\xEF\xBB\xBF[service]\r\nlanguage=de\r\n", kEn,
       kDe, L"English"},
      {"configured language without file", "[service]\nlanguage=fr\n", kEn, kDe, L"English"},
      {"no language files at all", "[service]\nlanguage=de\n", std::nullopt, std::nullopt,
       L"app.name"},
      {"key differing in case is not found", std::nullopt, R"({"App.Name":"x"})", std::nullopt,
       L"app.name"},
      {"empty text is returned as empty", std::nullopt, R"({"app.name":""})", std::nullopt, L""},
      {"non-ASCII text survives", std::nullopt, "{\"app.name\":\"Pr\xC3\xBC" "fung \xE2\x80\x93 \xF0\x9F\x94\x8D\"}",
       std::nullopt, L"Pr\u00FCfung \u2013 \U0001F50D"},
      {"later duplicate-free German overrides", "[service]\nlanguage=de\n",
       R"({"x":"1","app.name":"E","y":"2"})", R"({"y":"3","app.name":"D"})", L"D"},
      // Unusable files contribute none of their texts.
      {"empty English file", "[service]\nlanguage=de\n", "", kDe, L"Deutsch"},
      {"English file with byte-order mark", std::nullopt, "\xEF\xBB\xBF" + kEn, std::nullopt,
       L"app.name"},
      {"German file with byte-order mark leaves English", "[service]\nlanguage=de\n", kEn,
       "\xEF\xBB\xBF" + kDe, L"English"},
      {"English file not JSON", std::nullopt, "app.name=English", std::nullopt, L"app.name"},
      {"English file is an array", std::nullopt, R"(["app.name","English"])", std::nullopt,
       L"app.name"},
      {"English file repeats a key", std::nullopt, R"({"app.name":"A","app.name":"B"})",
       std::nullopt, L"app.name"},
      {"non-string value spoils the file", std::nullopt, R"({"app.name":"A","n":1})",
       std::nullopt, L"app.name"},
      {"nested object spoils the file", std::nullopt, R"({"app.name":"A","o":{"k":"v"}})",
       std::nullopt, L"app.name"},
      {"truncated file", std::nullopt, R"({"app.name":"A",)", std::nullopt, L"app.name"},
      {"invalid UTF-8 in a text", std::nullopt, "{\"app.name\":\"A\xFF\"}", std::nullopt,
       L"app.name"},
      {"trailing garbage", std::nullopt, R"({"app.name":"A"} x)", std::nullopt, L"app.name"},
      {"broken German file leaves English", "[service]\nlanguage=de\n", kEn, R"({"app.name":)",
       L"English"},
  };
}

TEST(Localization, CasesThroughTheDll) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    PluginSandbox box;
    if (c.ini) box.WriteIni(*c.ini);
    if (c.en) box.WriteFile(L"language\\en.json", *c.en);
    if (c.de) box.WriteFile(L"language\\de.json", *c.de);
    EXPECT_EQ(box.RootName(), c.expected);
  }
}

// Each unit is preset to 0x7777, so any unit written past the terminator shows.
TEST(Localization, RootNameIsCutToMaxLenAndTerminated) {
  PluginSandbox box;
  box.WriteFile(L"language\\en.json", R"({"app.name":"0123456789"})");
  auto fn = box.Fn<int(__stdcall*)(WCHAR*, int)>("FsGetDefRootNameW");
  ASSERT_NE(fn, nullptr);
  for (int maxLen : {1, 5, 10, 11, 40}) {
    SCOPED_TRACE(maxLen);
    std::vector<WCHAR> buf(64, 0x7777);
    EXPECT_EQ(fn(buf.data(), maxLen), 0);
    // maxLen counts the terminator: 11 takes all ten digits with the NUL at index 10, 5 takes
    // four, and 1 writes only the NUL at index 0.
    size_t written = std::min(10, maxLen - 1);
    EXPECT_EQ(std::wstring(buf.data()), std::wstring(L"0123456789").substr(0, written));
    EXPECT_EQ(buf[written], 0);
    // ASSERT stops at the first overwritten unit, so one bad run does not report every index up to
    // 64.
    for (size_t i = written + 1; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0x7777) << "index " << i;
  }
}

// A cut never leaves half of a surrogate pair in the buffer.
TEST(Localization, RootNameCutKeepsSurrogatePairsWhole) {
  PluginSandbox box;
  // "abc" and U+1F50D: five UTF-16 units.
  box.WriteFile(L"language\\en.json", "{\"app.name\":\"abc\xF0\x9F\x94\x8D\"}");
  const struct {
    int maxLen;
    std::wstring expected;
  } cases[] = {{6, L"abc\U0001F50D"}, {5, L"abc"}, {4, L"abc"}, {3, L"ab"}, {1, L""}};
  for (const auto& c : cases) EXPECT_EQ(box.RootName(c.maxLen), c.expected) << c.maxLen;
}

// The shipped files are read from ORVANTA_LANGUAGE_DIR: English is the default, German comes
// through the ini file, and both must define the same sorted set of keys with string values only.
TEST(Localization, ShippedFilesLoadAndDefineTheSameKeys) {
  PluginSandbox en;
  en.InstallLanguages();
  EXPECT_EQ(en.RootName(), L"Orvanta Search");
  PluginSandbox de;
  de.InstallLanguages();
  de.WriteIni("[service]\nlanguage=de\n");
  EXPECT_EQ(de.RootName(), L"Orvanta Suche");

  auto keys = [](const wchar_t* name) {
    auto bytes = ReadWholeFile(std::wstring(ORVANTA_LANGUAGE_DIR) + L"\\" + name);
    std::vector<std::string> out;
    // A missing file gives an empty list; the check below that the English list is not empty keeps
    // two missing files from comparing as equal.
    if (!bytes) return out;
    const auto doc = nlohmann::ordered_json::parse(*bytes);
    for (auto& [k, v] : doc.items()) {
      EXPECT_TRUE(v.is_string()) << k;
      out.push_back(k);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_FALSE(keys(L"en.json").empty());
  EXPECT_EQ(keys(L"en.json"), keys(L"de.json"));
}

// Another handle that allows reading and writing keeps all its rights while the
// plug-in reads the file.
TEST(Localization, FileHeldOpenByAnotherHandleIsRead) {
  PluginSandbox box;
  box.WriteFile(L"language\\en.json", kEn);
  std::wstring path = box.Folder() + L"language\\en.json";
  // The holder is open with read and write access before the plug-in reads, so the read succeeds
  // only if the plug-in's own open allows both kinds of sharing.
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(box.RootName(), L"English");
  DWORD put = 0;
  // Appending a byte afterwards checks that the holder can still write once the plug-in has read.
  SetFilePointer(holder, 0, nullptr, FILE_END);
  EXPECT_TRUE(WriteFile(holder, " ", 1, &put, nullptr));
  EXPECT_EQ(put, 1u);
  CloseHandle(holder);
}

}  // namespace
