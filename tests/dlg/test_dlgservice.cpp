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
  EXPECT_FALSE(r.error.empty());
  EXPECT_LT(GetTickCount() - start, 2800u);
  Url = "http://127.0.0.1:1";
  r = ServiceGet("/health");
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(r.status, 0u);
  EXPECT_FALSE(r.error.empty());
}

}  // namespace
