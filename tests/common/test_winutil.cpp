// Text helpers shared by both deliverables.
#include <gtest/gtest.h>

#include "winutil.h"

namespace {

// Inner runs of blanks are kept, and the narrow overload works on single bytes in the same way:
// bytes 0x80 and above and DEL are not trimmed.
TEST(TrimBlanksAndControls, UnitsUpTo32GoAtBothEnds) {
  const struct {
    std::wstring in, out;
  } wide[] = {
      {L"", L""},
      {L" \t\r\n\x01\x1F", L""},
      {L"\x7F a  b \x7F", L"\x7F a  b \x7F"},
      {L"\t a  b \r\n", L"a  b"},
      // Nothing above U+0020 goes: non-ASCII blanks and lone surrogates stay.
      {L"\u00A0x\u3000", L"\u00A0x\u3000"},
      {L" \xD800 x \xDFFF ", L"\xD800 x \xDFFF"},
      {L" \U0001F50D ", L"\U0001F50D"},
  };
  for (const auto& c : wide) EXPECT_EQ(TrimBlanksAndControls(c.in), c.out) << WideToUtf8(c.in);
  EXPECT_EQ(TrimBlanksAndControls(std::string(" \x01 a\xC3\xA4 \r\n")), "a\xC3\xA4");
  EXPECT_EQ(TrimBlanksAndControls(std::string("\x80 \x7F")), "\x80 \x7F");
}

TEST(Shown, EveryNulBecomesAVisibleStandInAndNothingIsCut) {
  using namespace std::string_literals;
  EXPECT_EQ(Shown(L"a\0b\0\0"s), L"a\u2400b\u2400\u2400");
  EXPECT_EQ(Shown(L"\0"s), L"\u2400");
  EXPECT_EQ(Shown(L"plain \u00E4"), L"plain \u00E4");
}

}  // namespace
