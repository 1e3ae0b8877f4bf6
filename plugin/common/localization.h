// Language texts: a dotted key becomes the text shown to the user. Texts live
// only in language files beside the module; a key without a text stands for itself.
//
// A host may call the plug-in from a second thread while the first reloads the
// texts, so a load never changes a set that someone reads: it builds a new
// table and publishes it whole. Every function here may be called from any
// thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct TLocalizedText {
  std::wstring Key;
  std::wstring Value;
};

// One loaded set of texts in load order; never changed once published.
class TTextTable {
 public:
  std::vector<TLocalizedText> Texts;
  std::string Language = "en";  // the active language code, UTF-8

  // The text of Key, or Key itself when no file defines it.
  std::wstring Text(const std::wstring& Key) const;
};
using TTextTablePtr = std::shared_ptr<const TTextTable>;

// The texts as last published (loaded on first use). Keep the snapshot while
// several texts must come from one language, e.g. a name and its map.
TTextTablePtr CurrentTexts();
// Text of Key from the current texts; loads them on first use. Returns Key
// itself when no file defines it.
std::wstring L(const std::wstring& Key);
// Loads the texts again from the ini file and the language files and publishes
// them; readers that still hold the old set keep it until they let go.
void LoadLanguage();
// The module's folder followed by "language", without a trailing separator.
std::wstring LanguageDirectory();
