// The guard behind every export: the failure value, one log line naming the
// export, and nothing thrown past it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "exportguard.h"
#include "orvanta.h"

namespace {

// Captured log lines and their message types, filled by Capture and emptied in SetUp so each test
// sees only its own lines.
std::vector<std::wstring> Lines;
std::vector<int> Types;

void __stdcall Capture(int, int MsgType, const WCHAR* Text) {
  Types.push_back(MsgType);
  Lines.push_back(Text);
}

class ExportGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Lines.clear();
    Types.clear();
    // The previous callback is saved here and put back in TearDown, so the capture never outlives
    // the test.
    saved_ = LogProc;
    LogProc = Capture;
  }
  void TearDown() override { LogProc = saved_; }
  TLogProcW saved_ = nullptr;
};

TEST_F(ExportGuardTest, AnythingThrownGivesTheFailureValueAndOneLine) {
  EXPECT_EQ(ExportGuard("FsFindFirstW", INVALID_HANDLE_VALUE,
                        []() -> HANDLE { throw std::runtime_error("boom"); }),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(ExportGuard("FsFindNextW", BOOL(FALSE), []() -> BOOL { throw 42; }), FALSE);
  // The void form takes no failure value, so only the missing throw and the logged line show that
  // the guard caught it.
  ExportGuard("FsSetDefaultParams", [] { throw std::bad_alloc(); });
  ASSERT_EQ(Lines.size(), 3u);
  const wchar_t* names[] = {L"FsFindFirstW", L"FsFindNextW", L"FsSetDefaultParams"};
  for (size_t i = 0; i < 3; ++i) {
    // Each line joins the translated app name, the export name and the translated failure text
    // with ": ".
    EXPECT_EQ(Lines[i], T(L"app.name") + L": " + names[i] + L": " + T(L"error.export_failed"));
    EXPECT_EQ(Types[i], MSGTYPE_LOG);
  }
}

TEST_F(ExportGuardTest, SuccessPassesTheResultAndLogsNothing) {
  EXPECT_EQ(ExportGuard("FsFindClose", -1, [] { return 7; }), 7);
  bool ran = false;
  ExportGuard("FsSetDefaultParams", [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(Lines.empty());
}

TEST_F(ExportGuardTest, WithoutALogCallbackNothingIsWritten) {
  // With no callback, the guard still returns the failure value and nothing reaches Capture.
  LogProc = nullptr;
  EXPECT_EQ(ExportGuard("FsInitW", 0, []() -> int { throw std::logic_error("x"); }), 0);
  EXPECT_TRUE(Lines.empty());
}

}  // namespace
