/*
 * Thin wrappers over Win32 for UTF-8 and UTF-16 conversion, module paths, file existence and
 * whole-file reads, plus small text helpers for replacing, trimming, comparing and
 * percent-encoding. Each function stands alone and keeps no state.
 */
#include "winutil.h"

#include <type_traits>
#include <vector>

std::wstring Utf8ToWide(const std::string& s) {
  if (s.empty()) return {};
  // The first call only measures the output in UTF-16 units and the second fills it; a failed
  // measure gives an empty string, never a partial one.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string WideToUtf8(const std::wstring& s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::wstring ModuleFileName(HMODULE module) {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    // A truncated name comes back with n equal to the buffer size, so only n below the size means
    // the whole path was read.
    DWORD n = GetModuleFileNameW(module, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::wstring(buf.data(), n);
    // The buffer starts at MAX_PATH and doubles, so the sizes go 260, 520 and so on up to 66560
    // units; a name still truncated at that size gives an empty result.
    if (buf.size() >= 32768 * 2) return {};
    buf.resize(buf.size() * 2);
  }
}

HMODULE ThisModule() {
  HMODULE h = nullptr;
  // The address of this function lies inside the module that holds this code, and the unchanged
  // reference count means no release is needed; on failure h stays null.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &h);
  return h;
}

std::wstring FolderOf(const std::wstring& path) {
  // The separator is kept, so "C:\a\b.dll" gives "C:\a\".
  size_t p = path.find_last_of(L"\\/");
  return p == std::wstring::npos ? std::wstring() : path.substr(0, p + 1);
}

std::wstring ThisModuleFolder() {
  std::wstring folder = FolderOf(ModuleFileName(ThisModule()));
  // With a null handle, ModuleFileName names the running program's file.
  if (folder.empty()) folder = FolderOf(ModuleFileName(nullptr));
  return folder;
}

namespace {
template <class S>
S ReplaceIn(const S& Text, const S& Token, const S& Value) {
  if (Token.empty()) return Text;
  S out;
  size_t pos = 0;
  // The search resumes in Text after each hit, so inserted text is never searched; for example,
  // replacing "aa" with "x" in "aaa" gives "xa".
  for (size_t hit; (hit = Text.find(Token, pos)) != S::npos; pos = hit + Token.size())
    out.append(Text, pos, hit - pos).append(Value);
  out.append(Text, pos, S::npos);
  return out;
}
}  // namespace

std::wstring ReplaceAll(const std::wstring& Text, const std::wstring& Token, const std::wstring& Value) {
  return ReplaceIn(Text, Token, Value);
}
std::string ReplaceAll(const std::string& Text, const std::string& Token, const std::string& Value) {
  return ReplaceIn(Text, Token, Value);
}

namespace {
// Bytes and UTF-16 units alike: a unit up to 32 is a blank or a control.
template <class S>
S TrimUnitsUpTo32(const S& s) {
  // The unsigned cast keeps UTF-8 bytes from 0x80 upward, which are negative as char, from
  // counting as blanks.
  auto low = [](auto c) { return static_cast<std::make_unsigned_t<decltype(c)>>(c) <= 32; };
  size_t b = 0, e = s.size();
  while (b < e && low(s[b])) ++b;
  while (e > b && low(s[e - 1])) --e;
  return s.substr(b, e - b);
}
}  // namespace

std::string TrimBlanksAndControls(const std::string& s) { return TrimUnitsUpTo32(s); }
std::wstring TrimBlanksAndControls(const std::wstring& s) { return TrimUnitsUpTo32(s); }

std::wstring Shown(std::wstring s) {
  for (wchar_t& c : s)
    if (c == L'\0') c = kShownNul;
  return s;
}

// Only a to z are folded, so "é" and "É" count as different.
bool SameTextAscii(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - L'a' + L'A');
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - L'a' + L'A');
    if (x != y) return false;
  }
  return true;
}

bool FileExistsW(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  // A directory counts as missing.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data;
  char chunk[16384];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    // The file is read in 16 KiB chunks until ReadFile reports zero bytes; any failed read
    // discards everything read so far.
    if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) { ok = false; break; }
    if (got == 0) break;
    data.append(chunk, got);
  }
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return data;
}

std::string PercentEncodeSegment(const std::string& Utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Utf8) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low; a space gives "%20" and the two bytes of "é" give "%C3%A9".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
