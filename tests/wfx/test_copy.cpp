// Copies, jobs, new folders and deletions. The first half runs the plug-in's
// logic in this process with the sleeps and message boxes behind seams, so that
// long waits and every box answer take no time; the second half runs the real
// DLL in the test host, whose watcher thread answers the real boxes.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "json.h"
#include "orvanta.h"
#include "sandbox.h"
#include "searchdlg.h"
#include "standin.h"
#include "svcclient.h"
#include "winutil.h"

#ifndef ORVANTA_WFXHOST
#error ORVANTA_WFXHOST must name the test host
#endif

namespace {

using nlohmann::json;

// One message-box call as ScriptedBox saw it. Tests compare the text and title against keys or
// English wording, the flags against the exact MB_ combination, and the owner against nullptr.
struct Box {
  HWND owner;
  std::wstring text, title;
  UINT flags;
};

// What the seams and callbacks saw, in order.
std::vector<std::string> Events;
// Every box in call order, so a test can tell the token question in Boxes[0] from a warning that
// follows it in Boxes[1].
std::vector<Box> Boxes;
// Answers are handed out front first, one per box. Once the queue is empty, every further box gets
// IDOK, so warning boxes need no scripted answer.
std::deque<int> BoxAnswers;
// Each pause the service logic asked for, in milliseconds. The seam returns at once, so even a
// wait of 6001 pauses of 300 ms costs no time.
std::vector<DWORD> Sleeps;
// Each log call as "<type> <text>". For example, type 3 with "app.name: C:\r.txt" is stored as "3
// app.name: C:\r.txt".
std::vector<std::wstring> Logs;
// Arguments of one progress callback, with null strings already turned into "(null)" by
// OnProgress.
struct Progress {
  int nr;
  std::wstring source, target;
  int percent;
};
// Filled by OnProgress in call order. Its size after each push is that call's 1-based number,
// which AbortAtCall is compared with.
std::vector<Progress> ProgressCalls;
// 1-based number of the progress call that answers 1 (abort). 0 never matches, because the size is
// at least 1 once the call is recorded.
int AbortAtCall = 0;

// Replaces the dialog seam's message box. It records the call and a "box" event before taking an
// answer, so Events shows where the box fell between pauses and progress calls.
int ScriptedBox(HWND owner, LPCWSTR text, LPCWSTR title, UINT flags) {
  Boxes.push_back({owner, text, title, flags});
  Events.push_back("box");
  if (BoxAnswers.empty()) return IDOK;
  int a = BoxAnswers.front();
  BoxAnswers.pop_front();
  return a;
}
// Replaces the service seam's sleep. It only records the time and a "sleep" event.
void CountSleep(DWORD ms) {
  Sleeps.push_back(ms);
  Events.push_back("sleep");
}
// A null source or target is stored as "(null)" rather than built into a wstring. The return value
// is 1 only on the call whose number equals AbortAtCall: with AbortAtCall 2, the first call sees
// size 1 and answers 0, and the second sees size 2 and answers 1.
int __stdcall OnProgress(int nr, const WCHAR* src, const WCHAR* dst, int percent) {
  ProgressCalls.push_back({nr, src ? src : L"(null)", dst ? dst : L"(null)", percent});
  Events.push_back("progress");
  return int(ProgressCalls.size()) == AbortAtCall ? 1 : 0;
}
// The plug-in number argument is dropped; only the type and the text are kept.
void __stdcall OnLog(int, int type, const WCHAR* text) {
  Logs.push_back(std::to_wstring(type) + L" " + text);
}

// Creates or truncates folder + name. The two are joined without a separator, so folder must
// already end in one. The file holds exactly the bytes of text, with no terminator.
std::wstring WriteLocal(const std::wstring& folder, const std::wstring& name, const std::string& text) {
  std::wstring path = folder + name;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << WideToUtf8(path);
  DWORD put = 0;
  WriteFile(h, text.data(), DWORD(text.size()), &put, nullptr);
  CloseHandle(h);
  return path;
}

std::vector<std::string> RoutesOf(const json& requests) {
  std::vector<std::string> out;
  for (auto& r : requests)
    out.push_back(r["method"].get<std::string>() + " " + r["route"].get<std::string>());
  return out;
}

// The plug-in's logic in this process, against the stand-in. No language files
// lie beside the test program, so every text is its key.
class CopyLogic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    svc_ = new StandinService();
    folder_ = MakeTempFolder(L"copylogic-");
  }
  static void TearDownTestSuite() {
    delete svc_;
    RemoveTree(folder_);
  }
  void SetUp() override {
    // A failed ASSERT here returns from SetUp only; the test body would still run against a
    // service that is not up.
    ASSERT_TRUE(svc_->Ok());
    svc_->Clear();
    ReplaceClient(std::make_shared<TServiceClient>(
        WideToUtf8(WriteTempIni(folder_, "url=" + svc_->Url() + "\r\n"))));
    // Fresh lists, so a case never sees files collected by an earlier row.
    PendingFiles = std::make_unique<TStringList>();
    PendingRemoteFiles = std::make_unique<TStringList>();
    PendingAction.clear();
    PendingClassification.clear();
    Collecting = CollectingLibrary = CollectingAction = false;
    // The plug-in number that progress calls carry; AJobThatStaysRunning checks for 7.
    PluginNr = 7;
    ProgressProc = OnProgress;
    LogProc = OnLog;
    Events.clear();
    Boxes.clear();
    BoxAnswers.clear();
    Sleeps.clear();
    Logs.clear();
    ProgressCalls.clear();
    AbortAtCall = 0;
    // The returned old seams are kept for TearDown. With sleep and message box routed through the
    // seams, waits are counted and every box answer comes from BoxAnswers.
    TServiceSeams s;
    s.SleepMs = CountSleep;
    oldService_ = SetServiceSeams(s);
    TDialogSeams d;
    d.MessageBoxFn = ScriptedBox;
    oldDialog_ = SetDialogSeams(d);
  }
  // Restores the seams and clears the callbacks and client, so nothing from this suite reaches
  // later suites in the same process.
  void TearDown() override {
    SetServiceSeams(oldService_);
    SetDialogSeams(oldDialog_);
    ProgressProc = nullptr;
    LogProc = nullptr;
    ReplaceClient(nullptr);
  }
  // Answers for GET "/jobs/<id>", in order; the last one stays.
  void JobAnswers(int64_t id, const std::vector<json>& answers) {
    // The route string matches the one WaitForJob polls, for example "/jobs/7" for id 7.
    std::string route = "/jobs/" + std::to_string(id);
    // Counts i from size-1 down to 0 without wrapping the unsigned index. The first answer is
    // scripted last, and these tests rely on the newest matching script answering first.
    for (size_t i = answers.size(); i-- > 0;) {
      json s = {{"method", "GET"}, {"route", route}, {"body", answers[i].dump()}};
      // Every answer but the last is used only once. For {kRunning, done}, the first poll gets
      // running and every later poll gets done.
      if (i + 1 < answers.size()) s["times"] = 1;
      svc_->Script(s);
    }
  }
  std::vector<std::string> Routes() { return RoutesOf(svc_->Requests()); }
  // Writes a small local file named name into the suite folder and returns its full path.
  std::wstring Local(const std::wstring& name) { return WriteLocal(folder_, name, "text"); }

  // Shared by all tests and all table rows. Each SetUp clears its scripts and requests.
  static StandinService* svc_;
  static std::wstring folder_;
  // Seams that were active before SetUp replaced them, restored in TearDown.
  TServiceSeams oldService_;
  TDialogSeams oldDialog_;
};
// Static members of the fixture, set in SetUpTestSuite.
StandinService* CopyLogic::svc_ = nullptr;
std::wstring CopyLogic::folder_;

// A poll answer that keeps WaitForJob waiting; used as a one-shot first answer in several tables.
const json kRunning = {{"status", "running"}};

// With no language files loaded, every T2 and box text is its key. The texts can therefore be
// checked exactly, and a key that contains {tokens} shows how the number is inserted.
TEST_F(CopyLogic, TextHelpers) {
  // Leading and trailing ASCII blanks and line breaks go; the text between them stays as it is.
  EXPECT_EQ(JobErrorText(L" \t disk full\r\n"), L"disk full");
  EXPECT_EQ(JobErrorText(L"a  b"), L"a  b");
  // Input that is only blanks and control characters falls back to the key error.job_failed.
  EXPECT_EQ(JobErrorText(L" \x01\r\n\t "), L"error.job_failed");
  // Empty input takes the same fallback as an all-blank one.
  EXPECT_EQ(JobErrorText(L""), L"error.job_failed");
  // Trimmed as UTF-16: a lone surrogate or a non-ASCII blank stays as it is.
  EXPECT_EQ(JobErrorText(L"\r\n\xD83D broken\u00A0 "), L"\xD83D broken\u00A0");
  // A key without a text is its own text, so the key carries the token here.
  EXPECT_EQ(T2(L"{tokens} of {tokens}", -9223372036854775807LL - 1),
            L"-9223372036854775808 of {tokens}");
  // Only the first {tokens} is replaced, as the INT64_MIN row above shows. The number is written
  // in full, without grouping.
  EXPECT_EQ(T2(L"about {tokens}", 1234567), L"about 1234567");
  // A key with no {tokens} in it comes back unchanged whatever number is passed.
  EXPECT_EQ(T2(L"confirm.cloud_tokens", 5), L"confirm.cloud_tokens");
}

// "thinking" is neither a known end status nor a question, so WaitForJob keeps polling until its
// pause count runs out: 6001 pauses of 300 ms, about 30 minutes, and then it stops without a box
// or a log.
TEST_F(CopyLogic, AJobThatStaysRunningEndsByTheSleepBudgetWithoutAWord) {
  JobAnswers(7, {{{"status", "thinking"}}});
  WaitForJob(7, L"Pr\u00FCfung");
  // Each poll is followed by exactly one pause, so polls, pauses and progress calls all number
  // 6001.
  ASSERT_EQ(Sleeps.size(), 6001u);
  for (DWORD ms : Sleeps) ASSERT_EQ(ms, 300u);
  ASSERT_EQ(ProgressCalls.size(), 6001u);
  for (size_t i = 0; i < ProgressCalls.size(); ++i) {
    // Percent rises by one per call and then holds: call index 0 gives 1, index 94 gives 95, and
    // index 6000 still gives 95.
    ASSERT_EQ(ProgressCalls[i].percent, int(std::min<size_t>(i + 1, 95))) << i;
  }
  EXPECT_EQ(ProgressCalls[0].nr, 7);
  EXPECT_EQ(ProgressCalls[0].source, L"Pr\u00FCfung");
  // With no language files, the waiting text shows as its key.
  EXPECT_EQ(ProgressCalls[0].target, L"job.waiting");
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(Logs.empty());
  auto routes = Routes();
  EXPECT_EQ(routes.size(), 6001u);
  // Each request went to the same job route; no cancel was sent when the wait ran out.
  EXPECT_EQ(std::count(routes.begin(), routes.end(), "GET /jobs/7"), 6001);
}

// A job that asks for confirmation after one running poll. Each row gives the box answer and the
// request, event and log sequence that must follow. Only Yes posts a confirm; No, a closed box and
// a failed box (0) all post a cancel and stop.
TEST_F(CopyLogic, EveryAnswerToTheTokenQuestion) {
  const struct {
    const char* name;
    int answer;
    json poll;
    std::vector<std::string> routes;
    std::vector<std::string> events;
    std::vector<std::wstring> logs;
  } cases[] = {
      // Yes confirms, and the next poll follows without a pause or a progress call.
      {"yes", IDYES, {{"status", "needs_confirmation"}, {"estimated_tokens", 1500}},
       {"GET /jobs/3", "GET /jobs/3", "POST /jobs/3/confirm", "GET /jobs/3"},
       {"progress", "sleep", "box"},
       {L"3 app.name: C:\\r.txt"}},
      {"no", IDNO, {{"status", "needs_confirmation"}, {"estimated_tokens", 1500}},
       {"GET /jobs/3", "GET /jobs/3", "POST /jobs/3/cancel"}, {"progress", "sleep", "box"}, {}},
      {"closed", IDCANCEL, {{"status", "needs_confirmation"}},
       {"GET /jobs/3", "GET /jobs/3", "POST /jobs/3/cancel"}, {"progress", "sleep", "box"}, {}},
      {"box failed", 0, {{"status", "needs_confirmation"}},
       {"GET /jobs/3", "GET /jobs/3", "POST /jobs/3/cancel"}, {"progress", "sleep", "box"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Polls see running once, then the row's question once, then done with a result path for every
    // later poll.
    JobAnswers(3, {kRunning, c.poll, {{"status", "done"}, {"result_path", "C:\\r.txt"}}});
    // A confirm answered with confirmed true, so Yes goes on to the next poll.
    svc_->Script({{"method", "POST"}, {"route", "/jobs/3/confirm"}, {"body", R"({"confirmed":true})"}});
    // One answer only. A second question would get IDOK and show up as a second box.
    BoxAnswers = {c.answer};
    WaitForJob(3, L"Vergleich");
    EXPECT_EQ(Routes(), c.routes);
    EXPECT_EQ(Events, c.events);
    EXPECT_EQ(Logs, c.logs);
    // Exactly one box in every row: the token question is asked once, whatever the answer.
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].owner, nullptr);
    EXPECT_EQ(Boxes[0].title, L"app.name");
    EXPECT_EQ(Boxes[0].text, L"confirm.cloud_tokens");
    // A Yes/No question; the answers other than IDYES are treated alike.
    EXPECT_EQ(Boxes[0].flags, UINT(MB_ICONQUESTION | MB_YESNO));
  }
}

// How WaitForJob ends for each final poll answer. In the abort row, progress call 1 answers
// continue, the second poll is still running, and progress call 2 answers abort, so a cancel is
// posted after the second GET.
TEST_F(CopyLogic, HowAJobEnds) {
  const struct {
    const char* name;
    std::vector<json> answers;  // for GET /jobs/4; "status" 500 means a failed request
    // Progress call number at which OnProgress answers abort; 0 means never.
    int abortAt;
    // Texts of the warning boxes expected, in order.
    std::vector<std::wstring> boxes;
    // Expected log entries; a done job logs its result path, even an empty one.
    std::vector<std::wstring> logs;
    // Every request of the row, polls included, in order.
    std::vector<std::string> routes;
  } cases[] = {
      {"done", {kRunning, {{"status", "done"}, {"result_path", "C:\\out\\a.txt"}}}, 0, {},
       {L"3 app.name: C:\\out\\a.txt"}, {"GET /jobs/4", "GET /jobs/4"}},
      {"done without a result path", {{{"status", "done"}}}, 0, {}, {L"3 app.name: "},
       {"GET /jobs/4"}},
      {"error", {{{"status", "error"}, {"message", "  model gone \n"}}}, 0, {L"model gone"}, {},
       {"GET /jobs/4"}},
      {"error without a message", {{{"status", "error"}, {"message", " "}}}, 0,
       {L"error.job_failed"}, {}, {"GET /jobs/4"}},
      // The service's texts show whole, a NUL as its symbol.
      {"error with a NUL", {{{"status", "error"}, {"message", std::string("first\0hidden", 12)}}}, 0,
       {L"first\u2400hidden"}, {}, {"GET /jobs/4"}},
      {"done with a NUL", {{{"status", "done"}, {"result_path", std::string("C:\\out\0x.txt", 12)}}}, 0,
       {}, {L"3 app.name: C:\\out\u2400x.txt"}, {"GET /jobs/4"}},
      {"cancelled by the service", {kRunning, {{"status", "cancelled"}}}, 0, {}, {},
       {"GET /jobs/4", "GET /jobs/4"}},
      {"status words are case-sensitive", {{{"status", "Done"}}, {{"status", "cancelled"}}}, 0, {},
       {}, {"GET /jobs/4", "GET /jobs/4"}},
      {"aborted in the progress dialog", {kRunning}, 2, {}, {},
       {"GET /jobs/4", "GET /jobs/4", "POST /jobs/4/cancel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    JobAnswers(4, c.answers);
    AbortAtCall = c.abortAt;
    // An empty action name; every progress call must carry it as an empty source, not "(null)".
    WaitForJob(4, L"");
    std::vector<std::wstring> boxes;
    for (auto& b : Boxes) {
      boxes.push_back(b.text);
      // Every box in this table is a warning with an OK button.
      EXPECT_EQ(b.flags, UINT(MB_ICONWARNING | MB_OK));
      EXPECT_EQ(b.owner, nullptr);
      EXPECT_EQ(b.title, L"app.name");
    }
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(Logs, c.logs);
    EXPECT_EQ(Routes(), c.routes);
    for (auto& p : ProgressCalls) EXPECT_EQ(p.source, L"");
  }
}

// A poll whose body is a JSON array instead of an object counts as a failed request. Its box shows
// the client's own error text, and no cancel is posted for the job.
TEST_F(CopyLogic, AFailedPollShowsItsReasonAndLeavesTheJobAlone) {
  JobAnswers(9, {kRunning, json::array({1})});
  WaitForJob(9, L"x");
  ASSERT_EQ(Boxes.size(), 1u);
  // The text comes straight from the client's last error, and it must not be empty.
  EXPECT_EQ(Boxes[0].text, Client()->LastError());
  EXPECT_NE(Boxes[0].text, L"");
  EXPECT_EQ(Boxes[0].flags, UINT(MB_ICONWARNING | MB_OK));
  // Two polls and nothing after them: the job is neither confirmed nor cancelled.
  EXPECT_EQ(Routes(), (std::vector<std::string>{"GET /jobs/9", "GET /jobs/9"}));
}

// One host copy operation, file by file, as a table: each step is a put with
// its expected result; the collected state is checked at the end.
TEST_F(CopyLogic, WhatAnOperationCollects) {
  // a and b exist, b with a non-ASCII name; missing is never written. folder_ itself serves as a
  // folder source below.
  std::wstring a = Local(L"a.txt"), b = Local(L"b \u00E4.txt"), missing = folder_ + L"none.txt";
  // Remote paths in key form, because no language files are loaded. These are two zones of the
  // review prompt, one zone of the summary prompt, and a library zone.
  const std::wstring zoneOpen = L"\\root.prompts\\prompt.review\\library.public\\";
  const std::wstring zoneClassified = L"\\root.prompts\\prompt.review\\library.private\\";
  const std::wstring summaryOpen = L"\\root.prompts\\prompt.summary\\library.public\\";
  const std::wstring library = L"\\root.files\\library.public\\";
  // One PutFile call and the result it must return.
  struct Put {
    std::wstring local, remote;
    int flags, result;
  };
  // Rows show the rules the code keeps. The first accepted prompt file fixes the action and zone,
  // and later files of another prompt, zone or the library are refused alone. A refused prompt
  // folder first fixes the action but leaves the zone empty, and then the rest is refused. The
  // library accepts files in any order once it is chosen first, collecting "/"-joined remote paths
  // under the service zone name "Offen".
  const struct {
    // Shown by SCOPED_TRACE, so a failure names its row.
    const char* name;
    int operation;  // of the start notice; 0 = none
    // Each put is checked on its own, in order, under a trace of its remote path.
    std::vector<Put> puts;
    // Number of move-refusal boxes. Every box in this test must carry the error.move_not_allowed
    // key.
    int boxes;
    // Expected local paths as UTF-8 and library remote paths, checked only for rows with an
    // operation.
    TStringList files, remotes;
    // Expected prompt name and zone word ("open" or "classified"), both empty until a prompt file
    // fixes them.
    std::wstring action, zone;
    // Whether the operation was fixed to the library rather than to a prompt.
    bool library;
  } cases[] = {
      {"outside an operation", 0, {{a, zoneOpen + L"a.txt", 0, FS_FILE_NOTSUPPORTED}}, 0, {}, {},
       L"", L"", false},
      // Only put operations count: this start notice leaves the old state alone.
      {"a delete operation", FS_STATUS_OP_DELETE, {{a, zoneOpen + L"a.txt", 0, FS_FILE_NOTSUPPORTED}},
       0, {"stale"}, {}, L"stale", L"", false},
      {"moves, each with its box",
       FS_STATUS_OP_PUT_MULTI,
       {{a, zoneOpen + L"a.txt", FS_COPYFLAGS_MOVE, FS_FILE_NOTSUPPORTED},
        {b, zoneOpen + L"b.txt", FS_COPYFLAGS_MOVE | FS_COPYFLAGS_OVERWRITE, FS_FILE_NOTSUPPORTED},
        {a, zoneOpen + L"a.txt", FS_COPYFLAGS_OVERWRITE, FS_FILE_OK}},
       2, {WideToUtf8(a)}, {}, L"Pr\u00FCfung", L"open", false},
      {"a move outside an operation", 0,
       {{a, zoneOpen + L"a.txt", FS_COPYFLAGS_MOVE, FS_FILE_NOTSUPPORTED}}, 1, {}, {}, L"", L"",
       false},
      {"missing and folder sources", FS_STATUS_OP_PUT_SINGLE,
       {{missing, zoneOpen + L"n.txt", 0, FS_FILE_NOTFOUND},
        {folder_, zoneOpen + L"d", 0, FS_FILE_NOTFOUND},
        {L"", zoneOpen + L"e", 0, FS_FILE_NOTFOUND}},
       0, {}, {}, L"", L"", false},
      {"two zones of one prompt", FS_STATUS_OP_PUT_MULTI,
       {{a, zoneOpen + L"a.txt", 0, FS_FILE_OK}, {b, zoneClassified + L"b.txt", 0, FS_FILE_NOTSUPPORTED},
        {b, zoneOpen + L"sub\\deeper\\b.txt", 0, FS_FILE_OK}},
       0, {WideToUtf8(a), WideToUtf8(b)}, {}, L"Pr\u00FCfung", L"open", false},
      {"two prompts", FS_STATUS_OP_PUT_MULTI,
       {{a, summaryOpen + L"a.txt", 0, FS_FILE_OK}, {b, zoneOpen + L"b.txt", 0, FS_FILE_NOTSUPPORTED}},
       0, {WideToUtf8(a)}, {}, L"Zusammenfassung", L"open", false},
      {"library first", FS_STATUS_OP_PUT_MULTI,
       {{a, library + L"x\\a.txt", 0, FS_FILE_OK}, {b, zoneOpen + L"b.txt", 0, FS_FILE_NOTSUPPORTED},
        {b, L"\\root.files\\b.txt", 0, FS_FILE_OK}},
       0, {WideToUtf8(a), WideToUtf8(b)}, {"Offen/x/a.txt", "b.txt"}, L"", L"", true},
      {"prompt first", FS_STATUS_OP_PUT_MULTI,
       {{a, zoneOpen + L"a.txt", 0, FS_FILE_OK}, {b, library + L"b.txt", 0, FS_FILE_NOTSUPPORTED}},
       0, {WideToUtf8(a)}, {}, L"Pr\u00FCfung", L"open", false},
      {"the library folder itself decides for the library", FS_STATUS_OP_PUT_SINGLE,
       {{a, L"\\root.files", 0, FS_FILE_NOTSUPPORTED}, {b, zoneOpen + L"b.txt", 0, FS_FILE_NOTSUPPORTED}},
       0, {}, {}, L"", L"", true},
      {"a prompt's own folder first refuses the rest", FS_STATUS_OP_PUT_MULTI,
       {{a, L"\\root.prompts\\prompt.review\\a.txt", 0, FS_FILE_NOTSUPPORTED},
        {b, zoneOpen + L"b.txt", 0, FS_FILE_NOTSUPPORTED}},
       0, {}, {}, L"Pr\u00FCfung", L"", false},
      {"a prompt's own folder later is refused alone", FS_STATUS_OP_PUT_MULTI,
       {{a, zoneOpen + L"a.txt", 0, FS_FILE_OK},
        {b, L"\\root.prompts\\prompt.review\\b.txt", 0, FS_FILE_NOTSUPPORTED},
        {b, zoneOpen + L"b.txt", 0, FS_FILE_OK}},
       0, {WideToUtf8(a), WideToUtf8(b)}, {}, L"Pr\u00FCfung", L"open", false},
      // A doubled separator leaves the prompt's name empty: refused like an empty
      // zone, and the operation stays fixed, so no later file re-fixes it.
      {"an empty prompt name first refuses the rest", FS_STATUS_OP_PUT_MULTI,
       {{a, L"\\root.prompts\\\\library.private\\a.txt", 0, FS_FILE_NOTSUPPORTED},
        {b, summaryOpen + L"b.txt", 0, FS_FILE_NOTSUPPORTED},
        {b, L"\\root.prompts\\\\library.private\\b.txt", 0, FS_FILE_NOTSUPPORTED},
        {b, library + L"b.txt", 0, FS_FILE_NOTSUPPORTED}},
       0, {}, {}, L"", L"classified", false},
      {"an empty prompt name later is refused alone", FS_STATUS_OP_PUT_MULTI,
       {{a, zoneOpen + L"a.txt", 0, FS_FILE_OK},
        {b, L"\\root.prompts\\\\library.public\\b.txt", 0, FS_FILE_NOTSUPPORTED},
        {b, zoneOpen + L"b.txt", 0, FS_FILE_OK}},
       0, {WideToUtf8(a), WideToUtf8(b)}, {}, L"Pr\u00FCfung", L"open", false},
      // Library paths go out with "/" between names: one inside a name would
      // name another folder.
      {"an empty name or a slash in a library target", FS_STATUS_OP_PUT_MULTI,
       {{a, L"\\root.files\\\\library.public\\a.txt", 0, FS_FILE_NOTSUPPORTED},
        {a, library + L"x\\\\a.txt", 0, FS_FILE_NOTSUPPORTED},
        {a, library + L"x/y\\a.txt", 0, FS_FILE_NOTSUPPORTED},
        {a, library + L"x/a.txt", 0, FS_FILE_NOTSUPPORTED},
        {b, zoneOpen + L"b.txt", 0, FS_FILE_NOTSUPPORTED},
        {b, library + L"b.txt", 0, FS_FILE_OK}},
       0, {WideToUtf8(b)}, {"Offen/b.txt"}, L"", L"", true},
      {"other targets", FS_STATUS_OP_PUT_MULTI,
       {{a, L"\\a.txt", 0, FS_FILE_NOTSUPPORTED},
        {a, L"\\root.searches\\a.txt", 0, FS_FILE_NOTSUPPORTED},
        {a, L"\\root.searches\\s\\a.txt", 0, FS_FILE_NOTSUPPORTED},
        {a, L"\\root.prompts\\a.txt", 0, FS_FILE_NOTSUPPORTED},
        {a, L"\\elsewhere\\x\\a.txt", 0, FS_FILE_NOTSUPPORTED}},
       0, {}, {}, L"", L"", false},
  };
  // Each row runs as a separate host operation, after a fresh SetUp.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Whatever an earlier operation left, the start notice clears it.
    PendingFiles->push_back("stale");
    PendingAction = L"stale";
    // Rows with operation 0 send no start notice, so their puts arrive outside any operation and
    // are refused.
    if (c.operation) StatusInfo(FS_STATUS_START, c.operation);
    for (const Put& p : c.puts) {
      SCOPED_TRACE(WideToUtf8(p.remote));
      // The move rows return a refusal even when the overwrite flag is set too; only a put without
      // the move flag is accepted.
      EXPECT_EQ(PutFile(p.local, p.remote, p.flags), p.result);
    }
    // Only move refusals open boxes. Missing sources, other prompts and wrong targets are refused
    // silently.
    EXPECT_EQ(int(Boxes.size()), c.boxes);
    for (auto& box : Boxes) {
      EXPECT_EQ(box.text, L"error.move_not_allowed");
      EXPECT_EQ(box.flags, UINT(MB_ICONWARNING | MB_OK));
    }
    // Without a start notice the stale seed would remain, so those rows check only results and
    // boxes.
    if (!c.operation) continue;
    EXPECT_EQ(*PendingFiles, c.files);
    EXPECT_EQ(*PendingRemoteFiles, c.remotes);
    EXPECT_EQ(PendingAction, c.action);
    EXPECT_EQ(PendingClassification, c.zone);
    EXPECT_EQ(CollectingLibrary, c.library);
  }
  // PutFile only collects. No request reaches the service until the end notice.
  EXPECT_TRUE(Routes().empty());
}

// The end notice sends what was collected and then resets the state. A second end notice must find
// nothing to send.
TEST_F(CopyLogic, TheEndNoticeActsOnceAndClears) {
  std::wstring a = Local(L"a.txt");
  // Without collected files nothing is sent.
  StatusInfo(FS_STATUS_START, FS_STATUS_OP_PUT_MULTI);
  // Nothing was collected, so the end notice sends no request and still switches collecting off.
  StatusInfo(FS_STATUS_END, FS_STATUS_OP_PUT_MULTI);
  EXPECT_TRUE(Routes().empty());
  EXPECT_FALSE(Collecting);

  // A failed upload shows the client's text itself and drops the files.
  svc_->Script({{"method", "POST"}, {"route", "/library/files"}, {"close_without_answer", true}});
  // The upload script closes the connection without an answer, so the transport fails and the
  // client keeps its own error text.
  StatusInfo(FS_STATUS_START, FS_STATUS_OP_PUT_SINGLE);
  ASSERT_EQ(PutFile(a, L"\\root.files\\library.public\\a.txt", 0), FS_FILE_OK);
  StatusInfo(FS_STATUS_END, FS_STATUS_OP_PUT_SINGLE);
  // One warning box, whose text must equal the client's LastError exactly.
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].text, Client()->LastError());
  EXPECT_EQ(Boxes[0].flags, UINT(MB_ICONWARNING | MB_OK));
  // The failed upload's files are dropped rather than kept for a later operation.
  EXPECT_TRUE(PendingFiles->empty());
  EXPECT_TRUE(PendingRemoteFiles->empty());
  EXPECT_FALSE(CollectingLibrary);
  // A second end notice does nothing more.
  StatusInfo(FS_STATUS_END, FS_STATUS_OP_PUT_SINGLE);
  // The only request is the one failed upload; the repeated end notice sent nothing.
  EXPECT_EQ(Routes(), (std::vector<std::string>{"POST /library/files"}));
}

// With one file per job, the end notice runs three jobs in turn. The second fails at creation
// because its file is gone, and the third still runs. The box names the missing file, and only the
// first and third log a result.
TEST_F(CopyLogic, OneJobPerFileGoesOnAfterAFailedCreation) {
  // The stand-in's review prompt takes one file per job.
  std::wstring a = Local(L"one.txt"), b = Local(L"two.txt"), c = Local(L"three.txt");
  const std::wstring zone = L"\\root.prompts\\prompt.review\\library.private\\";
  StatusInfo(FS_STATUS_START, FS_STATUS_OP_PUT_MULTI);
  // Every file gets the same remote name. Only the local paths are collected, so all three are
  // accepted.
  for (auto& f : {a, b, c}) ASSERT_EQ(PutFile(f, zone + L"f.txt", 0), FS_FILE_OK);
  DeleteFileW(b.c_str());  // the service refuses a job for a file that is gone
  StatusInfo(FS_STATUS_END, FS_STATUS_OP_PUT_MULTI);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].text.find(L"two.txt"), std::wstring::npos) << WideToUtf8(Boxes[0].text);
  // Logs keep job order: the first file's job, then the third's.
  ASSERT_EQ(Logs.size(), 2u);
  EXPECT_NE(Logs[0].find(L"one"), std::wstring::npos);
  EXPECT_NE(Logs[1].find(L"three"), std::wstring::npos);
  auto requests = svc_->Requests();
  std::vector<std::string> creations;
  for (auto& r : requests)
    if (r["route"] == "/jobs") creations.push_back(r["body"]);
  // A creation is sent even for the missing file; the service's refusal of it gives the box.
  ASSERT_EQ(creations.size(), 3u);
  EXPECT_EQ(creations[0], "{\"prompt\":\"Pr\\u00FCfung\",\"classification\":\"classified\",\"files\":[" +
                              JsonEscape(a) + "]}");
  // The prompt list is read before any job is created, to learn how many files a job takes.
  EXPECT_EQ(RoutesOf(requests).front(), "GET /prompts");
  // The end notice clears the collected files and action even though one job failed.
  EXPECT_TRUE(PendingFiles->empty());
  EXPECT_EQ(PendingAction, L"");
}

// Whether the named prompt takes one file per job, read from GET /prompts. A prompts value that is
// an object rather than an array cannot be read, so all files go into one job.
TEST_F(CopyLogic, PromptsThatCannotBeReadMakeOneJob) {
  svc_->Script({{"method", "GET"}, {"route", "/prompts"}, {"body", "{\"prompts\":{}}"}});
  // The unreadable list answers false, meaning one job for all files.
  EXPECT_FALSE(ActionRunsSeparately(L"Pr\u00FCfung"));
  svc_->Script({{"method", "GET"}, {"route", "/prompts"},
                {"body", R"({"prompts":[{"name":"PR\u00DCFUNG","max_files":2},)"
                         R"({"name":"pr\u00FCfung","max_files":1},{"name":"Solo","max_files":1}]})"}});
  // Only A to Z are compared without regard to case: the first name does not match.
  EXPECT_TRUE(ActionRunsSeparately(L"Pr\u00FCfung"));
  // The match ignores case for A to Z only: "sOLO" finds "Solo" with max_files 1.
  EXPECT_TRUE(ActionRunsSeparately(L"sOLO"));
  // A trailing blank prevents a match, and an unmatched name means one job.
  EXPECT_FALSE(ActionRunsSeparately(L"Solo "));
}

// A service that refuses the confirmation would bring the question back after
// every Yes: its reason is shown once and the job ends as after a No.
TEST_F(CopyLogic, ARefusedConfirmationEndsTheQuestion) {
  const struct {
    const char* name;
    int status;
    json body;
    std::wstring box;
  } cases[] = {
      {"refused with a status", 400, {{"confirmed", false}, {"error", "cloud use is switched off"}},
       L"cloud use is switched off"},
      {"not confirmed", 200, {{"confirmed", false}}, L"error.job_failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The very first poll asks the question, so no progress call or pause comes before it.
    JobAnswers(5, {{{"status", "needs_confirmation"}, {"estimated_tokens", 99}}});
    // The first row refuses with an HTTP status and an error text; the second answers 200 but with
    // confirmed false and no text.
    svc_->Script({{"method", "POST"}, {"route", "/jobs/5/confirm"}, {"status", c.status},
                  {"body", c.body.dump()}});
    // Three Yes answers are queued, so a repeated question would show as extra boxes; only two
    // boxes are expected.
    BoxAnswers = {IDYES, IDYES, IDYES};
    WaitForJob(5, L"Zusammenfassung");
    EXPECT_EQ(Routes(), (std::vector<std::string>{"GET /jobs/5", "POST /jobs/5/confirm",
                                                  "POST /jobs/5/cancel"}));
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].flags, UINT(MB_ICONQUESTION | MB_YESNO));
    // The service's error text when given, otherwise the generic error.job_failed key.
    EXPECT_EQ(Boxes[1].text, c.box);
    EXPECT_EQ(Boxes[1].flags, UINT(MB_ICONWARNING | MB_OK));
    EXPECT_EQ(Boxes[1].owner, nullptr);
    // The job ends before any progress call, pause or log.
    EXPECT_TRUE(ProgressCalls.empty());
    EXPECT_TRUE(Sleeps.empty());
    EXPECT_TRUE(Logs.empty());
  }
}

// Without FsInitW there is no client: nothing is accepted that the end notice
// would have to drop.
TEST_F(CopyLogic, WithoutAClientNothingIsAccepted) {
  std::wstring a = Local(L"a.txt");
  // Replaces the client that SetUp built.
  ReplaceClient(nullptr);
  StatusInfo(FS_STATUS_START, FS_STATUS_OP_PUT_MULTI);
  // Prompt and library targets are refused alike.
  EXPECT_EQ(PutFile(a, L"\\root.prompts\\prompt.summary\\library.public\\a.txt", 0),
            FS_FILE_NOTSUPPORTED);
  EXPECT_EQ(PutFile(a, L"\\root.files\\library.public\\a.txt", 0), FS_FILE_NOTSUPPORTED);
  EXPECT_TRUE(PendingFiles->empty());
  StatusInfo(FS_STATUS_END, FS_STATUS_OP_PUT_MULTI);
  // No box and no request, not even for the end notice.
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(Routes().empty());
}

// ---- the real DLL in the test host

struct HostRun {
  // Host output lines in order, with any trailing '\r' removed.
  std::vector<std::string> lines;
  // Stays 1 when the host could not be started, so a failed start never passes as a clean exit.
  DWORD exitCode = 1;
  // Lines that start with Prefix.
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
  // All lines joined with "\n", for SCOPED_TRACE so a failure shows the whole host run.
  std::string Text() const {
    std::string t;
    for (auto& l : lines) t += l + "\n";
    return t;
  }
};

class CopyEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    svc_ = new StandinService();
    box_ = new PluginSandbox();
    box_->InstallLanguages();
    box_->WriteIni("[service]\r\nurl=" + svc_->Url() + "\r\nlanguage=en\r\n");
    // The service reads the copied files itself: they live in a folder of their own.
    files_ = MakeTempFolder(L"copy-e2e-");
  }
  static void TearDownTestSuite() {
    delete box_;
    delete svc_;
    RemoveTree(files_);
  }
  void SetUp() override {
    ASSERT_TRUE(svc_->Ok());
    svc_->Clear();
  }

  // Runs the host with one script; "init 1" comes first unless Init is false.
  HostRun Host(const std::string& script, bool Init = true) {
    HostRun run;
    // The same script file is rewritten by every call.
    std::wstring scriptFile = box_->Folder() + L"script.txt";
    box_->WriteFile(L"script.txt", (Init ? "init 1\n" : "") + script);
    // The output goes to a file, not a pipe: a desktop process that Wine starts
    // from the host's first window would inherit the pipe and hold it open.
    std::wstring outFile = box_->Folder() + L"host-output.txt";
    // The handle is marked inheritable so the host can use it as its stdout and stderr.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // Shared read and write, so the file can be opened again for reading while the handle is still
    // open.
    HANDLE output = CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &sa, CREATE_ALWAYS, 0, nullptr);
    // No output file means no run, with an empty line list and exit code 1.
    if (output == INVALID_HANDLE_VALUE) return run;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Only with STARTF_USESTDHANDLES does the host use the handles set below.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = output;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // Each path is quoted, so blanks in the sandbox folder or script path stay whole.
    std::wstring cmd = std::wstring(L"\"") + ORVANTA_WFXHOST + L"\" \"" + box_->PluginPath() +
                       L"\" --script \"" + scriptFile + L"\"";
    PROCESS_INFORMATION pi{};
    // Inheritance must be TRUE, or the output handle does not reach the host.
    BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &si, &pi);
    // Read before CloseHandle, which may change the last error.
    DWORD startError = GetLastError();
    // The parent's copy is closed once the host has its own, or has failed to start.
    CloseHandle(output);
    if (!started) {
      ADD_FAILURE() << "cannot start the test host, error " << startError;
      return run;
    }
    // An infinite wait: a host that never exits holds the test.
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Read only after the host has exited; a missing file counts as empty output.
    std::string out = ReadWholeFile(outFile).value_or("");
    size_t pos = 0;
    // For "a\r\nb\n" this gives "a" and "b". The loop stops when pos reaches the end, so a final
    // "\n" adds no empty line, but "\n\n" inside the text gives one.
    while (pos < out.size()) {
      size_t end = out.find('\n', pos);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      run.lines.push_back(line);
      pos = end + 1;
    }
    return run;
  }

  // By default the file holds the 9 bytes of "some text", which the token estimates below count.
  std::wstring Local(const std::wstring& name, const std::string& text = "some text") {
    return WriteLocal(files_, name, text);
  }
  // UTF-8 form of a wide path, as the host script and output use it.
  static std::string U(const std::wstring& s) { return WideToUtf8(s); }
  // Routes of every request since the last Clear, in order.
  std::vector<std::string> Routes() { return RoutesOf(svc_->Requests()); }
  // The body of the last request to route, or empty if there was none.
  std::string LastBodyOf(const std::string& route) {
    std::string body;
    for (auto& r : svc_->Requests())
      if (r["route"] == route) body = r["body"].get<std::string>();
    return body;
  }
  // The requests other than the polls of the job status.
  std::vector<json> Posts() {
    // Every POST in order, including job confirmations and cancels.
    std::vector<json> out;
    for (auto& r : svc_->Requests())
      if (r["method"] == "POST") out.push_back(r);
    return out;
  }

  // All three are created once per suite; the files folder is kept apart from the sandbox.
  static StandinService* svc_;
  static PluginSandbox* box_;
  static std::wstring files_;
};
StandinService* CopyEndToEnd::svc_ = nullptr;
PluginSandbox* CopyEndToEnd::box_ = nullptr;
std::wstring CopyEndToEnd::files_;

// The English title that every box line starts with.
const std::string kTitle = "title=\"Orvanta Search\" ";
// The exact line the host prints for a move refusal, which the host answers with ok.
const std::string kMoveBox = "box " + kTitle +
    "text=\"Files cannot be moved here. Copy them instead; the originals stay where they are.\" "
    "style=MB_ICONWARNING|MB_OK owner=none answer=ok";

// The exact token question line. tokens is the number as the plug-in prints it, and answer is the
// host's scripted reply.
std::string TokenBox(const std::string& tokens, const std::string& answer) {
  return "box " + kTitle + "text=\"This job sends the documents to a cloud model and will use about " +
         tokens + " tokens. Run it?\" style=MB_ICONQUESTION|MB_YESNO owner=none answer=" + answer;
}
// A warning line whose text is the service's or client's message, trimmed.
std::string WarningBox(const std::string& text) {
  return "box " + kTitle + "text=\"" + text + "\" style=MB_ICONWARNING|MB_OK owner=none answer=ok";
}
// A progress line from plug-in 1. The target is always the English waiting text, and answer shows
// the host's reply to that call.
std::string Progress(const std::string& source, int percent, bool abort = false) {
  return "progress plugin=1 source=\"" + source + "\" target=\"Waiting for the result...\" percent=" +
         std::to_string(percent) + (abort ? " answer=abort" : " answer=continue");
}

// Two files copied onto an open zone go into one job. Its token question is answered yes, and its
// result file later shows up in the zone listing.
TEST_F(CopyEndToEnd, TwoFilesOntoAnOpenZoneMakeOneConfirmedJob) {
  // The sizes drive the token estimate: 400 + 9 = 409 bytes, and 500 + 409/4 = 602 with the
  // quarter rounded down.
  std::wstring a = Local(L"Bericht \u00E4.txt", std::string(400, 'x')), b = Local(L"b.txt");
  // The script answers every box with yes, copies both files in one put, and then lists the zone
  // folder.
  HostRun run = Host("boxes yes\nput \"" + U(a) + "\" \"" + U(b) +
                     "\" \\Prompts\\Summary\\Open\nls \\Prompts\\Summary\\Open\n");
  SCOPED_TRACE(run.Text());
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.With("putfile result=0").size(), 2u);
  // Two running polls, each with a progress call (percent 1 and 2), before the question. No
  // progress call follows the confirmation.
  EXPECT_EQ(run.With("progress"),
            (std::vector<std::string>{Progress("Zusammenfassung", 1), Progress("Zusammenfassung", 2)}));
  // 500 plus a quarter of the bytes of both files.
  EXPECT_EQ(run.With("box "), (std::vector<std::string>{TokenBox("602", "yes")}));
  auto logs = run.With("log ");
  ASSERT_EQ(logs.size(), 1u);
  // The log text ends in a quote. The part between the prefix and that quote is the result path,
  // and name is what follows its last backslash.
  const std::string prefix = "log plugin=1 type=3 \"Orvanta Search: ";
  ASSERT_EQ(logs[0].compare(0, prefix.size(), prefix), 0);
  std::string result = logs[0].substr(prefix.size(), logs[0].size() - prefix.size() - 1);
  std::string name = result.substr(result.rfind('\\') + 1);
  // The zone folder lists the result file.
  const std::string entry = " \"" + name + "\"";
  int listed = 0;
  // A file entry counts when it ends in a blank plus the quoted name, so a longer name that merely
  // ends the same way does not count.
  for (auto& l : run.With("entry file"))
    listed += l.size() > entry.size() && l.substr(l.size() - entry.size()) == entry;
  EXPECT_EQ(listed, 1);

  auto requests = svc_->Requests();
  std::vector<std::string> routes = RoutesOf(requests);
  // The first seven routes are compared below; at least six must exist before the id can be read.
  ASSERT_GE(routes.size(), 6u);
  EXPECT_EQ(routes[0], "GET /prompts");
  EXPECT_EQ(routes[1], "POST /jobs");
  const json& create = requests[1];
  EXPECT_EQ(create["body"], "{\"prompt\":\"Zusammenfassung\",\"classification\":\"open\",\"files\":[" +
                                JsonEscape(a) + "," + JsonEscape(b) + "]}");
  EXPECT_EQ(create["headers"]["Content-Type"], "application/json");
  // The job id comes from the first poll route, for example "GET /jobs/12" gives "12".
  std::string id = routes[2].substr(std::string("GET /jobs/").size());
  // Three polls, the confirm, then one poll that finds the job done.
  std::vector<std::string> expected = {"GET /prompts", "POST /jobs", "GET /jobs/" + id, "GET /jobs/" + id, "GET /jobs/" + id,
              "POST /jobs/" + id + "/confirm", "GET /jobs/" + id};
  EXPECT_EQ(std::vector<std::string>(routes.begin(), routes.begin() + 7), expected);
  // The confirm body is requests[5] and is empty JSON.
  EXPECT_EQ(requests[5]["body"], "{}");
}

// One file per job gives three jobs. The third progress call is answered abort, which cancels the
// second job. The first and third jobs run to their results, and percent starts again at 1 for
// each job.
TEST_F(CopyEndToEnd, ThreeFilesOntoAOneFilePromptWithTheSecondJobAborted) {
  std::wstring a = Local(L"one.txt"), b = Local(L"two.txt"), c = Local(L"three.txt");
  // Classified jobs run two polls and end; the third progress call is the second job's first.
  HostRun run = Host("abortat 3\nput \"" + U(a) + "\" \"" + U(b) + "\" \"" + U(c) +
                     "\" \\Prompts\\Review\\Classified\n");
  SCOPED_TRACE(run.Text());
  // The UTF-8 bytes of the prompt name as the host prints it.
  EXPECT_EQ(run.With("progress"),
            (std::vector<std::string>{Progress("Pr\xC3\xBC" "fung", 1), Progress("Pr\xC3\xBC" "fung", 2),
                                      Progress("Pr\xC3\xBC" "fung", 1, true),
                                      Progress("Pr\xC3\xBC" "fung", 1), Progress("Pr\xC3\xBC" "fung", 2)}));
  auto logs = run.With("log ");
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(logs[0].find("one"), std::string::npos);
  EXPECT_NE(logs[1].find("three"), std::string::npos);
  // An aborted job opens no box.
  EXPECT_TRUE(run.With("box ").empty());
  std::vector<std::string> posts;
  for (auto& r : svc_->Requests()) {
    if (r["method"] != "POST") continue;
    posts.push_back(r["route"]);
    if (r["route"] == "/jobs") {
      // Each job creation's files array starts with a quoted path.
      EXPECT_NE(r["body"].get<std::string>().find("\"files\":[\""), std::string::npos);
    }
  }
  // Creation, creation, cancel of the second job, creation.
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[0], "/jobs");
  EXPECT_EQ(posts[1], "/jobs");
  EXPECT_EQ(posts[2].substr(0, 6), "/jobs/");
  EXPECT_EQ(posts[2].substr(posts[2].size() - 7), "/cancel");
  EXPECT_EQ(posts[3], "/jobs");
}

// Every put the plug-in must refuse, in one host run. The script covers a move, a put outside any
// operation, a put under a status operation other than the one used after it, and then a
// classified review file that fixes the operation. The later files aimed at other zones, another
// prompt, the library or the searches are each refused.
TEST_F(CopyEndToEnd, MovesAndTargetsThatAreRefused) {
  std::wstring a = Local(L"m1.txt"), b = Local(L"m2.txt");
  std::string A = "\"" + U(a) + "\"", B = "\"" + U(b) + "\"";
  HostRun run = Host(
      "put " + A + " " + B + " \\Prompts\\Review\\Open --move\n"
      "putfile " + A + " \\Prompts\\Review\\Open\\m1.txt\n"
      "status start 8\nputfile " + A + " \\Prompts\\Review\\Open\\m1.txt\nstatus end 8\n"
      "status start 5\n"
      "putfile " + A + " \\Prompts\\Review\\Classified\\m1.txt\n"
      "putfile " + B + " \\Prompts\\Review\\Open\\m2.txt\n"
      "putfile " + B + " \\Prompts\\Summary\\Classified\\m2.txt\n"
      "putfile " + B + " \\Library\\Open\\m2.txt\n"
      "putfile " + B + " \\Searches\\m2.txt\n"
      "status end 5\n");
  SCOPED_TRACE(run.Text());
  // Two boxes, one for each moved file; the other refusals are silent.
  EXPECT_EQ(run.With("box "), (std::vector<std::string>{kMoveBox, kMoveBox}));
  auto puts = run.With("putfile");
  ASSERT_EQ(puts.size(), 9u);
  // Only the fifth put, the first under the last status operation, is accepted.
  const char* results[] = {"6", "6", "6", "6", "0", "6", "6", "6", "6"};
  for (size_t i = 0; i < puts.size(); ++i)
    EXPECT_EQ(puts[i].substr(0, 16), std::string("putfile result=") + results[i]) << i;
  // The sources stay; only the one accepted file became a job.
  EXPECT_NE(GetFileAttributesW(a.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(b.c_str()), INVALID_FILE_ATTRIBUTES);
  auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  // The single job holds only the accepted file, in the classified zone of the review prompt.
  EXPECT_EQ(posts[0]["body"], "{\"prompt\":\"Pr\\u00FCfung\",\"classification\":\"classified\",\"files\":[" +
                                  JsonEscape(a) + "]}");
  EXPECT_EQ(run.With("log ").size(), 1u);
}

// Scripts are answered newest first, so the first put gets job 778. That job asks for confirmation
// without estimated_tokens, which shows as 0, and the No answer cancels it. The second put gets
// job 777: 97 polls of the unknown status "thinking", then "done".
TEST_F(CopyEndToEnd, UnknownStatusClimbsTo95AndMissingTokensShowAsZero) {
  std::wstring a = Local(L"u.txt");
  svc_->Script({{"method", "POST"}, {"route", "/jobs"}, {"times", 1},
                {"body", R"({"id":777,"status":"queued"})"}});
  svc_->Script({{"method", "GET"}, {"route", "/jobs/777"}, {"body", R"({"status":"done"})"}});
  svc_->Script({{"method", "GET"}, {"route", "/jobs/777"}, {"times", 97},
                {"body", R"({"status":"thinking"})"}});
  svc_->Script({{"method", "POST"}, {"route", "/jobs"}, {"times", 1},
                {"body", R"({"id":778,"status":"queued"})"}});
  svc_->Script({{"method", "GET"}, {"route", "/jobs/778"}, {"body", R"({"status":"needs_confirmation"})"}});
  HostRun run = Host("boxes no\nput \"" + U(a) + "\" \\Prompts\\Summary\\Open\nput \"" + U(a) +
                     "\" \\Prompts\\Summary\\Open\n");
  SCOPED_TRACE(run.Text());
  // The first operation gets job 778, the second job 777.
  EXPECT_EQ(run.With("box "), (std::vector<std::string>{TokenBox("0", "no")}));
  auto progress = run.With("progress");
  // One progress call for each of the 97 unknown answers. Percent runs 1 to 95 and then stays at
  // 95 for the last two.
  ASSERT_EQ(progress.size(), 97u);
  for (int i = 0; i < 97; ++i) EXPECT_EQ(progress[i], Progress("Zusammenfassung", std::min(i + 1, 95)));
  // "done" without a result path still says so.
  EXPECT_EQ(run.With("log "), (std::vector<std::string>{"log plugin=1 type=3 \"Orvanta Search: \""}));
  std::vector<std::string> posts;
  for (auto& r : Posts()) posts.push_back(r["route"].get<std::string>() + " " + r["body"].get<std::string>());
  // Creation of 778, its cancel, creation of 777; the done job sends nothing more.
  EXPECT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[1], "/jobs/778/cancel {}");
}

TEST_F(CopyEndToEnd, AJobThatEndsWithAnError) {
  std::wstring a = Local(L"e.txt");
  svc_->Config({{"job_error", "  Das Modell ist nicht erreichbar.\n"}});
  HostRun run = Host("put \"" + U(a) + "\" \\Prompts\\Review\\Classified\n");
  SCOPED_TRACE(run.Text());
  EXPECT_EQ(run.With("box "), (std::vector<std::string>{WarningBox("Das Modell ist nicht erreichbar.")}));
  EXPECT_TRUE(run.With("log ").empty());
}

// Library operations map to their service requests. Open and Classified go out as "Offen" and
// "Eingestuft", with names joined by "/". mkdir on the library root itself is refused without a
// request.
TEST_F(CopyEndToEnd, LibraryCopiesAndFolders) {
  std::wstring a = Local(L"Notiz \u00FC.txt", "note");
  // Copy into Archiv, list it, make and remove a folder, delete the file, list again, then two
  // calls that must fail.
  HostRun run = Host("put \"" + U(a) + "\" \\Library\\Open\\Archiv\n"
                     "ls \\Library\\Open\\Archiv\n"
                     "mkdir \"\\Library\\Classified\\Neu \u00E4\"\n"
                     "ls \\Library\\Classified\n"
                     "rmdir \"\\Library\\Classified\\Neu \u00E4\"\n"
                     "rm \"\\Library\\Open\\Archiv\\Notiz \u00FC.txt\"\n"
                     "ls \\Library\\Open\\Archiv\n"
                     "mkdir \\Library\n"
                     "rmdir \\Library\\Open\\Archiv\\Leer\n");
  SCOPED_TRACE(run.Text());
  EXPECT_TRUE(run.With("box ").empty());
  const std::string note = "\"Notiz \xC3\xBC.txt\"";
  int listed = 0;
  for (auto& l : run.With("entry ")) listed += l.find(note) != std::string::npos;
  // Listed exactly once: by the first ls, and not by the one after the delete.
  EXPECT_EQ(listed, 1);  // listed after the copy, gone after the delete
  EXPECT_EQ(run.With("mkdir"), (std::vector<std::string>{"mkdir result=1 \"\\Library\\Classified\\Neu \xC3\xA4\"",
                                                         "mkdir result=0 \"\\Library\""}));
  // The last rmdir sends its delete request but still reports failure.
  EXPECT_EQ(run.With("rmdir"), (std::vector<std::string>{"rmdir result=1 \"\\Library\\Classified\\Neu \xC3\xA4\"",
                                                         "rmdir result=0 \"\\Library\\Open\\Archiv\\Leer\""}));
  EXPECT_EQ(run.With("rm "), (std::vector<std::string>{"rm result=1 \"\\Library\\Open\\Archiv\\Notiz \xC3\xBC.txt\""}));
  int neu = 0;
  for (auto& l : run.With("entry dir")) neu += l.find("\"Neu \xC3\xA4\"") != std::string::npos;
  EXPECT_EQ(neu, 1);
  std::vector<std::string> posts;
  // The list requests of ls are left out; only changing calls are compared.
  for (auto& r : Posts())
    if (r["route"] != "/library/list") posts.push_back(r["route"].get<std::string>() + " " + r["body"].get<std::string>());
  EXPECT_EQ(posts, (std::vector<std::string>{
                       "/library/files {\"items\":[{\"path\":\"Offen/Archiv/Notiz \\u00FC.txt\",\"source\":" +
                           JsonEscape(a) + "}]}",
                       "/library/folders {\"path\":\"Eingestuft/Neu \\u00E4\"}",
                       "/library/folders/delete {\"path\":\"Eingestuft/Neu \\u00E4\"}",
                       "/library/files/delete {\"path\":\"Offen/Archiv/Notiz \\u00FC.txt\"}",
                       "/library/folders/delete {\"path\":\"Offen/Archiv/Leer\"}"}));
}

// A host's walk of a library zone, as a file manager makes it to copy, delete
// or size a folder: each folder listed by its path with a closing "\", each
// listing its entries; a file found on the walk is then deleted by its path.
TEST_F(CopyEndToEnd, AWalkThroughALibraryZoneReachesEveryFolder) {
  std::wstring a = Local(L"tief.txt", "deep");
  // A trailing backslash on mkdir is kept as a trailing "/" in the service path.
  HostRun made = Host("mkdir \\Library\\Open\\Archiv\\Tief\\\n"
                      "put \"" + U(a) + "\" \\Library\\Open\\Archiv\\Tief\n");
  SCOPED_TRACE(made.Text());
  EXPECT_EQ(made.With("mkdir"),
            std::vector<std::string>{"mkdir result=1 \"\\Library\\Open\\Archiv\\Tief\\\""});
  EXPECT_EQ(made.With("putfile result=0").size(), 1u);
  EXPECT_EQ(LastBodyOf("/library/folders"), R"({"path":"Offen/Archiv/Tief/"})");

  // Cleared so the walk's own requests are all that is left to compare.
  svc_->Clear();
  HostRun walk = Host("walk \\Library\\Open\\\n");
  SCOPED_TRACE(walk.Text());
  const std::vector<std::string> folders = {"\\Library\\Open\\", "\\Library\\Open\\Archiv\\",
                                            "\\Library\\Open\\Archiv\\Tief\\"};
  const std::vector<std::string> listed = walk.With("walk ls ");
  // Exactly one listing per folder, in walk order, each with a non-zero count.
  ASSERT_EQ(listed.size(), folders.size());
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string head = "walk ls \"" + folders[i] + "\" count=";
    EXPECT_EQ(listed[i].compare(0, head.size(), head), 0) << listed[i];
    EXPECT_NE(listed[i].substr(head.size()), "0");
  }
  std::vector<std::string> bodies;
  for (auto& r : svc_->Requests())
    bodies.push_back(r["route"].get<std::string>() + " " + r["body"].get<std::string>());
  // One list request per folder, with the zone's service name and a closing "/".
  EXPECT_EQ(bodies, (std::vector<std::string>{"/library/list {\"path\":\"Offen/\"}",
                                              "/library/list {\"path\":\"Offen/Archiv/\"}",
                                              "/library/list {\"path\":\"Offen/Archiv/Tief/\"}"}));
  // Entries of every level, each under its full path.
  const auto files = walk.With("walk entry file ");
  // A path counts as found only when exactly one file entry names it.
  auto found = [&](const std::string& path) {
    return std::count(files.begin(), files.end(), "walk entry file \"" + path + "\"") == 1;
  };
  EXPECT_TRUE(found("\\Library\\Open\\Projektplan.txt"));
  EXPECT_TRUE(found("\\Library\\Open\\Archiv\\Protokoll 2023.txt"));
  std::string deep;
  for (const std::string& l : files)
    if (l.find("tief.txt") != std::string::npos) deep = l.substr(17, l.size() - 18);
  ASSERT_EQ(deep, "\\Library\\Open\\Archiv\\Tief\\tief.txt");

  // Cleared so that LastBodyOf below sees only the deletes.
  svc_->Clear();
  HostRun removed = Host("rm \"" + deep + "\"\nrmdir \\Library\\Open\\Archiv\\Tief\\\n"
                         "ls \\Library\\Open\\Archiv\\\n");
  SCOPED_TRACE(removed.Text());
  EXPECT_EQ(removed.With("rm "), std::vector<std::string>{"rm result=1 \"" + deep + "\""});
  EXPECT_EQ(removed.With("rmdir"),
            std::vector<std::string>{"rmdir result=1 \"\\Library\\Open\\Archiv\\Tief\\\""});
  // After the deletes, no listing of Archiv mentions Tief.
  for (auto& l : removed.With("entry ")) EXPECT_EQ(l.find("Tief"), std::string::npos) << l;
  EXPECT_EQ(LastBodyOf("/library/files/delete"), R"({"path":"Offen/Archiv/Tief/tief.txt"})");
  EXPECT_EQ(LastBodyOf("/library/folders/delete"), R"({"path":"Offen/Archiv/Tief/"})");
}

// A host's walk of the whole tree reaches every folder of every kind by its
// path with a closing "\\", and finds no folder below a file.
TEST_F(CopyEndToEnd, AWalkOfTheRootReachesEveryFolderKind) {
  HostRun searched = Host("exec \\Searches \"quote search budget\"\n");
  SCOPED_TRACE(searched.Text());
  // The search run's exec must report this one result.
  ASSERT_EQ(searched.With("exec result=-2").size(), 1u);
  svc_->Clear();
  HostRun walk = Host("walk \\\n");
  SCOPED_TRACE(walk.Text());
  std::vector<std::string> listed;
  for (const std::string& l : walk.With("walk ls ")) {
    EXPECT_EQ(l.find("invalid-handle"), std::string::npos) << l;
    // "walk ls " is 8 characters. The path is kept with its quotes, up to the quote before "
    // count=": walk ls "\Library\" count=2 gives "\Library\" in quotes.
    listed.push_back(l.substr(8, l.find("\" count=") + 1 - 8));
  }
  const char* folders[] = {
      "\"\\\"",
      "\"\\Library\\\"",
      "\"\\Library\\Open\\\"",
      "\"\\Library\\Open\\Archiv\\\"",
      "\"\\Library\\Classified\\\"",
      "\"\\Searches\\\"",
      "\"\\Searches\\budget\\\"",
      "\"\\Prompts\\\"",
      "\"\\Prompts\\Review\\\"",
      "\"\\Prompts\\Review\\Open\\\"",
      "\"\\Prompts\\Review\\Classified\\\"",
      "\"\\Prompts\\Summary\\Open\\\"",
  };
  // Each listed folder is walked once; a repeated walk would count 2.
  for (const char* f : folders)
    EXPECT_EQ(std::count(listed.begin(), listed.end(), f), 1) << f << " walked once";
  // Hits and result files are files, and nothing is listed below one.
  EXPECT_FALSE(walk.With("walk entry file \"\\Searches\\budget\\").empty());
  EXPECT_FALSE(walk.With("walk entry file \"\\Prompts\\Review\\Open\\").empty());
  // "walk entry dir " is 15 characters. The entry keeps its opening quote, drops the closing one,
  // and is matched with a closing backslash and quote, the form the listing uses.
  for (const std::string& l : walk.With("walk entry dir "))
    EXPECT_EQ(std::count(listed.begin(), listed.end(), l.substr(15, l.size() - 16) + "\\\""), 1)
        << l;
  // The service got each folder's own name: the zones by their service names.
  std::vector<std::string> sent;
  for (auto& r : svc_->Requests()) sent.push_back(r["route"].get<std::string>());
  // The prompt name is percent-encoded as UTF-8 in the route. Each zone of the review prompt is
  // read once.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "/prompts/Pr%C3%BCfung/results?classification=open"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(),
                       "/prompts/Pr%C3%BCfung/results?classification=classified"), 1);
  // Any zone query the walk sends carries one of the two service words, never a display name.
  for (const std::string& r : sent) {
    const size_t zone = r.find("?classification=");
    if (zone == std::string::npos) continue;
    const std::string z = r.substr(zone + 16);
    EXPECT_TRUE(z == "open" || z == "classified") << r;
  }
}

// Deletes that must reach the service, and deletes that must fail without a request. Searches are
// matched by exact name: "Dup" differs from "dup", and of the two named "dup" the later one, id 6,
// goes.
TEST_F(CopyEndToEnd, DeletingResultsAndSearches) {
  // Two stored searches of one name: the folder shows the later one, and that one goes.
  svc_->Script({{"method", "GET"}, {"route", "/searches"},
                {"body", R"({"searches":[{"id":4,"name":"dup"},{"id":5,"name":"other"},)"
                         R"({"id":6,"name":"dup"},{"id":7,"name":"Dup"}]})"}});
  svc_->Script({{"method", "POST"}, {"route", "/prompts/Pr%C3%BCfung/results/delete"},
                {"body", R"({"removed":true})"}});
  svc_->Script({{"method", "POST"}, {"route", "/searches/delete"}, {"body", R"({"removed":true})"}});
  // A result file and a stored search are deleted. An unknown search is checked against the list.
  // Then come a hit inside a search, the new-search and settings entries, zone and root folders, a
  // folder below a search, and a folder in a prompt zone.
  HostRun run = Host("rm \"\\Prompts\\Review\\Open\\Pr\u00FCfung - x.txt\"\n"
                     "rmdir \\Searches\\dup\n"
                     "rmdir \\Searches\\none\n"
                     "rm \\Searches\\dup\\hit.txt\n"
                     "rm \"\\New search\"\n"
                     "rm \\Settings\n"
                     "rm \\Prompts\\Review\\Open\n"
                     "rmdir \\Searches\n"
                     "rmdir \\Prompts\\Review\\Open\n"
                     "rmdir \\Searches\\dup\\deeper\n"
                     "mkdir \\Prompts\\Review\\Open\\x\n");
  SCOPED_TRACE(run.Text());
  std::vector<std::string> results;
  for (auto& l : run.lines)
    if (l.compare(0, 3, "rm ") == 0 || l.compare(0, 6, "rmdir ") == 0 || l.compare(0, 6, "mkdir ") == 0)
      results.push_back(l.substr(0, l.find(' ', l.find("result=")) ));
  EXPECT_EQ(results, (std::vector<std::string>{"rm result=1", "rmdir result=1", "rmdir result=0",
                                               "rm result=0", "rm result=0", "rm result=0",
                                               "rm result=0", "rmdir result=0", "rmdir result=0",
                                               "rmdir result=0", "mkdir result=0"}));
  std::vector<std::string> sent;
  for (auto& r : svc_->Requests())
    sent.push_back(r["method"].get<std::string>() + " " + r["route"].get<std::string>() + " " +
                   r["body"].get<std::string>());
  // Only the first three commands send requests. The unknown search still reads the list, and
  // every later command fails without any request.
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "POST /prompts/Pr%C3%BCfung/results/delete "
                      "{\"name\":\"Pr\\u00FCfung - x.txt\",\"classification\":\"open\"}",
                      "GET /searches ", "POST /searches/delete {\"id\":6}", "GET /searches "}));
}

// Refused library uploads, folders and job creations must not count as done. The upload and job
// refusals show the service's texts in boxes, while the refused mkdir only reports failure, with
// no box.
TEST_F(CopyEndToEnd, RefusalsAreNeverSuccesses) {
  std::wstring a = Local(L"refused.txt"), b = Local(L"next.txt");
  svc_->Script({{"method", "POST"}, {"route", "/library/files"}, {"times", 1}, {"status", 500},
                {"body", R"({"detail":"disk full"})"}});
  svc_->Script({{"method", "POST"}, {"route", "/library/folders"}, {"times", 1}, {"status", 400},
                {"body", R"({"detail":"no room"})"}});
  svc_->Script({{"method", "POST"}, {"route", "/jobs"}, {"times", 1}, {"status", 400},
                {"body", R"({"error":"queue full"})"}});
  HostRun run = Host("put \"" + U(a) + "\" \\Library\\Open\n"
                     "ls \\Library\\Open\n"
                     "mkdir \\Library\\Open\\Refused\n"
                     "put \"" + U(a) + "\" \\Prompts\\Review\\Classified\n"
                     "put \"" + U(b) + "\" \\Prompts\\Review\\Classified\n");
  SCOPED_TRACE(run.Text());
  EXPECT_EQ(run.With("box "), (std::vector<std::string>{WarningBox("disk full"), WarningBox("queue full")}));
  // The refused upload must not show up in the following listing.
  for (auto& l : run.With("entry ")) EXPECT_EQ(l.find("refused.txt"), std::string::npos);
  EXPECT_EQ(run.With("mkdir"), (std::vector<std::string>{"mkdir result=0 \"\\Library\\Open\\Refused\""}));
  // The refused job leaves nothing behind: the next operation runs its own job.
  auto logs = run.With("log ");
  ASSERT_EQ(logs.size(), 1u);
  // The job for the next file ran and logged; the refused one logged nothing.
  EXPECT_NE(logs[0].find("next"), std::string::npos);
}

// A doubled separator before the zone leaves the prompt's name empty. Such a
// first file is refused and so is the rest of its operation: nothing goes into
// a job of another zone, and nothing into the library beside it.
TEST_F(CopyEndToEnd, AnEmptyPromptNameNeverMixesZones) {
  std::wstring a = Local(L"geheim.txt"), b = Local(L"offen.txt");
  std::string A = "\"" + U(a) + "\"", B = "\"" + U(b) + "\"";
  // A failed request before: its text must not show for a later operation.
  svc_->Script({{"method", "POST"}, {"route", "/library/list"}, {"times", 1}, {"status", 500},
                {"body", R"({"detail":"stale text"})"}});
  HostRun run = Host(
      "ls \\Library\\Open\n"
      "status start 5\n"
      "putfile " + A + " \\Prompts\\\\Classified\\geheim.txt\n"
      "putfile " + B + " \\Prompts\\Summary\\Open\\offen.txt\n"
      "putfile " + B + " \\Library\\Open\\offen.txt\n"
      "status end 5\n"
      "status start 5\n"
      "putfile " + A + " \\Library\\\\Classified\\geheim.txt\n"
      "putfile " + B + " \\Library\\Open\\offen.txt\n"
      "putfile " + A + " \\Prompts\\\\Classified\\geheim.txt\n"
      "status end 5\n"
      "status start 5\n"
      "putfile " + B + " \\Prompts\\Summary\\Open\\offen.txt\n"
      "putfile " + A + " \\Prompts\\\\Classified\\geheim.txt\n"
      "status end 5\n");
  SCOPED_TRACE(run.Text());
  std::vector<std::string> results;
  for (auto& l : run.With("putfile result=")) results.push_back(l.substr(15, 1));
  // Three refusals, two refusals around an accepted library file, then an accepted prompt file and
  // a refusal.
  EXPECT_EQ(results, (std::vector<std::string>{"6", "6", "6", "6", "0", "6", "0", "6"}));
  // Only the open job's own question; no warning with an earlier request's text.
  EXPECT_EQ(run.With("box "), (std::vector<std::string>{TokenBox("502", "yes")}));
  // Exactly one request per operation that accepted files, each holding them.
  std::vector<std::string> sent;
  for (auto& r : Posts())
    if (r["route"] == "/jobs" || r["route"] == "/library/files")
      sent.push_back(r["route"].get<std::string>() + " " + r["body"].get<std::string>());
  // One upload holding only offen.txt, and one job holding only offen.txt in the open zone.
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "/library/files {\"items\":[{\"path\":\"Offen/offen.txt\",\"source\":" +
                          JsonEscape(b) + "}]}",
                      "/jobs {\"prompt\":\"Zusammenfassung\",\"classification\":\"open\",\"files\":[" +
                          JsonEscape(b) + "]}"}));
}

// The host answers yes to the token question, and the confirm is refused with 403 and a text. A
// warning with that text follows, then a cancel, and no further question, poll, progress call or
// log.
TEST_F(CopyEndToEnd, ARefusedConfirmationAnsweredYesEndsTheJob) {
  std::wstring a = Local(L"cloud.txt");
  svc_->Script({{"method", "POST"}, {"route", "/jobs"}, {"times", 1},
                {"body", R"({"id":901,"status":"queued"})"}});
  svc_->Script({{"method", "GET"}, {"route", "/jobs/901"},
                {"body", R"({"status":"needs_confirmation","estimated_tokens":1500})"}});
  svc_->Script({{"method", "POST"}, {"route", "/jobs/901/confirm"}, {"status", 403},
                {"body", R"({"confirmed":false,"error":"cloud use is switched off"})"}});
  svc_->Script({{"method", "POST"}, {"route", "/jobs/901/cancel"}, {"body", R"({"cancelled":true})"}});
  // Four yes answers are queued, so a repeated question would show as a second token box.
  HostRun run = Host("boxes yes yes yes yes\nput \"" + U(a) + "\" \\Prompts\\Summary\\Open\n");
  SCOPED_TRACE(run.Text());
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.With("box "), (std::vector<std::string>{TokenBox("1500", "yes"),
                                                       WarningBox("cloud use is switched off")}));
  EXPECT_TRUE(run.With("progress").empty());
  EXPECT_TRUE(run.With("log ").empty());
  // The only poll is the one that asked the question.
  EXPECT_EQ(Routes(), (std::vector<std::string>{"GET /prompts", "POST /jobs", "GET /jobs/901",
                                                "POST /jobs/901/confirm", "POST /jobs/901/cancel"}));
}

// A host that never called FsInitW: copies are refused, not accepted and then
// dropped, and verbs that are not handled are done.
TEST_F(CopyEndToEnd, BeforeFsInitW) {
  // Run without the "init 1" line. Both puts are refused, no box opens and no request is sent. The
  // first three execs return one result and the last two another.
  std::wstring a = Local(L"early.txt");
  HostRun run = Host("status start 5\n"
                     "putfile \"" + U(a) + "\" \\Prompts\\Summary\\Open\\early.txt\n"
                     "putfile \"" + U(a) + "\" \\Library\\Open\\early.txt\n"
                     "status end 5\n"
                     "exec \\Library\\Open\\early.txt properties\n"
                     "exec \\Library\\Open\\early.txt \"chmod 644\"\n"
                     "exec \\Searches \"quote cd x\"\n"
                     "exec \\ properties\n"
                     "exec \\Searches \"quote search budget\"\n",
                     false);
  SCOPED_TRACE(run.Text());
  std::vector<std::string> results;
  for (auto& l : run.With("putfile result=")) results.push_back(l.substr(15, 1));
  // Both puts are refused, prompt and library alike.
  EXPECT_EQ(results, (std::vector<std::string>{"6", "6"}));
  std::vector<std::string> execs;
  // Cuts each line at the first blank after index 5, so "exec result=0 ..." becomes "exec
  // result=0".
  for (auto& l : run.With("exec result=")) execs.push_back(l.substr(0, l.find(' ', 5)));
  EXPECT_EQ(execs, (std::vector<std::string>{"exec result=0", "exec result=0", "exec result=0",
                                             "exec result=1", "exec result=1"}));
  EXPECT_TRUE(run.With("box ").empty());
  EXPECT_TRUE(Routes().empty());
}

}  // namespace
