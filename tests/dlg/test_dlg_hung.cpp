// The windows that read the service before they show, against a service that
// takes the connection and does not answer, one that answers slowly and one
// that sends its answer a byte at a time. The host stays disabled while the
// program runs, so no service may keep a window from showing for long.
#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "dlg_driver.h"
#include "standin_test.h"
#include "winutil.h"

namespace {

using nlohmann::json;

// A service that took the connection and went silent: far longer than any
// test, so only the program's own time-outs can end the wait.
constexpr int kHungMs = 300000;
// A slow service that does answer, within 2 s.
constexpr int kSlowMs = 1800;
// Slow on one read beyond its time-out, then quick on the next: answered
// within 2 s, which a read after a time-out still waits for.
constexpr int kTooSlowMs = 8000;
constexpr int kSoonMs = 1500;
// From the start of the program to its window: at most 10 s, with room for
// finding the window on a busy machine.
constexpr DWORD kShownWithinMs = 10500;

const char kUnreachable[] = "The search service cannot be reached: ";

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

void Script(const std::string& route, const json& how) {
  json s = how;
  s["method"] = "GET";
  s["route"] = route;
  Service->Script(s);
}
void Hang(const std::string& route, int times = 0) {
  json how = {{"delay_headers_ms", kHungMs}, {"body", "{}"}};
  if (times) how["times"] = times;
  Script(route, how);
}

// Answers of every route that the three windows read.
const char kHealth[] = R"({"semantic_min_similarity":0.42,"fulltext_enabled":false})";
const char kScopes[] = R"({"folders":["Offen","x"]})";
const char kPresets[] = R"({"dialects":["ollama","custom"]})";
const char kProviders[] = R"({"providers":[{"name":"a"}],"language":"en"})";
const char kIndexStatus[] = R"({"stats":{},"errors":[],"prompt_errors":[]})";
const std::vector<std::pair<std::string, std::string>> kAnswers = {
    {"/health", kHealth},         {"/search/scopes", kScopes}, {"/providers/presets", kPresets},
    {"/providers", kProviders}, {"/index/status", kIndexStatus}};
// The routes that each window reads first.
const char* const kFirstReads[] = {"/health", "/providers/presets", "/index/status"};

// Every route answers in the way `how` says; the first read of each window
// answers as `first` says, when that is given.
void AnswerEvery(const json& how, const json& first = nullptr) {
  for (const auto& [route, body] : kAnswers) {
    json a = how;
    a["body"] = body;
    Script(route, a);
  }
  if (first.is_null()) return;
  for (const char* route : kFirstReads) {
    json a = first;
    a["body"] = std::find_if(kAnswers.begin(), kAnswers.end(),
                             [&](const auto& p) { return p.first == route; })->second;
    a["times"] = 1;
    Script(route, a);
  }
}

std::vector<std::string> GetRoutes() {
  std::vector<std::string> out;
  for (const auto& r : Service->Requests())
    if (r.value("method", "") == "GET") out.push_back(r.value("route", ""));
  return out;
}

// Settings window controls, found where the layout puts them.
struct Settings {
  HWND status = nullptr, save = nullptr, cancel = nullptr, list = nullptr, dialect = nullptr;
};
Settings ReadSettings(HWND form) {
  Settings s;
  s.status = At(form, L"Static", 12, 638);
  s.save = At(form, L"Button", 496, 658);
  s.cancel = At(form, L"Button", 604, 658);
  HWND pages = At(form, L"SysTabControl32", 12, 12);
  for (HWND c : pages ? DirectChildren(pages) : std::vector<HWND>{})
    if (ClassOf(c) == L"orvanta.panel") {
      s.list = At(c, L"ListBox", 12, 12);
      s.dialect = At(c, L"ComboBox", 368, 42);
      break;
    }
  return s;
}
int ComboCount(HWND c) {
  DWORD_PTR n = 0;
  SendMessageTimeoutW(c, CB_GETCOUNT, 0, 0, SMTO_NORMAL, 10000, &n);
  return static_cast<int>(n);
}

// One run of the program in `mode`; its window and how long it took to show.
class ModeRun {
 public:
  explicit ModeRun(const std::wstring& mode) {
    start_ = GetTickCount();
    started_ = app.Start(L"--mode " + mode + L" --out " + Quoted(app.AnswerPath()) +
                         L" --owner 0 --url " + Quoted(Utf8ToWide(Service->Url())));
  }
  // Waits far beyond the bound, so that a failure tells how long it took.
  HWND Form() { return Took(started_ ? app.WaitForForm(60000) : nullptr); }
  HWND Box() { return Took(started_ ? app.WaitForMessageBox(60000) : nullptr); }
  DWORD ShownAfter() const { return shown_; }
  void ExpectEnd() {
    DWORD code = 99;
    EXPECT_TRUE(app.WaitForExit(20000, &code)) << "the program did not end";
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(ReadBytes(app.AnswerPath()).has_value()) << "no answer file";
  }

  DialogApp app;

 private:
  HWND Took(HWND h) {
    shown_ = GetTickCount() - start_;
    return h;
  }
  DWORD start_ = 0, shown_ = 0;
  bool started_ = false;
};

// The GET routes asked since `before` of them had been asked.
std::vector<std::string> GetRoutesSince(size_t before) {
  const std::vector<std::string> routes = GetRoutes();
  return std::vector<std::string>(routes.begin() + std::min(before, routes.size()), routes.end());
}

// One run of the search dialog, as it shows once the service has answered or
// timed out; closed again with Escape.
struct SearchShows {
  int similarity;
  bool exactEnabled;  // the second /health's full-text flag
  int folders;
};
void ExpectSearchDialog(const SearchShows& want) {
  SCOPED_TRACE("search dialog");
  const size_t before = GetRoutes().size();
  ModeRun run(L"search");
  HWND form = run.Form();
  ASSERT_NE(form, nullptr) << "no search dialog";
  EXPECT_LT(run.ShownAfter(), kShownWithinMs);
  SearchForm f = ReadSearchForm(form);
  ASSERT_EQ(f.count, 13u);
  EXPECT_EQ(TrackPosition(f.Similarity), want.similarity);
  EXPECT_EQ(TextOf(f.SimilarityValue), std::to_string(want.similarity) + " %");
  EXPECT_TRUE(Checked(f.AllFolders));
  EXPECT_EQ(IsWindowEnabled(f.Exact) != FALSE, want.exactEnabled);
  EXPECT_EQ(ListCount(f.FolderList), want.folders);
  EXPECT_EQ(GetRoutesSince(before),
            (std::vector<std::string>{"/health", "/search/scopes", "/health"}));
  PostKey(f.Edit, VK_ESCAPE);
  run.ExpectEnd();
}

// One run of the settings window, likewise; closed again with Cancel.
struct SettingsShows {
  int providers;
  int dialects;
  bool loaded;  // Save is on
  // The status line tells that the service timed out.
  bool timedOut = false;
};
void ExpectSettingsWindow(const SettingsShows& want) {
  SCOPED_TRACE("settings window");
  const size_t before = GetRoutes().size();
  ModeRun run(L"settings");
  HWND form = run.Form();
  ASSERT_NE(form, nullptr) << "no settings window";
  EXPECT_LT(run.ShownAfter(), kShownWithinMs);
  Settings s = ReadSettings(form);
  ASSERT_TRUE(s.status && s.save && s.cancel && s.list && s.dialect);
  if (want.timedOut) {
    EXPECT_EQ(TextOf(s.status).rfind(kUnreachable, 0), 0u) << TextOf(s.status);
    EXPECT_NE(TextOf(s.status).find("did not answer in time"), std::string::npos)
        << TextOf(s.status);
  }
  EXPECT_EQ(IsWindowEnabled(s.save) != FALSE, want.loaded) << "nothing is saved before a load";
  EXPECT_EQ(ListCount(s.list), want.providers);
  EXPECT_EQ(ComboCount(s.dialect), want.dialects);
  EXPECT_EQ(GetRoutesSince(before), (std::vector<std::string>{"/providers/presets", "/providers"}));
  PostMessageW(s.cancel, BM_CLICK, 0, 0);
  run.ExpectEnd();
}

// One run of the status summary, likewise; closed again with OK.
void ExpectStatusBox(bool summary) {
  SCOPED_TRACE("status summary");
  const size_t before = GetRoutes().size();
  ModeRun run(L"status");
  HWND box = run.Box();
  ASSERT_NE(box, nullptr) << "no status box";
  EXPECT_LT(run.ShownAfter(), kShownWithinMs);
  const std::string text = MessageBoxText(box);
  if (summary)
    EXPECT_EQ(text.rfind("The service is running.", 0), 0u) << text;
  else
    EXPECT_EQ(text, "The service at " + Service->Url() +
                        " does not answer, or its answer cannot be read.");
  EXPECT_EQ(GetRoutesSince(before), (std::vector<std::string>{"/index/status", "/providers"}));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  run.ExpectEnd();
}

class HungService : public StandinTest {};

TEST_F(HungService, TheSearchDialogOpensSoonWithItsDefaults) {
  {
    SCOPED_TRACE("every answer hangs");
    Hang("/health");
    Hang("/search/scopes");
    ExpectSearchDialog({.similarity = 30, .exactEnabled = true, .folders = 0});
  }
  // A time-out shortens the later waits, but a prompt answer still counts.
  SCOPED_TRACE("the first /health hangs");
  Service->Clear();
  Hang("/health", 1);
  Service->Config({{"fulltext_enabled", false}, {"scopes", json::array({"Projekte", "Archiv"})}});
  ExpectSearchDialog({.similarity = 30, .exactEnabled = false, .folders = 2});
}

TEST_F(HungService, TheSettingsWindowOpensSoonNotLoaded) {
  Hang("/providers/presets");
  Hang("/providers");
  ExpectSettingsWindow({.providers = 0, .dialects = 0, .loaded = false, .timedOut = true});
}

TEST_F(HungService, TheStatusSummaryReportsSoon) {
  Hang("/index/status");
  Hang("/providers");
  ExpectStatusBox(false);
}

// A service that takes up to 2 s is still waited for, on every request.
TEST_F(HungService, ASlowServiceIsStillWaitedFor) {
  Script("/health", {{"delay_headers_ms", kSlowMs},
                     {"body", R"({"semantic_min_similarity":0.42,"fulltext_enabled":false})"}});
  Script("/search/scopes", {{"delay_headers_ms", kSlowMs}, {"body", R"({"folders":["Offen","x"]})"}});
  Script("/providers/presets",
         {{"delay_headers_ms", kSlowMs}, {"body", R"({"dialects":["ollama","custom"]})"}});
  Script("/providers", {{"delay_headers_ms", kSlowMs},
                        {"body", R"({"providers":[{"name":"a"}],"language":"en"})"}});
  ExpectSearchDialog({.similarity = 42, .exactEnabled = false, .folders = 2});
  ExpectSettingsWindow({.providers = 1, .dialects = 2, .loaded = true});
}

// A read that timed out costs the next read no answer that comes soon.
TEST_F(HungService, AQuickAnswerAfterASlowOneIsTaken) {
  Script("/health", {{"delay_headers_ms", kTooSlowMs},
                     {"times", 1},
                     {"body", R"({"semantic_min_similarity":0.42})"}});
  Script("/search/scopes", {{"delay_headers_ms", kSoonMs}, {"body", R"({"folders":["Offen","x"]})"}});
  Script("/providers/presets",
         {{"delay_headers_ms", kTooSlowMs}, {"body", R"({"dialects":["ollama","custom"]})"}});
  Script("/providers", {{"delay_headers_ms", kSoonMs},
                        {"body", R"({"providers":[{"name":"a"},{"name":"b"}],"language":"en"})"}});
  // The first /health timed out: the default 30 %.
  ExpectSearchDialog({.similarity = 30, .exactEnabled = true, .folders = 2});
  ExpectSettingsWindow({.providers = 2, .dialects = 0, .loaded = true});
}

// Services that are slow, silent or slowly sent in turn: every window shows
// within the bound from the program's start, with what the service gave in time.
TEST_F(HungService, NoMixOfSlowSilentAndDrippingAnswersHoldsAWindowLong) {
  const json silent = {{"delay_headers_ms", kHungMs}};
  const struct {
    const char* what;
    json every, first;
    SearchShows search;
    SettingsShows settings;
    bool summary;
  } services[] = {
      // Taken at 4 s; then each later read waits briefly, though none timed out.
      {"the first read after 4.0 s, then silent", silent, {{"delay_headers_ms", 4000}},
       {.similarity = 42, .exactEnabled = true, .folders = 0},
       {.providers = 0, .dialects = 2, .loaded = false, .timedOut = true}, false},
      {"every read after 4.3 s", {{"delay_headers_ms", 4300}}, nullptr,
       {.similarity = 30, .exactEnabled = true, .folders = 0},
       {.providers = 0, .dialects = 0, .loaded = false, .timedOut = true}, false},
      // Headers at once, then a byte every 2 s: never a silence long enough
      // for a time-out, so only a limit on the whole read ends it.
      {"every body a byte every 2 s", {{"drip_ms", 2000}}, nullptr,
       {.similarity = 30, .exactEnabled = true, .folders = 0},
       {.providers = 0, .dialects = 0, .loaded = false, .timedOut = true}, false},
      // After an answer that took longer than 2 s, one within 2 s is still taken.
      {"the first read after 4.0 s, then each after 1.8 s", {{"delay_headers_ms", kSlowMs}},
       {{"delay_headers_ms", 4000}}, {.similarity = 42, .exactEnabled = false, .folders = 2},
       {.providers = 1, .dialects = 2, .loaded = true}, true},
  };
  for (const auto& service : services) {
    SCOPED_TRACE(service.what);
    Service->Clear();
    AnswerEvery(service.every, service.first);
    ExpectSearchDialog(service.search);
    ExpectSettingsWindow(service.settings);
    ExpectStatusBox(service.summary);
  }
}

}  // namespace
