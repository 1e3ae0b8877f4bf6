// Route methods against the stand-in service: the bytes that leave the client
// and what the client reads from scripted answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "sandbox.h"
#include "standin.h"
#include "svcclient.h"
#include "winutil.h"

namespace {

// Encodes bytes as base64 with the standard alphabet, three input bytes to four characters, so
// scripted bodies can carry any bytes. For example "ab" (0x61, 0x62) gives v = 0x616200, whose
// 6-bit groups 24, 22 and 8 select 'Y', 'W' and 'I', so the result is "YWI=".
std::string Base64(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // The test is written as i + 2 < size rather than i < size - 2, so an empty or short input never
  // underflows the unsigned size and the loop only runs while a full triple remains.
  for (; i + 2 < in.size(); i += 3) {
    // Each char is cast to unsigned char first, so bytes of 0x80 and above do not sign-extend into
    // the upper bits of v.
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += abc[v & 63];
  }
  // One or two bytes are left over here. One byte yields two characters and "==", two bytes yield
  // three characters and "=".
  if (i < in.size()) {
    unsigned v = (unsigned char)in[i] << 16;
    if (i + 1 < in.size()) v |= (unsigned char)in[i + 1] << 8;
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    // The third character exists only when a second leftover byte was merged into v. Otherwise it
    // is padding.
    out += i + 1 < in.size() ? abc[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Entries left from an earlier listing: a route must replace them whole.
TListEntries Stale() {
  // A single entry, so a test can tell whether a route emptied the listing before filling it.
  TListEntries e;
  e.Add(L"old", 1, 1, true);
  return e;
}

// One scripted service, temp folder and ini file are shared by the whole suite. Each test gets a
// cleared service and a new client built from that ini, so no scripts, recorded requests or client
// error text carry over between tests.
class Routes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The service must exist before the ini is written, because its Url is the only setting the
    // ini carries.
    svc_ = new StandinService();
    folder_ = new std::wstring(MakeTempFolder(L"orvanta-routes-"));
    // The ini path comes back wide and is turned into UTF-8 for the client's constructor.
    ini_ = new std::string(WideToUtf8(WriteTempIni(*folder_, "url=" + svc_->Url() + "\r\n")));
  }
  // The service is deleted first, and the tree is removed while folder_ still holds the path.
  static void TearDownTestSuite() {
    delete svc_;
    RemoveTree(*folder_);
    delete folder_;
    delete ini_;
  }
  void SetUp() override {
    // Every test needs a running service. A failed check here skips the test body.
    ASSERT_TRUE(svc_->Ok());
    // Drops scripted answers and recorded requests left by an earlier test.
    svc_->Clear();
    client_ = std::make_unique<TServiceClient>(*ini_);
  }

  // Scripts the answer for one route; bodies go base64 so any bytes survive,
  // plain text only where size matters.
  static void Answer(const std::string& route, const std::string& body, int status = 200,
                     bool plain = false) {
    // Method "*" lets the same script answer GET and POST on the route, so cases need not state
    // the method.
    nlohmann::json s = {{"method", "*"}, {"route", route}, {"status", status}};
    // Plain bodies skip base64, which would make the body a third larger. The 50 MiB test uses
    // this.
    if (plain) s["body"] = body;
    else s["body_b64"] = Base64(body);
    // The route is streamed into the failure message, so a refused script names which route it
    // was.
    ASSERT_TRUE(svc_->Script(s).is_object()) << route;
  }
  static void Reset() { svc_->Clear(); }
  static nlohmann::json Requests() { return svc_->Requests(); }

  TServiceClient& C() { return *client_; }

  // Raw pointers created in SetUpTestSuite and freed in TearDownTestSuite. They are valid only
  // between the two.
  static StandinService* svc_;
  static std::wstring* folder_;
  static std::string* ini_;
  // Rebuilt in every SetUp, so LastError starts fresh in each test.
  std::unique_ptr<TServiceClient> client_;
};

// Stays null until the suite is set up.
StandinService* Routes::svc_ = nullptr;
std::wstring* Routes::folder_ = nullptr;
std::string* Routes::ini_ = nullptr;

// ---------------------------------------------------------------- requests

struct RequestCase {
  // Shown by SCOPED_TRACE when a case fails.
  const char* label;
  // Makes exactly one client call. Outputs go to variables captured by reference in the test.
  std::function<void(TServiceClient&)> call;
  const char* method;
  std::string route;
  // Compared byte for byte, so key order, escaping and omitted keys all count.
  std::string body;  // empty for a GET
};

// Checks, for each route method, the single request it sends: its method, its route with
// percent-encoded segments, its exact body, and a JSON content type on every POST.
TEST_F(Routes, RequestBytesPerRoute) {
  // These out-values receive whatever the "{}" answers yield. Their contents are not checked here,
  // only what was sent.
  int64_t id = 0;
  std::wstring text, t2, t3;
  TSearchHits hits;
  TRecentSearches searches;
  TPromptInfos prompts;
  TResultFiles results;
  TLibraryItems items;
  TListEntries entries;
  const RequestCase cases[] = {
      {"command-line search", [&](TServiceClient& c) { c.Search(L"budget plan", L"semantic", -1, 50, L"null", true, id, text, hits); },
       "POST", "/search", R"({"query":"budget plan","mode":"semantic","limit":50})"},
      {"similarity 0, empty scope", [&](TServiceClient& c) { c.Search(L"x", L"exact", 0, 50, L"", true, id, text, hits); },
       "POST", "/search", R"({"query":"x","mode":"exact","min_similarity_percent":0,"limit":50})"},
      {"scope Null is not null", [&](TServiceClient& c) { c.Search(L"x", L"semantic", 75, 10, L"Null", true, id, text, hits); },
       "POST", "/search", R"({"query":"x","mode":"semantic","min_similarity_percent":75,"folders":Null,"recursive":true,"limit":10})"},
      {"scope array with raw UTF-8, escaped query",
       [&](TServiceClient& c) { c.Search(L"a\tb \"\u00E4\"/\U0001F600", L"semantic", 100, 0, L"[\"Offen/\u00DCbersicht\",\"Eingestuft\"]", false, id, text, hits); },
       "POST", "/search",
       std::string(R"({"query":"a\tb \"\u00E4\"/\uD83D\uDE00","mode":"semantic","min_similarity_percent":100,"folders":["Offen/)") +
           "\xC3\x9C" + R"(bersicht","Eingestuft"],"recursive":false,"limit":0})"},
      {"negative limit still sent", [&](TServiceClient& c) { c.Search(L"", L"exact", -7, -5, L"null", false, id, text, hits); },
       "POST", "/search", R"({"query":"","mode":"exact","limit":-5})"},
      {"search results, 64-bit id", [&](TServiceClient& c) { c.SearchResults(5000000000LL, hits); },
       "GET", "/search/5000000000/results", ""},
      {"search results, negative id", [&](TServiceClient& c) { c.SearchResults(-3, hits); },
       "GET", "/search/-3/results", ""},
      {"search results, listing", [&](TServiceClient& c) { c.SearchResults(-3, entries); },
       "GET", "/search/-3/results", ""},
      {"recent searches", [&](TServiceClient& c) { c.RecentSearches(searches); }, "GET", "/searches", ""},
      {"delete search", [&](TServiceClient& c) { c.DeleteSearch(5000000000LL); },
       "POST", "/searches/delete", R"({"id":5000000000})"},
      {"prompts", [&](TServiceClient& c) { c.Prompts(prompts); }, "GET", "/prompts", ""},
      {"create job", [&](TServiceClient& c) { c.CreateJob(L"Pr\u00FC" L"fung", L"open", {"C:\\a\\x.pdf", "Z:\\tmp\\\xC3\x9C.txt"}, id, text); },
       "POST", "/jobs", R"({"prompt":"Pr\u00FCfung","classification":"open","files":["C:\\a\\x.pdf","Z:\\tmp\\\u00DC.txt"]})"},
      {"create job, no files", [&](TServiceClient& c) { c.CreateJob(L"Vergleich", L"classified", {}, id, text); },
       "POST", "/jobs", R"({"prompt":"Vergleich","classification":"classified","files":[]})"},
      {"job status", [&](TServiceClient& c) { c.JobStatus(42, text, t2, t3, id); }, "GET", "/jobs/42", ""},
      {"confirm job", [&](TServiceClient& c) { c.ConfirmJob(5000000000LL); }, "POST", "/jobs/5000000000/confirm", "{}"},
      {"cancel job", [&](TServiceClient& c) { c.CancelJob(7); }, "POST", "/jobs/7/cancel", "{}"},
      {"prompt results", [&](TServiceClient& c) { c.PromptResults(L"Pr\u00FC" L"fung", L"open", results); },
       "GET", "/prompts/Pr%C3%BCfung/results?classification=open", ""},
      {"prompt results, blanks and slash", [&](TServiceClient& c) { c.PromptResults(L"a b/c", L"x y", results); },
       "GET", "/prompts/a%20b%2Fc/results?classification=x%20y", ""},
      {"delete prompt result", [&](TServiceClient& c) { c.DeletePromptResult(L"Pr\u00FC" L"fung", L"classified", L"Pr\u00FC" L"fung - x.txt"); },
       "POST", "/prompts/Pr%C3%BCfung/results/delete", R"({"name":"Pr\u00FCfung - x.txt","classification":"classified"})"},
      {"open at page", [&](TServiceClient& c) { c.OpenDocument(L"C:\\d\\a.pdf", 3); },
       "POST", "/open", R"({"path":"C:\\d\\a.pdf","page":3})"},
      {"open, page 0", [&](TServiceClient& c) { c.OpenDocument(L"C:\\d\\a.pdf", 0); },
       "POST", "/open", R"({"path":"C:\\d\\a.pdf"})"},
      {"open, negative page", [&](TServiceClient& c) { c.OpenDocument(L"a.pdf", -2); },
       "POST", "/open", R"({"path":"a.pdf"})"},
      {"library list", [&](TServiceClient& c) { c.LibraryList(L"Offen/sub", items); },
       "POST", "/library/list", R"({"path":"Offen/sub"})"},
      {"library list, listing", [&](TServiceClient& c) { c.LibraryList(L"Offen/Ü b", entries); },
       "POST", "/library/list", R"({"path":"Offen/\u00DC b"})"},
      {"library resolve", [&](TServiceClient& c) { c.LibraryResolve(L"Offen/\u00DC.txt", text); },
       "POST", "/library/resolve", R"({"path":"Offen/\u00DC.txt"})"},
      {"library add folder", [&](TServiceClient& c) { c.LibraryAddFolder(L"Eingestuft/neu"); },
       "POST", "/library/folders", R"({"path":"Eingestuft/neu"})"},
      {"library add files", [&](TServiceClient& c) { c.LibraryAddFiles({"C:\\a.txt", "D:\\\xC3\xBC.txt"}, {"Offen/a.txt", "Offen/\xC3\xBC.txt"}); },
       "POST", "/library/files",
       R"({"items":[{"path":"Offen/a.txt","source":"C:\\a.txt"},{"path":"Offen/\u00FC.txt","source":"D:\\\u00FC.txt"}]})"},
      {"library remove folder", [&](TServiceClient& c) { c.LibraryRemoveFolder(L"Offen/alt"); },
       "POST", "/library/folders/delete", R"({"path":"Offen/alt"})"},
      {"library remove file", [&](TServiceClient& c) { c.LibraryRemoveFile(L"Offen/a \"b\".txt"); },
       "POST", "/library/files/delete", R"({"path":"Offen/a \"b\".txt"})"},
  };
  // Each case runs against an empty request log, so the count below covers only that case's call.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    Reset();
    // An answer of "{}" is enough for the request to be recorded. What the client makes of it does
    // not matter here.
    Answer(k.route, "{}");
    k.call(C());
    nlohmann::json reqs = Requests();
    // Exactly one request: a call that retries or sends a second request fails here.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]["method"], k.method);
    EXPECT_EQ(reqs[0]["route"], k.route);
    EXPECT_EQ(reqs[0]["body"].get<std::string>(), k.body);
    if (std::string(k.method) == "POST") {
      bool json = false;
      // The header name is matched in two spellings because header case may vary. If both appear,
      // the last one seen decides.
      for (auto& [name, value] : reqs[0]["headers"].items())
        if (name == "Content-Type" || name == "content-type") json = value == "application/json";
      EXPECT_TRUE(json) << reqs[0]["headers"].dump();
    }
  }
}

// LibraryAddFiles with lists of different lengths, or with two empty lists, returns false before
// sending anything and leaves the previous error text as it was.
TEST_F(Routes, LibraryAddFilesWithUnmatchedListsSendsNothing) {
  // An array body has no "prompts" member, so Prompts fails and sets a known non-empty LastError
  // for comparison below.
  Answer("/prompts", "[]");
  TPromptInfos p;
  ASSERT_FALSE(C().Prompts(p));  // leaves a failure text behind
  const std::wstring before = C().LastError();
  ASSERT_FALSE(before.empty());
  const std::pair<TStringList, TStringList> cases[] = {
      {{"C:\\a", "C:\\b"}, {"Offen/a", "Offen/b", "Offen/c"}},
      {{"C:\\a", "C:\\b", "C:\\c"}, {"Offen/a", "Offen/b"}},
      {{}, {}},
  };
  // Clearing here keeps the /prompts request out of the final count and removes its script.
  Reset();
  for (const auto& [local, remote] : cases) {
    EXPECT_FALSE(C().LibraryAddFiles(local, remote));
    // The text is unchanged, so the local refusal sets no message of its own.
    EXPECT_EQ(C().LastError(), before);
  }
  EXPECT_EQ(Requests().size(), 0u);
}

// ---------------------------------------------------------------- reading

TEST_F(Routes, HitFieldsAndDefaults) {
  // Three hits: one with every field, one empty, and one with every field of the wrong type. The
  // wrong types fall back to the same defaults as missing fields and do not fail the request. The
  // unknown "extra" member is ignored.
  Answer("/search/1/results", R"({"results":[
    {"name":"Plan.pdf","path":"Z:\\a\\Plan.pdf","snippet":"Budget \u00FCber","version":"v2","doctype":"pdf",
     "score":0.75,"page":3,"mtime":1709290800.5,"confidential":true,"copies":2,
     "paths":["Z:\\a\\Plan.pdf","Z:\\b\\Plan.pdf"],"extra":{"x":[1]}},
    {},
    {"name":5,"path":null,"snippet":[],"score":"1","page":"3","mtime":"x","confidential":"true","copies":null}
  ]})");
  TSearchHits h;
  ASSERT_TRUE(C().SearchResults(1, h));
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].Name, L"Plan.pdf");
  EXPECT_EQ(h[0].Path, L"Z:\\a\\Plan.pdf");
  EXPECT_EQ(h[0].Snippet, L"Budget \u00FCber");
  EXPECT_EQ(h[0].Version, L"v2");
  EXPECT_EQ(h[0].DocType, L"pdf");
  EXPECT_DOUBLE_EQ(h[0].Score, 0.75);
  EXPECT_EQ(h[0].Page, 3);
  EXPECT_DOUBLE_EQ(h[0].MTime, 1709290800.5);
  EXPECT_TRUE(h[0].Confidential);
  EXPECT_EQ(h[0].Copies, 2);
  // The hit's own path is left out of "paths", leaving one other path.
  EXPECT_EQ(h[0].OtherPaths, L"Z:\\b\\Plan.pdf");
  // Hits 1 and 2 must read identically: empty texts, zero numbers, and Copies defaulting to 1
  // rather than 0.
  for (size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h[i].Name, L"");
    EXPECT_EQ(h[i].Path, L"");
    EXPECT_EQ(h[i].Snippet, L"");
    EXPECT_EQ(h[i].Score, 0);
    EXPECT_EQ(h[i].Page, 0);
    EXPECT_EQ(h[i].MTime, 0);
    EXPECT_FALSE(h[i].Confidential);
    EXPECT_EQ(h[i].Copies, 1);
    EXPECT_EQ(h[i].OtherPaths, L"");
  }
}

// One answer, one hit per number token, for both 32-bit fields.
TEST_F(Routes, Int32FieldsRoundHalfToEvenAndRejectOutOfRange) {
  // Page and Copies take numbers rounded half to even and must fit int32. Anything else leaves the
  // default (0 for Page, 1 for Copies) without failing the request.
  struct Case {
    const char* token;
    bool fits;
    int32_t value;
  };
  // Rounding examples: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2, 0.5 gives 0. The range check comes
  // after rounding, so 2147483647.4 fits while 2147483647.5 does not. Exponent forms count as
  // numbers: 1.5e1 gives 15, and 1e10 is out of range.
  const Case cases[] = {
      {"7", true, 7},           {"2.5", true, 2},          {"3.5", true, 4},
      {"-2.5", true, -2},       {"-3.5", true, -4},        {"0.5", true, 0},
      {"2.4999", true, 2},      {"1.5e1", true, 15},       {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int32_t>::min()},
      {"2147483647.4", true, 2147483647},
      {"2147483647.5", false, 0},  // rounds to 2^31
      {"2147483648", false, 0}, {"-2147483649", false, 0}, {"5000000000", false, 0},
      {"18446744073709551615", false, 0},                  {"1e10", false, 0},
      {"true", false, 0},
      {"\"7\"", false, 0},      {"[7]", false, 0},         {"null", false, 0},
  };
  // One hit per case, in table order, with the same token in both fields, so hit i answers case i.
  std::string body = R"({"results":[)";
  for (size_t i = 0; i < std::size(cases); ++i)
    body += std::string(i ? "," : "") + R"({"page":)" + cases[i].token + R"(,"copies":)" + cases[i].token + "}";
  Answer("/search/2/results", body + "]}");
  TSearchHits h;
  ASSERT_TRUE(C().SearchResults(2, h)) << WideToUtf8(C().LastError());
  ASSERT_EQ(h.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].token);
    // Out-of-range and non-numeric tokens give each field its own default.
    EXPECT_EQ(h[i].Page, cases[i].fits ? cases[i].value : 0);
    EXPECT_EQ(h[i].Copies, cases[i].fits ? cases[i].value : 1);
  }
}

// Search ids are read as int64 with halves rounded to even (5000000000.5 gives 5000000000,
// 5000000001.5 gives 5000000002). Values outside int64 and non-numbers give 0.
TEST_F(Routes, Int64IdsStayWhole) {
  struct Case {
    const char* token;
    int64_t id;
  };
  const Case cases[] = {
      {"5000000000", 5000000000LL},
      {"5000000000.5", 5000000000LL},
      {"5000000001.5", 5000000002LL},
      {"-5000000000", -5000000000LL},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", 0},
      {"18446744073709551615", 0},
      {"9223372036854775807.0", 0},  // the double is 2^63
      {"-9.3e18", 0},
      {"\"5000000000\"", 0},
      {"false", 0},
      {"null", 0},
  };
  // Each search also carries a distinct name, s0, s1 and so on, so the order of entries and their
  // pairing with ids can be checked.
  std::string body = R"({"searches":[)";
  for (size_t i = 0; i < std::size(cases); ++i)
    body += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) + R"(","id":)" + cases[i].token + "}";
  Answer("/searches", body + "]}");
  TRecentSearches s;
  ASSERT_TRUE(C().RecentSearches(s)) << WideToUtf8(C().LastError());
  ASSERT_EQ(s.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].token);
    EXPECT_EQ(s[i].Name, L"s" + std::to_wstring(i));
    EXPECT_EQ(s[i].Id, cases[i].id);
  }
}

// Score and MTime accept any JSON number, integers beyond int64 included, converted to double.
// Strings and null give 0.
TEST_F(Routes, FloatFieldsTakeAnyNumber) {
  const std::pair<const char*, double> cases[] = {
      {"0.25", 0.25}, {"5", 5.0}, {"-1e308", -1e308}, {"18446744073709551615", 18446744073709551615.0},
      {"\"0.5\"", 0},  {"null", 0},
  };
  std::string body = R"({"results":[)";
  for (size_t i = 0; i < std::size(cases); ++i)
    body += std::string(i ? "," : "") + R"({"score":)" + cases[i].first + R"(,"mtime":)" + cases[i].first + "}";
  Answer("/search/3/results", body + "]}");
  TSearchHits h;
  ASSERT_TRUE(C().SearchResults(3, h)) << WideToUtf8(C().LastError());
  ASSERT_EQ(h.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    // Exact equality holds because the client and the table convert the same decimal text to a
    // double.
    EXPECT_EQ(h[i].Score, cases[i].second);
    EXPECT_EQ(h[i].MTime, cases[i].second);
  }
}

// Search takes search_id, name and results from one answer and replaces all three out-values. The
// two prepared hits give way to the single answered one.
TEST_F(Routes, SearchReadsIdNameAndHits) {
  Answer("/search", R"({"search_id":5000000000,"name":"budget \u00FC","results":[{"name":"a.txt"}],"total":1})");
  int64_t id = 9;
  std::wstring name = L"old";
  TSearchHits hits(2);
  ASSERT_TRUE(C().Search(L"budget", L"semantic", -1, 50, L"null", true, id, name, hits));
  EXPECT_EQ(id, 5000000000LL);
  EXPECT_EQ(name, L"budget \u00FC");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Name, L"a.txt");

  // Without "results" nothing of the answer is kept.
  Answer("/search", R"({"search_id":5,"name":"n"})");
  // Without "results" the call fails and resets id, name and hits, even though search_id and name
  // were present in the answer.
  EXPECT_FALSE(C().Search(L"budget", L"semantic", -1, 50, L"null", true, id, name, hits));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(name, L"");
  EXPECT_TRUE(hits.empty());
  EXPECT_FALSE(C().LastError().empty());
}

// Prompts default Kind to "generic", MinFiles to 1 and MaxFiles to 10. Wrong types count as
// missing, except that 1.5 still rounds half to even to 2. A MinFiles above MaxFiles is kept as
// sent.
TEST_F(Routes, PromptsResultFilesAndLibraryItems) {
  Answer("/prompts", R"({"prompts":[
    {"name":"Pr\u00FCfung"},
    {"name":"Vergleich","description":"d","kind":"compare","min_files":2,"max_files":1},
    {"kind":null,"min_files":"2","max_files":1.5}]})");
  TPromptInfos p;
  ASSERT_TRUE(C().Prompts(p));
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].Name, L"Pr\u00FC" L"fung");
  EXPECT_EQ(p[0].Kind, L"generic");
  EXPECT_EQ(p[0].MinFiles, 1);
  EXPECT_EQ(p[0].MaxFiles, 10);
  EXPECT_EQ(p[1].Description, L"d");
  EXPECT_EQ(p[1].Kind, L"compare");
  EXPECT_EQ(p[1].MinFiles, 2);
  EXPECT_EQ(p[1].MaxFiles, 1);
  EXPECT_EQ(p[2].Kind, L"generic");
  EXPECT_EQ(p[2].MinFiles, 1);
  EXPECT_EQ(p[2].MaxFiles, 2);

  Answer("/prompts/Pr%C3%BCfung/results?classification=open",
         R"({"results":[{"name":"r.txt","path":"Z:\\r.txt","size":5000000000,"mtime":1.5},{}]})");
  TResultFiles r;
  ASSERT_TRUE(C().PromptResults(L"Pr\u00FC" L"fung", L"open", r));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Name, L"r.txt");
  EXPECT_EQ(r[0].Path, L"Z:\\r.txt");
  EXPECT_EQ(r[0].Size, 5000000000LL);
  EXPECT_EQ(r[0].MTime, 1.5);
  EXPECT_EQ(r[1].Name, L"");
  EXPECT_EQ(r[1].Size, 0);

  // IsDir is set only when "type" is exactly the string "folder". "Folder", a missing type, and
  // true all read as files.
  Answer("/library/list", R"({"items":[
    {"name":"sub","type":"folder","size":0},
    {"name":"Sub","type":"Folder"},
    {"name":"a.txt","source":"Z:\\a.txt","type":"file","size":5000000000,"mtime":2.5},
    {"name":"b"},
    {"name":"c","type":true}]})");
  TLibraryItems it;
  ASSERT_TRUE(C().LibraryList(L"Offen", it));
  ASSERT_EQ(it.size(), 5u);
  const bool dirs[] = {true, false, false, false, false};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(it[i].IsDir, dirs[i]) << i;
  EXPECT_EQ(it[2].Source, L"Z:\\a.txt");
  EXPECT_EQ(it[2].Size, 5000000000LL);
  EXPECT_EQ(it[2].MTime, 2.5);
}

// The listing's form of the same answers: a hit is a file of size 0 with its
// name and time; a library entry keeps its size, time and folder flag.
TEST_F(Routes, ListingFormKeepsWhatTheEntriesShow) {
  // In the listing form, duplicate keys keep the last value: the fourth hit reads its name as the
  // second name and its mtime from null, which gives 0. Size and type in a hit are ignored.
  Answer("/search/1/results", R"({"results":[
    {"name":"Plan.pdf","path":"Z:\\a\\Plan.pdf","snippet":"Budget \u00FCber","size":7,"type":"folder",
     "mtime":1709290800.5,"paths":["Z:\\b\\Plan.pdf"]},
    {},
    {"name":5,"mtime":"x"},
    {"name":"a","name":"b\u00FC","mtime":2,"mtime":null}
  ]})");
  // The stale entry must be gone, leaving exactly the four hits.
  TListEntries e = Stale();
  ASSERT_TRUE(C().SearchResults(1, e));
  ASSERT_EQ(e.size(), 4u);
  const std::pair<std::wstring, double> hits[] = {
      {L"Plan.pdf", 1709290800.5}, {L"", 0}, {L"", 0}, {L"b\u00FC", 0}};
  for (size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e.WideName(i), hits[i].first);
    EXPECT_EQ(e[i].MTime, hits[i].second);
    EXPECT_EQ(e[i].Size, 0);
    EXPECT_FALSE(e[i].IsDir());
  }

  // Library entries keep negative size and mtime as given. The duplicate "type" resolves to its
  // last value, "file". A string size reads as 0.
  Answer("/library/list", R"({"items":[
    {"name":"sub","type":"folder","size":3},
    {"name":"Sub","type":"Folder"},
    {"name":"a.txt","source":"Z:\\a.txt","type":"file","size":5000000000,"mtime":2.5},
    {"name":"c","type":true,"size":-5,"mtime":-1},
    {"name":"d","type":"folder","type":"file","size":"9"}]})");
  // The same listing is reused, so the count of 5 also shows the earlier four hits were replaced,
  // not appended to.
  ASSERT_TRUE(C().LibraryList(L"Offen", e));
  ASSERT_EQ(e.size(), 5u);
  const struct {
    const wchar_t* name;
    bool dir;
    int64_t size;
    double mtime;
  } items[] = {{L"sub", true, 3, 0}, {L"Sub", false, 0, 0}, {L"a.txt", false, 5000000000LL, 2.5},
               {L"c", false, -5, -1}, {L"d", false, 0, 0}};
  for (size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e.WideName(i), items[i].name);
    EXPECT_EQ(e[i].IsDir(), items[i].dir);
    EXPECT_EQ(e[i].Size, items[i].size);
    EXPECT_EQ(e[i].MTime, items[i].mtime);
  }
}

TEST_F(Routes, JobStatusAndCreateJob) {
  // estimated_tokens is read as int64, so 5000000000 survives.
  Answer("/jobs/42", R"({"status":"needs_confirmation","message":"m","result_path":"Z:\\x.txt","estimated_tokens":5000000000})");
  std::wstring status, message, path;
  int64_t tokens = 1;
  ASSERT_TRUE(C().JobStatus(42, status, message, path, tokens));
  EXPECT_EQ(status, L"needs_confirmation");
  EXPECT_EQ(message, L"m");
  EXPECT_EQ(path, L"Z:\\x.txt");
  EXPECT_EQ(tokens, 5000000000LL);
  Answer("/jobs/43", R"({"status":5})");
  // Every out-value is overwritten from the new answer: a numeric status reads as empty, and the
  // missing tokens give 0 rather than keeping 5000000000.
  ASSERT_TRUE(C().JobStatus(43, status, message, path, tokens));
  EXPECT_EQ(status, L"");
  EXPECT_EQ(tokens, 0);

  struct Case {
    const char* label;
    int httpStatus;
    const char* body;
    bool ok;
    int64_t id;
    const wchar_t* status;
    const wchar_t* error;  // nullptr: any non-empty text
  };
  // CreateJob fails on a status of exactly "error" (lower case only), with the answer's message,
  // possibly empty, as LastError. The id is still read from such a 200 body. A status of 400 or
  // more leaves id 0 and status empty whatever the body holds. A body that is not an object fails
  // as well.
  const Case cases[] = {
      {"queued", 200, R"({"id":5000000000,"status":"queued"})", true, 5000000000LL, L"queued", L""},
      {"other case of error", 200, R"({"id":3,"status":"Error","message":"x"})", true, 3, L"Error", L""},
      {"error with message", 200, R"({"id":4,"status":"error","message":"quota"})", false, 4, L"error", L"quota"},
      {"error without message", 200, R"({"status":"error"})", false, 0, L"error", L""},
      {"refused with 400", 400, R"({"status":"error","message":"refused"})", false, 0, L"", L"refused"},
      {"refused with 500, queued", 500, R"({"id":9,"status":"queued"})", false, 0, L"", nullptr},
      {"no id, no status", 200, R"({})", true, 0, L"", L""},
      {"not an object", 200, R"(["queued"])", false, 0, L"", nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    Answer("/jobs", k.body, k.httpStatus);
    // The out-values are preset to values no case expects, so each case shows they were
    // overwritten.
    int64_t id = 77;
    std::wstring st = L"old";
    EXPECT_EQ(C().CreateJob(L"Vergleich", L"open", {"C:\\a.txt"}, id, st), k.ok);
    EXPECT_EQ(id, k.id);
    EXPECT_EQ(st, k.status);
    if (k.error) EXPECT_EQ(C().LastError(), k.error);
    else EXPECT_FALSE(C().LastError().empty());
  }
}

// Each flag route succeeds only when the status is below 400 and the named member is JSON true. A
// false, a string "true", a 1 or a missing member fails without error text. Statuses of 400 and
// above, a non-object body, and an empty 404 body fail with text. An empty 201 body fails without
// text.
TEST_F(Routes, FlagRoutesReportTheServicesBoolean) {
  struct Method {
    const char* route;
    const char* member;
    std::function<bool(TServiceClient&)> call;
  };
  const Method methods[] = {
      {"/searches/delete", "removed", [](TServiceClient& c) { return c.DeleteSearch(1); }},
      {"/jobs/1/confirm", "confirmed", [](TServiceClient& c) { return c.ConfirmJob(1); }},
      {"/jobs/1/cancel", "cancelled", [](TServiceClient& c) { return c.CancelJob(1); }},
      {"/prompts/P/results/delete", "removed", [](TServiceClient& c) { return c.DeletePromptResult(L"P", L"open", L"r.txt"); }},
      {"/open", "opened", [](TServiceClient& c) { return c.OpenDocument(L"a.pdf", 2); }},
      {"/library/folders/delete", "removed", [](TServiceClient& c) { return c.LibraryRemoveFolder(L"Offen/x"); }},
      {"/library/files/delete", "removed", [](TServiceClient& c) { return c.LibraryRemoveFile(L"Offen/x.txt"); }},
  };
  struct Answer_ {
    int status;
    std::string pattern;  // "%" stands for the member's name
    bool ok;
    bool errorText;
  };
  const Answer_ answers[] = {
      // A refusal is never a success, whatever the body says.
      {200, R"({"%":true})", true, false},   {400, R"({"%":true})", false, true},
      {200, R"({"%":false})", false, false}, {200, R"({"%":"true"})", false, false},
      {200, R"({"%":1})", false, false},     {200, R"({})", false, false},
      {200, R"([true])", false, true},       {404, "", false, true},
      {399, R"({"%":true})", true, false},   {201, "", false, false},
  };
  for (const auto& m : methods) {
    for (const auto& a : answers) {
      std::string body = a.pattern;
      // Only the first '%' is replaced with the member's name. The patterns hold at most one.
      if (auto at = body.find('%'); at != std::string::npos) body.replace(at, 1, m.member);
      SCOPED_TRACE(std::string(m.route) + " " + std::to_string(a.status) + " " + body);
      Answer(m.route, body, a.status);
      EXPECT_EQ(m.call(C()), a.ok);
      // The error text is checked too, so a failure that leaves text behind differs from one that
      // does not.
      EXPECT_EQ(!C().LastError().empty(), a.errorText) << WideToUtf8(C().LastError());
    }
  }
}

// LibraryResolve succeeds only when "source" is a non-empty string. In every failing case the
// out-value is emptied rather than left as "old".
TEST_F(Routes, LibraryResolveNeedsASource) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"source":"Z:\\lib\\a.txt"})", true}, {R"({"source":""})", false}, {R"({})", false},
      {R"({"source":5})", false},               {R"([])", false},
  };
  for (const auto& [body, ok] : cases) {
    SCOPED_TRACE(body);
    Answer("/library/resolve", body);
    std::wstring src = L"old";
    EXPECT_EQ(C().LibraryResolve(L"Offen/a.txt", src), ok);
    EXPECT_EQ(src, ok ? L"Z:\\lib\\a.txt" : L"");
  }
}

TEST_F(Routes, AddRoutesReadNothing) {
  // Add routes succeed on any status below 400 with a non-empty body, whatever it holds: an object
  // carrying "detail" at 201, an array, or an "error" member at 399.
  Answer("/library/folders", R"({"detail":"exists"})", 201);
  EXPECT_TRUE(C().LibraryAddFolder(L"Offen/x"));
  Answer("/library/folders", "[]");
  EXPECT_TRUE(C().LibraryAddFolder(L"Offen/x"));
  Answer("/library/folders", "", 500);
  EXPECT_FALSE(C().LibraryAddFolder(L"Offen/x"));
  // An empty body at 200 still fails, and the empty LastError checked next shows this failure
  // leaves no text, even after the 500 failure just before.
  Answer("/library/folders", "");
  EXPECT_FALSE(C().LibraryAddFolder(L"Offen/x"));
  EXPECT_EQ(C().LastError(), L"");
  Answer("/library/files", R"({"error":"x"})", 399);
  EXPECT_TRUE(C().LibraryAddFiles({"C:\\a"}, {"Offen/a"}));
}

// A status of 400 or more fails the request: its text is what the body says
// ("message", then "error", then "detail"), else the status.
TEST_F(Routes, RefusalsFailWithTheServicesReason) {
  struct Route {
    const char* route;
    std::function<bool(TServiceClient&)> call;
  };
  // Both add routes, CreateJob, and both forms of the two list routes share the same refusal
  // handling.
  const Route routes[] = {
      {"/library/files", [](TServiceClient& c) { return c.LibraryAddFiles({"C:\\a.txt"}, {"Offen/a.txt"}); }},
      {"/library/folders", [](TServiceClient& c) { return c.LibraryAddFolder(L"Offen/neu"); }},
      {"/jobs", [](TServiceClient& c) {
         int64_t id = 0;
         std::wstring status;
         return c.CreateJob(L"Vergleich", L"open", {"C:\\a.txt"}, id, status);
       }},
      {"/search/8/results", [](TServiceClient& c) { TSearchHits h; return c.SearchResults(8, h); }},
      {"/library/list", [](TServiceClient& c) { TLibraryItems i; return c.LibraryList(L"Offen", i); }},
      {"/search/8/results", [](TServiceClient& c) { TListEntries e; return c.SearchResults(8, e); }},
      {"/library/list", [](TServiceClient& c) { TListEntries e; return c.LibraryList(L"Offen", e); }},
  };
  struct Refusal {
    int status;
    const char* body;
    const wchar_t* text;  // nullptr: the status text, naming the status
  };
  // The order of precedence is shown by these cases. "message" beats "error", which beats
  // "detail", and an empty message is skipped ("D" wins). A non-string detail, a non-object body,
  // an empty body or HTML falls back to a text naming the status, as does an object whose only
  // members are ones a success would read.
  const Refusal refusals[] = {
      {400, R"({"detail":"disk full"})", L"disk full"},
      {500, R"({"detail":"disk full"})", L"disk full"},
      {507, R"({"detail":"disk full","error":"E","message":"M"})", L"M"},
      {400, R"({"detail":"D","error":"E"})", L"E"},
      {500, R"({"message":"","detail":"D"})", L"D"},
      {500, R"({"detail":5})", nullptr},
      {500, R"(["disk full"])", nullptr},
      {503, "", nullptr},
      {400, "<html>busy</html>", nullptr},
      {404, R"({"items":[],"results":[],"status":"queued"})", nullptr},
  };
  for (const auto& r : routes) {
    for (const auto& f : refusals) {
      SCOPED_TRACE(std::string(r.route) + " " + std::to_string(f.status) + " " + f.body);
      Answer(r.route, f.body, f.status);
      EXPECT_FALSE(r.call(C()));
      if (f.text) {
        EXPECT_EQ(C().LastError(), f.text);
      } else {
        // Only the presence of the status number is checked, not the exact wording.
        EXPECT_NE(C().LastError().find(std::to_wstring(f.status)), std::wstring::npos)
            << WideToUtf8(C().LastError());
      }
    }
  }
}

// ---------------------------------------------------------------- malformed answers

TEST_F(Routes, RequiredArraysFailTheRequest) {
  // Each list route fails when its array is missing, not an array, or holds any element that is
  // not an object. On failure it leaves no records behind and sets LastError. The member name must
  // match exactly, so "Results" and the name with an extra "s" do not count.
  struct Method {
    const char* label;
    const char* route;
    const char* member;
    std::function<bool(TServiceClient&, size_t&)> call;  // out: records left behind
  };
  const Method methods[] = {
      {"Search", "/search", "results",
       [](TServiceClient& c, size_t& n) {
         int64_t id = 9;
         std::wstring name = L"old";
         TSearchHits h(3);
         bool ok = c.Search(L"q", L"exact", -1, 50, L"null", false, id, name, h);
         // For Search, the count also includes a leftover id or name, so all three out-values must
         // be reset for it to reach 0.
         n = h.size() + (id != 0) + !name.empty();
         return ok;
       }},
      {"SearchResults", "/search/1/results", "results",
       [](TServiceClient& c, size_t& n) { TSearchHits h(3); bool ok = c.SearchResults(1, h); n = h.size(); return ok; }},
      {"RecentSearches", "/searches", "searches",
       [](TServiceClient& c, size_t& n) { TRecentSearches s(3); bool ok = c.RecentSearches(s); n = s.size(); return ok; }},
      {"Prompts", "/prompts", "prompts",
       [](TServiceClient& c, size_t& n) { TPromptInfos p(3); bool ok = c.Prompts(p); n = p.size(); return ok; }},
      {"PromptResults", "/prompts/P/results?classification=open", "results",
       [](TServiceClient& c, size_t& n) { TResultFiles r(3); bool ok = c.PromptResults(L"P", L"open", r); n = r.size(); return ok; }},
      {"LibraryList", "/library/list", "items",
       [](TServiceClient& c, size_t& n) { TLibraryItems i(3); bool ok = c.LibraryList(L"Offen", i); n = i.size(); return ok; }},
      {"SearchResults, listing", "/search/1/results", "results",
       [](TServiceClient& c, size_t& n) { TListEntries e = Stale(); bool ok = c.SearchResults(1, e); n = e.size(); return ok; }},
      {"LibraryList, listing", "/library/list", "items",
       [](TServiceClient& c, size_t& n) { TListEntries e = Stale(); bool ok = c.LibraryList(L"Offen", e); n = e.size(); return ok; }},
  };
  // "%" stands for the array's name.
  const char* bad[] = {
      R"([])",          R"("text")",        R"(5)",            R"(null)",
      R"({})",          R"({"%":null})",    R"({"%":{}})",     R"({"%":"x"})",
      R"({"%":[1]})",   R"({"%":[{},null]})", R"({"%":[{},[]]})", R"({"%":[{},"x"]})",
      R"({"Results":[],"%s":[]})",
  };
  for (const auto& m : methods) {
    for (const char* pattern : bad) {
      std::string body = pattern;
      if (auto at = body.find('%'); at != std::string::npos) body.replace(at, 1, m.member);
      SCOPED_TRACE(std::string(m.label) + " " + body);
      Answer(m.route, body);
      // Preset to 99 so a call path that never writes the count cannot pass as 0.
      size_t left = 99;
      EXPECT_FALSE(m.call(C(), left));
      EXPECT_EQ(left, 0u);
      EXPECT_FALSE(C().LastError().empty());
    }
    SCOPED_TRACE(m.label);
    // Control case: an empty array is a success with no records, stale or new.
    Answer(m.route, std::string(R"({")") + m.member + R"(":[]})");
    size_t left = 99;
    EXPECT_TRUE(m.call(C(), left));
    EXPECT_EQ(left, 0u);
  }
}

// OtherPaths joins with "; " every entry of "paths" that is not exactly equal to the hit's "path".
// Duplicates among the others are kept, case and trailing blanks count, and a missing path
// excludes the empty string. Numbers and booleans are written as their JSON text. A non-array
// "paths", or any null, object or array inside it, fails the whole request.
TEST_F(Routes, OtherPathsOfAHit) {
  struct Case {
    const char* hit;
    bool ok;
    const wchar_t* other;
  };
  const Case cases[] = {
      {R"({"path":"A","paths":["A","B","A","C","B"]})", true, L"B; C; B"},
      {R"({"path":"A","paths":["A"]})", true, L""},
      {R"({"path":"A"})", true, L""},
      {R"({"path":"A","paths":[]})", true, L""},
      {R"({"path":"a","paths":["A","a "]})", true, L"A; a "},
      {R"({"paths":["","x"]})", true, L"x"},
      {R"({"path":"A","paths":[1,true,false,2.5,-3,"A",5000000000]})", true, L"1; true; false; 2.5; -3; 5000000000"},
      {R"({"path":"A","paths":"A"})", false, nullptr},
      {R"({"path":"A","paths":null})", false, nullptr},
      {R"({"path":"A","paths":5})", false, nullptr},
      {R"({"path":"A","paths":{}})", false, nullptr},
      {R"({"path":"A","paths":["B",null]})", false, nullptr},
      {R"({"path":"A","paths":[{}]})", false, nullptr},
      {R"({"path":"A","paths":[["B"]]})", false, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.hit);
    // The bad hit comes second: nothing of the first may be kept either.
    Answer("/search/4/results", std::string(R"({"results":[{"name":"first"},)") + k.hit + "]}");
    // Starts with one prepared hit, so a failure must also remove records that predate the call.
    TSearchHits h(1);
    ASSERT_EQ(C().SearchResults(4, h), k.ok);
    if (k.ok) {
      ASSERT_EQ(h.size(), 2u);
      EXPECT_EQ(h[1].OtherPaths, k.other);
    } else {
      EXPECT_TRUE(h.empty());
      EXPECT_FALSE(C().LastError().empty());
    }
    // The listing keeps no paths, yet fails on the same ones.
    TListEntries e = Stale();
    ASSERT_EQ(C().SearchResults(4, e), k.ok);
    EXPECT_EQ(e.size(), k.ok ? 2u : 0u);
  }
}

// Deep nesting, unclosed input, malformed UTF-8, a lone surrogate escape, a cut-off body and
// numbers beyond double range must each fail the call, empty the out-values and set LastError, in
// the hit form, the listing form and Search alike.
TEST_F(Routes, HostileAnswersFailCleanly) {
  // 100000 nested arrays stand where the results array is expected.
  const std::string deepArrays = R"({"results":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // A single hit nested 100000 objects deep, each under key "a", inside an otherwise valid results
  // array.
  const std::string deepObjects = [] {
    std::string s = R"({"results":[)";
    for (int i = 0; i < 100000; ++i) s += R"({"a":)";
    s += "1";
    s += std::string(100000, '}');
    return s + "]}";
  }();
  const std::string unclosed = std::string(100000, '[');
  const std::pair<const char*, std::string> cases[] = {
      {"deep arrays", deepArrays},
      {"deep objects", deepObjects},
      {"unclosed", unclosed},
      {"invalid UTF-8", "{\"results\":[{\"name\":\"a\xFF\xFE" "b\"}]}"},
      {"overlong UTF-8", "{\"results\":[{\"name\":\"\xC0\xAF\"}]}"},
      {"lone surrogate escape", R"({"results":[{"name":"\uD800"}]})"},
      {"cut off", R"({"results":[{"name":"a")"},
      // The reader refuses numbers beyond a double's range outright.
      {"1e400 page", R"({"results":[{"page":1e400}],"search_id":1e400})"},
      {"-1e400 score", R"({"results":[{"score":-1e400}]})"},
  };
  for (const auto& [label, body] : cases) {
    SCOPED_TRACE(label);
    Answer("/search/5/results", body);
    TSearchHits h(1);
    EXPECT_FALSE(C().SearchResults(5, h));
    EXPECT_TRUE(h.empty());
    EXPECT_FALSE(C().LastError().empty());
    TListEntries e = Stale();
    EXPECT_FALSE(C().SearchResults(5, e));
    EXPECT_TRUE(e.empty());
    EXPECT_FALSE(C().LastError().empty());
    // The same body as a Search answer. Search runs through its own reading, so it is checked
    // separately.
    Answer("/search", body);
    int64_t id = 1;
    std::wstring name;
    EXPECT_FALSE(C().Search(L"q", L"exact", -1, 50, L"null", false, id, name, h));
    EXPECT_FALSE(C().LastError().empty());
  }
}

// One hit with a 50 MiB snippet must parse, keep the snippet whole and still read fields that
// follow it, all within a minute.
TEST_F(Routes, FiftyMegabyteAnswer) {
  // 50 * 1024 * 1024 = 52428800 bytes of 'x'.
  const size_t size = 50u * 1024u * 1024u;
  std::string body = R"({"results":[{"name":"big","snippet":")";
  body.append(size, 'x');
  body += R"(","paths":["Z:\\b"]}]})";
  // Sent plain, so the script holds 50 MiB rather than the roughly 67 MiB base64 would need.
  Answer("/search/6/results", body, 200, true);
  auto start = std::chrono::steady_clock::now();
  TSearchHits h;
  ASSERT_TRUE(C().SearchResults(6, h)) << WideToUtf8(C().LastError());
  ASSERT_EQ(h.size(), 1u);
  // The snippet is pure ASCII, so its wide length equals its byte count.
  EXPECT_EQ(h[0].Snippet.size(), size);
  EXPECT_EQ(h[0].OtherPaths, L"Z:\\b");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(Routes, FailedTransportClearsOutValues) {
  // A 404 fails even though the body holds a valid results array, and both out forms are emptied.
  Answer("/search/7/results", R"({"results":[{"name":"a"}]})", 404);
  TSearchHits h(2);
  EXPECT_FALSE(C().SearchResults(7, h));
  EXPECT_TRUE(h.empty());
  EXPECT_FALSE(C().LastError().empty());
  TListEntries e = Stale();
  EXPECT_FALSE(C().SearchResults(7, e));
  EXPECT_TRUE(e.empty());
  // An empty 200 body fails CreateJob and still resets id and status from their preset values.
  Answer("/jobs", "");
  int64_t id = 5;
  std::wstring st = L"x";
  EXPECT_FALSE(C().CreateJob(L"P", L"open", {}, id, st));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(st, L"");
}

}  // namespace
