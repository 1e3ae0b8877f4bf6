/*
 * Finds the value of one key in one section of ini text held as raw UTF-8 bytes. IniValueFromText
 * walks the text line by line, remembering whether the latest section header matched. IniReadValue
 * only loads the file's bytes before that walk, and ModuleIniPath names the file beside this
 * module.
 */
#include "inifile.h"

#include "winutil.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> IniValueFromText(const std::string& text, const std::string& section,
                                            const std::string& key) {
  // The ini is UTF-8 without a mark. The service reads the same file, so one
  // that starts with a mark is unusable here too and every default applies.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) return std::nullopt;
  bool inSection = false;
  size_t pos = 0;
  // Using "<=" keeps a last line that has no newline. After the final line, pos becomes size + 1
  // and the loop ends. A text ending in '\n' yields one extra empty line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header with no ']' ends the current section rather than opening one, and "[ Main ]"
      // matches "main" after trimming.
      inSection = close != std::string::npos && EqualsNoCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (!EqualsNoCase(Trim(line.substr(0, eq)), key)) continue;
    std::string value = Trim(line.substr(eq + 1));
    // Only one pair of enclosing quotes goes, so `""x""` becomes `"x"`, while a lone `"` stays as
    // it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

std::optional<std::string> IniReadValue(const std::wstring& iniPath, const std::string& section,
                                        const std::string& key) {
  auto bytes = ReadWholeFile(iniPath);
  if (!bytes) return std::nullopt;
  return IniValueFromText(*bytes, section, key);
}

std::wstring ModuleIniPath() {
  std::wstring folder = ThisModuleFolder();
  return folder.empty() ? std::wstring() : folder + L"orvanta.ini";
}
