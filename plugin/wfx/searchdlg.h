// Starting the dialog program beside the plug-in and reading the one-line
// answer file that its search dialog leaves behind.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "svcclient.h"

// Path of "orvanta-dlg.exe" in the plug-in's own folder; empty when that folder
// cannot be found (the program then counts as missing).
std::wstring DialogExe();

// Runs the dialog program in Mode and waits for it without a time limit,
// dispatching the calling thread's messages meanwhile. True exactly when the
// answer file's first line is not empty; Answer holds that line, and is empty
// when the result is false. A call made while a dialog program runs (from a
// dispatched message or another thread) starts none and returns false.
bool RunDialog(HWND Owner, const std::wstring& Mode, const std::wstring& Extra,
               std::wstring& Answer);

// Search mode: the answer line split into its five fields. True exactly when
// Query is not empty; otherwise the out values hold their defaults or what the
// line gave.
bool ShowSearchDialog(HWND Owner, const TServiceClient& Svc, std::wstring& Query,
                      std::wstring& SearchMode, std::wstring& ScopeJson,
                      int32_t& MinSimilarityPercent, bool& Recursive);
void ShowSettingsDialog(HWND Owner, const TServiceClient& Svc);
void ShowStatusDialog(HWND Owner, const TServiceClient& Svc);

// Value as one argument of a Windows command line, always in double quotes:
// backslashes before a double quote or the closing quote are doubled and a
// double quote is escaped, so the program reads back exactly Value.
std::wstring QuoteArgument(const std::wstring& Value);

// Test-only seams. Empty or null members keep the real behaviour.
struct TDialogSeams {
  std::wstring DialogFolder;  // replaces the plug-in's folder (trailing "\")
  std::wstring AnswerFile;    // replaces the per-start answer file path
  int (*MessageBoxFn)(HWND, LPCWSTR, LPCWSTR, UINT) = nullptr;
};
// Replaces the seams; returns the previous set.
TDialogSeams SetDialogSeams(const TDialogSeams& Seams);
// Every message box of the plug-in goes through the seam above.
int ShowMessageBox(HWND Owner, const std::wstring& Text, const std::wstring& Title, UINT Flags);
