// The service client's transport, text helpers and service start.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "httpclient.h"
#include "sandbox.h"
#include "standin.h"
#include "svcclient.h"

namespace {

using nlohmann::json;

// Each case pairs a wide input with its expected encoding. "ü" (U+00FC) is first turned into the
// UTF-8 bytes C3 BC, which gives "%C3%BC". Only letters, digits and "-._~" pass unchanged, so "/",
// "+", "%", the blank and the query signs are all encoded.
TEST(UrlEncodeSegment, KeepsUnreservedOnly) {
  const struct {
    std::wstring in;
    std::string out;
  } cases[] = {
      {L"Pr\u00FCfung", "Pr%C3%BCfung"},
      {L"+", "%2B"},
      {L"%", "%25"},
      {L"a b", "a%20b"},
      {L"a/b", "a%2Fb"},
      {L"AZaz09-._~", "AZaz09-._~"},
      {L"?&=#", "%3F%26%3D%23"},
  };
  // The wide input is printed as UTF-8, so a failing case names itself in the output.
  for (const auto& c : cases) EXPECT_EQ(UrlEncodeSegment(c.in), c.out) << WideToUtf8(c.in);
}

TEST(ReplaceAll, NeverRescansInsertedText) {
  // Replacing "{p}" with "{p}{p}" must neither loop nor grow further, because the scan resumes
  // after each inserted text.
  EXPECT_EQ(ReplaceAll(L"{p} and {p}", L"{p}", L"{p}{p}"), L"{p}{p} and {p}{p}");
  // Worked case: "aaa" matches "aa" at index 0, which becomes "b". The scan then resumes at index
  // 2, where only "a" is left, so the result is "ba" and not "bb".
  EXPECT_EQ(ReplaceAll(L"aaa", L"aa", L"b"), L"ba");
  // Matching is exact in case, so "{P}" is not a match for "{p}".
  EXPECT_EQ(ReplaceAll(L"{P}", L"{p}", L"x"), L"{P}");
  // The replacement lies outside the basic plane and takes two wchar_t units on Windows; both
  // units must be inserted whole.
  EXPECT_EQ(ReplaceAll(L"C:\\Pr\u00FCfung", L"\u00FC", L"\U0001F50D"), L"C:\\Pr\U0001F50Dfung");
}

// Each test gets its own temp folder, removed after the test, so one test's ini files never reach
// another test.
class ClientCreate : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeTempFolder(L"orvanta-ini-"); }
  void TearDown() override { RemoveTree(folder_); }
  std::wstring folder_;
};

TEST_F(ClientCreate, DefaultsWithoutIni) {
  // The ini path does not exist. The client then falls back to its default URL and an empty
  // program path, but still reports the ini path it was given.
  TServiceClient c(WideToUtf8(folder_ + L"missing.ini"));
  EXPECT_EQ(c.BaseUrl(), "http://127.0.0.1:8765");
  EXPECT_EQ(c.ExePath(), L"");
  EXPECT_EQ(c.IniPath(), folder_ + L"missing.ini");
}

TEST_F(ClientCreate, ExePathIsResolvedAgainstTheIniFolder) {
  // Folder "B" lies inside the temp folder, so a setting that starts with "..\\" leads back to
  // folder_ itself.
  CreateDirectoryW((folder_ + L"B").c_str(), nullptr);
  const std::wstring iniFolder = folder_ + L"B\\";
  // Each exe setting is paired with the absolute path it must resolve to. Relative forms are taken
  // against the ini's folder, drive and UNC paths pass unchanged, and an empty setting stays
  // empty.
  const struct {
    std::string setting;
    std::wstring expected;
  } cases[] = {
      {"..\\svc\\orvanta.exe", folder_ + L"svc\\orvanta.exe"},
      {".\\orvanta.exe", iniFolder + L"orvanta.exe"},
      {"bin\\..\\Pr\xC3\xBC" "fung.exe", iniFolder + L"Pr\u00FCfung.exe"},
      {"D:\\Dienst\\orvanta.exe", L"D:\\Dienst\\orvanta.exe"},
      {"\\\\server\\share\\orvanta.exe", L"\\\\server\\share\\orvanta.exe"},
      {"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // Each case rewrites the ini in folder B. The UTF-8 bytes C3 BC in the setting must come back
    // as the wide "ü", and "bin\\.." must collapse away.
    std::wstring ini = WriteTempIni(iniFolder, "url=http://h:1\r\nexe=" + c.setting + "\r\n");
    TServiceClient client(WideToUtf8(ini));
    EXPECT_EQ(client.BaseUrl(), "http://h:1");
    EXPECT_EQ(client.ExePath(), c.expected);
  }
}

// One stand-in for the transport tests; scripts are cleared between cases.
class Transport : public ::testing::Test {
 protected:
  // The scripted service is created once per suite and shared by every Transport and ServiceStart
  // test.
  static void SetUpTestSuite() { svc_ = new StandinService(); }
  // Deletes the shared service and removes the ini folder that the first SetUp created.
  static void TearDownTestSuite() {
    delete svc_;
    svc_ = nullptr;
    RemoveTree(folder_);
    folder_.clear();
  }
  void SetUp() override {
    // Asserting in SetUp stops the test when the service failed to start, so no later check talks
    // to a closed port.
    ASSERT_TRUE(svc_->Ok()) << "the stand-in service did not start";
    svc_->Clear();
    // folder_ is static, so the folder is created only on the first test of the suite and reused
    // after that.
    if (folder_.empty()) folder_ = MakeTempFolder(L"orvanta-cli-");
  }
  // Writes a fresh ini pointing at the given URL, or at the scripted service when no URL is given,
  // and builds a client from it. Every call overwrites the ini in the same shared folder.
  TServiceClient Client(const std::string& url = "") const {
    return TServiceClient(
        WideToUtf8(WriteTempIni(folder_, "url=" + (url.empty() ? svc_->Url() : url) + "\r\n")));
  }
  // A local URL where nothing is expected to answer, so requests to it fail while connecting.
  std::string DeadUrl() const { return "http://127.0.0.1:9"; }
  static StandinService* svc_;
  static std::wstring folder_;
};
StandinService* Transport::svc_ = nullptr;
std::wstring Transport::folder_;

TEST_F(Transport, PingLooksForQuotedOk) {
  const struct {
    int status;
    const char* body;
    bool up;
  } cases[] = {
      {200, R"({"status":"ok"})", true},
      {200, R"({"ok":1})", true},
      {200, R"({"status":"OK"})", false},
      {503, R"({"status":"ok"})", false},
      {200, "ok", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    svc_->Script({{"method", "GET"}, {"route", "/health"}, {"status", c.status}, {"body", c.body}});
    EXPECT_EQ(Client().Ping(), c.up);
  }
  EXPECT_FALSE(Client(DeadUrl()).Ping());
}

TEST_F(Transport, PingGivesUpAfterItsIoTimeout) {
  // The headers are held back for 4000 ms. The ping must return false in under 3500 ms, so its own
  // I/O timeout has to end well before the delay does.
  svc_->Script({{"route", "/health"}, {"delay_headers_ms", 4000}, {"body", R"({"s":"ok"})"}});
  TServiceClient c = Client();
  ULONGLONG t0 = GetTickCount64();
  EXPECT_FALSE(c.Ping());
  EXPECT_LT(GetTickCount64() - t0, 3500u);
  EXPECT_EQ(c.LastError(), L"");  // a ping never touches the failure text
}

TEST_F(Transport, IoTimeoutBoundsHeadersAndBody) {
  // Both a late header and a body that stalls after the header must hit the 1000 ms I/O timeout.
  // Either way the result is not completed, carries an error text and arrives well before the 4000
  // ms delay ends.
  for (const char* delay : {"delay_headers_ms", "delay_body_ms"}) {
    SCOPED_TRACE(delay);
    // Clear drops the script of the previous loop, so the route carries only the current delay.
    svc_->Clear();
    svc_->Script({{"route", "/slow"}, {delay, 4000}, {"body", R"({"a":"0123456789"})"}});
    HttpRequest r;
    r.url = svc_->Url() + "/slow";
    r.ioTimeoutMs = 1000;
    ULONGLONG t0 = GetTickCount64();
    HttpResult res = HttpSend(r);
    EXPECT_FALSE(res.completed);
    EXPECT_FALSE(res.error.empty());
    EXPECT_LT(GetTickCount64() - t0, 3500u);
  }
}

TEST_F(Transport, GetFailures) {
  const struct {
    const char* name;
    json script;
  } cases[] = {
      {"status 404", {{"status", 404}, {"body", "{}"}}},
      {"HTML page", {{"body", "<html><body>Hi</body></html>"}}},
      {"cut off", {{"body", R"({"results":[1,2,3,4,5,6,7,8,9]})"}, {"cut_after", 10}}},
      {"closed without answer", {{"close_without_answer", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    svc_->Clear();
    json s = c.script;
    // The route is added to a copy, so the case table itself stays unchanged.
    s["route"] = "/x";
    svc_->Script(s);
    TServiceClient client = Client();
    std::optional<TJson> data;
    EXPECT_FALSE(client.Get("/x", data));
    EXPECT_FALSE(data.has_value());
    EXPECT_FALSE(client.LastError().empty());
  }
  TServiceClient dead = Client(DeadUrl());
  std::optional<TJson> data;
  EXPECT_FALSE(dead.Get("/x", data));
  // For an unreachable service the text must mention "connect"; the UTF-8 form is printed so a
  // mismatch shows the actual text.
  EXPECT_NE(dead.LastError().find(L"connect"), std::wstring::npos) << WideToUtf8(dead.LastError());
}

TEST_F(Transport, GetWithEmptyBodyLeavesTheFailureText) {
  TServiceClient client = Client();
  std::optional<TJson> data;
  // The HTML answer sets a failure text first. The later Get with an empty body also fails, but it
  // must leave that earlier text exactly as it was.
  svc_->Script({{"route", "/html"}, {"body", "<html>"}});
  EXPECT_FALSE(client.Get("/html", data));
  std::wstring before = client.LastError();
  svc_->Script({{"route", "/empty"}, {"body", ""}});
  EXPECT_FALSE(client.Get("/empty", data));
  EXPECT_EQ(client.LastError(), before);
  // A good answer afterwards still parses, so the failed calls leave the client usable.
  svc_->Script({{"route", "/ok"}, {"body", R"({"a":[1]})"}});
  EXPECT_TRUE(client.Get("/ok", data));
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ((*data)["a"][0], 1);
}

TEST_F(Transport, PostReadsEveryStatusAndSendsJsonHeader) {
  // Post accepts the JSON body of any status, so a 500 carrying a JSON error object counts as
  // success and hands that object to the caller.
  svc_->Script({{"method", "POST"}, {"route", "/p"}, {"status", 500}, {"body", R"({"error":"x"})"}});
  TServiceClient client = Client();
  std::optional<TJson> data;
  EXPECT_TRUE(client.Post("/p", "{\"a\":1}", data));
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ((*data)["error"], "x");
  // The service records every request it gets. Exactly one POST must have arrived, carrying the
  // given body and a JSON content type.
  json reqs = svc_->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["method"], "POST");
  EXPECT_EQ(reqs[0]["body"], "{\"a\":1}");
  EXPECT_EQ(reqs[0]["headers"].value("Content-Type", ""), "application/json");
}

TEST_F(Transport, PostFailureTexts) {
  const struct {
    const char* name;
    json script;
    std::wstring expected;  // empty: any non-empty transport text
  } cases[] = {
      {"cut after an object with message",
       {{"body", std::string(R"({"message":"disk full","error":"e"})") + std::string(200, ' ')},
        {"cut_after", 36}},
       L"disk full"},
      {"cut after an object with error only",
       {{"body", std::string(R"({"message":"","error":"quota"})") + std::string(200, ' ')},
        {"cut_after", 30}},
       L"quota"},
      {"cut inside the object", {{"body", R"({"message":"disk full"})"}, {"cut_after", 8}}, L""},
      {"HTML page", {{"body", "<html>oops</html>"}}, L""},
      {"closed without answer", {{"close_without_answer", true}}, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    svc_->Clear();
    json s = c.script;
    s["route"] = "/p";
    svc_->Script(s);
    TServiceClient client = Client();
    std::optional<TJson> data;
    EXPECT_FALSE(client.Post("/p", "{}", data));
    EXPECT_FALSE(data.has_value());
    // An empty expected text means any non-empty transport text is accepted.
    if (c.expected.empty())
      EXPECT_FALSE(client.LastError().empty());
    else
      EXPECT_EQ(client.LastError(), c.expected);
  }
}

TEST_F(Transport, PostWithEmptyBodyClearsTheFailureText) {
  // A failed Post to the unreachable URL sets a text on that client. A separate client that
  // receives a 204 with an empty body also fails, yet its text stays empty.
  TServiceClient client = Client(DeadUrl());
  std::optional<TJson> data;
  EXPECT_FALSE(client.Post("/p", "{}", data));
  EXPECT_FALSE(client.LastError().empty());
  TServiceClient live = Client();
  svc_->Script({{"route", "/p"}, {"status", 204}, {"body", ""}});
  EXPECT_FALSE(live.Post("/p", "{}", data));
  EXPECT_EQ(live.LastError(), L"");
}

// Service start with a fake clock, fake sleeping and fake process creation.
struct FakeWorld {
  // The fake millisecond clock, which only Sleep or the tests move forward.
  static uint64_t now;
  // The total fake sleep since the last Reset, which lets the tests check how long the wait was.
  static uint64_t slept;
  // The number of process starts the client asked for.
  static int starts;
  // Decides what each fake Start returns.
  static bool startOk;
  // The command line and the working folder of the last start, kept for ServiceStart tests that
  // compare them exactly.
  static std::wstring lastCommand, lastDir;
  static uint64_t Tick() { return now; }
  static void Sleep(DWORD ms) {
    slept += ms;
    now += ms;
  }
  static bool Start(const std::wstring& cmd, const std::wstring& dir, DWORD& err) {
    ++starts;
    lastCommand = cmd;
    lastDir = dir;
    // err is set to the same code whatever startOk is; the tests only look at the return value and
    // at the failure text.
    err = 5;
    return startOk;
  }
  static void Reset() {
    // ServiceStart::SetUp calls Reset before each test, so no count, clock value or command
    // carries over between tests.
    now = 1000000;
    slept = 0;
    starts = 0;
    startOk = true;
    lastCommand.clear();
    lastDir.clear();
  }
};
uint64_t FakeWorld::now, FakeWorld::slept;
int FakeWorld::starts;
bool FakeWorld::startOk;
std::wstring FakeWorld::lastCommand, FakeWorld::lastDir;

// Reuses the Transport suite's service and folder. Each test installs the fake clock, sleep and
// start, and TearDown restores the earlier ones, so plain Transport tests keep the real ones.
class ServiceStart : public Transport {
 protected:
  void SetUp() override {
    Transport::SetUp();
    FakeWorld::Reset();
    // SetServiceSeams returns the seams that were in effect; they are kept in old_ for TearDown.
    old_ = SetServiceSeams({FakeWorld::Tick, FakeWorld::Sleep, FakeWorld::Start});
    // The program's folder name holds a blank, which makes the quoting in the command line
    // visible.
    program_ = folder_ + L"svc dir\\orvanta.exe";
    CreateDirectoryW((folder_ + L"svc dir").c_str(), nullptr);
  }
  void TearDown() override { SetServiceSeams(old_); }
  // Creates an empty program file or deletes it, then writes an ini naming the service and that
  // program. Some callers drop the returned client and only need the file.
  TServiceClient ClientWithExe(bool exists) {
    if (exists) {
      HANDLE h = CreateFileW(program_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      CloseHandle(h);
    } else {
      DeleteFileW(program_.c_str());
    }
    ini_ = WriteTempIni(folder_, "url=" + svc_->Url() + "\r\nexe=" + WideToUtf8(program_) + "\r\n");
    return TServiceClient(WideToUtf8(ini_));
  }
  // Scripts /health to answer 503, so every ping sees the service as down.
  void ServiceDown() { svc_->Script({{"route", "/health"}, {"status", 503}, {"body", "{}"}}); }
  TServiceSeams old_;
  std::wstring program_, ini_;
};

// Two threads on one client: each reads why its own request failed, also when
// the other failed in between.
TEST_F(Transport, FailureTextIsKeptPerThread) {
  // Both routes answer 500 with a message; Get reports that as a failure whose text is the
  // message.
  svc_->Script({{"route", "/a"}, {"status", 500}, {"body", R"({"message":"a failed"})"}});
  svc_->Script({{"route", "/b"}, {"status", 500}, {"body", R"({"message":"b failed"})"}});
  TServiceClient c = Client();
  std::optional<TJson> data;
  ASSERT_FALSE(c.Get("/a", data));
  ASSERT_EQ(c.LastError(), L"a failed");
  std::wstring other;
  // The other thread's failure text must be visible only to that thread; afterwards the main
  // thread still reads "a failed".
  std::thread([&] {
    std::optional<TJson> d;
    EXPECT_FALSE(c.Get("/b", d));
    other = c.LastError();
  }).join();
  EXPECT_EQ(other, L"b failed");
  EXPECT_EQ(c.LastError(), L"a failed");
  // A thread that made no request has no failure to tell.
  std::thread([&] { other = c.LastError(); }).join();
  EXPECT_EQ(other, L"");
}

// Every thread that ever failed would otherwise stay in the list for good.
TEST(FailureText, TextsOfEndedThreadsGoAndLiveOnesStay) {
  TFailureText t;
  t = L"main";
  std::atomic<bool> set{false}, go{false};
  std::wstring kept;
  // keeper holds its text alive while 200 other threads set a text and end. Afterwards at most 8
  // entries may remain, so the texts of ended threads are dropped while keeper's stays.
  std::thread keeper([&] {
    t = L"keeper";
    set = true;
    while (!go) Sleep(1);
    kept = t.Get();
  });
  while (!set) Sleep(1);
  // Each worker is joined before the next one starts, so at most the main thread, keeper and one
  // worker live at any time.
  for (int i = 0; i < 200; ++i) std::thread([&] { t = L"worker " + std::to_wstring(i); }).join();
  EXPECT_LE(t.Count(), 8u);
  go = true;
  keeper.join();
  EXPECT_EQ(kept, L"keeper");
  // The main thread's own text survives all those threads ending.
  EXPECT_EQ(t.Get(), L"main");
  // A thread that comes later, perhaps under an ended one's id, has no text.
  std::wstring later = L"x";
  std::thread([&] { later = t.Get(); }).join();
  EXPECT_EQ(later, L"");
  // An empty text or a clear leaves no entry behind.
  t = L"";
  EXPECT_EQ(t.Get(), L"");
  // A thread that sets its text and clears it before ending must not leave an entry behind.
  std::thread([&] {
    t = L"gone";
    t.clear();
  }).join();
  EXPECT_LE(t.Count(), 8u);
  EXPECT_EQ(t.Get(), L"");
}

TEST_F(ServiceStart, RunningServiceNeedsNoStart) {
  // The health route is unscripted after Clear, and EnsureRunning must still succeed without the
  // program file: the ping decides first, with no sleep and no start.
  TServiceClient c = ClientWithExe(false);
  EXPECT_TRUE(c.EnsureRunning());
  EXPECT_EQ(FakeWorld::starts, 0);
  EXPECT_EQ(FakeWorld::slept, 0u);
}

TEST_F(ServiceStart, MissingProgramFailsAtOnceThenCoolsDown) {
  // With the service down and no program file, EnsureRunning fails at once, neither sleeping nor
  // starting anything. The text is the bare key because no language files are found.
  ServiceDown();
  TServiceClient c = ClientWithExe(false);
  EXPECT_FALSE(c.EnsureRunning());
  EXPECT_EQ(FakeWorld::slept, 0u);
  EXPECT_EQ(FakeWorld::starts, 0);
  const std::wstring first = c.LastError();
  EXPECT_EQ(first, L"error.service_program_missing");  // no language files beside the tests
  // A later request fails for a reason of its own.
  std::optional<TJson> data;
  svc_->Script({{"route", "/elsewhere"}, {"status", 404}, {"body", "{}"}});
  // The 404 replaces the start failure as this thread's text.
  EXPECT_FALSE(c.Get("/elsewhere", data));
  EXPECT_NE(c.LastError(), first);
  // The program appears, but within the cool-down nothing is tried, and the
  // reason given is still why the start failed.
  ClientWithExe(true);
  // One millisecond short of the cool-down nothing is tried, even though the program now exists.
  // The text returns to the start failure, replacing the 404 text.
  FakeWorld::now += TServiceClient::COOLDOWN_MS - 1;
  EXPECT_FALSE(c.EnsureRunning());
  EXPECT_EQ(FakeWorld::starts, 0);
  EXPECT_EQ(c.LastError(), first);
  // Exactly COOLDOWN_MS after the first attempt, a new attempt runs. Clear followed by ServiceDown
  // keeps the pings failing, so the program is started once and then waited for in vain.
  FakeWorld::now += 1;
  svc_->Clear();
  ServiceDown();
  EXPECT_FALSE(c.EnsureRunning());  // a new attempt: started, but never answered
  EXPECT_EQ(FakeWorld::starts, 1);
}

TEST_F(ServiceStart, AnswerAtTheThirdTry) {
  // The first ping and two tries see 503; then the service model answers.
  svc_->Script({{"route", "/health"}, {"status", 503}, {"body", "{}"}, {"times", 3}});
  TServiceClient c = ClientWithExe(true);
  EXPECT_TRUE(c.EnsureRunning());
  EXPECT_EQ(FakeWorld::starts, 1);
  // The fake clock moved 1500 ms in total while the client waited for the pings that followed the
  // start.
  EXPECT_EQ(FakeWorld::slept, 1500u);
  EXPECT_FALSE(c.StartFailed());
  // Both paths are quoted because the program's folder holds a blank. The working folder is the
  // program's folder with a trailing backslash.
  EXPECT_EQ(FakeWorld::lastCommand,
            L"\"" + program_ + L"\" --config \"" + ini_ + L"\" serve");
  EXPECT_EQ(FakeWorld::lastDir, folder_ + L"svc dir\\");
}

TEST_F(ServiceStart, NoAnswerWithinFiftyTries) {
  ServiceDown();
  TServiceClient c = ClientWithExe(true);
  // begin is read before the attempt, so the next step can count the cool-down from the attempt's
  // start.
  uint64_t begin = FakeWorld::now;
  EXPECT_FALSE(c.EnsureRunning());
  // The whole WAIT_MS wait is slept before the client gives up.
  EXPECT_EQ(FakeWorld::slept, TServiceClient::WAIT_MS);
  EXPECT_TRUE(c.StartFailed());
  EXPECT_EQ(c.LastError(), L"error.service_no_response");
  // The cool-down counts from the start of the attempt, not its end.
  FakeWorld::now = begin + TServiceClient::COOLDOWN_MS;
  EXPECT_FALSE(c.EnsureRunning());
  // A second start proves that the cool-down was counted from begin, even though the first attempt
  // itself moved the clock by WAIT_MS.
  EXPECT_EQ(FakeWorld::starts, 2);
  // A later good ping clears the failed state but keeps the failure text.
  svc_->Clear();
  EXPECT_TRUE(c.EnsureRunning());
  EXPECT_FALSE(c.StartFailed());
  EXPECT_EQ(c.LastError(), L"error.service_no_response");
}

TEST_F(ServiceStart, FailedProcessCreation) {
  ServiceDown();
  // When process creation fails, there is no waiting at all, and both the failed state and its
  // text are set.
  FakeWorld::startOk = false;
  TServiceClient c = ClientWithExe(true);
  EXPECT_FALSE(c.EnsureRunning());
  EXPECT_EQ(FakeWorld::slept, 0u);
  EXPECT_TRUE(c.StartFailed());
  EXPECT_EQ(c.LastError(), L"error.service_start_failed");
}

TEST_F(ServiceStart, CommandLineWithoutIniOmitsConfig) {
  ServiceDown();
  // Here ClientWithExe only creates the program file. The client under test is built from an empty
  // ini path, so it ignores that file.
  ClientWithExe(true);
  TServiceClient c("");
  // Without an ini the program is the default beside the module, which the
  // test program does not have.
  EXPECT_FALSE(c.LaunchService());
  EXPECT_EQ(FakeWorld::starts, 0);
  EXPECT_EQ(c.IniPath(), L"");
}

}  // namespace
