// Directory listings through the real plug-in DLL against the stand-in service.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "httpclient.h"
#include "sandbox.h"
#include "standin.h"
#include "svcclient.h"

namespace {

using nlohmann::json;

struct Entry {
  std::wstring name;
  DWORD attrs = 0;
  uint64_t size = 0;
  FILETIME time = {};
  // IsDir tests for equality, not for a set bit; the tests expect files to carry 0x81, which is
  // FILE_ATTRIBUTE_NORMAL with FILE_ATTRIBUTE_READONLY.
  bool IsDir() const { return attrs == FILE_ATTRIBUTE_DIRECTORY; }
};

struct Listing {
  bool valid = false;
  DWORD lastError = 0;
  std::vector<Entry> entries;
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  }
};

// Each line is the message type in decimal, a space, then the text. The list is cleared in the
// Plugin constructor just before FsInitW, so it holds only this plug-in's lines.
std::vector<std::wstring> LogLines;
void __stdcall OnLog(int, int type, const WCHAR* text) {
  LogLines.push_back(std::to_wstring(type) + L" " + text);
}

// FILETIME counts 100 ns ticks since 1601. Dividing by 10^7 gives seconds, and 11644473600 seconds
// lie between 1601 and 1970. For example, (1 + 11644473600) * 10^7 ticks gives 1. Integer division
// drops any fraction of a second.
uint64_t UnixOf(const FILETIME& ft) {
  uint64_t v = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return v / 10000000ull - 11644473600ull;
}

// A plug-in installed in a sandbox, started as a host starts it.
class Plugin {
 public:
  // The ini and the language files are written before FsInitW runs. OnLog goes into the
  // log-callback slot, and the other two callback slots stay null.
  explicit Plugin(const std::string& iniService, bool german = false) {
    box_.InstallLanguages();
    box_.WriteIni("[service]\r\n" + iniService + (german ? "language=de\r\n" : ""));
    auto init = box_.Fn<int(__stdcall*)(int, void*, void*, void*)>("FsInitW");
    first_ = box_.Fn<HANDLE(__stdcall*)(const WCHAR*, WIN32_FIND_DATAW*)>("FsFindFirstW");
    next_ = box_.Fn<BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAW*)>("FsFindNextW");
    close_ = box_.Fn<int(__stdcall*)(HANDLE)>("FsFindClose");
    LogLines.clear();
    if (init) init(1, nullptr, reinterpret_cast<void*>(&OnLog), nullptr);
  }

  Listing List(const std::wstring& path) {
    Listing l;
    // The canary sits directly after the find structure, so any write past the end of
    // WIN32_FIND_DATAW changes its 0xA5 bytes. It is checked once per entry.
    struct {
      WIN32_FIND_DATAW fd;
      unsigned char canary[32];
    } g;
    memset(g.canary, 0xA5, sizeof g.canary);
    // Cleared first, so that lastError reflects only what FsFindFirstW set. The tests read 18,
    // ERROR_NO_MORE_FILES, as an empty folder and any other value as a failure.
    SetLastError(0);
    HANDLE h = first_(path.c_str(), &g.fd);
    if (h == INVALID_HANDLE_VALUE) {
      l.lastError = GetLastError();
      return l;
    }
    l.valid = true;
    // FsFindFirstW has already filled the first entry, so it is recorded before FsFindNextW is
    // called for the next one.
    do {
      for (unsigned char c : g.canary) EXPECT_EQ(c, 0xA5) << "find structure overflow";
      Entry e;
      e.name = g.fd.cFileName;
      e.attrs = g.fd.dwFileAttributes;
      e.size = (uint64_t(g.fd.nFileSizeHigh) << 32) | g.fd.nFileSizeLow;
      e.time = g.fd.ftLastWriteTime;
      l.entries.push_back(e);
    } while (next_(h, &g.fd));
    // After the end the structure is left alone.
    WIN32_FIND_DATAW probe;
    // The 0x5A fill shows whether a FsFindNextW call past the last entry wrote anything into the
    // structure.
    memset(&probe, 0x5A, sizeof probe);
    EXPECT_FALSE(next_(h, &probe));
    EXPECT_EQ(probe.dwFileAttributes, 0x5A5A5A5Au);
    // FsFindClose is expected to return 0 after a full listing.
    EXPECT_EQ(close_(h), 0);
    return l;
  }

  PluginSandbox box_;
  HANDLE(__stdcall* first_)(const WCHAR*, WIN32_FIND_DATAW*) = nullptr;
  BOOL(__stdcall* next_)(HANDLE, WIN32_FIND_DATAW*) = nullptr;
  int(__stdcall* close_)(HANDLE) = nullptr;
};

class Listings : public ::testing::Test {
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
  std::string UrlLine() const { return "url=" + svc_->Url() + "\r\n"; }
  // Scripts one reply for a method and route. The body is sent as the JSON text of body, and the
  // status defaults to 200.
  void Answer(const char* method, const std::string& route, const json& body, int status = 200) {
    svc_->Script({{"method", method}, {"route", route}, {"status", status}, {"body", body.dump()}});
  }
  // The requests the service recorded, each as "METHOD route", in the order Requests returns them.
  std::vector<std::string> Routes() {
    std::vector<std::string> out;
    for (auto& r : svc_->Requests()) out.push_back(r["method"].get<std::string>() + " " + r["route"].get<std::string>());
    return out;
  }
  static StandinService* svc_;
};
StandinService* Listings::svc_ = nullptr;

// The English root, in the order the plug-in lists it.
const std::vector<std::wstring> kRootEn = {L"New search", L"Library", L"Searches",
                                           L"Prompts",    L"Settings", L"Status"};

TEST_F(Listings, RootWithServiceUp) {
  Plugin p(UrlLine());
  Listing l = p.List(L"\\");
  ASSERT_TRUE(l.valid);
  EXPECT_EQ(l.Names(), kRootEn);
  // Only Library, Searches and Prompts are folders; the other three root entries are files with
  // attributes 0x81.
  const bool isDir[] = {false, true, true, true, false, false};
  for (size_t i = 0; i < l.entries.size(); ++i) {
    EXPECT_EQ(l.entries[i].IsDir(), isDir[i]) << WideToUtf8(l.entries[i].name);
    if (!isDir[i]) {
      EXPECT_EQ(l.entries[i].attrs, 0x81u);
    }
  }
  EXPECT_TRUE(LogLines.empty());
}

TEST_F(Listings, RootFollowsAnEditedLanguage) {
  Plugin p(UrlLine());
  EXPECT_EQ(p.List(L"\\").Names(), kRootEn);
  // German without a text for the status entry: that name keeps its English text.
  p.box_.WriteIni("[service]\r\n" + UrlLine() + "language=de\r\n");
  auto de = ReadWholeFile(std::wstring(ORVANTA_LANGUAGE_DIR) + L"\\de.json");
  ASSERT_TRUE(de.has_value());
  json doc = json::parse(*de);
  doc.erase("root.status");
  p.box_.WriteFile(L"language\\de.json", doc.dump());
  Listing l = p.List(L"\\");
  EXPECT_EQ(l.Names(), (std::vector<std::wstring>{L"Neue Suche", L"Bibliothek", L"Suchen",
                                                  L"Aufgaben", L"Einstellungen", L"Status"}));
  EXPECT_TRUE(p.List(L"\\Bibliothek").valid);
  // After the switch only the German folder names resolve.
  EXPECT_FALSE(p.List(L"\\Library").valid);  // old names are no longer recognised
}

TEST_F(Listings, RootWithServiceUnreachable) {
  // Nothing listens on the port and the program named in the ini is missing.
  Plugin p("url=http://127.0.0.1:9\r\nexe=missing\\orvanta.exe\r\n");
  Listing l = p.List(L"\\");
  ASSERT_TRUE(l.valid);
  EXPECT_EQ(l.Names(), (std::vector<std::wstring>{L"Settings", L"Status"}));
  for (const auto& e : l.entries) EXPECT_EQ(e.attrs, 0x81u);
  ASSERT_EQ(LogLines.size(), 1u);
  // Message type 3 and the app name, followed by the text and the program path, which is the
  // sandbox folder joined with the exe value from the ini.
  const std::wstring expected = L"3 Orvanta Search: The search service program was not found: " +
                                p.box_.Folder() + L"missing\\orvanta.exe";
  EXPECT_EQ(LogLines[0], expected);
  // A request in between fails for its own reason ...
  EXPECT_FALSE(p.List(L"\\Searches").valid);
  // ... but within the cool-down the next root listing only pings, and logs
  // why the start failed.
  p.List(L"\\");
  // The same reason is logged again on each root listing inside the cool-down.
  ASSERT_EQ(LogLines.size(), 2u);
  EXPECT_EQ(LogLines[1], expected);
}

TEST_F(Listings, RootStartsTheServiceProgram) {
  // A free port: a stand-in of our own picks one and is ended again.
  int port;
  {
    StandinService probe;
    ASSERT_TRUE(probe.Ok());
    port = probe.Port();
  }
  // The started program runs in test mode, so that the test can end it.
  Plugin p("url=http://127.0.0.1:" + std::to_string(port) + "\r\nexe=" + WideToUtf8(ORVANTA_STANDIN) +
           "\r\n[standin]\r\ntest_mode=1\r\nstate=state\r\n");
  Listing l = p.List(L"\\");
  EXPECT_EQ(l.Names(), kRootEn);
  EXPECT_TRUE(LogLines.empty());
  // The shutdown request ends the started program, which test_mode makes possible.
  HttpRequest stop;
  stop.method = "POST";
  stop.url = "http://127.0.0.1:" + std::to_string(port) + "/_test/shutdown";
  stop.body = "{}";
  EXPECT_TRUE(HttpSend(stop).completed);
}

TEST_F(Listings, LibraryFolders) {
  Plugin p(UrlLine());
  p.List(L"\\");
  Listing top = p.List(L"\\Library");
  ASSERT_TRUE(top.valid);
  ASSERT_GE(top.entries.size(), 2u);
  EXPECT_EQ(top.entries[0].name, L"Open");
  EXPECT_EQ(top.entries[1].name, L"Classified");
  EXPECT_TRUE(top.entries[0].IsDir());

  Listing open = p.List(L"\\Library\\Open");
  ASSERT_TRUE(open.valid);
  bool sawFile = false;
  for (const auto& e : open.entries)
    if (!e.IsDir()) {
      sawFile = true;
      EXPECT_EQ(e.attrs, 0x81u);
      EXPECT_GT(e.size, 0u);
      EXPECT_EQ(UnixOf(e.time), 1709290800u);  // the seeded files' time
    }
  EXPECT_TRUE(sawFile);

  // A negative size shows as 0, not as some 16 EiB.
  Answer("POST", "/library/list",
         {{"items", {{{"name", "minus.txt"}, {"type", "file"}, {"size", -5}},
                     {{"name", "large.bin"}, {"type", "file"}, {"size", 5000000000LL}}}}});
  Listing sizes = p.List(L"\\Library\\Open\\Sizes");
  ASSERT_EQ(sizes.entries.size(), 2u);
  EXPECT_EQ(sizes.entries[0].size, 0u);
  // 5000000000 does not fit in 32 bits; it comes back as nFileSizeHigh 1 and nFileSizeLow
  // 705032704.
  EXPECT_EQ(sizes.entries[1].size, 5000000000u);

  // Times as the system converts them: a leap day, fractions cut, the last
  // second of the year 30827; none for 0, a negative time or past 9.2e11.
  struct {
    double mtime;
    WORD year, month, day, hour, minute, second;  // year 0: no time
  } times[] = {{951786061.75, 2000, 2, 29, 1, 1, 1},        {1.9, 1970, 1, 1, 0, 0, 1},
               {910670515199.0, 30827, 12, 31, 23, 59, 59}, {0, 0, 0, 0, 0, 0, 0},
               {-3600, 0, 0, 0, 0, 0, 0},                   {9.3e11, 0, 0, 0, 0, 0, 0}};
  // Every item is named t.txt. All six still list, so duplicate names are not merged.
  json timed = json::array();
  for (const auto& t : times) timed.push_back({{"name", "t.txt"}, {"type", "file"}, {"mtime", t.mtime}});
  Answer("POST", "/library/list", {{"items", timed}});
  Listing stamped = p.List(L"\\Library\\Open\\Zeiten");
  ASSERT_EQ(stamped.entries.size(), std::size(times));
  for (size_t i = 0; i < std::size(times); ++i) {
    SCOPED_TRACE(times[i].mtime);
    FILETIME want = {};
    // The expected value comes from SystemTimeToFileTime, so the plug-in must match the system's
    // own conversion. A year of 0 expects an all-zero FILETIME.
    if (times[i].year) {
      SYSTEMTIME st = {};
      st.wYear = times[i].year;
      st.wMonth = times[i].month;
      st.wDay = times[i].day;
      st.wHour = times[i].hour;
      st.wMinute = times[i].minute;
      st.wSecond = times[i].second;
      ASSERT_TRUE(SystemTimeToFileTime(&st, &want));
    }
    EXPECT_EQ(stamped.entries[i].time.dwLowDateTime, want.dwLowDateTime);
    EXPECT_EQ(stamped.entries[i].time.dwHighDateTime, want.dwHighDateTime);
  }

  // An empty items array lists as an empty folder: FsFindFirstW fails with error 18.
  Answer("POST", "/library/list", {{"items", json::array()}});
  Listing empty = p.List(L"\\Library\\Open\\Leer");
  EXPECT_FALSE(empty.valid);
  EXPECT_EQ(empty.lastError, 18u);

  // A body with no items, a null, a string or an array holding a number is a broken answer. It
  // must fail with an error other than 18, so it is not mistaken for an empty folder.
  const json broken[] = {json::object(), {{"items", nullptr}}, {{"items", "x"}}, {{"items", {1}}}};
  for (const auto& b : broken) {
    SCOPED_TRACE(b.dump());
    svc_->Clear();
    Answer("POST", "/library/list", b);
    Listing l = p.List(L"\\Library\\Open");
    EXPECT_FALSE(l.valid);
    EXPECT_NE(l.lastError, 18u);
  }
  svc_->Clear();
  p.List(L"\\Library\\Open\\Archiv");
  json reqs = svc_->Requests();
  ASSERT_FALSE(reqs.empty());
  // The English zone name Open travels as Offen, and path parts are joined with "/" in the request
  // body.
  EXPECT_EQ(reqs.back()["body"], R"({"path":"Offen/Archiv"})");
}

TEST_F(Listings, SearchesFolder) {
  Plugin p(UrlLine());
  p.List(L"\\");
  // With no stored searches, only the New search entry remains, as a file.
  Answer("GET", "/searches", {{"searches", json::array()}});
  Listing none = p.List(L"\\Searches");
  ASSERT_EQ(none.entries.size(), 1u);
  EXPECT_EQ(none.entries[0].name, L"New search");
  EXPECT_EQ(none.entries[0].attrs, 0x81u);

  // Three stored searches give three entries. The one named like the New search entry lists as a
  // file, and both budget searches list as folders.
  Answer("GET", "/searches",
         {{"searches", {{{"name", "budget"}, {"id", 4}}, {{"name", "New search"}, {"id", 5}},
                        {{"name", "budget"}, {"id", 6}}}}});
  Listing some = p.List(L"\\Searches");
  ASSERT_EQ(some.entries.size(), 3u);
  EXPECT_TRUE(some.entries[0].IsDir());
  EXPECT_FALSE(some.entries[1].IsDir());
  EXPECT_TRUE(some.entries[2].IsDir());

  // Folder names are looked up by name first and read as ids only when no
  // stored search has that name.
  const struct {
    std::wstring folder;
    std::vector<std::string> routes;
  } cases[] = {
      {L"17", {"GET /searches", "GET /search/17/results"}},
      {L"$1F", {"GET /searches", "GET /search/31/results"}},
      {L"budget", {"GET /searches", "GET /search/6/results"}},
      {L"0", {"GET /searches", "GET /search/0/results"}},
      {L"abc", {"GET /searches", "GET /search/0/results"}},
      {L"17 ", {"GET /searches", "GET /search/0/results"}},
      {L"99999999999999999999", {"GET /searches", "GET /search/0/results"}},
  };
  // Every folder lookup first fetches /searches. With two searches named budget (ids 4 and 6),
  // budget resolves to id 6. $1F reads as hex 31. A trailing space, letters and an overflowing
  // number all become id 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.folder));
    svc_->Clear();
    Answer("GET", "/searches",
           {{"searches", {{{"name", "budget"}, {"id", 4}}, {{"name", "budget"}, {"id", 6}}}}});
    p.List(L"\\Searches\\" + c.folder);
    EXPECT_EQ(Routes(), c.routes);
  }
}

// The folder of a search named "2024" shows that search's hits, not those of
// the search whose id is 2024.
TEST_F(Listings, SearchNamedLikeANumber) {
  Plugin p(UrlLine());
  p.List(L"\\");
  // Search 7 is named 2024 while another search has id 2024, so resolving by name must win over
  // reading 2024 as an id.
  const json searches = {{"searches", {{{"name", "2024"}, {"id", 7}}, {{"name", "budget"}, {"id", 2024}}}}};
  const struct {
    std::wstring folder;
    std::wstring hit;
  } cases[] = {{L"2024", L"named 2024.pdf"}, {L"budget", L"id 2024.pdf"}, {L"5", L"id 5.pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.folder));
    svc_->Clear();
    Answer("GET", "/searches", searches);
    Answer("GET", "/search/7/results", {{"results", {{{"name", "named 2024.pdf"}}}}});
    Answer("GET", "/search/2024/results", {{"results", {{{"name", "id 2024.pdf"}}}}});
    // No stored search is named "5": the name reads as an id.
    Answer("GET", "/search/5/results", {{"results", {{{"name", "id 5.pdf"}}}}});
    Listing l = p.List(L"\\Searches\\" + c.folder);
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].name, c.hit);
  }
}

TEST_F(Listings, SearchHits) {
  Plugin p(UrlLine());
  p.List(L"\\");
  // 300 UTF-16 units, cut to the 259 that fit in MAX_PATH - 1.
  const std::wstring longName(300, L'x');
  // Long names of one to four bytes a character, cut to MAX_PATH - 1 units
  // but never between the halves of a pair.
  auto repeat = [](const std::wstring& unit, size_t n) {
    std::wstring out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  const std::wstring longNames[] = {
      std::wstring(258, L'x') + repeat(L"\U0001F600", 5), repeat(L"\u00FC", 1100),
      repeat(L"\u20AC", 400), repeat(L"\U0001F600", 300), L"x" + repeat(L"\U0001F600", 300)};
  json hits = {{{"name", "a.pdf"}, {"mtime", 1.9}},
               {{"name", "b.txt"}, {"mtime", 0}},
               {{"name", WideToUtf8(longName)}, {"mtime", 1700000000.5}}};
  for (const std::wstring& n : longNames) hits.push_back({{"name", WideToUtf8(n)}});
  Answer("GET", "/search/5/results", {{"results", hits}});
  Listing l = p.List(L"\\Searches\\5");
  ASSERT_EQ(l.entries.size(), 3u + std::size(longNames));
  // The first name keeps 258 x, because unit 259 would start a surrogate pair. The ü and € names
  // keep 259 units, since each of their characters is one unit whatever its UTF-8 length. 300
  // emoji cut at an even 258. With a leading x, 259 units end exactly after a whole pair.
  const size_t shownUnits[] = {258, 259, 259, 258, 259};
  for (size_t i = 0; i < std::size(longNames); ++i)
    EXPECT_EQ(l.entries[3 + i].name, longNames[i].substr(0, shownUnits[i])) << i;
  EXPECT_EQ(l.entries[0].attrs, 0x81u);
  EXPECT_EQ(l.entries[0].size, 0u);
  // mtime 1.9 gives 1 because the fraction is cut. mtime 0 gives an all-zero FILETIME. A hit with
  // no size shows size 0.
  EXPECT_EQ(UnixOf(l.entries[0].time), 1u);
  EXPECT_EQ(l.entries[1].time.dwLowDateTime | l.entries[1].time.dwHighDateTime, 0u);
  EXPECT_EQ(l.entries[2].name, longName.substr(0, 259));
  EXPECT_EQ(UnixOf(l.entries[2].time), 1700000000u);

  Answer("GET", "/search/6/results", {{"results", json::array()}});
  Listing empty = p.List(L"\\Searches\\6");
  EXPECT_FALSE(empty.valid);
  EXPECT_EQ(empty.lastError, 18u);
}

TEST_F(Listings, PromptsAndZones) {
  // With German chosen, the root and its paths use the German names, such as Aufgaben.
  Plugin p(UrlLine(), /*german=*/true);
  p.List(L"\\");
  Listing prompts = p.List(L"\\Aufgaben");
  EXPECT_EQ(prompts.Names(),
            (std::vector<std::wstring>{L"Pr\u00FCfung", L"Vergleich", L"Zusammenfassung"}));
  Listing zones = p.List(L"\\Aufgaben\\Pr\u00FCfung");
  EXPECT_EQ(zones.Names(), (std::vector<std::wstring>{L"Offen", L"Eingestuft"}));
  for (const auto& e : zones.entries) EXPECT_TRUE(e.IsDir());

  Listing open = p.List(L"\\Aufgaben\\Pr\u00FCfung\\Offen");
  ASSERT_GE(open.entries.size(), 2u);
  // The hint comes after the zone's files and has size 0.
  EXPECT_EQ(open.entries.back().name, L"(eine Datei hierher kopieren, um die Aufgabe auszuf\u00FChren)");
  EXPECT_EQ(open.entries.back().size, 0u);
  EXPECT_EQ(open.entries.front().name, L"Pr\u00FCfung - Projektplan.txt");

  svc_->Clear();
  // A 500 reply to /prompts lists as an empty folder with error 18, not as a broken answer.
  Answer("GET", "/prompts", {{"prompts", json::array()}}, 500);
  Listing failed = p.List(L"\\Aufgaben");
  EXPECT_FALSE(failed.valid);
  EXPECT_EQ(failed.lastError, 18u);
}

TEST_F(Listings, HintTexts) {
  Plugin p(UrlLine());
  p.List(L"\\");
  // Counts from two to three are spelled out and larger ones are written as digits. Equal min and
  // max give one count, and a count of 1 reads as "one file". A prompt not in the list gets the
  // hint without a count.
  const json prompts = {{"prompts",
                         {{{"name", "Range"}, {"min_files", 2}, {"max_files", 5}},
                          {{"name", "Four"}, {"min_files", 4}, {"max_files", 4}},
                          {{"name", "One"}, {"min_files", 1}, {"max_files", 1}},
                          {{"name", "PR\u00FC" "FUNG"}, {"min_files", 3}, {"max_files", 3}}}}};
  const struct {
    std::wstring prompt;
    std::wstring hint;
  } cases[] = {
      {L"Range", L"(copy two to 5 files here to run this prompt)"},
      {L"rANGE", L"(copy two to 5 files here to run this prompt)"},
      {L"Four", L"(copy 4 files here to run this prompt)"},
      {L"One", L"(copy one file here to run this prompt)"},
      {L"Review", L"(copy three files here to run this prompt)"},  // "PRüFUNG" matches "Prüfung"
      {L"Unknown", L"(copy files here to run this prompt)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.prompt));
    svc_->Clear();
    Answer("GET", "/prompts", prompts);
    Listing l = p.List(L"\\Prompts\\" + c.prompt + L"\\Open");
    ASSERT_FALSE(l.entries.empty());
    EXPECT_EQ(l.entries.back().name, c.hint);
  }
  // "PRÜFUNG" differs from "Prüfung" beyond A to Z.
  svc_->Clear();
  Answer("GET", "/prompts", {{"prompts", {{{"name", "PR\u00DC" "FUNG"}, {"min_files", 3}, {"max_files", 3}}}}});
  Listing l = p.List(L"\\Prompts\\Review\\Open");
  ASSERT_FALSE(l.entries.empty());
  EXPECT_EQ(l.entries.back().name, L"(copy files here to run this prompt)");
  auto routes = Routes();
  ASSERT_FALSE(routes.empty());
  // The English folder Review maps to the prompt Prüfung. Its name is percent-encoded as UTF-8,
  // with ü becoming %C3%BC.
  EXPECT_EQ(routes[0], "GET /prompts/Pr%C3%BCfung/results?classification=open");
}

// The host ends a name at a NUL, splits it at a backslash and reads "." and
// ".." as the folder and its parent: entries so named are left out, and the
// others list as they would without them, in the service's order.
TEST_F(Listings, NamesTheHostCannotTakeAreLeftOut) {
  using namespace std::string_literals;
  Plugin p(UrlLine());
  p.List(L"\\");
  // The refused names are an embedded NUL, a lone NUL, ".", "..", a backslash inside or alone, and
  // the empty name.
  const std::vector<std::string> refused = {"a\0b"s, "a\0c"s, "\0"s, ".", "..", "x\\y", "\\", ""};
  const struct {
    const char* what;
    const char *method, *route, *array;
    std::wstring path;
    std::wstring first;  // how "Offen" shows there
    std::wstring hint;   // the zone folder's last entry
    bool library;        // "/" separates library names on the wire
  } cases[] = {
      {"library folder", "POST", "/library/list", "items", L"\\Library\\Open\\Archiv", L"Offen", L"",
       true},
      {"library top", "POST", "/library/list", "items", L"\\Library", L"Open", L"", true},
      {"search folder", "GET", "/search/5/results", "results", L"\\Searches\\5", L"Offen", L"", false},
      {"zone folder", "GET", "/prompts/Memo/results", "results", L"\\Prompts\\Memo\\Open", L"Offen",
       L"(copy files here to run this prompt)", false},
      {"prompts", "GET", "/prompts", "prompts", L"\\Prompts", L"Offen", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto entry = [&](const std::string& name, bool folder) {
      return json{{"name", name}, {"type", folder ? "folder" : "file"}, {"size", 7}, {"mtime", 1.9}};
    };
    json mixed = json::array({entry(refused[0], false), entry("Offen", true)});
    // The refused names alternate between folders and files, so they are left out whatever their
    // type.
    for (size_t i = 1; i < refused.size(); ++i) mixed.push_back(entry(refused[i], i % 2 == 0));
    mixed.push_back(entry("a/b", false));
    mixed.push_back(entry("kept.txt", false));
    svc_->Clear();
    Answer(c.method, c.route, {{c.array, mixed}});
    Listing l = p.List(c.path);
    std::vector<std::wstring> want = {c.first, L"kept.txt"};
    // Outside the library, "/" is an ordinary character, so a/b lists there.
    if (!c.library) want.insert(want.begin() + 1, L"a/b");
    if (!c.hint.empty()) want.push_back(c.hint);
    EXPECT_EQ(l.Names(), want);
    // Only the two library cases use POST; there, the kept entries keep their type, size and time.
    if (std::string(c.method) == "POST") {
      ASSERT_EQ(l.entries.size(), 2u);
      EXPECT_TRUE(l.entries[0].IsDir());
      EXPECT_FALSE(l.entries[1].IsDir());
      EXPECT_EQ(l.entries[1].size, 7u);
      EXPECT_EQ(UnixOf(l.entries[1].time), 1u);
    }

    // Nothing left: an empty folder, the zone folder's hint alone.
    json none = json::array();
    // In library cases a/b is refused as well, so nothing listable is left.
    for (const std::string& n : refused) none.push_back(entry(n, false));
    if (c.library) none.push_back(entry("a/b", true));
    svc_->Clear();
    Answer(c.method, c.route, {{c.array, none}});
    Listing empty = p.List(c.path);
    if (c.hint.empty()) {
      EXPECT_FALSE(empty.valid);
      EXPECT_EQ(empty.lastError, 18u);
    } else {
      EXPECT_EQ(empty.Names(), std::vector<std::wstring>{c.hint});
    }
  }
}

TEST_F(Listings, HandlesAndUnknownPaths) {
  Plugin p(UrlLine());
  p.List(L"\\");
  // New search and Settings are files and Nowhere does not exist, so each fails with an error
  // other than the empty-folder 18.
  for (const wchar_t* path : {L"\\New search", L"\\Settings", L"\\Nowhere"}) {
    Listing l = p.List(path);
    EXPECT_FALSE(l.valid) << WideToUtf8(path);
    EXPECT_NE(l.lastError, 18u);
  }
  WIN32_FIND_DATAW fd;
  // A null handle makes FsFindNextW return FALSE, and closing INVALID_HANDLE_VALUE still returns
  // 0.
  EXPECT_FALSE(p.next_(nullptr, &fd));
  EXPECT_EQ(p.close_(INVALID_HANDLE_VALUE), 0);
  // A string where the searches array should be is a broken answer, not an empty folder.
  Answer("GET", "/searches", {{"searches", "nope"}});
  Listing l = p.List(L"\\Searches");
  EXPECT_FALSE(l.valid);
  EXPECT_NE(l.lastError, 18u);
}

}  // namespace
