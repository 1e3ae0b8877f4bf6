// The dialog program's shared operations: options, a plain GET for the body
// alone, language texts as UTF-8 and the answer file. Requests that need the
// status go through dlgservice.h.
#pragma once
#include <string>
#include <vector>

// Options of this run, UTF-8; set once at start.
extern std::string Mode;
extern std::string OutFile;
extern std::string Url;

// The value after the first argument equal to Name, or Default.
std::string Arg(const std::string& Name, const std::string& Default);
// Body of GET Url + Route with status 200; empty on any failure.
std::string Fetch(const std::string& Route);
// Language text of Key as UTF-8.
std::string L8(const std::wstring& Key);
std::string Loc(const std::string& Key);
// S with the pairs (token, value) of Values replaced in order.
std::string ReplaceVars(std::string S, const std::vector<std::string>& Values);
// Loc(Key) with the pairs (token, value) of Values replaced in order.
std::string LocVars(const std::string& Key, const std::vector<std::string>& Values);
// A service text (UTF-8) as a window shows it: each NUL as a visible stand-in
// instead of the end of the text. Only for showing; requests and the answer
// file take the text as it came.
std::string Shown8(const std::string& Utf8);
// Writes S and CR LF as the only content of OutFile; false when nothing was written.
bool WriteAnswer(const std::string& S);

// The search dialog; true when the user confirmed it with valid input.
bool ShowSearchChoice(std::string& SearchMode, std::string& Query, int& MinSimilarityPercent,
                      std::string& ScopeJson, bool& Recursive);

// The status summary in one message box (or the error box naming Url).
void ShowHumanStatus();
