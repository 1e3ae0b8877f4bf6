#include "localization.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <unordered_set>

#include "inifile.h"
#include "winutil.h"

namespace {

// Loads run one at a time; readers only ever copy the published pointer.
std::mutex LoadLock;
std::mutex PublishLock;
TTextTablePtr Published;
std::atomic<bool> Loaded{false};

const char kBom[] = "\xEF\xBB\xBF";

std::wstring ModuleDirectory() { return ThisModuleFolder(); }

void PutText(std::vector<TLocalizedText>& Texts, const std::wstring& Key, const std::wstring& Value) {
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

void LoadFile(std::vector<TLocalizedText>& Texts, const std::wstring& FileName) {
  if (!FileExistsW(FileName)) return;
  auto bytes = ReadWholeFile(FileName);
  if (!bytes) return;
  const std::string& text = *bytes;
  // Language files are UTF-8 without a mark; one with a mark is unusable, as
  // for every other reader of these files.
  if (text.compare(0, 3, kBom) == 0) return;
  TextFileReader reader;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text, &reader);
  } catch (...) {
    ok = false;
  }
  if (!ok) return;
  for (const auto& [k, v] : reader.pairs) PutText(Texts, Utf8ToWide(k), Utf8ToWide(v));
}

std::string TrimLanguage(const std::string& s) {
  std::string out = TrimBlanksAndControls(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void Publish(TTextTablePtr Table) {
  std::lock_guard<std::mutex> hold(PublishLock);
  Published.swap(Table);
  // The old set is released outside the lock when Table goes out of scope.
}

TTextTablePtr Snapshot() {
  std::lock_guard<std::mutex> hold(PublishLock);
  return Published;
}

TTextTablePtr EmptyTable() {
  static const TTextTablePtr empty = std::make_shared<const TTextTable>();
  return empty;
}

}  // namespace

std::wstring LanguageDirectory() { return ModuleDirectory() + L"language"; }

std::wstring TTextTable::Text(const std::wstring& Key) const {
  for (const auto& t : Texts)
    if (t.Key == Key) return t.Value;
  return Key;
}

void LoadLanguage() {
  std::lock_guard<std::mutex> loading(LoadLock);
  auto table = std::make_shared<TTextTable>();
  std::string& language = table->Language;
  // Without a module folder nothing is read: never from the current folder.
  const std::wstring folder = ModuleDirectory();
  if (!folder.empty()) {
    std::wstring ini = ModuleIniPath();
    if (FileExistsW(ini)) {
      if (auto v = IniReadValue(ini, "service", "language")) language = TrimLanguage(*v);
    }
    if (language.empty()) language = "en";
    std::wstring dir = LanguageDirectory() + L"\\";
    LoadFile(table->Texts, dir + L"en.json");
    if (language != "en") LoadFile(table->Texts, dir + Utf8ToWide(language) + L".json");
  }
  Publish(std::move(table));
  Loaded = true;
}

TTextTablePtr CurrentTexts() {
  if (!Loaded) {
    std::unique_lock<std::mutex> loading(LoadLock);
    // Another thread may have finished the first load while this one waited.
    if (!Loaded) {
      loading.unlock();
      LoadLanguage();
    }
  }
  TTextTablePtr t = Snapshot();
  return t ? t : EmptyTable();
}

std::wstring L(const std::wstring& Key) { return CurrentTexts()->Text(Key); }
