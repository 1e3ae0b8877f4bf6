// Custom columns and icons through the real plug-in DLL against the stand-in
// service; the icon resources as the module carries them.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "wfx_e2e.h"

namespace {

using namespace e2e;

// Holds the outcome of one Value call: the returned field type, the buffer bytes, whether the
// guard past the buffer survived, and whether every byte still holds the 0xCC fill.
struct Val {
  int type = 99;
  std::vector<unsigned char> bytes;  // the MaxLen bytes after the call
  bool canary = false;
  bool untouched = false;
  // Each reader copies from the start of the buffer, so Float and Int64 need at least 8 bytes and
  // Int32 needs 4. memcpy avoids any alignment assumption.
  double Float() const {
    double v;
    memcpy(&v, bytes.data(), 8);
    return v;
  }
  int64_t Int64() const {
    int64_t v;
    memcpy(&v, bytes.data(), 8);
    return v;
  }
  int32_t Int32() const {
    int32_t v;
    memcpy(&v, bytes.data(), 4);
    return v;
  }
  // The bytes are read as UTF-16 units, half as many as the byte count.
  std::wstring Text() const {
    return e2e::Text(reinterpret_cast<const WCHAR*>(bytes.data()), bytes.size() / 2);
  }
};

// Fills a guarded buffer with 0xCC and passes a writable copy of the path. untouched is true only
// when none of the first maxLen bytes changed, which is how tests tell an empty field from a
// written one.
Val GetValue(Plugin& p, const std::wstring& path, int field, int maxLen = 2048) {
  Guarded<unsigned char> b(maxLen, 0xCC);
  std::wstring name = path;
  Val v;
  v.type = p.Value(name.data(), field, 0, b.data(), maxLen, 0);
  v.bytes.assign(b.buf.begin(), b.buf.begin() + maxLen);
  v.canary = b.CanaryIntact();
  v.untouched = true;
  for (unsigned char c : v.bytes) v.untouched = v.untouched && c == 0xCC;
  return v;
}

class Columns : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // A fresh Plugin per test, created after the base SetUp has run, talks to this test's service
    // URL.
    plugin_ = std::make_unique<Plugin>(svc_->Url());
  }
  Plugin& P() { return *plugin_; }
  std::unique_ptr<Plugin> plugin_;
};

// Row i describes field i. Relevance and Copies sort descending (-1) and all other fields sort
// ascending (1).
TEST_F(Columns, SupportedFieldsAndSortOrders) {
  const struct {
    const char* name;
    int type, sort;
  } fields[] = {{"Relevance", FT_NUMERIC_FLOATING, -1}, {"Date", FT_DATETIME, 1},
                {"Version", FT_STRINGW, 1},            {"Origin", FT_STRINGW, 1},
                {"Snippet", FT_STRINGW, 1},            {"Page", FT_NUMERIC_32, 1},
                {"Copies", FT_NUMERIC_32, -1},         {"OtherPaths", FT_STRINGW, 1}};
  // 260 fits every name. 5 keeps four characters plus the NUL, so "Relevance" becomes "Rele". 1
  // leaves only the NUL.
  for (int maxLen : {260, 5, 1}) {
    for (int i = -1; i <= 8; ++i) {
      SCOPED_TRACE(std::to_string(i) + " / " + std::to_string(maxLen));
      Guarded<char> name(maxLen, 'x'), units(maxLen, 'x');
      Guarded<WCHAR> nameW(maxLen, L'x'), unitsW(maxLen, L'x');
      int type = P().SupportedField(i, name.data(), units.data(), maxLen);
      int typeW = P().SupportedFieldW(i, nameW.data(), unitsW.data(), maxLen);
      EXPECT_TRUE(name.CanaryIntact() && units.CanaryIntact() && nameW.CanaryIntact() &&
                  unitsW.CanaryIntact());
      // Indices -1 and 8 lie outside the eight fields. The buffers keep their 'x' fill, and the
      // sort order falls back to 1.
      if (i < 0 || i > 7) {
        EXPECT_EQ(type, FT_NOMOREFIELDS);
        EXPECT_EQ(typeW, FT_NOMOREFIELDS);
        EXPECT_TRUE(name.buf[0] == 'x' && units.buf[0] == 'x' && nameW.buf[0] == L'x' &&
                    unitsW.buf[0] == L'x');
        EXPECT_EQ(P().SortOrder(i), 1);
        continue;
      }
      const std::string expected = std::string(fields[i].name).substr(0, maxLen - 1);
      EXPECT_EQ(type, fields[i].type);
      EXPECT_EQ(typeW, fields[i].type);
      EXPECT_EQ(std::string(name.data()), expected);
      EXPECT_EQ(std::string(units.data()), "");
      EXPECT_EQ(WideToUtf8(nameW.data()), expected);
      EXPECT_EQ(std::wstring(unitsW.data()), L"");
      EXPECT_EQ(P().SortOrder(i), fields[i].sort);
    }
  }
  // Describing fields sends no request to the service.
  EXPECT_TRUE(Routes().empty());
}

TEST_F(Columns, DefaultView) {
  const std::wstring contents =
      L"[=<fs>.Relevance]\\n[=<fs>.Date]\\n[=<fs>.Copies]\\n[=<fs>.Version]\\n[=<fs>.Snippet]";
  // The \\n in these strings are a literal backslash and n, not line breaks. Pinning the size to
  // 81 guards that.
  ASSERT_EQ(contents.size(), 81u);
  // Only the headers follow the language. The contents, widths and options are the same for both.
  for (const char* lang : {"en", "de"}) {
    Plugin p(svc_->Url(), lang);
    const std::wstring headers = std::string(lang) == "en"
                                     ? L"Relevance\\nDate\\nCopies\\nVersion\\nSnippet"
                                     : L"Relevanz\\nDatum\\nKopien\\nVersion\\nAuszug";
    for (int maxLen : {4096, 20, 1}) {
      SCOPED_TRACE(std::string(lang) + " " + std::to_string(maxLen));
      Guarded<WCHAR> c(maxLen, L'x'), h(maxLen, L'x'), w(maxLen, L'x'), o(maxLen, L'x');
      EXPECT_EQ(p.DefaultView(c.data(), h.data(), w.data(), o.data(), maxLen), -1);
      EXPECT_TRUE(c.CanaryIntact() && h.CanaryIntact() && w.CanaryIntact() && o.CanaryIntact());
      EXPECT_EQ(std::wstring(c.data()), contents.substr(0, maxLen - 1));
      EXPECT_EQ(std::wstring(h.data()), headers.substr(0, maxLen - 1));
      EXPECT_EQ(std::wstring(w.data()), std::wstring(L"200,60,-80,60,40,50,300").substr(0, maxLen - 1));
      EXPECT_EQ(std::wstring(o.data()), std::wstring(L"-1|0").substr(0, maxLen - 1));
    }
  }
}

// kFull sets every field. kEmpty sets each one to zero or empty, so the cases below show which
// zero values count as empty and which are still shown.
const json kFull = {{"name", "full.pdf"}, {"score", 0.25},     {"mtime", 1700000000.5},
                    {"version", "v2"},    {"path", "Z:\\a.pdf"}, {"snippet", "Budget \u00FCber"},
                    {"page", 3},          {"copies", 2},         {"paths", {"Z:\\a.pdf", "Z:\\b.pdf", "Z:\\c.pdf"}}};
const json kEmpty = {{"name", "empty.txt"}, {"score", 0}, {"mtime", 0}, {"version", ""},
                     {"path", ""},          {"snippet", ""}, {"page", 0}, {"copies", 0},
                     {"paths", json::array()}};

// The date is the mtime plus the 11644473600 s from 1601 to 1970, in 100 ns units: (1700000000.5 +
// 11644473600) × 10^7 = 133444736005000000. OtherPaths lists the paths other than the hit's own
// path, joined by "; ". For kEmpty, a zero date, an empty version, page 0 and no paths are empty
// fields. Score 0, an empty origin or snippet, and copies 0 are still values.
TEST_F(Columns, ValuesOfAHit) {
  const struct {
    const char* hit;
    int field;
    int type;
    std::function<void(const Val&)> check;
  } cases[] = {
      {"full.pdf", 0, FT_NUMERIC_FLOATING, [](const Val& v) { EXPECT_EQ(v.Float(), 0.25); }},
      {"full.pdf", 1, FT_DATETIME, [](const Val& v) { EXPECT_EQ(v.Int64(), 133444736005000000); }},
      {"full.pdf", 2, FT_STRINGW, [](const Val& v) { EXPECT_EQ(v.Text(), L"v2"); }},
      {"full.pdf", 3, FT_STRINGW, [](const Val& v) { EXPECT_EQ(v.Text(), L"Z:\\a.pdf"); }},
      {"full.pdf", 4, FT_STRINGW, [](const Val& v) { EXPECT_EQ(v.Text(), L"Budget \u00FCber"); }},
      {"full.pdf", 5, FT_NUMERIC_32, [](const Val& v) { EXPECT_EQ(v.Int32(), 3); }},
      {"full.pdf", 6, FT_NUMERIC_32, [](const Val& v) { EXPECT_EQ(v.Int32(), 2); }},
      {"full.pdf", 7, FT_STRINGW, [](const Val& v) { EXPECT_EQ(v.Text(), L"Z:\\b.pdf; Z:\\c.pdf"); }},
      {"empty.txt", 0, FT_NUMERIC_FLOATING, [](const Val& v) { EXPECT_EQ(v.Float(), 0.0); }},
      {"empty.txt", 1, FT_FIELDEMPTY, nullptr},
      {"empty.txt", 2, FT_FIELDEMPTY, nullptr},
      {"empty.txt", 3, FT_STRINGW, [](const Val& v) { EXPECT_EQ(v.Text(), L""); }},
      {"empty.txt", 4, FT_STRINGW, [](const Val& v) { EXPECT_EQ(v.Text(), L""); }},
      {"empty.txt", 5, FT_FIELDEMPTY, nullptr},
      {"empty.txt", 6, FT_NUMERIC_32, [](const Val& v) { EXPECT_EQ(v.Int32(), 0); }},
      {"empty.txt", 7, FT_FIELDEMPTY, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hit) + " field " + std::to_string(c.field));
    // Clearing before each case resets the recorded routes, so the route check sees only this
    // value's requests.
    svc_->Clear();
    Searches({{{"name", "s"}, {"id", 4}}});
    Hits(4, {kFull, kEmpty});
    Val v = GetValue(P(), L"\\Searches\\s\\" + Utf8ToWide(c.hit), c.field);
    EXPECT_EQ(v.type, c.type);
    EXPECT_TRUE(v.canary);
    if (c.check) {
      c.check(v);
    } else {
      EXPECT_TRUE(v.untouched);
    }
    // Nothing is kept: every value asks for the searches and the hits again.
    EXPECT_EQ(Routes(), (std::vector<std::string>{"GET /searches", "GET /search/4/results"}));
  }
}

// 1.9 gives (1.9 + 11644473600) × 10^7 = 116444736019000000. 0.00390625 s is 39062.5 units, and
// 0.01171875 s is 117187.5, so the even neighbours 39062 and 117188 are expected. Zero, negative
// and out-of-range times give an empty field.
TEST_F(Columns, DateAsFileTime) {
  const struct {
    double mtime;
    int64_t fileTime;  // 0: the field is empty
  } cases[] = {
      {1700000000.5, 133444736005000000},
      {1.9, 116444736019000000},
      {1700000000.00390625, 133444736000039062},  // a tie in 100 ns units goes to even
      {1700000000.01171875, 133444736000117188},
      {0, 0},
      {-5, 0},
      {1e300, 0},
  };
  json hits = json::array();
  // The hits are named h0, h1 and so on, so index i picks case i by name from the same list.
  for (size_t i = 0; i < std::size(cases); ++i)
    hits.push_back({{"name", "h" + std::to_string(i)}, {"mtime", cases[i].mtime}});
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].mtime);
    svc_->Clear();
    Searches({{{"name", "s"}, {"id", 4}}});
    Hits(4, hits);
    Val v = GetValue(P(), L"\\Searches\\s\\h" + std::to_wstring(i), 1);
    if (cases[i].fileTime == 0) {
      EXPECT_EQ(v.type, FT_FIELDEMPTY);
      EXPECT_TRUE(v.untouched);
    } else {
      EXPECT_EQ(v.type, FT_DATETIME);
      EXPECT_EQ(v.Int64(), cases[i].fileTime);
    }
  }
}

// maxLen counts bytes and texts are UTF-16. 10 bytes hold five units, four characters plus the
// NUL, so the result is "Budg". 11 rounds down to the same. 3 and 2 hold only the NUL, and 1
// cannot hold even that, so the field is empty. Numbers need their full size, 8 bytes for a double
// or a file time and 4 for an int, or the field is empty.
TEST_F(Columns, SmallBuffersAreNeverOverrun) {
  const struct {
    int field, maxLen, type;
    std::wstring text = L"";  // for texts
  } cases[] = {
      {4, 10, FT_STRINGW, L"Budg"},  {4, 11, FT_STRINGW, L"Budg"}, {4, 3, FT_STRINGW, L""},
      {4, 2, FT_STRINGW, L""},       {4, 1, FT_FIELDEMPTY, L""},   {3, 7, FT_STRINGW, L"Z:"},
      {0, 8, FT_NUMERIC_FLOATING},   {0, 7, FT_FIELDEMPTY},        {1, 8, FT_DATETIME},
      {1, 4, FT_FIELDEMPTY},         {5, 4, FT_NUMERIC_32},        {5, 3, FT_FIELDEMPTY},
      {6, 1, FT_FIELDEMPTY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " / " + std::to_string(c.maxLen));
    svc_->Clear();
    Searches({{{"name", "s"}, {"id", 4}}});
    Hits(4, json::array({kFull}));
    Val v = GetValue(P(), L"\\Searches\\s\\full.pdf", c.field, c.maxLen);
    EXPECT_EQ(v.type, c.type);
    EXPECT_TRUE(v.canary);
    if (c.type == FT_STRINGW) {
      EXPECT_EQ(v.Text(), c.text);
    }
    if (c.type == FT_FIELDEMPTY) {
      EXPECT_TRUE(v.untouched);
    }
  }
  // A cut never leaves half of a surrogate pair.
  svc_->Clear();
  Searches({{{"name", "s"}, {"id", 4}}});
  // The emoji takes two UTF-16 units. 10 bytes leave four units for text, and "abc" plus the high
  // half would split the pair, so only "abc" remains.
  Hits(4, {{{"name", "e"}, {"snippet", "abc\U0001F600"}}});
  EXPECT_EQ(GetValue(P(), L"\\Searches\\s\\e", 4, 10).Text(), L"abc");
}

// A path that cannot name a hit is answered as an empty field, with the buffer untouched and no
// request sent.
TEST_F(Columns, EmptyFieldsOutsideAHit) {
  // Answered without a request.
  for (const wchar_t* path :
       {L"\\Library\\Open\\Projektplan.txt", L"\\Prompts\\Review\\Open\\x.txt", L"\\New search",
        L"\\", L"", L"\\Searches", L"\\Searches\\s", L"\\Nowhere\\a\\b",
        // A hit's path has three names: below a hit, or closed, it names none.
        L"\\Searches\\s\\full.pdf\\x", L"\\Searches\\s\\full.pdf\\"}) {
    for (int field = 0; field < 8; ++field) {
      SCOPED_TRACE(WideToUtf8(path) + " " + std::to_string(field));
      Val v = GetValue(P(), path, field);
      EXPECT_EQ(v.type, FT_FIELDEMPTY);
      EXPECT_TRUE(v.untouched);
    }
  }
  // Field numbers outside 0 to 7 give FT_NOSUCHFIELD even on a path shaped like a hit.
  for (int field : {8, -1, 100})
    EXPECT_EQ(GetValue(P(), L"\\Searches\\s\\full.pdf", field).type, FT_NOSUCHFIELD);
  EXPECT_TRUE(Routes().empty());

  // Asked, but not found or not answered.
  const struct {
    const char* what;
    std::wstring path;
    json searches, hits;
    int status;
  } cases[] = {
      {"unknown search", L"\\Searches\\t\\full.pdf", {{{"name", "s"}, {"id", 4}}}, json::array({kFull}), 200},
      {"unknown hit", L"\\Searches\\s\\other.pdf", {{{"name", "s"}, {"id", 4}}}, json::array({kFull}), 200},
      {"doubled separator", L"\\Searches\\\\s\\full.pdf", {{{"name", "s"}, {"id", 4}}}, json::array({kFull}), 200},
      {"failed searches", L"\\Searches\\s\\full.pdf", nullptr, json::array({kFull}), 500},
      {"hits not an array", L"\\Searches\\s\\full.pdf", {{{"name", "s"}, {"id", 4}}}, "x", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    svc_->Clear();
    Answer("GET", "/searches", {{"searches", c.searches}}, c.status);
    Hits(4, c.hits);
    Val v = GetValue(P(), c.path, 0);
    EXPECT_EQ(v.type, FT_FIELDEMPTY);
    EXPECT_TRUE(v.untouched);
  }
}

// The host would end a text at a NUL: each shows as U+2400 and the rest stays.
// The search folder's name shows the same way and finds its search.
TEST_F(Columns, TextsWithANulShowWhole) {
  using namespace std::string_literals;
  // The s literals keep the embedded NUL bytes, which a plain character array would end at.
  const json hit = {{"name", "n.pdf"},
                    {"version", "v\0 2"s},
                    {"path", "Z:\\a\0b.pdf"s},
                    {"snippet", "first\0hidden"s},
                    {"paths", {"Z:\\a\0b.pdf"s, "Z:\\c\0d.pdf"s, "e\0"s}}};
  // Field 7 still drops the hit's own path with its NUL, and a trailing NUL also shows as U+2400.
  const struct {
    int field;
    std::wstring shown;
  } cases[] = {
      {2, L"v\u2400 2"},
      {3, L"Z:\\a\u2400b.pdf"},
      {4, L"first\u2400hidden"},
      {7, L"Z:\\c\u2400d.pdf; e\u2400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    svc_->Clear();
    Searches({{{"name", "s\0t"s}, {"id", 4}}});
    Hits(4, json::array({hit}));
    Val v = GetValue(P(), L"\\Searches\\s\u2400t\\n.pdf", c.field);
    EXPECT_EQ(v.type, FT_STRINGW);
    EXPECT_EQ(v.Text(), c.shown);
    EXPECT_TRUE(v.canary);
  }
}

// Two searches share the name dup, and search 2 has two hits named h. The result 22 shows that the
// later search is used, and within it the first of the two hits.
TEST_F(Columns, LaterSearchAndFirstHitOfOneName) {
  Searches({{{"name", "dup"}, {"id", 1}}, {{"name", "dup"}, {"id", 2}}});
  Hits(1, {{{"name", "h"}, {"copies", 11}}});
  Hits(2, {{{"name", "h"}, {"copies", 22}}, {{"name", "h"}, {"copies", 33}}});
  EXPECT_EQ(GetValue(P(), L"\\Searches\\dup\\h", 6).Int32(), 22);
}

// Hosts ask for values and icons from a second thread while the first lists:
// every answer stays whole while the root listing reloads texts and names.
TEST_F(Columns, ValuesAndIconsWhileTheMainThreadLists) {
  Searches({{{"name", "s"}, {"id", 4}}});
  Hits(4, {kFull, kEmpty});
  HMODULE module = P().box_.Module();
  std::atomic<bool> listing{true};
  std::atomic<int> wrongValues{0}, wrongIcons{0}, failedListings{0}, rounds{0};
  // The reader runs until the listing has stopped and at least 20 rounds are done, so it overlaps
  // the listings and the rounds check has a floor.
  std::thread reader([&] {
    while (listing || rounds < 20) {
      Val v = GetValue(P(), L"\\Searches\\s\\full.pdf", 4);
      if (v.type != FT_STRINGW || v.Text() != L"Budget \u00FCber") ++wrongValues;
      // The icon call gets a writable buffer of MAX_PATH + 1 units.
      WCHAR remote[MAX_PATH + 1] = L"\\Prompts\\Review\\";
      HICON icon = nullptr;
      // LoadIconA returns the module's shared handle for a name, so comparing handles identifies
      // the resource.
      if (P().Icon(remote, 0, &icon) != FS_ICON_EXTRACTED || icon != LoadIconA(module, "FOLDER_REVIEW"))
        ++wrongIcons;
      ++rounds;
    }
  });
  // Forty rounds each list the root and the search folder to their end and close the handle.
  for (int i = 0; i < 40; ++i) {
    WIN32_FIND_DATAW fd;
    for (const wchar_t* path : {L"\\", L"\\Searches\\s"}) {
      HANDLE h = P().FindFirst(path, &fd);
      if (h == INVALID_HANDLE_VALUE) {
        ++failedListings;
        continue;
      }
      while (P().FindNext(h, &fd)) {
      }
      P().FindClose(h);
    }
  }
  listing = false;
  reader.join();
  EXPECT_EQ(wrongValues, 0);
  EXPECT_EQ(wrongIcons, 0);
  EXPECT_EQ(failedListings, 0);
  EXPECT_GE(rounds, 20);
}

// The nine icon group names in the module, checked by IconResources and used to map handles back
// to names.
const char* const kIcons[] = {"ACTION_SEARCH",  "ACTION_SETTINGS", "ACTION_STATUS",
                              "PLUGIN",         "FOLDER_REVIEW",   "FOLDER_COMPARE",
                              "FOLDER_SUMMARY", "FOLDER_PUBLIC",   "FOLDER_PRIVATE"};

TEST_F(Columns, IconsOfTheSpecialEntries) {
  HMODULE module = P().box_.Module();
  // nameOf returns "unknown" for a handle that matches none of the groups and "none" for null.
  auto nameOf = [&](HICON icon) -> std::string {
    for (const char* n : kIcons)
      if (LoadIconA(module, n) == icon) return n;
    return icon ? "unknown" : "none";
  };
  const struct {
    std::wstring path;
    const char* icon;  // nullptr: the host's own
  } cases[] = {
      {L"\\", nullptr},
      {L"\\New search", "ACTION_SEARCH"},
      {L"\\Searches\\", "ACTION_SEARCH"},
      {L"\\Searches", "ACTION_SEARCH"},
      {L"\\Searches\\New search", "ACTION_SEARCH"},
      {L"\\Searches\\budget\\", "ACTION_SEARCH"},
      {L"\\Searches\\budget", nullptr},
      {L"\\Searches\\budget\\hit.pdf", nullptr},
      {L"\\Settings", "ACTION_SETTINGS"},
      {L"\\Status", "ACTION_STATUS"},
      {L"\\Prompts\\", "PLUGIN"},
      {L"\\Prompts\\Review\\", "FOLDER_REVIEW"},
      {L"\\Prompts\\Comparison\\", "FOLDER_COMPARE"},
      {L"\\Prompts\\Summary\\", "FOLDER_SUMMARY"},
      {L"\\Prompts\\Custom\\", nullptr},
      {L"\\Prompts\\Review\\Open\\", "FOLDER_PUBLIC"},
      {L"\\Prompts\\Custom\\Classified\\", "FOLDER_PRIVATE"},
      {L"\\Prompts\\Review\\Other\\", nullptr},
      {L"\\Prompts\\Review\\Open\\Pr\u00FCfung - Projektplan.txt", nullptr},
      {L"\\Prompts\\Review\\Open\\(copy one file here to run this prompt)", nullptr},
      {L"\\Library\\", nullptr},
      {L"\\Library\\Open\\", "FOLDER_PUBLIC"},
      {L"\\\\Library\\Open\\", "FOLDER_PUBLIC"},
      {L"\\Library\\Classified\\", "FOLDER_PRIVATE"},
      {L"\\Library\\Open", nullptr},
      {L"\\Library\\Open\\Archiv\\", nullptr},
      {L"\\Library\\Archiv\\", nullptr},
      {L"\\Nowhere\\", nullptr},
  };
  // The trailing backslash decides the answer: "\\Searches\\budget\\" gets ACTION_SEARCH while
  // "\\Searches\\budget" and "\\Library\\Open" get the host's own icon.
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    Guarded<WCHAR> remote(MAX_PATH + 1, 0);
    c.path.copy(remote.data(), c.path.size());
    // The buffer is compared after the call, so the icon lookup must leave the path unchanged.
    std::vector<WCHAR> before = remote.buf;
    // A non-null marker shows that a default answer really sets the handle to null.
    HICON icon = reinterpret_cast<HICON>(static_cast<intptr_t>(0x7777));
    int rc = P().Icon(remote.data(), 0, &icon);
    EXPECT_EQ(before, remote.buf);
    if (c.icon) {
      EXPECT_EQ(rc, FS_ICON_EXTRACTED);
      EXPECT_EQ(nameOf(icon), c.icon);
    } else {
      EXPECT_EQ(rc, FS_ICON_USEDEFAULT);
      EXPECT_EQ(icon, nullptr);
    }
  }
  // An empty name leaves the handle alone.
  WCHAR empty[MAX_PATH + 1] = {};
  HICON icon = reinterpret_cast<HICON>(static_cast<intptr_t>(0x7777));
  EXPECT_EQ(P().Icon(empty, 0, &icon), FS_ICON_USEDEFAULT);
  EXPECT_EQ(icon, reinterpret_cast<HICON>(static_cast<intptr_t>(0x7777)));
  // Icons are decided from the path alone, so no request is made.
  EXPECT_TRUE(Routes().empty());
}

// The icon groups as stored: nine sizes each, 32 bits per pixel, PNG images.
#pragma pack(push, 2)
struct GroupEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

BOOL CALLBACK CollectType(HMODULE, LPWSTR type, LONG_PTR out) {
  // Predefined resource types arrive as integer identifiers cast to pointers. Returning TRUE
  // continues the enumeration.
  reinterpret_cast<std::vector<uintptr_t>*>(out)->push_back(reinterpret_cast<uintptr_t>(type));
  return TRUE;
}

TEST(IconResources, NineGroupsOfNinePngImages) {
  PluginSandbox box;
  HMODULE module = box.Module();
  ASSERT_NE(module, nullptr);
  std::vector<uintptr_t> types;
  EnumResourceTypesW(module, CollectType, reinterpret_cast<LONG_PTR>(&types));
  // Sorting makes the comparison independent of enumeration order.
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<uintptr_t>{3, 14}));  // RT_ICON, RT_GROUP_ICON and nothing else
  const WORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  ASSERT_EQ(english, 1033);
  for (const char* name : kIcons) {
    SCOPED_TRACE(name);
    HRSRC group = FindResourceExA(module, MAKEINTRESOURCEA(14), name, english);
    ASSERT_NE(group, nullptr);
    auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    WORD count;
    // The group header holds three words (reserved, type and count), so count sits at offset 4 and
    // the entries start at 6.
    memcpy(&count, dir + 4, 2);
    ASSERT_EQ(count, 9);
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) {
      GroupEntry e;
      memcpy(&e, dir + 6 + i * sizeof(GroupEntry), sizeof e);
      // A width or height byte of 0 stands for 256.
      int size = e.width ? e.width : 256;
      sizes.push_back(size);
      EXPECT_EQ(e.height ? e.height : 256, size);
      EXPECT_EQ(e.bitCount, 32);
      HRSRC image = FindResourceExA(module, MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(e.id), english);
      ASSERT_NE(image, nullptr);
      auto* png = static_cast<const unsigned char*>(LockResource(LoadResource(module, image)));
      // Each image must start with the eight-byte PNG signature. After it come the IHDR length and
      // type, so the width sits at offset 16, the height at 20, the bit depth at 24 and the colour
      // type at 25.
      ASSERT_EQ(memcmp(png, "\x89PNG\r\n\x1a\n", 8), 0);
      // IHDR: width and height big-endian, then 8 bits per channel, colour type 6 (RGBA).
      EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), size);
      EXPECT_EQ(png[24], 8);
      EXPECT_EQ(png[25], 6);
    }
    // The nine sizes are listed in directory order, smallest first.
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
    EXPECT_NE(LoadIconA(module, name), nullptr);
  }
}

}  // namespace
