// The answer file: the one line that the dialog program leaves for the plug-in.
// It lies in the user's temporary folder, so both sides take only a plain file
// under exactly the name they were given: never a link, a reparse point, a
// folder or a device.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

// Largest answer file read; a first line that does not end within it is none.
constexpr DWORD ANSWER_FILE_MAX = 64 * 1024;

// The first line of the file (up to the first CR or LF, or all of it), as its
// bytes; nullopt when there is no plain file to read or its first line is not
// whole within ANSWER_FILE_MAX.
std::optional<std::string> ReadAnswerLine(const std::wstring& Path);

// Writes Bytes as the whole content of Path, replacing a plain file of that
// name. Refuses a link, a reparse point or a folder there, and removes its own
// file again when it cannot write all of it, so that no partial answer stays.
bool WriteAnswerFile(const std::wstring& Path, const std::string& Bytes);

// Removes a plain file at Path. A link is left alone where the system cannot
// remove the link itself: Wine would delete the file that it names instead.
bool DeleteAnswerFile(const std::wstring& Path);

// For tests: replaces the writing of the bytes (null restores WriteFile).
using TAnswerWriter = BOOL (*)(HANDLE File, const char* Data, DWORD Size, DWORD* Written);
TAnswerWriter SetAnswerWriter(TAnswerWriter Writer);
