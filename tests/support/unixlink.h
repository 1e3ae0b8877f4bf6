// Plants a symbolic link the way another local program could: under Wine, as
// a Unix link made with ln(1), which Win32 calls then follow unseen.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

#include "winutil.h"

inline std::string UnixNameOf(const std::wstring& path) {
  using Fn = char*(CDECL*)(LPCWSTR);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return {};
  char* name = fn(path.c_str());
  if (!name) return {};
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// True when Link now names Target (which must exist); both are Windows paths.
inline bool PlantUnixLink(const std::wstring& Target, const std::wstring& Link) {
  std::string target = UnixNameOf(Target), link = UnixNameOf(Link);
  if (target.empty() || link.empty()) return false;
  // Unix names are UTF-8; Wine hands the arguments on in the Unix locale.
  std::wstring cmd = L"Z:\\bin\\ln -s \"" + Utf8ToWide(target) + L"\" \"" + Utf8ToWide(link) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi)) {
    fprintf(stderr, "cannot start %ls, error %lu\n", cmd.c_str(), GetLastError());
    return false;
  }
  // Wine gives no handle to wait on for a Unix program: wait for the link.
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  for (int i = 0; i < 500; ++i) {
    if (GetFileAttributesW(Link.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(10);
  }
  return false;
}

// Removes a link made by PlantUnixLink; DeleteFileW would remove its target.
inline bool RemoveUnixLink(const std::wstring& Link) {
  std::string link = UnixNameOf(Link);
  if (link.empty()) return false;
  std::wstring cmd = L"Z:\\bin\\rm -f \"" + Utf8ToWide(link) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi)) {
    fprintf(stderr, "cannot start %ls, error %lu\n", cmd.c_str(), GetLastError());
    return false;
  }
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  for (int i = 0; i < 500; ++i) {
    if (GetFileAttributesW(Link.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    Sleep(10);
  }
  return false;
}
