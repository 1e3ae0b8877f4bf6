/*
 * Gives each test a throwaway folder under the temp path holding a copy of the built plug-in DLL,
 * plus files written relative to that folder. The DLL is loaded from the copy on first use and its
 * exports are called through Fn. The destructor frees the module before deleting the tree, since
 * Windows keeps a loaded DLL's file from being deleted.
 */
#include "sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#ifndef ORVANTA_PLUGIN_DLL
#error ORVANTA_PLUGIN_DLL must name the built plug-in
#endif
#ifndef ORVANTA_LANGUAGE_DIR
#error ORVANTA_LANGUAGE_DIR must name the language source folder
#endif

// Returns the folder with a trailing backslash, which WriteFile, RemoveFile and RemoveTree rely on
// when they append names. Any failure other than a taken name aborts the test program.
std::wstring MakeTempFolder(const wchar_t* prefix) {
  wchar_t tmp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, tmp);
  // The counter makes names differ when one process asks twice within the same tick.
  static unsigned counter = 0;
  // A name that is taken gets another try; any other failure will not go away.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring f = std::wstring(tmp) + prefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++counter);
    if (CreateDirectoryW(f.c_str(), nullptr)) return f + L"\\";
    DWORD e = GetLastError();
    if (e != ERROR_ALREADY_EXISTS) {
      fprintf(stderr, "cannot create the test folder %ls (error %lu)\n", f.c_str(), e);
      abort();
    }
  }
  fprintf(stderr, "cannot find a free name for a test folder under %ls\n", tmp);
  abort();
}

// folder must end in a backslash. Subfolders are emptied depth first, and failures are ignored, so
// parts may be left behind.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring n = fd.cFileName;
      if (n == L"." || n == L"..") continue;
      std::wstring p = folder + n;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(p + L"\\");
      else {
        // Clears read-only, which would make DeleteFileW fail.
        SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(p.c_str());
      }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(folder.c_str());
}

// folder_ is built before the copy is attempted. A failed copy records a failure but keeps the
// sandbox, so later loads fail too.
PluginSandbox::PluginSandbox() : folder_(MakeTempFolder(L"orvanta-sbx-")) {
  if (!CopyFileW(ORVANTA_PLUGIN_DLL, PluginPath().c_str(), FALSE))
    ADD_FAILURE() << "cannot copy the plug-in DLL, error " << GetLastError();
}

PluginSandbox::~PluginSandbox() {
  if (module_) FreeLibrary(module_);
  RemoveTree(folder_);
}

void PluginSandbox::WriteFile(const std::wstring& relative, const std::string& bytes) const {
  std::wstring path = folder_ + relative;
  // Searches only past folder_, creating each missing subfolder in turn; folders that already
  // exist make CreateDirectoryW fail harmlessly.
  for (size_t p = path.find(L'\\', folder_.size()); p != std::wstring::npos;
       p = path.find(L'\\', p + 1))
    CreateDirectoryW(path.substr(0, p).c_str(), nullptr);
  // CREATE_ALWAYS replaces an existing file's content. The ASSERT leaves this function only, not
  // the test.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "cannot write " << WideToUtf8(path);
  DWORD put = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(h);
}

void PluginSandbox::RemoveFile(const std::wstring& relative) const {
  DeleteFileW((folder_ + relative).c_str());
}

void PluginSandbox::InstallLanguages() const {
  for (const wchar_t* name : {L"en.json", L"de.json"}) {
    auto bytes = ReadWholeFile(std::wstring(ORVANTA_LANGUAGE_DIR) + L"\\" + name);
    ASSERT_TRUE(bytes.has_value());
    WriteFile(std::wstring(L"language\\") + name, *bytes);
  }
}

// Loads once; later calls return the same handle until the destructor frees it.
HMODULE PluginSandbox::Module() {
  if (!module_) {
    module_ = LoadLibraryW(PluginPath().c_str());
    EXPECT_NE(module_, nullptr) << "LoadLibrary failed, error " << GetLastError();
  }
  return module_;
}

std::wstring PluginSandbox::RootName(int maxLen) {
  auto fn = Fn<int(__stdcall*)(WCHAR*, int)>("FsGetDefRootNameW");
  // Returns this marker when the plug-in lacks the export.
  if (!fn) return L"<no export>";
  // The zero-filled buffer keeps the result empty when the export writes nothing.
  std::vector<WCHAR> buf(maxLen, 0);
  fn(buf.data(), maxLen);
  return buf.data();
}
