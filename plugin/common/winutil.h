// Small helpers shared by both deliverables: UTF-8/UTF-16 conversion, module
// paths and whole-file reads. UTF-16 only at Win32 and host boundaries.
#pragma once
#include <windows.h>
#include <optional>
#include <string>

std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);

// Full path of a module file, read with a buffer that grows until it fits.
// Empty when the system reports nothing.
std::wstring ModuleFileName(HMODULE module);
// The module that holds the calling code (the DLL in the plug-in, the program
// in the dialog program).
HMODULE ThisModule();
// Folder of this module with its trailing separator; falls back to the folder of
// the running program, never to the current folder. Empty only when both fail.
// Every caller that looks for files beside the module uses this one rule.
std::wstring ThisModuleFolder();
// Text up to and including the last "\" or "/"; empty when there is none.
std::wstring FolderOf(const std::wstring& path);

// Every occurrence of Token replaced by Value, left to right, without
// searching inserted text again; an empty Token changes nothing.
std::wstring ReplaceAll(const std::wstring& Text, const std::wstring& Token, const std::wstring& Value);
std::string ReplaceAll(const std::string& Text, const std::string& Token, const std::string& Value);

// UTF-8 bytes as one path segment: letters, digits and "-", ".", "_", "~" kept,
// every other byte as "%" and two upper-case hexadecimal digits.
std::string PercentEncodeSegment(const std::string& Utf8);

// Without blanks and control characters (bytes up to 32) at both ends.
std::string TrimBlanksAndControls(const std::string& s);
// The same on UTF-16 text: units up to U+0020 go, every other unit stays as it
// is (a lone surrogate included).
std::wstring TrimBlanksAndControls(const std::wstring& s);
// A text as a window or the host may show it: Win32 stops at a NUL, so each
// one becomes U+2400 (symbol for null) and what follows stays in view. Only
// for showing: what goes back to the service is the text as it came.
constexpr wchar_t kShownNul = 0x2400;
std::wstring Shown(std::wstring s);
// Equal when only the letters A to Z are compared without regard to case.
bool SameTextAscii(const std::wstring& a, const std::wstring& b);

bool FileExistsW(const std::wstring& path);
// Whole file as bytes, opened with a sharing mode that denies nothing to others.
std::optional<std::string> ReadWholeFile(const std::wstring& path);
