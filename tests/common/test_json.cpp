// The shared JSON module and the service-name table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "json.h"
#include "localization.h"
#include "names.h"
#include "winutil.h"

namespace {

TEST(JsonEscape, WritesPureAscii) {
  const struct {
    std::wstring in;
    std::string out;
  } cases[] = {
      {L"", "\"\""},
      {L"a\tb", "\"a\\tb\""},
      {L"\u00E4", "\"\\u00E4\""},
      {L"say \"hi\"", "\"say \\\"hi\\\"\""},
      {L"\U0001F50D", "\"\\uD83D\\uDD0D\""},
      {L"C:\\x/y", "\"C:\\\\x/y\""},
      {L"\b\f\n\r", "\"\\b\\f\\n\\r\""},
      {std::wstring(L"\x0B\x7F\x01", 3), "\"\\u000B\\u007F\\u0001\""},
      {L" ~", "\" ~\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonEscape(c.in), c.out) << WideToUtf8(c.in);
}

// Empty or blank-only input gives no value while the literal null gives one; non-JSON, a leading
// byte-order mark and 100000 nested arrays throw, so a caller must handle both outcomes.
TEST(ParseUtf8Json, EmptyIsNoneAndGarbageThrows) {
  EXPECT_FALSE(ParseUtf8Json("").has_value());
  EXPECT_FALSE(ParseUtf8Json(" \r\n\t").has_value());
  EXPECT_TRUE(ParseUtf8Json("null").has_value());
  EXPECT_THROW(ParseUtf8Json("<html></html>"), std::exception);
  EXPECT_THROW(ParseUtf8Json("\xEF\xBB\xBF{}"), std::exception);  // no byte-order mark skipping
  EXPECT_THROW(ParseUtf8Json(std::string(100000, '[') + std::string(100000, ']')), std::exception);
}

// Brackets inside a string, ending with an escaped quote, are not counted, so the depth scan
// follows strings and escapes. 512 levels pass and 513 do not, even unclosed.
TEST(ParseUtf8Json, DeepNestingInsideStringsDoesNotCount) {
  const std::string s = "{\"a\":\"" + std::string(1000, '[') + "\\\"" + "\"}";
  EXPECT_TRUE(ParseUtf8Json(s).has_value());
  EXPECT_FALSE(JsonTooDeep(std::string(512, '[') + std::string(512, ']')));
  EXPECT_TRUE(JsonTooDeep(std::string(513, '[')));
}

TEST(JsonEscapeUtf8, EscapesOnlyQuotesBackslashesAndControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"Offen/\xC3\x9C" "bersicht", "\"Offen/\xC3\x9C" "bersicht\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x01\x1F\x7F", 3), "\"\\u0001\\u001F\x7F\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(JsonEscapeUtf8(in), out) << in;
}

// Every reader on one object: the member of the right type, else the default.
TEST(JsonReaders, TypesAndDefaults) {
  const TJson o = TJson::parse(R"({"t":"Pr\u00FCfung","b":true,"f":false,"n":null,"i":7,"neg":-3,
    "half":2.5,"half3":3.5,"big":5000000000,"huge":18446744073709551615,"frac":0.25,"s7":"7",
    "arr":[1],"obj":{}})");
  EXPECT_EQ(JsonText(o, "t"), L"Pr\u00FCfung");
  EXPECT_EQ(JsonText8(o, "t"), "Pr\xC3\xBC" "fung");
  EXPECT_EQ(JsonText(o, "i", L"d"), L"d");
  EXPECT_EQ(JsonText8(o, "missing", "d"), "d");
  EXPECT_TRUE(JsonBool(o, "b"));
  EXPECT_FALSE(JsonBool(o, "f", true));
  // Null and the number 7 both give the default: no other type is turned into a bool.
  EXPECT_TRUE(JsonBool(o, "n", true));
  EXPECT_TRUE(JsonBool(o, "i", true));
  EXPECT_EQ(JsonInt32(o, "i"), 7);
  EXPECT_EQ(JsonInt32(o, "neg"), -3);
  // Halves round to even: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(JsonInt32(o, "half"), 2);
  EXPECT_EQ(JsonInt32(o, "half3"), 4);
  // 5000000000 does not fit in 32 bits, so the default comes back rather than a wrapped value.
  EXPECT_EQ(JsonInt32(o, "big", -1), -1);
  EXPECT_EQ(JsonInt64(o, "big"), 5000000000LL);
  // 2^64-1 is beyond int64 and gives the default, though JsonDouble accepts it below; the string
  // "7" and an array are never converted.
  EXPECT_EQ(JsonInt64(o, "huge", -1), -1);
  EXPECT_EQ(JsonInt64(o, "s7", 9), 9);
  EXPECT_EQ(JsonInt64(o, "arr", 9), 9);
  EXPECT_DOUBLE_EQ(JsonDouble(o, "frac"), 0.25);
  EXPECT_DOUBLE_EQ(JsonDouble(o, "huge"), 18446744073709551615.0);
  EXPECT_DOUBLE_EQ(JsonDouble(o, "obj", 1.5), 1.5);
  // Not an object at all: every reader gives its default.
  for (const TJson& v : {TJson::parse("[1]"), TJson(nullptr), TJson("x"), TJson(5)}) {
    EXPECT_EQ(JsonText(v, "t", L"d"), L"d");
    EXPECT_EQ(JsonInt32(v, "t", 4), 4);
    EXPECT_TRUE(JsonBool(v, "t", true));
    EXPECT_EQ(JsonDouble(v, "t", 2), 2);
  }
}

// Number tokens are classified as the document parser does, so that a reader
// working on tokens gives the same values.
TEST(JsonNumbers, TokensMatchTheDocumentParser) {
  // The tokens sit on the edges: int64 max and one past it, int64 min and one below, uint64 max
  // and one past, an underflowing 1e-400 and a 30-digit integer.
  const char* tokens[] = {"0", "-0", "7", "-7", "2.5", "-3.5", "1e2", "1E-2", "5000000000.5",
                          "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                          "-9223372036854775809", "18446744073709551615", "18446744073709551616",
                          "1e-400", "2147483647.5", "0.1", "123456789012345678901234567890"};
  for (const char* t : tokens) {
    SCOPED_TRACE(t);
    TJsonNumber fromToken;
    ASSERT_TRUE(JsonNumberFromToken(t, strlen(t), fromToken));
    TJsonNumber fromDoc = JsonNumberOf(TJson::parse(t));
    EXPECT_EQ(fromToken.Kind, fromDoc.Kind);
    EXPECT_EQ(fromToken.U, fromDoc.U);
    EXPECT_EQ(fromToken.I, fromDoc.I);
    // The doubles are compared bit for bit, so -0 must not come out as 0.
    EXPECT_EQ(std::memcmp(&fromToken.D, &fromDoc.D, sizeof(double)), 0);
    // Converting the token to int32 with default 99 must equal JsonInt32 on an object holding the
    // same number.
    EXPECT_EQ(JsonNumberToInteger(fromToken, 99, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max()),
              JsonInt32(TJson{{"v", TJson::parse(t)}}, "v", 99));
  }
  TJsonNumber n;
  // Numbers beyond double range are refused by the token reader, and the document parser throws on
  // the same 1e400.
  EXPECT_FALSE(JsonNumberFromToken("1e400", 5, n));
  EXPECT_FALSE(JsonNumberFromToken("-1.8e308", 8, n));
  EXPECT_THROW(TJson::parse("1e400"), std::exception);
}

TEST(Names, BothDirectionsThroughTheLanguageTexts) {
  struct Case {
    TNameKind kind;
    const wchar_t* service;
    const wchar_t* key;
  };
  const Case cases[] = {
      {TNameKind::Prompt, L"Pr\u00FCfung", L"prompt.review"},
      {TNameKind::Prompt, L"Vergleich", L"prompt.compare"},
      {TNameKind::Prompt, L"Zusammenfassung", L"prompt.summary"},
      {TNameKind::Zone, L"open", L"library.public"},
      {TNameKind::Zone, L"classified", L"library.private"},
      {TNameKind::LibraryZone, L"Offen", L"library.public"},
      {TNameKind::LibraryZone, L"Eingestuft", L"library.private"},
  };
  // Each pair is checked four ways: wide and UTF-8, from service name to display text and back.
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.service));
    EXPECT_EQ(DisplayName(c.kind, c.service), L(c.key));
    EXPECT_EQ(ServiceName(c.kind, L(c.key)).value_or(L"-"), c.service);
    EXPECT_EQ(DisplayName8(c.kind, WideToUtf8(c.service)), WideToUtf8(L(c.key)));
    EXPECT_EQ(ServiceName8(c.kind, WideToUtf8(L(c.key))).value_or("-"), WideToUtf8(c.service));
  }
  // The kinds do not mix, and names outside the table stay as they are.
  EXPECT_EQ(DisplayName(TNameKind::Zone, L"Offen"), L"Offen");
  // Matching is case-sensitive: the lower-case form is not in the table and stays as it is.
  EXPECT_EQ(DisplayName(TNameKind::Prompt, L"pr\u00FCfung"), L"pr\u00FCfung");
  // A text of another kind gives no service name.
  EXPECT_FALSE(ServiceName(TNameKind::Prompt, L(L"library.public")).has_value());
  // A trailing blank is not trimmed before lookup.
  EXPECT_FALSE(ServiceName8(TNameKind::LibraryZone, "Offen ").has_value());
}

}  // namespace
