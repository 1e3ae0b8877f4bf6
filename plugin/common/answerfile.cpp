#include "answerfile.h"

#include <vector>

#include "winutil.h"

namespace {

BOOL RealWrite(HANDLE File, const char* Data, DWORD Size, DWORD* Written) {
  return WriteFile(File, Data, Size, Written, nullptr);
}
TAnswerWriter Writer = RealWrite;

std::wstring FinalPath(HANDLE h) {
  std::vector<wchar_t> buf(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), 0);
    if (n == 0) return {};
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(n + 1);
  }
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// True when the open handle is a plain file reached under Path itself. A
// symbolic link shows as a reparse point on Windows; Wine shows Unix links as
// the file they name, so the resolved path must also be the folder's own
// resolved path with the file name after it.
bool IsPlainFileAt(HANDLE h, const std::wstring& Path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (GetFileType(h) != FILE_TYPE_DISK) return false;
  const std::wstring folder = FolderOf(Path);
  if (folder.empty()) return true;
  HANDLE dir = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return true;
  std::wstring dirFinal = FinalPath(dir);
  CloseHandle(dir);
  std::wstring fileFinal = FinalPath(h);
  // Where the system cannot say, the attributes above have to do.
  if (dirFinal.empty() || fileFinal.empty()) return true;
  if (dirFinal.back() != L'\\') dirFinal += L'\\';
  return SameTextIgnoringCase(fileFinal, dirFinal + Path.substr(folder.size()));
}

HANDLE OpenNoFollow(const std::wstring& Path, DWORD Access) {
  return CreateFileW(Path.c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

bool DeleteByHandle(HANDLE h) {
  FILE_DISPOSITION_INFO gone = {TRUE};
  return SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone) != FALSE;
}

}  // namespace

bool DeleteAnswerFile(const std::wstring& Path) {
  HANDLE h = OpenNoFollow(Path, DELETE | FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = false;
  if (GetFileInformationByHandle(h, &info)) {
    // A reparse point opened as itself goes as itself; a plain file only when
    // it is the one under this name.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      ok = DeleteByHandle(h);
    else if (IsPlainFileAt(h, Path))
      ok = DeleteByHandle(h);
  }
  CloseHandle(h);
  return ok;
}

TAnswerWriter SetAnswerWriter(TAnswerWriter W) {
  TAnswerWriter old = Writer;
  Writer = W ? W : RealWrite;
  return old;
}

std::optional<std::string> ReadAnswerLine(const std::wstring& Path) {
  HANDLE h = OpenNoFollow(Path, GENERIC_READ);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> line;
  if (IsPlainFileAt(h, Path)) {
    // One byte more than the limit tells a whole file from a cut one.
    std::string data(ANSWER_FILE_MAX + 1, '\0');
    DWORD total = 0;
    bool ok = true;
    while (total < data.size()) {
      DWORD got = 0;
      if (!ReadFile(h, &data[total], static_cast<DWORD>(data.size()) - total, &got, nullptr)) {
        ok = false;
        break;
      }
      if (got == 0) break;
      total += got;
    }
    if (ok) {
      data.resize(total);
      size_t end = data.find_first_of("\r\n");
      if (end != std::string::npos && end <= ANSWER_FILE_MAX)
        line = data.substr(0, end);
      else if (end == std::string::npos && total <= ANSWER_FILE_MAX)
        line = data;
    }
  }
  CloseHandle(h);
  return line;
}

bool WriteAnswerFile(const std::wstring& Path, const std::string& Bytes) {
  if (Path.empty() || Bytes.size() > MAXDWORD) return false;
  // Replace a plain file of that name; leave anything else where it is.
  HANDLE old = OpenNoFollow(Path, DELETE | FILE_READ_ATTRIBUTES);
  if (old != INVALID_HANDLE_VALUE) {
    // Checked and removed through one handle, so nothing can be swapped in between.
    bool gone = IsPlainFileAt(old, Path) && DeleteByHandle(old);
    CloseHandle(old);
    if (!gone) return false;
  }
  // CREATE_NEW never opens what is there, a link planted meanwhile included.
  HANDLE h = CreateFileW(Path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const DWORD size = static_cast<DWORD>(Bytes.size());
  bool ok = Writer(h, Bytes.data(), size, &put) && put == size;
  // On failure remove the very file written to, by its handle, not by its name.
  if (!ok) DeleteByHandle(h);
  CloseHandle(h);
  return ok;
}
