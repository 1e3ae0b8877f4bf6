// Opening entries, the host's command line and local names, through the real
// plug-in DLL against the stand-in service and a stand-in dialog program.
#include "wfx_e2e.h"

namespace {

using namespace e2e;

// Outcome of one Execute call: the returned code, the remote path buffer as the plug-in left it,
// and the buffer's CanaryIntact() result, which every caller expects to stay true.
struct ExecResult {
  int code = 99;
  std::wstring remote;
  bool canary = false;
};

// Runs Execute on a zero-filled MAX_PATH buffer holding path, so the plug-in may rewrite the path
// in place. Tests read r.remote to see whether a jump (FS_EXEC_SYMLINK) rewrote it or the path was
// left alone.
ExecResult Exec(Plugin& p, const std::wstring& path, const std::wstring& verb) {
  Guarded<WCHAR> remote(MAX_PATH, 0);
  // copy writes no terminator. The zero fill supplies it as long as path is shorter than MAX_PATH,
  // which holds for every path given here.
  path.copy(remote.data(), path.size());
  // Execute takes a writable verb, so the const argument is copied first.
  std::wstring v = verb;
  ExecResult r;
  r.code = p.Execute(nullptr, remote.data(), v.data());
  r.remote = Text(remote.data(), MAX_PATH);
  r.canary = remote.CanaryIntact();
  return r;
}

// Outcome of GetLocalName: the returned BOOL (-1 when a local name was written, FALSE when
// refused), whether the whole buffer stayed as given, the text it holds, and the canary result.
struct LocalResult {
  BOOL result = 99;
  bool unchanged = false;
  std::wstring text;
  bool canary = false;
};

// maxLen sets both the buffer size and the length passed to the plug-in, so tests can offer too
// small a buffer on purpose.
LocalResult Local(Plugin& p, const std::wstring& path, int maxLen = MAX_PATH) {
  Guarded<WCHAR> b(maxLen, 0);
  // At most maxLen - 1 units are copied so the last slot stays 0. With maxLen 1 nothing is copied
  // and the buffer holds an empty string.
  path.copy(b.data(), std::min<size_t>(path.size(), maxLen - 1));
  // Snapshot of the whole buffer vector, so a refusal can be checked to have written nothing at
  // all, not merely to have kept the visible text.
  std::vector<WCHAR> before = b.buf;
  LocalResult r;
  r.result = p.GetLocalName(b.data(), maxLen);
  r.unchanged = before == b.buf;
  r.text = Text(b.data(), maxLen);
  r.canary = b.CanaryIntact();
  return r;
}

class Open : public ServiceTest {
 protected:
  // The base class must run first: it sets up svc_, whose URL the plug-in is built with. Each test
  // thus gets a fresh plug-in.
  void SetUp() override {
    ServiceTest::SetUp();
    plugin_ = std::make_unique<Plugin>(svc_->Url());
  }
  Plugin& P() { return *plugin_; }
  // The folder's entries as listed, folders marked with a trailing "/".
  std::vector<std::wstring> list(const std::wstring& path) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd{};
    HANDLE h = P().FindFirst(path.c_str(), &fd);
    // An invalid handle yields an empty list, so a failed listing and an empty folder look the
    // same here. Tests that must tell them apart call FindFirst themselves.
    if (h == INVALID_HANDLE_VALUE) return names;
    // do-while, because FindFirst already filled fd with the first entry. "/" is appended only
    // when the directory attribute is set.
    do names.push_back(fd.cFileName + std::wstring(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? L"/" : L""));
    while (P().FindNext(h, &fd));
    P().FindClose(h);
    return names;
  }
  std::unique_ptr<Plugin> plugin_;
};

// Only the word "open", in any ASCII case, on a hit asks the service (the search list and the
// search's results: two requests) and returns FS_EXEC_YOURSELF. "opened", "properties" and other
// commands return FS_EXEC_OK and ask nothing.
TEST_F(Open, VerbsIgnoreAsciiCase) {
  Searches({{{"name", "s"}, {"id", 7}}});
  Hits(7, {{{"name", "a.txt"}, {"path", "Z:\\doc\\a.txt"}}});
  const struct {
    std::wstring path, verb;
    int code;
    size_t requests;
  } cases[] = {
      {L"\\Searches\\s\\a.txt", L"open", FS_EXEC_YOURSELF, 2},
      {L"\\Searches\\s\\a.txt", L"OPEN", FS_EXEC_YOURSELF, 2},
      {L"\\Searches\\s\\a.txt", L"Open", FS_EXEC_YOURSELF, 2},
      {L"\\Searches\\s\\a.txt", L"properties", FS_EXEC_OK, 0},
      {L"\\Searches\\s\\a.txt", L"opened", FS_EXEC_OK, 0},
      {L"\\Library", L"Properties", FS_EXEC_OK, 0},
      {L"\\Library\\Open\\x.txt", L"chmod 644", FS_EXEC_OK, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path + L" / " + c.verb));
    // Clear and script again each round, so Routes() counts only this case's requests.
    svc_->Clear();
    Searches({{{"name", "s"}, {"id", 7}}});
    Hits(7, {{{"name", "a.txt"}, {"path", "Z:\\doc\\a.txt"}}});
    ExecResult r = Exec(P(), c.path, c.verb);
    EXPECT_EQ(r.code, c.code);
    // No case rewrites the path.
    EXPECT_EQ(r.remote, c.path);
    EXPECT_TRUE(r.canary);
    EXPECT_EQ(Routes().size(), c.requests);
    // An empty command line means no dialog program ran for this call.
    EXPECT_EQ(P().DialogCommandLine(), "");
  }
}

// WriteIni changes the language on disk only; root names follow it after the settings dialog runs
// and reloads. After "de", "\\Settings" is no longer an entry the plug-in handles. After switching
// back to "en", the German name opens settings once more before the reload restores "Settings".
TEST_F(Open, SettingsAndStatusRunTheDialogProgram) {
  // The settings window reloads the texts and the root names.
  P().WriteIni(svc_->Url(), "de");
  ExecResult r = Exec(P(), L"\\", L"Properties");
  EXPECT_EQ(r.code, FS_EXEC_OK);
  EXPECT_EQ(r.remote, L"\\");
  EXPECT_NE(P().DialogCommandLine().find("--mode settings --out "), std::string::npos);
  // After the reload the root shows German names, so the English one is no entry the plug-in
  // handles and the host is told to act itself.
  EXPECT_EQ(Exec(P(), L"\\Settings", L"open").code, FS_EXEC_YOURSELF);
  EXPECT_EQ(P().DialogCommandLine(), "");
  P().WriteIni(svc_->Url(), "en");
  EXPECT_EQ(Exec(P(), L"\\Einstellungen", L"open").code, FS_EXEC_OK);
  EXPECT_NE(P().DialogCommandLine().find("--mode settings"), std::string::npos);
  EXPECT_EQ(Exec(P(), L"\\Einstellungen", L"open").code, FS_EXEC_YOURSELF);
  // The verb is matched ignoring case here too.
  EXPECT_EQ(Exec(P(), L"\\Settings", L"oPEN").code, FS_EXEC_OK);
  EXPECT_NE(P().DialogCommandLine().find("--mode settings"), std::string::npos);
  EXPECT_EQ(Exec(P(), L"\\Status", L"OPEN").code, FS_EXEC_OK);
  EXPECT_NE(P().DialogCommandLine().find("--mode status"), std::string::npos);
  // Neither dialog mode asks the service anything.
  EXPECT_TRUE(Routes().empty());
}

// The command is "quote", then "search" or "suche" in any case, with or without a space after
// "quote", then the query with surrounding spaces and tabs trimmed. A missing or blank query, or
// any other word such as "searching", asks nothing and keeps the path.
TEST_F(Open, CommandLineSearch) {
  const struct {
    std::wstring verb;
    std::string query;  // empty: no search is made
  } cases[] = {
      {L"quote search budget", "budget"},
      {L"quotesearch budget", "budget"},
      {L"QUOTE   Search    Mixed Case Words  ", "Mixed Case Words"},
      {L"Quote SUCHE Vertrag", "Vertrag"},
      {L"quote suche \t x\t", "x"},
      {L"quote search", ""},
      {L"quote suche   ", ""},
      {L"quote searching budget", ""},
      {L"quote cd \\Library", ""},
      {L"quote", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.verb));
    svc_->Clear();
    // The answer's name, not the query, decides where the jump goes, so every case lands in
    // "\\Searches\\found".
    Answer("POST", "/search", {{"search_id", 9}, {"name", "found"}, {"results", json::array()}});
    ExecResult r = Exec(P(), L"\\Library", c.verb);
    EXPECT_TRUE(r.canary);
    if (c.query.empty()) {
      EXPECT_EQ(r.code, FS_EXEC_OK);
      EXPECT_EQ(r.remote, L"\\Library");
      EXPECT_TRUE(Routes().empty());
      continue;
    }
    // A made search makes the plug-in jump: the remote buffer is rewritten to the new search's
    // folder.
    EXPECT_EQ(r.code, FS_EXEC_SYMLINK);
    EXPECT_EQ(r.remote, L"\\Searches\\found");
    // Each command-line search here goes out in semantic mode with limit 50, carrying the trimmed
    // query.
    EXPECT_EQ(LastBody("/search"), R"({"query":")" + c.query + R"(","mode":"semantic","limit":50})");
  }
}

// The jump path is "\\Searches\\" plus the answer's name, cut so that it stays within 259 units
// and fits with its terminator in MAX_PATH.
TEST_F(Open, JumpPathAfterASearch) {
  const std::wstring prefix = L"\\Searches\\";
  // 300 units plus the 10-unit prefix exceed the limit, so the path keeps only its first 259
  // units.
  const std::wstring longName(300, L'n');
  // A pair that would be split by the cut at 259 units moves out whole.
  const std::wstring pairAtCut = std::wstring(258 - prefix.size(), L'p') + L"\U0001F600";
  const struct {
    std::wstring name, remote;
  } cases[] = {
      {L"", L"\\Searches\\"},
      {L"Budget 2024", L"\\Searches\\Budget 2024"},
      {longName, (prefix + longName).substr(0, 259)},
      {pairAtCut, prefix + pairAtCut.substr(0, pairAtCut.size() - 2)},
      // Where the search's folder shows: a NUL as its symbol; "." and ".."
      // get no folder, so the searches folder itself.
      {std::wstring(L"a\0b", 3), L"\\Searches\\a\u2400b"},
      {L".", L"\\Searches\\"},
      {L"..", L"\\Searches\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name).substr(0, 40));
    svc_->Clear();
    Answer("POST", "/search",
           {{"search_id", 3}, {"name", WideToUtf8(c.name)}, {"results", json::array()}});
    ExecResult r = Exec(P(), L"\\", L"quote search budget");
    EXPECT_EQ(r.code, FS_EXEC_SYMLINK);
    EXPECT_EQ(r.remote, c.remote);
    // Whatever the name, the path stays within 259 units.
    EXPECT_LE(r.remote.size(), 259u);
    EXPECT_TRUE(r.canary);
  }
  // A failed search leaves the path alone.
  for (const json& broken : {json::object(), json({{"results", nullptr}})}) {
    svc_->Clear();
    // Both broken bodies come with status 500. The search counts as failed, Execute returns
    // FS_EXEC_ERROR, and the buffer keeps "\\".
    Answer("POST", "/search", broken, 500);
    ExecResult r = Exec(P(), L"\\", L"quote search budget");
    EXPECT_EQ(r.code, FS_EXEC_ERROR);
    EXPECT_EQ(r.remote, L"\\");
  }
}

// Both the root entry and the one inside \Searches run the dialog in search mode. Its answer line
// holds tab-separated mode, query, similarity, recursive flag and a JSON folder list, ending in
// CRLF; each field lands in the request body as checked below.
TEST_F(Open, NewSearchEntryRunsTheSearchDialog) {
  for (const wchar_t* entry : {L"\\New search", L"\\Searches\\New search"}) {
    SCOPED_TRACE(WideToUtf8(entry));
    svc_->Clear();
    Answer("POST", "/search", {{"search_id", 4}, {"name", "Vertrag"}, {"results", json::array()}});
    P().DialogAnswer("exact\tVertrag\t40\tFalse\t[\"Offen\"]\r\n");
    ExecResult r = Exec(P(), entry, L"open");
    EXPECT_NE(P().DialogCommandLine().find("--mode search"), std::string::npos);
    EXPECT_EQ(r.code, FS_EXEC_SYMLINK);
    EXPECT_EQ(r.remote, L"\\Searches\\Vertrag");
    EXPECT_EQ(LastBody("/search"),
              R"({"query":"Vertrag","mode":"exact","min_similarity_percent":40,)"
              R"("folders":["Offen"],"recursive":false,"limit":50})");

    // Cancelled: nothing is searched.
    svc_->Clear();
    // An empty dialog answer counts as cancelled: FS_EXEC_OK, the path untouched and no request.
    P().DialogAnswer("");
    r = Exec(P(), entry, L"open");
    EXPECT_EQ(r.code, FS_EXEC_OK);
    EXPECT_EQ(r.remote, entry);
    EXPECT_TRUE(Routes().empty());
  }
  // The dialog's answer with a search that fails.
  svc_->Clear();
  // With only mode and query given the search is still sent, and its empty-object answer makes
  // Execute return FS_EXEC_ERROR.
  P().DialogAnswer("semantic\tbudget\r\n");
  Answer("POST", "/search", json::object());
  EXPECT_EQ(Exec(P(), L"\\New search", L"open").code, FS_EXEC_ERROR);
  // Clears the scripted dialog answer so none remains for a later dialog run.
  P().DialogAnswer("");
}

// Among these hits only Manual.PDF asks POST /open. zero.pdf has page 0, notes.txt is no PDF,
// ".pdf" is the extension alone, and "scan.pdf/part" does not end in it. missing.pdf is no hit at
// all, so it too asks nothing beyond the two lookups.
TEST_F(Open, PdfHitsOpenAtTheirPage) {
  const json hits = {
      {{"name", "Manual.PDF"}, {"path", "Z:\\doc\\Manual.pdf"}, {"page", 3}},
      {{"name", "zero.pdf"}, {"path", "Z:\\doc\\zero.pdf"}, {"page", 0}},
      {{"name", "notes.txt"}, {"path", "Z:\\doc\\notes.txt"}, {"page", 3}},
      {{"name", ".pdf"}, {"path", "Z:\\doc\\.pdf"}, {"page", 2}},
      {{"name", "scan.pdf/part"}, {"path", "Z:\\doc\\scan.pdf"}, {"page", 2}},
  };
  const struct {
    std::wstring hit;
    bool asksService;
  } cases[] = {
      {L"Manual.PDF", true}, {L"zero.pdf", false},      {L"notes.txt", false},
      {L".pdf", false},      {L"scan.pdf/part", false}, {L"missing.pdf", false},
  };
  for (bool opened : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(WideToUtf8(c.hit) + (opened ? " opened" : " not opened"));
      svc_->Clear();
      svc_->Config({{"opened", opened}});
      Searches({{{"name", "s"}, {"id", 5}}});
      Hits(5, hits);
      ExecResult r = Exec(P(), L"\\Searches\\s\\" + c.hit, L"open");
      // The service's "opened" setting decides the code. When it reports the file opened, the host
      // need do nothing (FS_EXEC_OK); otherwise, and for every hit that asks nothing, the host
      // opens the file itself.
      EXPECT_EQ(r.code, c.asksService && opened ? FS_EXEC_OK : FS_EXEC_YOURSELF);
      auto routes = Routes();
      if (c.asksService) {
        // Three requests: the search list, the search's results, then the open with path and page.
        ASSERT_EQ(routes.size(), 3u);
        EXPECT_EQ(routes[2], "POST /open");
        EXPECT_EQ(LastBody("/open"), R"({"path":"Z:\\doc\\Manual.pdf","page":3})");
      } else {
        EXPECT_EQ(routes, (std::vector<std::string>{"GET /searches", "GET /search/5/results"}));
      }
    }
  }
  // "/open" without an answer: the host opens the file.
  svc_->Clear();
  Searches({{{"name", "s"}, {"id", 5}}});
  Hits(5, hits);
  // A connection closed without an answer counts like "not opened": the host opens the file.
  svc_->Script({{"method", "POST"}, {"route", "/open"}, {"close_without_answer", true}});
  EXPECT_EQ(Exec(P(), L"\\Searches\\s\\Manual.PDF", L"open").code, FS_EXEC_YOURSELF);
}

TEST_F(Open, SearchesAndHitsAreFoundByName) {
  // The later of two searches with one name; the first of two hits with one name.
  Searches({{{"name", "dup"}, {"id", 1}},
            {{"name", "17"}, {"id", 3}},
            {{"name", "zero"}, {"id", 0}},
            {{"name", "dup"}, {"id", 2}}});
  Hits(1, {{{"name", "a.txt"}, {"path", "Z:\\one\\a.txt"}}});
  Hits(2, {{{"name", "a.txt"}, {"path", "Z:\\two\\a.txt"}}, {{"name", "a.txt"}, {"path", "Z:\\two\\b.txt"}}});
  Hits(3, {{{"name", "a.txt"}, {"path", "Z:\\three\\a.txt"}}});
  Hits(17, {{{"name", "a.txt"}, {"path", "Z:\\seventeen\\a.txt"}}});
  Hits(0, {{{"name", "a.txt"}, {"path", "Z:\\zero\\a.txt"}}});

  LocalResult dup = Local(P(), L"\\Searches\\dup\\a.txt");
  // -1 means the local name was written into the buffer.
  EXPECT_EQ(dup.result, -1);
  EXPECT_EQ(dup.text, L"Z:\\two\\a.txt");
  svc_->Clear();
  Searches({{{"name", "17"}, {"id", 3}}, {{"name", "zero"}, {"id", 0}}});
  Hits(3, {{{"name", "a.txt"}, {"path", "Z:\\three\\a.txt"}}});
  // A folder named like a number is still looked up by its name.
  EXPECT_EQ(Local(P(), L"\\Searches\\17\\a.txt").text, L"Z:\\three\\a.txt");
  // "17" names search id 3 here. No request for id 17 shows the name was not read as a number once
  // it was found.
  EXPECT_EQ(Routes(), (std::vector<std::string>{"GET /searches", "GET /search/3/results"}));
  // A stored search with id 0 is never found, and nothing asks for its results.
  svc_->Clear();
  Searches({{{"name", "zero"}, {"id", 0}}});
  // Each call lists the searches once and stops there, so two calls make two GET /searches and no
  // results request.
  EXPECT_FALSE(Local(P(), L"\\Searches\\zero\\a.txt").result);
  EXPECT_EQ(Exec(P(), L"\\Searches\\zero\\a.txt", L"open").code, FS_EXEC_YOURSELF);
  EXPECT_EQ(Routes(), (std::vector<std::string>{"GET /searches", "GET /searches"}));
}

// Root, folder and entry names have no local name and ask nothing. Only library files, prompt
// result files and search hits are looked up, each with its own request.
TEST_F(Open, LocalNamesOfEveryEntryKind) {
  EXPECT_EQ(P().LinksToLocalFiles(), -1);
  const std::vector<std::string> hitRoutes = {"GET /searches", "GET /search/8/results"};
  const struct {
    std::wstring path;
    std::wstring local;  // the path, or its end for files of the service's state; empty: none
    std::vector<std::string> routes;
  } cases[] = {
      {L"\\", L"", {}},
      {L"", L"", {}},
      {L"\\New search", L"", {}},
      {L"\\Settings", L"", {}},
      {L"\\Status", L"", {}},
      {L"\\Library", L"", {}},
      {L"\\Searches", L"", {}},
      {L"\\Prompts", L"", {}},
      {L"\\Prompts\\Review", L"", {}},
      {L"\\Prompts\\Review\\Open", L"", {}},
      {L"\\Searches\\s", L"", {}},
      {L"\\Searches\\New search", L"", {}},
      {L"\\Library\\Open\\Projektplan.txt", L"\\library\\Offen\\Projektplan.txt",
       {"POST /library/resolve"}},
      {L"\\Library\\Open\\none.txt", L"", {"POST /library/resolve"}},
      {L"\\Prompts\\Review\\Open\\Pr\u00FCfung - Projektplan.txt",
       L"\\results\\Pr\u00FCfung\\open\\Pr\u00FCfung - Projektplan.txt",
       {"GET /prompts/Pr%C3%BCfung/results?classification=open"}},
      {L"\\Prompts\\Review\\Open\\missing.txt", L"",
       {"GET /prompts/Pr%C3%BCfung/results?classification=open"}},
      {L"\\Searches\\s\\hit.pdf", L"Z:\\doc\\hit.pdf", hitRoutes},
      {L"\\Searches\\s\\nopath.txt", L"", hitRoutes},
      {L"\\Searches\\s\\other.txt", L"", hitRoutes},
      // A hit's path has three names: with more, or closed, it names none.
      {L"\\Searches\\s\\\\hit.pdf", L"", {}},
      {L"\\Searches\\s\\hit.pdf\\x", L"", {}},
      {L"\\Searches\\s\\hit.pdf\\", L"", {}},
      {L"\\Searches\\t\\hit.pdf", L"", {"GET /searches"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    svc_->Clear();
    Searches({{{"name", "s"}, {"id", 8}}});
    // The second hit has no path, so it is found but gives no local name.
    Hits(8, {{{"name", "hit.pdf"}, {"path", "Z:\\doc\\hit.pdf"}}, {{"name", "nopath.txt"}}});
    LocalResult r = Local(P(), c.path);
    EXPECT_TRUE(r.canary);
    if (c.local.empty()) {
      EXPECT_EQ(r.result, FALSE);
      EXPECT_TRUE(r.unchanged);
    } else {
      EXPECT_EQ(r.result, -1);
      ASSERT_GE(r.text.size(), c.local.size());
      // Only the path's end is compared for library and prompt files, whose start the cases leave
      // open. The library zone "Open" goes out as "Offen"; prompt "Review" goes out as the encoded
      // "Pr%C3%BCfung" with classification=open.
      EXPECT_EQ(r.text.substr(r.text.size() - c.local.size()), c.local);
      EXPECT_EQ(r.text.substr(0, 3), L"Z:\\");
    }
    // Malformed hit paths (doubled "\\", a name below a hit, a closing "\\") are refused before
    // any request, while an unknown search "t" costs one GET /searches.
    EXPECT_EQ(Routes(), c.routes);
  }
}

// local is 7 + 40 + 4 = 51 units, so with its terminator it needs maxLen 52. At 51 or less it is
// refused and the buffer, given path included, stays as it was.
TEST_F(Open, LocalNameThatDoesNotFitIsRefused) {
  const std::wstring local = L"Z:\\doc\\" + std::wstring(40, L'd') + L".pdf";  // 51 units
  const struct {
    int maxLen;
    bool fits;
  } cases[] = {{260, true}, {52, true}, {51, false}, {20, false}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxLen);
    svc_->Clear();
    Searches({{{"name", "s"}, {"id", 8}}});
    Hits(8, {{{"name", "h"}, {"path", WideToUtf8(local)}}});
    LocalResult r = Local(P(), L"\\Searches\\s\\h", c.maxLen);
    EXPECT_TRUE(r.canary);
    EXPECT_EQ(r.result, c.fits ? -1 : FALSE);
    if (c.fits) {
      EXPECT_EQ(r.text, local);
    } else {
      EXPECT_TRUE(r.unchanged);
    }
  }
}

// Each broken /searches answer leaves search "s" unfound. Open falls back to the host
// (FS_EXEC_YOURSELF), no local name is given, and the results of 8 are never reached.
TEST_F(Open, FailedLookups) {
  const struct {
    const char* what;
    json searches;
    int status;
  } cases[] = {
      {"not an object", json::array(), 200},
      {"no searches array", json::object(), 200},
      {"server error", json({{"error", "x"}}), 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    svc_->Clear();
    Answer("GET", "/searches", c.searches, c.status);
    Hits(8, {{{"name", "h.pdf"}, {"path", "Z:\\h.pdf"}, {"page", 2}}});
    EXPECT_EQ(Exec(P(), L"\\Searches\\s\\h.pdf", L"open").code, FS_EXEC_YOURSELF);
    EXPECT_FALSE(Local(P(), L"\\Searches\\s\\h.pdf").result);
  }
  // Results without their array.
  svc_->Clear();
  Searches({{{"name", "s"}, {"id", 8}}});
  // The results body carries "hits" instead of "results", which finds no hit: h.pdf stays unfound.
  Answer("GET", "/search/8/results", {{"hits", json::array()}});
  EXPECT_EQ(Exec(P(), L"\\Searches\\s\\h.pdf", L"open").code, FS_EXEC_YOURSELF);
  EXPECT_FALSE(Local(P(), L"\\Searches\\s\\h.pdf").result);
}

// A search whose name holds a backslash: the host would read it as two path
// names, so it shows with U+29F5 in its place, and every lookup compares the
// shown form. Its folder lists its own hits, again and again, after a jump too.
TEST_F(Open, ASearchNamedWithABackslash) {
  // U+29F5 is what the listing shows in place of the backslash in "Budget\\projektplan".
  const std::wstring shown = L"Budget\u29F5projektplan";
  // script resets the service and scripts both searches, so each part starts from the same state.
  // The plain "projektplan" search matches the name's tail, so a backslash read as a separator
  // would reach the wrong search.
  auto script = [&] {
    svc_->Clear();
    Searches({{{"name", "projektplan"}, {"id", 1}}, {{"name", "Budget\\projektplan"}, {"id", 2}}});
    Hits(1, {{{"name", "plan.txt"}, {"path", "Z:\\doc\\plan.txt"}}});
    Hits(2, {{{"name", "budget.txt"}, {"path", "Z:\\doc\\budget.txt"}}});
  };
  script();
  EXPECT_EQ(list(L"\\Searches"), (std::vector<std::wstring>{L"projektplan/", shown + L"/"}));
  // Listing twice checks that a second listing still finds each folder's own hits.
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(list(L"\\Searches\\" + shown), (std::vector<std::wstring>{L"budget.txt"}));
    EXPECT_EQ(list(L"\\Searches\\projektplan"), (std::vector<std::wstring>{L"plan.txt"}));
  }
  LocalResult l = Local(P(), L"\\Searches\\" + shown + L"\\budget.txt");
  EXPECT_EQ(l.result, BOOL(-1));
  EXPECT_EQ(l.text, L"Z:\\doc\\budget.txt");

  // The command-line search jumps to the shown name, which lists that search.
  script();
  // The answer's raw name holds the backslash. The jump path uses the shown form, and listing it
  // reaches search 2.
  Answer("POST", "/search", {{"search_id", 2}, {"name", "Budget\\projektplan"}, {"results", json::array()}});
  ExecResult r = Exec(P(), L"\\", L"quote search budget projektplan");
  EXPECT_EQ(r.code, FS_EXEC_SYMLINK);
  EXPECT_EQ(r.remote, L"\\Searches\\" + shown);
  EXPECT_EQ(list(r.remote), (std::vector<std::wstring>{L"budget.txt"}));

  // Removing the folder removes that search, not the other one.
  script();
  Answer("POST", "/searches/delete", {{"removed", true}});
  // FsRemoveDirW is fetched from the loaded DLL by its export name.
  auto removeDir = P().box_.Fn<BOOL(__stdcall*)(WCHAR*)>("FsRemoveDirW");
  ASSERT_NE(removeDir, nullptr);
  std::wstring folder = L"\\Searches\\" + shown;
  EXPECT_TRUE(removeDir(folder.data()));
  // Deleting goes by id, so only search 2 is removed.
  EXPECT_EQ(LastBody("/searches/delete"), R"({"id":2})");
}

// A search whose name holds a NUL shows with U+2400 in its place, as one with
// a backslash shows with its look-alike; "." and ".." alone get no folder, and
// no lookup finds them.
TEST_F(Open, ASearchNamedWithANulOrDotsAloneOrNothing) {
  using namespace std::string_literals;
  auto script = [&] {
    svc_->Clear();
    // Searches "." (id 4) and "" (id 6) and id 0 have hits too, to show which ones any path can
    // reach.
    Searches({{{"name", "a\0b"s}, {"id", 1}},
              {{"name", "a\0c"s}, {"id", 2}},
              {{"name", "a"}, {"id", 3}},
              {{"name", "."}, {"id", 4}},
              {{"name", ".."}, {"id", 5}},
              {{"name", ""}, {"id", 6}}});
    Hits(6, {{{"name", "empty.txt"}, {"path", "Z:\\empty.txt"}}});
    Hits(1, {{{"name", "one.txt"}, {"path", "Z:\\one.txt"}}});
    Hits(2, {{{"name", "two.txt"}, {"path", "Z:\\two.txt"}}});
    Hits(3, {{{"name", "a.txt"}, {"path", "Z:\\a.txt"}}});
    Hits(4, {{{"name", "dot.txt"}, {"path", "Z:\\dot.txt"}}});
    Hits(0, {{{"name", "zero.txt"}, {"path", "Z:\\zero.txt"}}});
  };
  script();
  // ".", ".." and "" get no folder. Two names that differ only after the NUL stay two folders.
  EXPECT_EQ(list(L"\\Searches"), (std::vector<std::wstring>{L"a\u2400b/", L"a\u2400c/", L"a/"}));
  const struct {
    std::wstring folder, hit, local;
  } cases[] = {
      {L"a\u2400b", L"one.txt", L"Z:\\one.txt"},
      {L"a\u2400c", L"two.txt", L"Z:\\two.txt"},
      {L"a", L"a.txt", L"Z:\\a.txt"},
      // Not found by its name, so read as a number: 0.
      {L".", L"zero.txt", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.folder));
    script();
    // Listing "\\Searches\\." shows id 0's hits, yet its local name is refused, as the case table
    // expects.
    EXPECT_EQ(list(L"\\Searches\\" + c.folder), std::vector<std::wstring>{c.hit});
    LocalResult l = Local(P(), L"\\Searches\\" + c.folder + L"\\" + c.hit);
    EXPECT_EQ(l.result, c.local.empty() ? FALSE : BOOL(-1));
    if (!c.local.empty()) EXPECT_EQ(l.text, c.local);
  }

  // Removing a folder removes the search that it shows, and "." none.
  auto removeDir = P().box_.Fn<BOOL(__stdcall*)(WCHAR*)>("FsRemoveDirW");
  ASSERT_NE(removeDir, nullptr);
  script();
  Answer("POST", "/searches/delete", {{"removed", true}});
  std::wstring folder = L"\\Searches\\a\u2400c";
  EXPECT_TRUE(removeDir(folder.data()));
  EXPECT_EQ(LastBody("/searches/delete"), R"({"id":2})");
  script();
  Answer("POST", "/searches/delete", {{"removed", true}});
  folder = L"\\Searches\\.";
  // "." is refused after one GET /searches, with no delete request.
  EXPECT_FALSE(removeDir(folder.data()));
  EXPECT_EQ(Routes(), std::vector<std::string>{"GET /searches"});

  // Dots alone or no name only: the folder shows the new-search entry, as with
  // no search.
  svc_->Clear();
  Searches({{{"name", "."}, {"id", 4}}, {{"name", ".."}, {"id", 5}}, {{"name", ""}, {"id", 6}}});
  EXPECT_EQ(list(L"\\Searches"), std::vector<std::wstring>{L"New search"});
}

// Hits and result files are left out of their listings when the host cannot
// take their names as one entry; no lookup finds them then, while the others
// of the same answer are found as before.
TEST_F(Open, EntriesTheHostCannotNameAreNotFound) {
  using namespace std::string_literals;
  // Of these five entries only "a" can be a host file name. NUL, ".", ".." and the empty name are
  // left out.
  const json entries = {{{"name", "a\0b"s}, {"path", "Z:\\ab.txt"}},
                        {{"name", "."}, {"path", "Z:\\dot.txt"}},
                        {{"name", ".."}, {"path", "Z:\\dots.txt"}},
                        {{"name", ""}, {"path", "Z:\\empty.txt"}},
                        {{"name", "a"}, {"path", "Z:\\a.txt"}}};
  const struct {
    std::wstring path, local;  // local empty: not found
  } cases[] = {
      {L"\\Searches\\s\\a", L"Z:\\a.txt"},
      {L"\\Searches\\s\\.", L""},
      {L"\\Searches\\s\\..", L""},
      {L"\\Prompts\\Memo\\Open\\a", L"Z:\\a.txt"},
      {L"\\Prompts\\Memo\\Open\\.", L""},
      {L"\\Prompts\\Memo\\Open\\..", L""},
      {L"\\Searches\\s\\", L""},
      {L"\\Prompts\\Memo\\Open\\", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    svc_->Clear();
    Searches({{{"name", "s"}, {"id", 8}}});
    Hits(8, entries);
    // The same entries serve as prompt Memo's results, so hits and result files are checked alike.
    Answer("GET", "/prompts/Memo/results", {{"results", entries}});
    LocalResult l = Local(P(), c.path);
    EXPECT_EQ(l.result, c.local.empty() ? FALSE : BOOL(-1));
    if (c.local.empty())
      EXPECT_TRUE(l.unchanged);
    else
      EXPECT_EQ(l.text, c.local);
  }
}

// Library paths reach the service with "/" between names: a path with an empty
// name (a doubled separator) or with a "/" inside a name would reach the parent
// or another entry, so nothing is asked of the service.
TEST_F(Open, LibraryPathsThatNameNoListedEntryReachNothing) {
  // The three path operations are fetched from the DLL by export name.
  auto deleteFile = P().box_.Fn<BOOL(__stdcall*)(WCHAR*)>("FsDeleteFileW");
  auto removeDir = P().box_.Fn<BOOL(__stdcall*)(WCHAR*)>("FsRemoveDirW");
  auto makeDir = P().box_.Fn<BOOL(__stdcall*)(WCHAR*)>("FsMkDirW");
  ASSERT_TRUE(deleteFile && removeDir && makeDir);
  // script answers every library route, so any request sent would succeed; an empty Routes() then
  // proves none was sent.
  auto script = [&] {
    svc_->Clear();
    Answer("POST", "/library/resolve", {{"source", "Z:\\doc\\b.txt"}});
    for (const char* route : {"/library/files/delete", "/library/folders/delete", "/library/folders"})
      Answer("POST", route, {{"removed", true}});
    Answer("POST", "/library/list", {{"items", json::array()}});
  };
  // A "/" inside a name, a doubled "\\", or a "." folder would each go out as a different service
  // path.
  for (std::wstring path : {L"\\Library\\Open\\a/b.txt", L"\\Library\\Open\\x/y\\b.txt",
                            L"\\Library\\Open\\\\b.txt", L"\\Library\\Open\\\\b\\",
                            L"\\Library\\Open\\.\\"}) {
    SCOPED_TRACE(WideToUtf8(path));
    script();
    LocalResult l = Local(P(), path);
    EXPECT_EQ(l.result, FALSE);
    EXPECT_TRUE(l.unchanged);
    EXPECT_FALSE(deleteFile(path.data()));
    EXPECT_FALSE(removeDir(path.data()));
    EXPECT_FALSE(makeDir(path.data()));
    EXPECT_TRUE(list(path).empty());
    EXPECT_EQ(Routes(), std::vector<std::string>{});
  }
  // The same operations on a listed entry's path are asked as before.
  script();
  std::wstring path = L"\\Library\\Open\\Archiv\\b.txt";
  // A proper path is resolved and deleted. "Open" goes out as "Offen" and names join with "/".
  EXPECT_EQ(Local(P(), path).text, L"Z:\\doc\\b.txt");
  EXPECT_TRUE(deleteFile(path.data()));
  EXPECT_EQ(LastBody("/library/files/delete"), R"({"path":"Offen/Archiv/b.txt"})");
  path = L"\\Library\\Open\\Archiv";
  EXPECT_TRUE(removeDir(path.data()));
  EXPECT_EQ(LastBody("/library/folders/delete"), R"({"path":"Offen/Archiv"})");
}

// Every library operation reads its path once. However many "\" lead, the
// service path names the entry that the path's names name, never the library's
// top; a closing "\" names a folder itself, and no file.
TEST_F(Open, EveryLibraryOperationSendsTheEntryItsNamesName) {
  using PathFn = BOOL(__stdcall*)(WCHAR*);
  auto deleteFile = P().box_.Fn<PathFn>("FsDeleteFileW");
  auto removeDir = P().box_.Fn<PathFn>("FsRemoveDirW");
  auto makeDir = P().box_.Fn<PathFn>("FsMkDirW");
  auto status = P().box_.Fn<void(__stdcall*)(WCHAR*, int, int)>("FsStatusInfoW");
  auto put = P().box_.Fn<int(__stdcall*)(WCHAR*, WCHAR*, int)>("FsPutFileW");
  ASSERT_TRUE(deleteFile && removeDir && makeDir && status && put);
  // A real local file for FsPutFileW to copy from.
  P().box_.WriteFile(L"copied.txt", "text");
  const std::wstring source = P().box_.Folder() + L"copied.txt";
  enum Op { kList, kMakeDir, kRemoveDir, kDelete, kLocal, kCopy };
  const struct {
    Op op;
    const char* what;
    std::string route;
    bool folder;  // a folder operation, which a closing "\" does not stop
  } ops[] = {
      {kList, "ls", "/library/list", true},
      {kMakeDir, "mkdir", "/library/folders", true},
      {kRemoveDir, "rmdir", "/library/folders/delete", true},
      {kDelete, "rm", "/library/files/delete", false},
      {kLocal, "local", "/library/resolve", false},
      {kCopy, "copy", "/library/files", false},
  };
  // Performs one operation and reports success. For copy, the put is bracketed by FS_STATUS_START
  // and FS_STATUS_END status calls.
  auto run = [&](Op op, std::wstring path) -> bool {
    switch (op) {
      case kList: {
        WIN32_FIND_DATAW fd{};
        HANDLE h = P().FindFirst(path.c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return false;
        P().FindClose(h);
        return true;
      }
      case kMakeDir:
        return makeDir(path.data()) != FALSE;
      case kRemoveDir:
        return removeDir(path.data()) != FALSE;
      case kDelete:
        return deleteFile(path.data()) != FALSE;
      case kLocal:
        return Local(P(), path).result == BOOL(-1);
      case kCopy: {
        std::wstring local = source;
        status(path.data(), FS_STATUS_START, FS_STATUS_OP_PUT_SINGLE);
        int rc = put(local.data(), path.data(), 0);
        status(path.data(), FS_STATUS_END, FS_STATUS_OP_PUT_SINGLE);
        return rc == FS_FILE_OK;
      }
    }
    // Unreached for the listed ops; keeps every path returning a value.
    return false;
  };
  const struct {
    std::wstring names;
    std::string service;
    bool closed;
  } targets[] = {
      {L"Library\\Open\\sub", "Offen/sub", false},
      {L"Library\\Open\\sub\\", "Offen/sub/", true},
      {L"Library\\Open", "Offen", false},
  };
  // One, two or no leading "\\" must all name the same entry.
  for (const wchar_t* lead : {L"\\", L"\\\\", L""}) {
    for (const auto& t : targets) {
      for (const auto& o : ops) {
        const std::wstring path = lead + t.names;
        SCOPED_TRACE(std::string(o.what) + " " + WideToUtf8(path));
        svc_->Clear();
        Answer("POST", "/library/list", {{"items", {{{"name", "x.txt"}, {"type", "file"}}}}});
        Answer("POST", "/library/folders", {{"ok", true}});
        Answer("POST", "/library/folders/delete", {{"removed", true}});
        Answer("POST", "/library/files/delete", {{"removed", true}});
        Answer("POST", "/library/resolve", {{"source", "Z:\\doc\\x.txt"}});
        Answer("POST", "/library/files", {{"ok", true}, {"added", 1}});
        // Folder operations go out for a closed path too, file operations only for an open one.
        // For example, rm on "\\\\Library\\Open\\sub\\" is refused with no request, while mkdir on
        // it sends "Offen/sub/".
        const bool sent = o.folder || !t.closed;
        EXPECT_EQ(run(o.op, path), sent);
        if (!sent) {
          EXPECT_EQ(Routes(), std::vector<std::string>{});
          continue;
        }
        EXPECT_EQ(Routes(), std::vector<std::string>{"POST " + o.route});
        const std::string body = LastBody(o.route);
        // The copy body goes on with the source's local path, which varies, so only the part
        // before it is compared.
        if (o.op == kCopy)
          EXPECT_EQ(body.substr(0, body.find(",\"source\":")),
                    R"({"items":[{"path":")" + t.service + "\"");
        else
          EXPECT_EQ(body, R"({"path":")" + t.service + R"("})");
      }
    }
  }
}

// The prompts "" and "Prüfung", each with the results "", "r.txt" and ".".
// A prompt or result that its listing leaves out is reached by no path, and a
// path with more names than a result file's names nothing: nothing is asked.
TEST_F(Open, PromptAndResultPathsReachTheEntryTheyNameOrNothing) {
  auto deleteFile = P().box_.Fn<BOOL(__stdcall*)(WCHAR*)>("FsDeleteFileW");
  auto status = P().box_.Fn<void(__stdcall*)(WCHAR*, int, int)>("FsStatusInfoW");
  auto put = P().box_.Fn<int(__stdcall*)(WCHAR*, WCHAR*, int)>("FsPutFileW");
  ASSERT_TRUE(deleteFile && status && put);
  P().box_.WriteFile(L"job.txt", "text");
  const std::wstring source = P().box_.Folder() + L"job.txt";
  // Result names "", "r.txt" and "."; only r.txt can be listed.
  const json results = {{"results",
                         {{{"name", ""}, {"path", "Z:\\res\\empty.txt"}},
                          {{"name", "r.txt"}, {"path", "Z:\\res\\r.txt"}},
                          {{"name", "."}, {"path", "Z:\\res\\dot.txt"}}}}};
  auto script = [&] {
    svc_->Clear();
    Answer("GET", "/prompts",
           {{"prompts", {{{"name", ""}, {"min_files", 1}, {"max_files", 1}},
                         {{"name", "Pr\u00FCfung"}, {"min_files", 1}, {"max_files", 1}}}}});
    for (std::string prompt : {"", "Pr%C3%BCfung"}) {
      Answer("GET", "/prompts/" + prompt + "/results", results);
      Answer("POST", "/prompts/" + prompt + "/results/delete", {{"removed", true}});
    }
    // A job made anyway ends at once, without a box to wait for.
    Answer("POST", "/jobs", {{"id", 41}, {"status", "queued"}});
    Answer("GET", "/jobs/41", {{"status", "cancelled"}});
  };
  const struct {
    const char* what;
    std::wstring path;
    bool copy;  // also offered as a copy's target
  } cases[] = {
      {"the empty prompt's zone", L"\\Prompts\\\\Open", false},
      {"a result of the empty prompt", L"\\Prompts\\\\Open\\r.txt", true},
      {"the folder of a prompt named \".\"", L"\\Prompts\\.", false},
      {"a result of a prompt named \".\"", L"\\Prompts\\.\\Open\\r.txt", true},
      {"a result of a prompt named \"..\"", L"\\Prompts\\..\\Open\\r.txt", true},
      {"an empty result name, then r.txt", L"\\Prompts\\Review\\Open\\\\r.txt", false},
      {"the result named \".\"", L"\\Prompts\\Review\\Open\\.", false},
      {"a name below a result file", L"\\Prompts\\Review\\Open\\r.txt\\x", false},
      // A zone name that is neither zone would go out as an empty zone.
      {"a zone named neither zone", L"\\Prompts\\Review\\Foo", true},
      {"that zone, closed", L"\\Prompts\\Review\\Foo\\", false},
      {"a result in that zone", L"\\Prompts\\Review\\Foo\\r.txt", true},
      {"a result in a zone named as a library zone", L"\\Prompts\\Review\\Library\\r.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script();
    std::wstring path = c.path;
    WIN32_FIND_DATAW fd{};
    // Each path fails to list, to give a local name, to be deleted or to take a copy, and none
    // asks the service.
    EXPECT_EQ(P().FindFirst(path.c_str(), &fd), INVALID_HANDLE_VALUE);
    LocalResult l = Local(P(), path);
    EXPECT_EQ(l.result, FALSE);
    EXPECT_TRUE(l.unchanged);
    EXPECT_FALSE(deleteFile(path.data()));
    if (c.copy) {
      std::wstring local = source;
      status(path.data(), FS_STATUS_START, FS_STATUS_OP_PUT_SINGLE);
      // FS_FILE_NOTSUPPORTED: copying into such a path is refused outright.
      EXPECT_EQ(put(local.data(), path.data(), 0), FS_FILE_NOTSUPPORTED);
      status(path.data(), FS_STATUS_END, FS_STATUS_OP_PUT_SINGLE);
    }
    EXPECT_EQ(Routes(), std::vector<std::string>{});
  }
  // What the listings show is reached as before.
  script();
  // The empty-named prompt is left out; "Prüfung" shows as "Review".
  EXPECT_EQ(list(L"\\Prompts"), std::vector<std::wstring>{L"Review/"});
  const std::vector<std::wstring> zone = list(L"\\Prompts\\Review\\Open");
  // Only the first of the zone's two entries is checked: r.txt, the one result that can be named.
  ASSERT_EQ(zone.size(), 2u);
  EXPECT_EQ(zone[0], L"r.txt");
  LocalResult l = Local(P(), L"\\Prompts\\Review\\Open\\r.txt");
  EXPECT_EQ(l.result, BOOL(-1));
  EXPECT_EQ(l.text, L"Z:\\res\\r.txt");
  std::wstring file = L"\\Prompts\\Review\\Open\\r.txt";
  EXPECT_TRUE(deleteFile(file.data()));
  // Delete goes by result name and zone, under the prompt's encoded name.
  EXPECT_EQ(LastBody("/prompts/Pr%C3%BCfung/results/delete"),
            R"({"name":"r.txt","classification":"open"})");
}

// A hit and a result file are files: their own paths, closed or not, and any
// path below them list nothing and ask nothing. Search and zone folders list
// by their own names as before.
TEST_F(Open, FilesAndPathsBelowThemListNothing) {
  // Hits of id 0 are scripted too, so a path falling back to id 0 would list something.
  auto script = [&] {
    svc_->Clear();
    Searches({{{"name", "budget"}, {"id", 3}}});
    Hits(3, {{{"name", "h.txt"}, {"path", "Z:\\doc\\h.txt"}}});
    Hits(0, {{{"name", "zero.txt"}, {"path", "Z:\\doc\\zero.txt"}}});
    Answer("GET", "/prompts", {{"prompts", json::array()}});
    Answer("GET", "/prompts/Pr%C3%BCfung/results",
           {{"results", {{{"name", "r.txt"}, {"path", "Z:\\res\\r.txt"}}}}});
  };
  const std::wstring paths[] = {
      L"\\Searches\\budget\\h.txt",         L"\\Searches\\budget\\h.txt\\",
      L"\\Searches\\budget\\h.txt\\x",      L"\\Searches\\budget\\budget",
      L"\\Searches\\budget\\budget\\",      L"\\Prompts\\Review\\Open\\r.txt",
      L"\\Prompts\\Review\\Open\\r.txt\\",  L"\\Prompts\\Review\\Open\\r.txt\\x\\",
  };
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(WideToUtf8(path));
    script();
    WIN32_FIND_DATAW fd{};
    // With the error cleared first, ERROR_NO_MORE_FILES could only come from this call. It would
    // mean an empty folder instead of no folder.
    SetLastError(0);
    EXPECT_EQ(P().FindFirst(path.c_str(), &fd), INVALID_HANDLE_VALUE);
    EXPECT_NE(GetLastError(), DWORD(ERROR_NO_MORE_FILES)) << "listed as an empty folder";
    EXPECT_EQ(Routes(), std::vector<std::string>{});
  }
  for (const wchar_t* close : {L"", L"\\"}) {
    SCOPED_TRACE(close[0] ? "closed" : "not closed");
    script();
    // Closed or not, a search folder lists its hit with the same two requests.
    EXPECT_EQ(list(std::wstring(L"\\Searches\\budget") + close), std::vector<std::wstring>{L"h.txt"});
    EXPECT_EQ(Routes(), (std::vector<std::string>{"GET /searches", "GET /search/3/results"}));
    script();
    const std::vector<std::wstring> zone = list(std::wstring(L"\\Prompts\\Review\\Open") + close);
    ASSERT_EQ(zone.size(), 2u);
    EXPECT_EQ(zone[0], L"r.txt");
    // The zone asks for its results before the prompt list.
    EXPECT_EQ(Routes(), (std::vector<std::string>{"GET /prompts/Pr%C3%BCfung/results?classification=open", "GET /prompts"}));
  }
}

// The host would stop reading a local path at a NUL and open another file:
// such a path is not handed out at all.
TEST_F(Open, ALocalPathWithANulIsRefused) {
  using namespace std::string_literals;
  // The NUL would end the path as the host reads it, leaving a different file name.
  const std::string path = "Z:\\doc\\a.pdf\0.exe"s;
  const std::wstring remotes[] = {L"\\Library\\Open\\a.pdf", L"\\Prompts\\Memo\\Open\\a.pdf",
                                  L"\\Searches\\s\\a.pdf"};
  for (const std::wstring& remote : remotes) {
    SCOPED_TRACE(WideToUtf8(remote));
    svc_->Clear();
    // All three sources hand out the same path, so each kind of remote entry meets it.
    Answer("POST", "/library/resolve", {{"source", path}});
    Answer("GET", "/prompts/Memo/results", {{"results", {{{"name", "a.pdf"}, {"path", path}}}}});
    Searches({{{"name", "s"}, {"id", 8}}});
    Hits(8, {{{"name", "a.pdf"}, {"path", path}}});
    LocalResult l = Local(P(), remote);
    // Refused with the buffer left exactly as given.
    EXPECT_EQ(l.result, FALSE);
    EXPECT_TRUE(l.unchanged);
    EXPECT_TRUE(l.canary);
  }
}

}  // namespace
