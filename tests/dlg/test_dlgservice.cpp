// The dialog program's service access: the status and the body as they came,
// the JSON header of a POST, and the time-outs. (The base URL joined as it is
// is checked on the raw request lines in test_dlg_search.)
#include <gtest/gtest.h>

#include "dlgservice.h"
#include "standin.h"
#include "winutil.h"

// The program's option "--url"; the program itself defines it in its main module.
std::string Url;

namespace {

class DlgService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { svc_ = new StandinService(); }
  static void TearDownTestSuite() { delete svc_; }
  void SetUp() override {
    ASSERT_TRUE(svc_->Ok());
    svc_->Clear();
    Url = svc_->Url();
    // Each test is a run of its own: no read of an earlier one has timed out.
    ServiceReadsStartAfresh();
  }
  static void Delay(const std::string& route, int ms) {
    svc_->Script({{"method", "*"}, {"route", route}, {"delay_headers_ms", ms}, {"body", "{}"}});
  }
  static StandinService* svc_;
};
StandinService* DlgService::svc_ = nullptr;

TEST_F(DlgService, StatusAndBodyComeBackAsTheyCame) {
  const struct {
    int status;
    std::string body;
  } cases[] = {{200, R"({"ok":true})"}, {500, R"({"detail":"disk full"})"}, {404, ""}, {201, "not JSON"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    svc_->Script({{"method", "*"}, {"route", "/x"}, {"status", c.status}, {"body", c.body}});
    for (HttpResult r : {ServiceGet("/x"), ServicePost("/x", "{}", 3000, 15000)}) {
      EXPECT_TRUE(r.completed) << WideToUtf8(r.error);
      EXPECT_EQ(r.status, static_cast<DWORD>(c.status));
      EXPECT_EQ(r.body, c.body);
    }
  }
}

TEST_F(DlgService, PostSendsItsBodyAsJsonAndGetSendsNone) {
  svc_->Script({{"method", "*"}, {"route", "/providers"}, {"body", "{}"}});
  const std::string body = "{\"name\":\"Pr\xC3\xBC" "fung\"}";
  ServicePost("/providers", body, 3000, 15000);
  ServiceGet("/providers");
  nlohmann::json reqs = svc_->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0]["method"], "POST");
  EXPECT_EQ(reqs[0]["body"].get<std::string>(), body);
  EXPECT_EQ(reqs[0]["headers"].value("Content-Type", ""), "application/json");
  EXPECT_EQ(reqs[1]["method"], "GET");
  EXPECT_EQ(reqs[1]["body"].get<std::string>(), "");
}

TEST_F(DlgService, TimeOutsAndFailures) {
  svc_->Script({{"method", "*"}, {"route", "/slow"}, {"delay_headers_ms", 3000}, {"body", "{}"}});
  DWORD start = GetTickCount();
  HttpResult r = ServicePost("/slow", "{}", 3000, 800);
  EXPECT_FALSE(r.completed);
  EXPECT_TRUE(r.timedOut);
  // Said as a time-out, whichever code the transport gave.
  EXPECT_EQ(r.error.rfind(L"the service did not answer in time (", 0), 0u) << WideToUtf8(r.error);
  EXPECT_EQ(r.error, L"the service did not answer in time (response)") << "no code for a time-out";
  EXPECT_LT(GetTickCount() - start, 2800u);
  Url = "http://127.0.0.1:1";
  r = ServiceGet("/health");
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(r.status, 0u);
  EXPECT_FALSE(r.error.empty());
}

// One slow answer makes the later reads of the run shorter; until then a slow
// answer is waited for, and after it an answer within 2 s still is. POSTs keep
// the time-out they are given.
TEST_F(DlgService, AfterATimedOutReadLaterReadsWaitBriefly) {
  // Five reads take longer than a window's budget, which has a test of its own.
  ServiceReadsStartAfresh(60000);
  Delay("/slow", 3500);
  Delay("/soon", 1800);
  Delay("/hung", 300000);
  svc_->Script({{"method", "*"}, {"route", "/quick"}, {"body", "{}"}});
  const struct {
    const char* what;
    const char* route;
    bool completed;
  } steps[] = {
      {"slow, before any time-out", "/slow", true},
      {"hung", "/hung", false},
      {"slow, after a time-out", "/slow", false},
      {"within 2 s, after a time-out", "/soon", true},
      {"quick, after a time-out", "/quick", true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const DWORD start = GetTickCount();
    HttpResult r = ServiceGet(s.route);
    const DWORD took = GetTickCount() - start;
    EXPECT_EQ(r.completed, s.completed) << WideToUtf8(r.error);
    EXPECT_EQ(r.timedOut, !s.completed) << WideToUtf8(r.error);
    EXPECT_LT(took, kServiceIoMs + 3000);
  }
  HttpResult post = ServicePost("/slow", "{}", 3000, 15000);
  EXPECT_TRUE(post.completed) << WideToUtf8(post.error);
}

// Only a read that had no answer in time counts, not one that found nobody.
TEST_F(DlgService, ARefusedReadIsNoTimeOut) {
  Delay("/slow", 3500);
  const std::string service = Url;
  Url = "http://127.0.0.1:" + std::to_string(ClosedPort());
  HttpResult r = ServiceGet("/health");
  EXPECT_FALSE(r.completed);
  EXPECT_FALSE(r.timedOut);
  Url = service;
  r = ServiceGet("/slow");
  EXPECT_TRUE(r.completed) << WideToUtf8(r.error);
}

// Each read ends at its limit, headers and body together, however its bytes
// come; after a read that took longer than 2 s, answered or not, each later
// read waits briefly.
TEST_F(DlgService, EachReadEndsAtItsLimit) {
  svc_->Script({{"method", "*"}, {"route", "/drip"}, {"drip_ms", 2000}, {"body", R"({"a":1})"}});
  Delay("/slow", 3000);
  Delay("/soon", 1800);
  Delay("/hung", 300000);
  const wchar_t kSilent[] = L"the service did not answer in time (response)";
  const wchar_t kDripping[] = L"the service did not answer in time (receive)";
  const struct {
    const char* what;
    const char* route;
    DWORD limit;
    const wchar_t* error;  // null: answered
  } runs[][3] = {
      {{"dripping, first", "/drip", kServiceIoMs, kDripping},
       {"within 2 s, after a dripping read", "/soon", kServiceIoAfterSlowMs, nullptr},
       {"slow, after a dripping read", "/slow", kServiceIoAfterSlowMs, kSilent}},
      {{"slow, first", "/slow", kServiceIoMs, nullptr},
       {"hung, after a slow answer", "/hung", kServiceIoAfterSlowMs, kSilent},
       {"dripping, after a slow answer", "/drip", kServiceIoAfterSlowMs, kDripping}},
  };
  for (const auto& run : runs) {
    ServiceReadsStartAfresh();
    for (const auto& s : run) {
      SCOPED_TRACE(s.what);
      const DWORD start = GetTickCount();
      HttpResult r = ServiceGet(s.route);
      const DWORD took = GetTickCount() - start;
      EXPECT_EQ(r.completed, s.error == nullptr) << WideToUtf8(r.error);
      EXPECT_EQ(r.timedOut, s.error != nullptr);
      if (s.error) {
        EXPECT_EQ(r.error, s.error);
      }
      EXPECT_LT(took, s.limit + 1000);
    }
  }
}

// However many reads a run makes, they all end within its budget; once it is
// spent, no read is made.
TEST_F(DlgService, TheReadsOfARunShareOneBudget) {
  Delay("/soon", 1500);
  Delay("/hung", 300000);
  ServiceReadsStartAfresh(3000);
  const DWORD start = GetTickCount();
  HttpResult r = ServiceGet("/soon");
  EXPECT_TRUE(r.completed) << WideToUtf8(r.error);
  r = ServiceGet("/hung");
  EXPECT_TRUE(r.timedOut);
  EXPECT_LT(GetTickCount() - start, 3000u + 1000u);
  const size_t made = svc_->Requests().size();
  r = ServiceGet("/soon");
  EXPECT_FALSE(r.completed);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.error.rfind(L"the service did not answer in time (", 0), 0u) << WideToUtf8(r.error);
  EXPECT_EQ(svc_->Requests().size(), made);
  // A POST is a user's action in a shown window, outside the budget.
  EXPECT_TRUE(ServicePost("/soon", "{}", 3000, 15000).completed);
}

}  // namespace
