// Opening entries, the host's command line, and the local files behind the
// plug-in's entries. Every lookup asks the service again: nothing is cached.
#include "exportguard.h"
#include "localization.h"
#include "orvanta.h"
#include "searchdlg.h"
#include "winutil.h"

namespace {

constexpr int32_t SEARCH_LIMIT = 50;
// The host's RemoteName buffer holds MAX_PATH units with the terminator.
constexpr size_t JUMP_PATH_MAX = MAX_PATH - 1;

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The name's text from its last "." on; empty when there is none, when a
// separator follows the dot, or when the dot is the first character.
std::wstring ExtensionOf(const std::wstring& Name) {
  size_t dot = Name.find_last_of(L".\\/:");
  if (dot == std::wstring::npos || dot == 0 || Name[dot] != L'.') return L"";
  return Name.substr(dot);
}

bool StartsWithAscii(const std::wstring& S, const wchar_t* Prefix) {
  size_t n = wcslen(Prefix);
  return S.size() >= n && SameTextAscii(S.substr(0, n), Prefix);
}

void WriteJumpPath(WCHAR* RemoteName, const std::wstring& SearchName) {
  // A search without a folder of its own leads to the searches folder.
  const std::wstring shown = ListsSearch(SearchName) ? SearchDisplayName(SearchName) : L"";
  std::wstring path = L"\\" + RootNames()->Searches + L"\\" + shown;
  size_t n = CutLength(path, JUMP_PATH_MAX);
  path.copy(RemoteName, n);
  RemoteName[n] = 0;
}

int RunSearch(WCHAR* RemoteName, const std::wstring& Query, const std::wstring& Mode,
              int32_t MinSimilarity, const std::wstring& ScopeJson, bool Recursive) {
  int64_t id = 0;
  std::wstring name;
  TSearchHits hits;
  std::shared_ptr<TServiceClient> svc = Client();
  if (!svc || !svc->Search(Query, Mode, MinSimilarity, SEARCH_LIMIT, ScopeJson, Recursive, id, name, hits))
    return FS_EXEC_ERROR;
  WriteJumpPath(RemoteName, name);
  return FS_EXEC_SYMLINK;
}

// A command typed on the host's command line: "search ..." or "suche ...".
int RunCommandLine(WCHAR* RemoteName, const std::wstring& Verb) {
  std::wstring command = TrimBlanksAndControls(Verb.substr(5));
  std::wstring query;
  if (StartsWithAscii(command, L"suche "))
    query = TrimBlanksAndControls(command.substr(6));
  else if (StartsWithAscii(command, L"search "))
    query = TrimBlanksAndControls(command.substr(7));
  else
    return FS_EXEC_OK;
  return RunSearch(RemoteName, query, L"semantic", -1, L"null", true);
}

void RunSettings(HWND MainWin) {
  ShowSettingsDialog(MainWin, *Client());
  LoadLanguage();
  RefreshNames();
}

int OpenEntry(HWND MainWin, WCHAR* RemoteName) {
  const TRootNamesPtr names = RootNames();
  const TVirtualPath path = ReadPath(RemoteName, *names);
  const TNodeKind kind = path.Kind;
  const TUnicodeNames& parts = path.Names;
  bool rootEntry = kind == nkUnknown && parts.size() == 1;
  if ((rootEntry && parts[0] == names->NewSearch) ||
      (kind == nkOneSearch && parts.size() == 2 && parts[1] == names->NewSearch)) {
    std::wstring query, mode, scope;
    int32_t minSimilarity = 0;
    bool recursive = true;
    if (!ShowSearchDialog(MainWin, *Client(), query, mode, scope, minSimilarity, recursive) ||
        query.empty())
      return FS_EXEC_OK;
    return RunSearch(RemoteName, query, mode, minSimilarity, scope, recursive);
  }
  if (rootEntry && parts[0] == names->Settings) {
    RunSettings(MainWin);
    return FS_EXEC_OK;
  }
  if (rootEntry && parts[0] == names->Status) {
    ShowStatusDialog(MainWin, *Client());
    return FS_EXEC_OK;
  }
  TSearchHit hit;
  if (FindHit(path, hit) && hit.Page > 0 && SameTextAscii(ExtensionOf(hit.Name), L".pdf") &&
      Client()->OpenDocument(hit.Path, hit.Page))
    return FS_EXEC_OK;
  return FS_EXEC_YOURSELF;
}

}  // namespace

size_t CutLength(const std::wstring& Text, size_t MaxUnits) {
  if (Text.size() <= MaxUnits) return Text.size();
  // Never leave half of a surrogate pair at the cut.
  size_t n = MaxUnits;
  if (n > 0 && IsHighSurrogate(Text[n - 1])) --n;
  return n;
}

bool GetHitsFor(const TUnicodeNames& Parts, TSearchHits& Hits) {
  Hits.clear();
  std::shared_ptr<TServiceClient> svc = Client();
  if (Parts.size() < 2 || !svc) return false;
  // Looked up by name only: a folder named like a number is still a name here.
  int64_t id = 0;
  TRecentSearches searches;
  if (svc->RecentSearches(searches))
    for (const auto& s : searches)
      if (ShowsSearch(Parts[1], s.Name)) id = s.Id;
  if (id == 0) return false;
  return svc->SearchResults(id, Hits);
}

bool FindHit(const std::wstring& Remote, TSearchHit& Hit) { return FindHit(ReadPath(Remote), Hit); }

bool FindHit(const TVirtualPath& Remote, TSearchHit& Hit) {
  Hit = TSearchHit();
  if (!NamesHit(Remote)) return false;
  TSearchHits hits;
  if (!GetHitsFor(Remote.Names, hits)) return false;
  for (const auto& h : hits)
    if (h.Name == Remote.Names[2] && IsEntryName(h.Name)) {
      Hit = h;
      return true;
    }
  return false;
}

std::wstring ResolveLocalName(const std::wstring& Remote) {
  std::wstring result;
  std::shared_ptr<TServiceClient> svc = Client();
  if (!svc) return result;
  const TVirtualPath path = ReadPath(Remote);
  const TUnicodeNames& parts = path.Names;
  if (ReachesLibraryFile(path)) {
    std::wstring source;
    if (svc->LibraryResolve(LibraryServicePath(path), source)) result = source;
  }
  if (result.empty() && NamesResultFile(path)) {
    TResultFiles files;
    if (svc->PromptResults(PromptCanonicalName(parts[1]), ActionZoneCanonicalName(parts[2]), files))
      for (const auto& f : files)
        if (f.Name == parts[3] && IsEntryName(f.Name)) {
          result = f.Path;
          break;
        }
  }
  if (result.empty()) {
    TSearchHit hit;
    if (FindHit(path, hit)) result = hit.Path;
  }
  return result;
}

int ExecuteFile(HWND MainWin, WCHAR* RemoteName, const WCHAR* Verb) {
  if (!RemoteName || !Verb) return FS_EXEC_ERROR;
  const std::wstring verb = Verb;
  const bool properties = std::wstring(RemoteName) == L"\\" && SameTextAscii(verb, L"properties");
  // A command without a search prefix, and a verb that is not handled, are
  // done whether the host started the plug-in or not; a search without a
  // client fails in RunSearch.
  if (!properties && StartsWithAscii(verb, L"quote")) return RunCommandLine(RemoteName, verb);
  if (!properties && !SameTextAscii(verb, L"open")) return FS_EXEC_OK;
  // The windows and lookups need the client that FsInitW makes; once made, a
  // client is only ever replaced, never taken away.
  if (!Client()) return FS_EXEC_ERROR;
  if (properties) {
    RunSettings(MainWin);
    return FS_EXEC_OK;
  }
  return OpenEntry(MainWin, RemoteName);
}

BOOL GetLocalName(WCHAR* RemoteName, int MaxLen) {
  if (!RemoteName || MaxLen < 1) return FALSE;
  std::wstring local = ResolveLocalName(RemoteName);
  // A cut path would name another file or none: refuse rather than mislead.
  // So would one with a NUL, where the host stops reading it.
  if (local.empty() || local.size() > static_cast<size_t>(MaxLen - 1) ||
      local.find(L'\0') != std::wstring::npos)
    return FALSE;
  local.copy(RemoteName, local.size());
  RemoteName[local.size()] = 0;
  return ALL_BITS_TRUE;
}

extern "C" {

__declspec(dllexport) int __stdcall FsExecuteFileW(HWND MainWin, WCHAR* RemoteName, WCHAR* Verb) {
  return ExportGuard("FsExecuteFileW", FS_EXEC_ERROR,
                     [&] { return ExecuteFile(MainWin, RemoteName, Verb); });
}

__declspec(dllexport) BOOL __stdcall FsLinksToLocalFiles() {
  return ExportGuard("FsLinksToLocalFiles", ALL_BITS_TRUE, [] { return ALL_BITS_TRUE; });
}

__declspec(dllexport) BOOL __stdcall FsGetLocalNameW(WCHAR* RemoteName, int MaxLen) {
  return ExportGuard("FsGetLocalNameW", BOOL(FALSE), [&] { return GetLocalName(RemoteName, MaxLen); });
}

}  // extern "C"
