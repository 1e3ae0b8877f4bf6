// The plug-in's main module: global state, the virtual tree, and the work
// behind the entry points. The exports themselves only guard against exceptions.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "svcclient.h"
#include "wfxdecl.h"

enum TNodeKind {
  nkRoot,
  nkFiles,
  nkOneFileFolder,
  nkSearches,
  nkOneSearch,
  nkActions,
  nkOneAction,
  nkActionZone,
  nkUnknown
};

using TUnicodeNames = std::vector<std::wstring>;

// Shared state and threads: a host may ask for column values and icons from a
// background thread while its main thread lists folders or starts the plug-in
// again. The texts, the six root names and the client are therefore published
// as snapshots: take one with RootNames(), Client() or CurrentTexts()
// (localization.h) at the start of a call, keep it for the whole call, and never
// keep a reference into the globals themselves. A snapshot stays valid however
// often the plug-in is restarted meanwhile. A client may serve several threads
// at once; its LastError() is the calling thread's own.

// Display names of the six root entries; they start as their keys.
struct TRootNames {
  std::wstring NewSearch = L"root.new_search";
  std::wstring Searches = L"root.searches";
  std::wstring Actions = L"root.prompts";
  std::wstring Files = L"root.files";
  std::wstring Settings = L"root.settings";
  std::wstring Status = L"root.status";
};
using TRootNamesPtr = std::shared_ptr<const TRootNames>;

// The root names as last published; never null.
TRootNamesPtr RootNames();
// Replaces the published names (RefreshNames uses it; open for tests).
void PublishRootNames(const TRootNames& Names);
// The current service client; null until FsInitW or FsSetDefaultParams made
// one. A replaced client lives on until its last holder lets go.
std::shared_ptr<TServiceClient> Client();
// Puts Fresh in place of the current client (FsInitW, FsSetDefaultParams, tests).
void ReplaceClient(std::shared_ptr<TServiceClient> Fresh);
// The ini path as FsInitW or FsSetDefaultParams fixed it (UTF-8); empty before.
std::string CurrentIniPath();

extern std::atomic<int> PluginNr;
extern std::atomic<TProgressProcW> ProgressProc;
extern std::atomic<TLogProcW> LogProc;
// The copy collection of the host's thread; not for background threads.
extern std::unique_ptr<TStringList> PendingFiles;
extern std::unique_ptr<TStringList> PendingRemoteFiles;
extern std::wstring PendingAction;
extern std::wstring PendingClassification;
extern bool Collecting;
extern bool CollectingLibrary;
// The first zone target fixed the operation for PendingAction and
// PendingClassification, whatever they hold (even an empty prompt name).
extern bool CollectingAction;

constexpr int FIELD_COUNT = 8;
extern const char* const FieldIds[FIELD_COUNT];
extern const int FieldTypes[FIELD_COUNT];

// Short form of L for the plug-in's texts.
std::wstring T(const std::wstring& Key);
void RefreshName(std::wstring& Target, const std::wstring& Key);
void RefreshNames();
bool IsRootAction(const std::wstring& Name);
bool IsRootAction(const std::wstring& Name, const TRootNames& Names);
std::wstring PromptDisplayName(const std::wstring& CanonicalName);
std::wstring PromptCanonicalName(const std::wstring& DisplayName);
std::wstring ActionZoneDisplayName(const std::wstring& Classification);
std::wstring ActionZoneCanonicalName(const std::wstring& DisplayName);
std::wstring LibraryDisplayName(const std::wstring& CanonicalName);
// Whether the host can take Name as one entry of a folder: it stops at a NUL,
// splits at a backslash, takes "." and ".." for the folder and its parent, and
// reads an empty name's path (the parent's and a backslash) as the parent.
// Listings leave other names of hits, library entries, result files and
// prompts out, and lookups by such a name find nothing.
bool IsEntryName(std::wstring_view Name);
bool IsEntryName(std::string_view Utf8Name);
// The same for a library entry, whose path goes to the service with "/"
// between names: a name that holds one would name another entry.
bool IsLibraryEntryName(std::wstring_view Name);
bool IsLibraryEntryName(std::string_view Utf8Name);
// A stored search's name as the host shows it: a backslash would split it into
// two path names, so it shows as U+29F5 (reverse solidus operator), and a NUL
// would end it, so it shows as U+2400.
std::wstring SearchDisplayName(const std::wstring& ServiceName);
// Whether a stored search gets a folder: an empty name, "." and ".." have no
// shown form.
bool ListsSearch(const std::wstring& ServiceName);
// True when the folder name Shown is how the listed search named ServiceName
// shows. Lookups compare shown forms, so every listed folder is found again.
bool ShowsSearch(const std::wstring& Shown, const std::wstring& ServiceName);
std::string PluginIniPath();
void Log(const std::wstring& Msg);
TNodeKind SplitPath(const std::wstring& Path, TUnicodeNames& Parts);
// The same against a snapshot that the caller keeps using.
TNodeKind SplitPath(const std::wstring& Path, TUnicodeNames& Parts, const TRootNames& Names);
// The service's library path of Remote, read as ReadPath reads it.
std::wstring LibraryVirtualPath(const std::wstring& Remote);
std::wstring LibraryVirtualPath(const std::wstring& Remote, const TRootNames& Names);

// A virtual path read once. Every operation takes its kind, its names and its
// service path from this one reading, so that no two readings of one text can
// disagree on the entry it names.
struct TVirtualPath {
  TNodeKind Kind = nkRoot;
  TUnicodeNames Names;  // as SplitPath gives them
  // The path ended in "\": a host that walks a folder lists it so. A folder
  // named so is the folder itself; a file named so is an entry without a name.
  bool Closed = false;
};
TVirtualPath ReadPath(const std::wstring& Path);
TVirtualPath ReadPath(const std::wstring& Path, const TRootNames& Names);
// Whether P reaches a library folder (the library's top included) or a library
// file by names that the listings show: none empty (a doubled separator), none
// with "/", no "." or "..". A file's path never closes.
bool ReachesLibraryFolder(const TVirtualPath& P);
bool ReachesLibraryFile(const TVirtualPath& P);
// The names after the library folder's joined by "/", the zone by its service
// name, and a closing "/" where P closed; the empty text (the library's top)
// for the library folder itself and for a path outside the library.
std::wstring LibraryServicePath(const TVirtualPath& P);
// Whether P names a zone folder of a prompt that the prompts folder lists:
// three names, the third one of the two zones' display names.
bool ListsZone(const TVirtualPath& P);
// Whether P names a result file: four names, the prompt's, the zone's and the
// file's names as listings show them, not closed.
bool NamesResultFile(const TVirtualPath& P);
// Whether P names a search folder: two names. Below one lie only hits, which
// are files.
bool ListsSearchFolder(const TVirtualPath& P);
// Whether P names a hit: three names, not closed; the lookup checks the names.
bool NamesHit(const TVirtualPath& P);

// Entry point bodies.
int PluginInit(int PluginNumber, TProgressProcW pProgressProc, TLogProcW pLogProc);
void PluginSetDefaultParams();
void GetDefRootName(WCHAR* DefRootName, int MaxLen);

// Directory listing.
HANDLE FindFirstEntry(const WCHAR* Path, WIN32_FIND_DATAW* FindData);
BOOL FindNextEntry(HANDLE Hdl, WIN32_FIND_DATAW* FindData);
int FindCloseEntry(HANDLE Hdl);

// Copies, jobs, folders and deletions.
void StatusInfo(int InfoStartEnd, int InfoOperation);
int PutFile(const std::wstring& LocalName, const std::wstring& RemoteName, int CopyFlags);
bool MakeDir(const std::wstring& Path);
bool DeleteRemoteFile(const std::wstring& RemoteName);
bool RemoveRemoteDir(const std::wstring& RemoteName);
// Follows one job to its end; ActionName is the source name of the progress calls.
void WaitForJob(int64_t JobId, const std::wstring& ActionName);
bool ActionRunsSeparately(const std::wstring& Name);
std::wstring JobErrorText(const std::wstring& Message);
// The text of Key with its first "{tokens}" replaced by Value.
std::wstring T2(const std::wstring& Key, int64_t Value);

// Pieces of the listing, open for tests.
// Of the service's records a listing keeps only what its entries show.
class TFindData {
 public:
  TNodeKind Kind = nkUnknown;
  int32_t Index = 0;
  TListEntries Hits;
  TListEntries Results;  // the hint entry last
  TListEntries LibraryItems;
  TUnicodeNames Names;
  TRootNamesPtr RootNames;  // the names this listing was made with
};

HANDLE FsFindFirstCore(const std::wstring& Path, WIN32_FIND_DATAW* FindData, bool& EmptyDirectory);
void AddName(TUnicodeNames& Names, const std::wstring& Name);
void FillDir(WIN32_FIND_DATAW& FD, std::wstring_view Name);
void FillFile(WIN32_FIND_DATAW& FD, std::wstring_view Name, int64_t Size, double UnixTime);
void AppendActionHint(TResultFiles& Items, const std::wstring& ActionName);
std::wstring ActionCopyHint(const std::wstring& ActionName);
std::wstring FileCountText(int32_t Value);
std::wstring ReplaceToken(const std::wstring& Text, const std::wstring& Token, const std::wstring& Value);
// A folder name read as a whole signed 64-bit number; 0 for anything else.
int64_t ReadSearchId(const std::wstring& Text);

// The host's 32-bit Boolean "true" where the interface asks for all bits set.
constexpr BOOL ALL_BITS_TRUE = -1;
// Units of Text that fit into MaxUnits without splitting a surrogate pair.
size_t CutLength(const std::wstring& Text, size_t MaxUnits);

// Opening entries and local names. The hit behind a virtual path is found by
// the search folder's name (the last stored search of that name), then by the
// hit's name (the first of that name).
bool GetHitsFor(const TUnicodeNames& Parts, TSearchHits& Hits);
bool FindHit(const std::wstring& Remote, TSearchHit& Hit);
bool FindHit(const TVirtualPath& Remote, TSearchHit& Hit);
std::wstring ResolveLocalName(const std::wstring& Remote);
int ExecuteFile(HWND MainWin, WCHAR* RemoteName, const WCHAR* Verb);
BOOL GetLocalName(WCHAR* RemoteName, int MaxLen);

// Custom columns and icons.
// (MTime + 11,644,473,600) × 10^7 rounded half to even; false for a time of 0
// or below, or one that is no number or lies past the largest file time.
bool UnixToFileTimeExact(double MTime, int64_t& FileTime);
int GetSupportedField(int FieldIndex, char* FieldName, char* Units, int MaxLen);
int GetSupportedFieldW(int FieldIndex, WCHAR* FieldName, WCHAR* Units, int MaxLen);
int GetDefaultSortOrder(int FieldIndex);
void GetDefaultView(WCHAR* ViewContents, WCHAR* ViewHeaders, WCHAR* ViewWidths,
                    WCHAR* ViewOptions, int MaxLen);
int GetValue(const WCHAR* FileName, int FieldIndex, void* FieldValue, int MaxLen);
int ExtractCustomIcon(const WCHAR* RemoteName, HICON* TheIcon);
