// Minimal ini reader over UTF-8 bytes, so that no value passes through an
// 8-bit code page. Sections and keys compare without regard to ASCII case; the
// first occurrence of a key in a section counts. A text that starts with a
// byte-order mark holds no keys.
#pragma once
#include <optional>
#include <string>

std::optional<std::string> IniValueFromText(const std::string& text, const std::string& section,
                                            const std::string& key);
// nullopt when the file cannot be read or holds no such key.
std::optional<std::string> IniReadValue(const std::wstring& iniPath, const std::string& section,
                                        const std::string& key);
// "orvanta.ini" in this module's folder (ThisModuleFolder): the one ini file
// that each deliverable reads. Empty when the folder is unknown, so that no
// ini is ever looked for in the current folder.
std::wstring ModuleIniPath();
