// The status summary, driven through the real program: the service answers
// are scripted in the stand-in, the text is read from the message box.
#include <windows.h>

#include <gtest/gtest.h>

#include "dlg_driver.h"
#include "standin_test.h"
#include "winutil.h"

namespace {

using nlohmann::json;
using namespace std::string_literals;

// U+2400, the visible stand-in for a NUL of the service's text.
const char kNul[] = "\xE2\x90\x80";

// Wraps a path or URL in double quotes so that a value with spaces stays one command-line
// argument; quotes inside the value are not escaped.
std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// Describes an idle index with no errors, whose stats give the "Index:" line of kHead; the cases
// patch it with With rather than repeating it.
const json kStatus = {{"running", false},
                      {"done", 0},
                      {"total", 0},
                      {"invalid_vectors", 0},
                      {"stats", {{"documents", 7}, {"chunks", 12}, {"vectors", 11}, {"unreadable", 0}}},
                      {"errors", json::array()},
                      {"prompt_errors", json::array()}};
// The second provider is disabled but still the open zone's default.
const json kProviders = {
    {"providers",
     {{{"name", "local"}, {"enabled", true}, {"is_classified_chat", true}, {"is_classified_embedding", true}},
      {{"name", "cloud"}, {"enabled", false}, {"is_open_chat", true}, {"is_open_embedding", true}},
      {{"name", "spare"}}}},
    {"fulltext_enabled", true},
    {"cloud_enabled", false}};

// Gives the head lines shown while "running" is false, ending in a blank line; the cases swap the
// head by taking kBaseText.substr(kHead.size()).
const std::string kHead =
    "The service is running.\r\n"
    "The index is up to date.\r\n"
    "Index: 7 documents, 12 chunks, 11 vectors\r\n"
    "\r\n";
// Expected text for kStatus with kProviders. A provider without "enabled" counts as enabled, so
// local (true), cloud (false) and spare (missing) give "2 of 3". No error lines follow, because
// both error arrays are empty and the counters are 0.
const std::string kBaseText = kHead +
                              "Chat, classified: local\r\n"
                              "Embedding, classified: local\r\n"
                              "Chat, open: cloud\r\n"
                              "Embedding, open: cloud\r\n"
                              "Enabled providers: 2 of 3\r\n"
                              "Full-text search: active\r\n"
                              "Cloud use: blocked";

// Holds what Run read from the message box; shown stays false and text and caption stay empty when
// no box appeared.
struct Box {
  std::string text, caption;
  bool shown = false;
};

class StatusSummary : public StandinTest {
 protected:
  static void Answer(const std::string& route, const std::string& body, int status = 200) {
    Service->Script({{"method", "GET"}, {"route", route}, {"status", status}, {"body", body}});
  }
  // Scripts the two routes status mode reads, with bodies dumped from JSON values.
  static void Answer(const json& status, const json& providers) {
    Answer("/index/status", status.dump());
    Answer("/providers", providers.dump());
  }

  // Runs the program in status mode, reads the box, presses OK and expects a
  // normal end without an answer file.
  static Box Run(const std::string& url, bool languages = true) {
    // languages decides whether the program finds its language files; without them each line shows
    // its key (see WithoutLanguageFilesTheKeysShowInTheSameLines).
    DialogApp app(languages);
    Box box;
    // The answer path is passed with --out only so the end of Run can check that status mode
    // writes nothing there.
    EXPECT_TRUE(app.Start(L"--mode status --out " + Quoted(app.AnswerPath()) + L" --owner 0 --url " +
                          Quoted(Utf8ToWide(url))));
    // Waits up to 30 s. When no box appears, the failure is recorded and an unshown, empty Box is
    // returned without waiting for an exit.
    HWND h = app.WaitForMessageBox(30000);
    if (!h) {
      ADD_FAILURE() << "no message box";
      return box;
    }
    box.shown = true;
    box.text = MessageBoxText(h);
    box.caption = TextOf(h);
    // With a 0 ms wait, this only checks that no form exists next to the box.
    EXPECT_EQ(app.WaitForForm(0), nullptr) << "a message box, not a form";
    // A WM_COMMAND with IDOK closes the box as the OK button would, after which the program must
    // end on its own.
    PostMessageW(h, WM_COMMAND, IDOK, 0);
    // Starts at 99 so that a code left unset by WaitForExit cannot pass as 0.
    DWORD code = 99;
    EXPECT_TRUE(app.WaitForExit(20000, &code)) << "the program did not end";
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(ReadBytes(app.AnswerPath()).has_value());
    return box;
  }
  static Box Run() { return Run(Service->Url()); }
};

// Applies patch to a copy as a JSON merge patch, where nested objects merge key by key and arrays
// replace. For example, {"stats",{{"unreadable",2}}} keeps documents 7, chunks 12 and vectors 11.
json With(json base, const json& patch) {
  base.merge_patch(patch);
  return base;
}

TEST_F(StatusSummary, SummaryTextPieceByPiece) {
  struct Case {
    const char* name;
    json status, providers;
    std::string text;
  };
  // The second element has no name and the third has a number as name; neither replaces "first" as
  // the open chat default or fills a classified slot. As none but the second says enabled false,
  // the count is 2 of 3.
  const json flaggedWithoutName = {
      {"providers",
       {{{"name", "first"}, {"is_open_chat", true}},
        {{"is_open_chat", true}, {"is_classified_embedding", true}, {"enabled", false}},
        {{"name", 5}, {"is_classified_chat", true}}}}};
  // Notable traces: 3000000000 does not fit an int and "12" is text, so both show 0, while 2.5
  // shows 2. Unreadable and invalid-vector lines share one block, each error block is set off by a
  // blank line, and only the last element of errors is shown.
  const Case cases[] = {
      {"disabled provider flagged, one without flags", kStatus, kProviders, kBaseText},
      {"no providers", kStatus, {{"providers", json::array()}},
       kHead +
           "Chat, classified: (not set)\r\nEmbedding, classified: (not set)\r\n"
           "Chat, open: (not set)\r\nEmbedding, open: (not set)\r\n"
           "Enabled providers: 0 of 0\r\nFull-text search: active\r\nCloud use: blocked"},
      {"two open chat defaults: the later wins",
       kStatus,
       {{"providers", {{{"name", "a"}, {"is_open_chat", true}}, {{"name", "b"}, {"is_open_chat", true}}}}},
       kHead +
           "Chat, classified: (not set)\r\nEmbedding, classified: (not set)\r\n"
           "Chat, open: b\r\nEmbedding, open: (not set)\r\n"
           "Enabled providers: 2 of 2\r\nFull-text search: active\r\nCloud use: blocked"},
      {"flagged elements without a usable name keep what was there",
       kStatus, flaggedWithoutName,
       kHead +
           "Chat, classified: (not set)\r\nEmbedding, classified: (not set)\r\n"
           "Chat, open: first\r\nEmbedding, open: (not set)\r\n"
           "Enabled providers: 2 of 3\r\nFull-text search: active\r\nCloud use: blocked"},
      {"switches the other way", kStatus,
       With(kProviders, {{"fulltext_enabled", false}, {"cloud_enabled", true}}),
       kHead +
           "Chat, classified: local\r\nEmbedding, classified: local\r\n"
           "Chat, open: cloud\r\nEmbedding, open: cloud\r\n"
           "Enabled providers: 2 of 3\r\nFull-text search: disabled\r\nCloud use: allowed"},
      {"switches missing or of another type", kStatus,
       {{"providers", kProviders["providers"]}, {"fulltext_enabled", "false"}}, kBaseText},
      {"index running", With(kStatus, {{"running", true}, {"done", 3}, {"total", 9}}), kProviders,
       "The service is running.\r\nIndexing: 3 of 9 done\r\n"
       "Index: 7 documents, 12 chunks, 11 vectors\r\n\r\n" +
           kBaseText.substr(kHead.size())},
      {"not running: progress is not shown", With(kStatus, {{"done", 3}, {"total", 9}}), kProviders,
       kBaseText},
      {"invalid vectors right below the cloud line", With(kStatus, {{"invalid_vectors", 3}}),
       kProviders, kBaseText + "\r\nInvalid vectors: 3"},
      {"unreadable set off by a blank line, invalid vectors below it",
       With(kStatus, {{"invalid_vectors", 3}, {"stats", {{"unreadable", 2}}}}), kProviders,
       kBaseText + "\r\n\r\nUnreadable documents: 2\r\nInvalid vectors: 3"},
      {"only the last index error", With(kStatus, {{"errors", {"first", "second", "third"}}}),
       kProviders, kBaseText + "\r\n\r\nLast index error: third"},
      {"prompt errors with bullets",
       With(kStatus, {{"prompt_errors", {"Pr\xC3\xBC" "fung: kaputt", "Vergleich: leer"}}}), kProviders,
       kBaseText + "\r\n\r\nPrompt errors: 2\r\n\xE2\x80\xA2 Pr\xC3\xBC" "fung: kaputt\r\n"
                   "\xE2\x80\xA2 Vergleich: leer"},
      {"error elements that are no text show as JSON",
       With(kStatus, {{"errors", {"x", {{"code", 7}}}}, {"prompt_errors", {nullptr, 5}}}), kProviders,
       kBaseText + "\r\n\r\nLast index error: {\"code\":7}\r\n\r\nPrompt errors: 2\r\n"
                   "\xE2\x80\xA2 null\r\n\xE2\x80\xA2 5"},
      {"numbers out of range or of another type read as 0",
       With(kStatus, {{"stats", {{"documents", 3000000000LL}, {"chunks", "12"}, {"vectors", 2.5}}}}),
       kProviders,
       "The service is running.\r\nThe index is up to date.\r\n"
       "Index: 0 documents, 0 chunks, 2 vectors\r\n\r\n" +
           kBaseText.substr(kHead.size())},
      {"a NUL in a name or an error ends nothing",
       With(kStatus, {{"errors", {"first\0hidden"s}}, {"prompt_errors", {"p\0q"s, "r"}}}),
       {{"providers", {{{"name", "loc\0al"s}, {"is_classified_chat", true}, {"is_open_embedding", true}}}}},
       kHead + "Chat, classified: loc" + kNul + "al\r\nEmbedding, classified: (not set)\r\n"
               "Chat, open: (not set)\r\nEmbedding, open: loc" + kNul + "al\r\n"
               "Enabled providers: 1 of 1\r\nFull-text search: active\r\nCloud use: blocked"
               "\r\n\r\nLast index error: first" + kNul + "hidden\r\n\r\nPrompt errors: 2\r\n"
               "\xE2\x80\xA2 p" + kNul + "q\r\n\xE2\x80\xA2 r"},
  };
  // Clear drops the previous case's scripts and recorded requests, so the route check below sees
  // only this run's calls.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Service->Clear();
    Answer(c.status, c.providers);
    Box box = Run();
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, "orvanta status");
    std::vector<std::string> routes;
    // value() gives "" for a missing key, so a malformed record shows up as a mismatch instead of
    // throwing.
    for (const auto& r : Service->Requests()) routes.push_back(r.value("method", "") + " " + r.value("route", ""));
    // Exactly two requests are expected, status before providers, with no retries.
    EXPECT_EQ(routes, (std::vector<std::string>{"GET /index/status", "GET /providers"}));
  }
}

TEST_F(StatusSummary, WithoutLanguageFilesTheKeysShowInTheSameLines) {
  // Every optional block is switched on, so all keys appear and the check covers blank lines and
  // bullets around them.
  Answer(With(kStatus, {{"invalid_vectors", 3}, {"stats", {{"unreadable", 2}}}, {"errors", {"e"}},
                        {"prompt_errors", {"p"}}}),
         kProviders);
  Box box = Run(Service->Url(), /*languages=*/false);
  EXPECT_EQ(box.caption, "dialog.status.title");
  // Only the keys replace the lines; the blank lines, the bullet and the prompt error's own text
  // stay as in the translated text.
  EXPECT_EQ(box.text,
            "dialog.status.service_running\r\ndialog.status.index_ready\r\ndialog.status.stock\r\n\r\n"
            "dialog.status.classified_chat\r\ndialog.status.classified_embedding\r\n"
            "dialog.status.open_chat\r\ndialog.status.open_embedding\r\n"
            "dialog.status.enabled_providers\r\ndialog.status.fulltext\r\ndialog.status.cloud"
            "\r\n\r\ndialog.status.unreadable\r\ndialog.status.invalid_vectors"
            "\r\n\r\ndialog.status.last_error"
            "\r\n\r\ndialog.status.prompt_errors\r\n\xE2\x80\xA2 p");
}

TEST_F(StatusSummary, MissingOrUnusableAnswersGiveTheErrorBox) {
  struct Case {
    const char* name;
    // A missing "errors" or "stats", or one of the wrong type, gives the error box, whereas
    // missing switches do not (see SummaryTextPieceByPiece).
    std::string status;  // body of /index/status ("-" for status 500)
    std::string providers;
  };
  const std::string good = kStatus.dump(), goodProviders = kProviders.dump();
  // Dumps a copy of j with the key name erased; the constant passed in stays whole.
  auto without = [](json j, const char* name) {
    j.erase(name);
    return j.dump();
  };
  const Case cases[] = {
      {"status fails, providers answer", "-", goodProviders},
      {"status answers, providers fail", good, "-"},
      {"empty status body", "", goodProviders},
      {"status not JSON", "{\"stats\":", goodProviders},
      {"providers not JSON", good, "{\"providers\":[}"},
      {"status not an object", "[" + good + "]", goodProviders},
      {"providers not an object", good, "\"providers\""},
      {"no stats", without(kStatus, "stats"), goodProviders},
      {"stats not an object", With(kStatus, {{"stats", json::array({7})}}).dump(), goodProviders},
      {"no errors", without(kStatus, "errors"), goodProviders},
      {"prompt errors not an array", With(kStatus, {{"prompt_errors", "none"}}).dump(), goodProviders},
      {"no providers", good, without(kProviders, "providers")},
      {"a provider that is not an object", good,
       json{{"providers", {{{"name", "a"}}, "b"}}}.dump()},
  };
  // The message names the base URL given with --url, not a route.
  const std::string expected = "The service at " + Service->Url() +
                               " does not answer, or its answer cannot be read.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Service->Clear();
    // A failure is a 500 carrying an otherwise good body, so the status code alone must make the
    // answer unusable.
    if (c.status == "-")
      Answer("/index/status", good, 500);
    else
      Answer("/index/status", c.status);
    if (c.providers == "-")
      Answer("/providers", goodProviders, 500);
    else
      Answer("/providers", c.providers);
    Box box = Run();
    EXPECT_EQ(box.text, expected);
    EXPECT_EQ(box.caption, "orvanta status");
    // A failing first request does not stop the second.
    EXPECT_EQ(Service->Requests().size(), 2u) << "both requests are made";
  }
}

// ClosedPort gives a port nothing listens on, so the connection itself fails and the box still
// names the URL.
TEST_F(StatusSummary, ServiceDownNamesTheBaseUrl) {
  const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort());
  Box box = Run(url);
  EXPECT_EQ(box.text, "The service at " + url + " does not answer, or its answer cannot be read.");
  EXPECT_EQ(box.caption, "orvanta status");
}

// The stand-in's own answer: the seeded library as the index.
TEST_F(StatusSummary, StandInIndexStatusIsReadable) {
  Answer("/providers", kProviders.dump());
  Box box = Run();
  // rfind with position 0 returns 0 only when the text begins with the prefix; only the document
  // count of the seeded library is fixed here.
  EXPECT_EQ(box.text.rfind("The service is running.\r\nThe index is up to date.\r\nIndex: 7 documents, ", 0),
            0u)
      << box.text;
}

}  // namespace
