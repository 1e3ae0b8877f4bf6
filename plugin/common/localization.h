// Language texts: a dotted key becomes the text shown to the user. Texts live
// only in language files beside the module; a key without a text stands for itself.
#pragma once
#include <string>
#include <vector>

struct TLocalizedText {
  std::wstring Key;
  std::wstring Value;
};

// Text of Key; loads the texts on first use. Returns Key itself when no file
// defines it.
std::wstring L(const std::wstring& Key);
// Clears the texts and loads them again from the ini file and the language files.
void LoadLanguage();
// The module's folder followed by "language", without a trailing separator.
std::wstring LanguageDirectory();
