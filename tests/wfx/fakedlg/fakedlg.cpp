// Stand-in for the dialog program in the launcher tests. Installed as
// "orvanta-dlg.exe" in a test folder, it records how it was started in
// "record.txt" beside itself and writes the answer file from "answer.bin"
// when that file exists there ("answer.dir" makes a folder instead, and
// "answer.link" a symbolic link to the path that it holds).
//
// record.txt, UTF-8, one item per line: the exact command line; "1" when the
// --out file already existed at start, else "0"; the state of the --owner
// window while this program runs: "enabled", "disabled" or "none"; the same
// for the top-level window that holds it.
// Every start also appends one line to "starts.txt", and while "hold.txt"
// exists beside it the program stays running (up to a minute).
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "unixlink.h"
#include "winutil.h"

namespace {

std::wstring Arg(int argc, wchar_t** argv, const wchar_t* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::wcscmp(argv[i], name) == 0) return argv[i + 1];
  return {};
}

void Write(const std::wstring& path, const std::string& bytes, bool append = false) {
  HANDLE h = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, 0, nullptr,
                         append ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(h);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 2;
  std::wstring dir = FolderOf(ModuleFileName(nullptr));
  std::wstring out = Arg(argc, argv, L"--out");
  HWND owner = reinterpret_cast<HWND>(
      static_cast<uintptr_t>(std::wcstoull(Arg(argc, argv, L"--owner").c_str(), nullptr, 10)));

  auto stateOf = [](HWND h) {
    if (!h || !IsWindow(h)) return "none";
    return IsWindowEnabled(h) ? "enabled" : "disabled";
  };
  const char* state = stateOf(owner);
  const char* rootState = stateOf(owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr);
  DWORD attrs = out.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(out.c_str());
  Write(dir + L"record.txt", WideToUtf8(GetCommandLineW()) + "\n" +
                                 (attrs != INVALID_FILE_ATTRIBUTES ? "1" : "0") + "\n" + state +
                                 "\n" + rootState + "\n");
  Write(dir + L"starts.txt", "start\n", true);
  for (int i = 0; i < 3000 && GetFileAttributesW((dir + L"hold.txt").c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(20);

  if (!out.empty()) {
    if (auto answer = ReadWholeFile(dir + L"answer.bin"))
      Write(out, *answer);
    else if (GetFileAttributesW((dir + L"answer.dir").c_str()) != INVALID_FILE_ATTRIBUTES)
      CreateDirectoryW(out.c_str(), nullptr);
    else if (auto target = ReadWholeFile(dir + L"answer.link"))
      PlantUnixLink(Utf8ToWide(*target), out);
  }
  LocalFree(argv);
  return 0;
}
