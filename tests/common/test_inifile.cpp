/*
 * Table test for IniValueFromText: each case gives INI text, a section and a key, and the value
 * expected or nullptr where none may be found.
 */
#include <gtest/gtest.h>

#include "inifile.h"

namespace {

struct IniCase {
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // nullptr: not found
};

TEST(IniFile, ValueLookup) {
  const IniCase cases[] = {
      {"[service]\nurl=http://a\n", "service", "url", "http://a"},
      {"[SERVICE]\r\n  URL = http://a  \r\n", "service", "url", "http://a"},
      {"[service]\nurl=\"http://a b\"\n", "service", "url", "http://a b"},
      {"[service]\nurl=first\nurl=second\n", "service", "url", "first"},
      {"[other]\nurl=x\n", "service", "url", nullptr},
      {"url=x\n[service]\n", "service", "url", nullptr},
      {"[service]\n;url=x\n#url=y\n", "service", "url", nullptr},
      {"[service]\nexe=C:\\Programme\\Dienst\\orvanta.exe\n", "service", "exe",
       "C:\\Programme\\Dienst\\orvanta.exe"},
      {"[service]\nexe=..\\Pr\xC3\xBC" "fung\\x.exe", "service", "exe", "..\\Pr\xC3\xBC" "fung\\x.exe"},
      {"[service]\nlanguage=\n", "service", "language", ""},
      {"[service]\nurl=a=b\n", "service", "url", "a=b"},
      // UTF-8 without a byte-order mark: a file with one holds no keys.
      {"\xEF\xBB\xBF[service]\nurl=http://a\n", "service", "url", nullptr},
      {"\xEF\xBB\xBF\n[service]\nurl=http://a\n", "service", "url", nullptr},
      {"\xEF\xBB\n[service]\nurl=http://a\n", "service", "url", "http://a"},
  };
  // Section and key names match regardless of letter case, blanks around a value go, quotes are
  // stripped, the first duplicate wins, keys before any section or behind ';' or '#' are skipped,
  // and a value keeps any later '='. Two of the three mark bytes are not a mark, so that file's
  // key is found.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = IniValueFromText(c.text, c.section, c.key);
    if (c.expected) {
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(*v, c.expected);
    } else {
      EXPECT_FALSE(v.has_value());
    }
  }
}

}  // namespace
