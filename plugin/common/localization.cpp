#include "localization.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

#include "inifile.h"
#include "winutil.h"

namespace {

std::vector<TLocalizedText> Texts;
bool Loaded = false;
std::string ActiveLanguage = "en";

std::wstring ModuleDirectory() { return ThisModuleFolder(); }

void PutText(const std::wstring& Key, const std::wstring& Value) {
  for (auto& t : Texts) {
    if (t.Key == Key) {
      t.Value = Value;
      return;
    }
  }
  Texts.push_back({Key, Value});
}

// Accepts exactly one object of string members. A file that breaks this in any
// way (a nested value, a repeated key, broken UTF-8, trailing garbage)
// contributes none of its texts, so a half-read file never mixes into the set.
class TextFileReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::pair<std::string, std::string>> pairs;

  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool start_array(std::size_t) override { return false; }
  bool end_array() override { return false; }
  bool start_object(std::size_t) override { return depth_++ == 0; }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (!seen_.insert(k).second) return false;
    pendingKey_ = k;
    return true;
  }
  bool string(string_t& v) override {
    if (depth_ != 1) return false;
    pairs.emplace_back(pendingKey_, v);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  int depth_ = 0;
  std::string pendingKey_;
  std::unordered_set<std::string> seen_;
};

void LoadFile(const std::wstring& FileName) {
  if (!FileExistsW(FileName)) return;
  auto bytes = ReadWholeFile(FileName);
  if (!bytes) return;
  std::string& text = *bytes;
  // Tolerate the byte-order mark that Windows editors write.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  TextFileReader reader;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text, &reader);
  } catch (...) {
    ok = false;
  }
  if (!ok) return;
  for (const auto& [k, v] : reader.pairs) PutText(Utf8ToWide(k), Utf8ToWide(v));
}

std::string TrimLanguage(const std::string& s) {
  std::string out = TrimBlanksAndControls(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::wstring LanguageDirectory() { return ModuleDirectory() + L"language"; }

void LoadLanguage() {
  Texts.clear();
  ActiveLanguage = "en";
  // Without a module folder nothing is read: never from the current folder.
  const std::wstring folder = ModuleDirectory();
  if (!folder.empty()) {
    std::wstring ini = ModuleIniPath();
    if (FileExistsW(ini)) {
      if (auto v = IniReadValue(ini, "service", "language")) ActiveLanguage = TrimLanguage(*v);
    }
    if (ActiveLanguage.empty()) ActiveLanguage = "en";
    std::wstring dir = LanguageDirectory() + L"\\";
    LoadFile(dir + L"en.json");
    if (ActiveLanguage != "en") LoadFile(dir + Utf8ToWide(ActiveLanguage) + L".json");
  }
  Loaded = true;
}

std::wstring L(const std::wstring& Key) {
  if (!Loaded) LoadLanguage();
  for (const auto& t : Texts)
    if (t.Key == Key) return t.Value;
  return Key;
}
