// A throw-away installation folder for end-to-end tests: a copy of the real
// plug-in DLL with its own ini and language files, loaded as a fresh module.
#pragma once
#include <windows.h>

#include <string>

#include "winutil.h"

class PluginSandbox {
 public:
  PluginSandbox();
  ~PluginSandbox();
  PluginSandbox(const PluginSandbox&) = delete;
  PluginSandbox& operator=(const PluginSandbox&) = delete;

  const std::wstring& Folder() const { return folder_; }  // with trailing "\"
  std::wstring PluginPath() const { return folder_ + L"orvanta.wfx64"; }

  // Writes bytes to a file below the folder, creating sub-folders.
  void WriteFile(const std::wstring& relative, const std::string& bytes) const;
  void RemoveFile(const std::wstring& relative) const;
  void WriteIni(const std::string& body) const { WriteFile(L"orvanta.ini", body); }
  // Copies the shipped language files into the sandbox.
  void InstallLanguages() const;

  // Loads the DLL copy on first use.
  HMODULE Module();
  template <class F>
  F Fn(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Module(), name)));
  }

  std::wstring RootName(int maxLen = 260);

 private:
  std::wstring folder_;
  HMODULE module_ = nullptr;
};

// Creates a fresh, empty folder below the temp folder (trailing "\").
std::wstring MakeTempFolder(const wchar_t* prefix);
void RemoveTree(const std::wstring& folder);
