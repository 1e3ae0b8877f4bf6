/*
 * Holds the plug-in's shared state and reads the virtual tree's paths. The root names, the service
 * client and the ini path sit behind StateLock and are handed out as shared_ptr or string copies,
 * so a caller keeps its snapshot while PublishRootNames or ReplaceClient swap in new ones.
 * PluginInit and PluginSetDefaultParams set this state up under StartLock, and both make sure a
 * client exists before RefreshNames, which does nothing without one. SplitPath and ReadPath turn a
 * host path into a kind and its names against one snapshot of root names, and the predicates below
 * decide which library, zone, search and hit entries such a reading reaches.
 */
#include "orvanta.h"

#include <mutex>

#include "inifile.h"
#include "localization.h"
#include "names.h"
#include "winutil.h"

namespace {

// Guards the three published pointers and the ini path; held only to copy or
// swap them, never while a request or a file read runs.
std::mutex StateLock;
// Starts as the default names, so RootNames() has something to return before any refresh.
TRootNamesPtr Names = std::make_shared<const TRootNames>();
// Stays null until PluginInit or PluginSetDefaultParams creates a client.
std::shared_ptr<TServiceClient> Svc;
std::string IniPath;  // UTF-8
// Refreshes read the names they replace; two at once would lose one.
std::mutex RefreshLock;
// FsInitW and FsSetDefaultParams may come from different threads.
std::mutex StartLock;

void SetIniPath(const std::string& Path) {
  std::lock_guard<std::mutex> hold(StateLock);
  IniPath = Path;
}

}  // namespace

// Copies the pointer under the lock; the caller then reads the names without any lock, and a later
// swap leaves its copy untouched.
TRootNamesPtr RootNames() {
  std::lock_guard<std::mutex> hold(StateLock);
  return Names;
}

// The copy is built before the lock is taken, so StateLock is held only for the swap.
void PublishRootNames(const TRootNames& Fresh) {
  TRootNamesPtr next = std::make_shared<const TRootNames>(Fresh);
  std::lock_guard<std::mutex> hold(StateLock);
  Names.swap(next);
}

void ReplaceClient(std::shared_ptr<TServiceClient> Fresh) {
  {
    std::lock_guard<std::mutex> hold(StateLock);
    Svc.swap(Fresh);
  }
  // Fresh now holds the old client: freed here unless a request still holds it.
}

std::shared_ptr<TServiceClient> Client() {
  std::lock_guard<std::mutex> hold(StateLock);
  return Svc;
}

std::string CurrentIniPath() {
  std::lock_guard<std::mutex> hold(StateLock);
  return IniPath;
}

// -1 until PluginInit stores the host's number.
std::atomic<int> PluginNr{-1};
std::atomic<TProgressProcW> ProgressProc{nullptr};
std::atomic<TLogProcW> LogProc{nullptr};
std::unique_ptr<TStringList> PendingFiles;
std::unique_ptr<TStringList> PendingRemoteFiles;
std::wstring PendingAction;
std::wstring PendingClassification;
bool Collecting = false;
bool CollectingLibrary = false;
bool CollectingAction = false;

// Index i of FieldIds, FieldTypes and the cases of GetValue describe the same column, so all three
// must keep this order.
const char* const FieldIds[FIELD_COUNT] = {"Relevance", "Date",    "Version", "Origin",
                                           "Snippet",   "Page",    "Copies",  "OtherPaths"};
const int FieldTypes[FIELD_COUNT] = {FT_NUMERIC_FLOATING, FT_DATETIME, FT_STRINGW,   FT_STRINGW,
                                     FT_STRINGW,          FT_NUMERIC_32, FT_NUMERIC_32, FT_STRINGW};

std::wstring T(const std::wstring& Key) { return L(Key); }

namespace {
// A text equal to its own key leaves Target as it was, so a name changes only when the table has a
// text that differs from the key.
void RefreshFrom(const TTextTable& Texts, std::wstring& Target, const std::wstring& Key) {
  std::wstring text = Texts.Text(Key);
  if (text != Key) Target = text;
}
}  // namespace

void RefreshName(std::wstring& Target, const std::wstring& Key) {
  RefreshFrom(*CurrentTexts(), Target, Key);
}

// Lock order is RefreshLock, then StateLock inside RootNames and PublishRootNames; PluginInit and
// PluginSetDefaultParams add StartLock ahead of both.
void RefreshNames() {
  if (!Client()) return;
  std::lock_guard<std::mutex> refreshing(RefreshLock);
  // All six from one set of texts, published together.
  TTextTablePtr texts = CurrentTexts();
  // Works on a copy of the current names, so any name without a text keeps its previous value
  // rather than falling back to the key.
  TRootNames n = *RootNames();
  RefreshFrom(*texts, n.NewSearch, L"root.new_search");
  RefreshFrom(*texts, n.Searches, L"root.searches");
  RefreshFrom(*texts, n.Actions, L"root.prompts");
  RefreshFrom(*texts, n.Files, L"root.files");
  RefreshFrom(*texts, n.Settings, L"root.settings");
  RefreshFrom(*texts, n.Status, L"root.status");
  PublishRootNames(n);
}

// The three root entries that SplitPath does not treat as folders; they read as nkUnknown at the
// root.
bool IsRootAction(const std::wstring& Name, const TRootNames& Names) {
  return Name == Names.NewSearch || Name == Names.Settings || Name == Names.Status;
}

bool IsRootAction(const std::wstring& Name) { return IsRootAction(Name, *RootNames()); }

std::wstring PromptDisplayName(const std::wstring& CanonicalName) {
  return DisplayName(TNameKind::Prompt, CanonicalName);
}

std::wstring PromptCanonicalName(const std::wstring& DisplayName_) {
  // A display name with no mapping is returned as it was given.
  return ServiceName(TNameKind::Prompt, DisplayName_).value_or(DisplayName_);
}

std::wstring ActionZoneDisplayName(const std::wstring& Classification) {
  return DisplayName(TNameKind::Zone, Classification);
}

std::wstring ActionZoneCanonicalName(const std::wstring& DisplayName_) {
  // An unknown zone name gives the empty text, which NamesListedZone reads as "not one of the
  // listed zones".
  return ServiceName(TNameKind::Zone, DisplayName_).value_or(L"");
}

std::wstring LibraryDisplayName(const std::wstring& CanonicalName) {
  return DisplayName(TNameKind::LibraryZone, CanonicalName);
}

namespace {
// The UTF-8 overloads can check byte by byte because in UTF-8 the bytes of a multibyte character
// never equal '.', '\\' or '/'. Example: "a/b" passes as an entry name but fails as a library
// entry name.
template <class Ch>
bool IsEntryNameOf(std::basic_string_view<Ch> Name, bool Library) {
  const Ch dot = static_cast<Ch>('.');
  if (Name.empty()) return false;
  if (Name.size() == 1 && Name[0] == dot) return false;
  if (Name.size() == 2 && Name[0] == dot && Name[1] == dot) return false;
  for (Ch c : Name)
    if (c == 0 || c == static_cast<Ch>('\\') || (Library && c == static_cast<Ch>('/')))
      return false;
  return true;
}
}  // namespace

bool IsEntryName(std::wstring_view Name) { return IsEntryNameOf(Name, false); }
bool IsEntryName(std::string_view Utf8Name) { return IsEntryNameOf(Utf8Name, false); }
bool IsLibraryEntryName(std::wstring_view Name) { return IsEntryNameOf(Name, true); }
bool IsLibraryEntryName(std::string_view Utf8Name) { return IsEntryNameOf(Utf8Name, true); }

std::wstring SearchDisplayName(const std::wstring& ServiceName) {
  // Two service names can show alike: "a\b" and "a⧵b" both show as "a⧵b", and ShowsSearch accepts
  // either for that folder.
  std::wstring shown = Shown(ServiceName);
  for (auto& c : shown)
    if (c == L'\\') c = L'\u29F5';
  return shown;
}

bool ListsSearch(const std::wstring& ServiceName) {
  return !ServiceName.empty() && ServiceName != L"." && ServiceName != L"..";
}

bool ShowsSearch(const std::wstring& Shown, const std::wstring& ServiceName) {
  return ListsSearch(ServiceName) && Shown == SearchDisplayName(ServiceName);
}

std::string PluginIniPath() { return WideToUtf8(ModuleIniPath()); }

void Log(const std::wstring& Msg) {
  // One read: a restart on another thread may change the callback meanwhile.
  TLogProcW log = LogProc;
  // Service texts reach the log too; the host would end the line at a NUL.
  if (log) log(PluginNr, MSGTYPE_LOG, Shown(Msg).c_str());
}

TNodeKind SplitPath(const std::wstring& Path, TUnicodeNames& Parts) {
  return SplitPath(Path, Parts, *RootNames());
}

// Leading and trailing backslashes are dropped, while a doubled inner one yields an empty name.
// Example: "\Searches\foo\" gives the names [Searches, foo] and nkOneSearch, and "\Files\\a" gives
// [Files, "", a]. An empty path or one made only of backslashes is nkRoot with no names.
TNodeKind SplitPath(const std::wstring& Path, TUnicodeNames& Parts, const TRootNames& Names) {
  Parts.clear();
  size_t b = Path.find_first_not_of(L'\\');
  if (b == std::wstring::npos) return nkRoot;
  size_t e = Path.find_last_not_of(L'\\');
  std::wstring rest = Path.substr(b, e - b + 1);
  for (size_t pos = 0;;) {
    size_t sep = rest.find(L'\\', pos);
    Parts.push_back(rest.substr(pos, sep == std::wstring::npos ? std::wstring::npos : sep - pos));
    if (sep == std::wstring::npos) break;
    pos = sep + 1;
  }
  const std::wstring& first = Parts[0];
  const size_t n = Parts.size();
  // The first name is compared only to the snapshot in Names, so a path built with older root
  // names reads as nkUnknown after a refresh.
  if (first == Names.Files) return n == 1 ? nkFiles : nkOneFileFolder;
  if (first == Names.Searches) return n == 1 ? nkSearches : nkOneSearch;
  // One name is the prompts folder, two name a prompt, and three or more a zone or something below
  // one.
  if (first == Names.Actions) return n == 1 ? nkActions : n == 2 ? nkOneAction : nkActionZone;
  return nkUnknown;
}

std::wstring LibraryVirtualPath(const std::wstring& Remote) {
  return LibraryVirtualPath(Remote, *RootNames());
}

std::wstring LibraryVirtualPath(const std::wstring& Remote, const TRootNames& Names) {
  return LibraryServicePath(ReadPath(Remote, Names));
}

TVirtualPath ReadPath(const std::wstring& Path) { return ReadPath(Path, *RootNames()); }

TVirtualPath ReadPath(const std::wstring& Path, const TRootNames& Names) {
  TVirtualPath p;
  p.Kind = SplitPath(Path, p.Names, Names);
  // Example: the root path "\" is nkRoot with Closed true.
  p.Closed = !Path.empty() && Path.back() == L'\\';
  return p;
}

namespace {
bool LibraryNamesListed(const TVirtualPath& P) {
  // Names[0] is the library's root name itself, so checking starts at index 1.
  for (size_t i = 1; i < P.Names.size(); ++i)
    if (!IsLibraryEntryName(P.Names[i])) return false;
  return true;
}
}  // namespace

bool ReachesLibraryFolder(const TVirtualPath& P) {
  // The library's top (nkFiles, one name) always passes because there are no names after the
  // first.
  return (P.Kind == nkFiles || P.Kind == nkOneFileFolder) && LibraryNamesListed(P);
}

bool ReachesLibraryFile(const TVirtualPath& P) {
  return P.Kind == nkOneFileFolder && !P.Closed && LibraryNamesListed(P);
}

// Example: if the LibraryZone map gives S for the display name Z, then "\Files\Z\sub\doc.txt"
// becomes "S/sub/doc.txt" and "\Files\Z\sub\" becomes "S/sub/". A zone with no mapping keeps its
// display name.
std::wstring LibraryServicePath(const TVirtualPath& P) {
  if (P.Kind != nkOneFileFolder) return L"";
  const std::wstring& zone = P.Names[1];
  std::wstring out = ServiceName(TNameKind::LibraryZone, zone).value_or(zone);
  for (size_t i = 2; i < P.Names.size(); ++i) out += L"/" + P.Names[i];
  if (P.Closed) out += L'/';
  return out;
}

namespace {
// The prompt's name is one that the prompts folder lists, and the zone's one
// of the two that a prompt's folder lists: any other zone name would reach
// the service as an empty zone, which it may take for either.
bool NamesListedZone(const TVirtualPath& P) {
  return P.Kind == nkActionZone && P.Names.size() >= 3 && IsEntryName(P.Names[1]) &&
         !ActionZoneCanonicalName(P.Names[2]).empty();
}
}  // namespace

bool ListsZone(const TVirtualPath& P) { return NamesListedZone(P) && P.Names.size() == 3; }

// Only the prompt and file names are checked as entry names; the zone must map back to a service
// name.
bool NamesResultFile(const TVirtualPath& P) {
  return NamesListedZone(P) && P.Names.size() == 4 && !P.Closed && IsEntryName(P.Names[3]);
}

bool ListsSearchFolder(const TVirtualPath& P) {
  return P.Kind == nkOneSearch && P.Names.size() == 2;
}

bool NamesHit(const TVirtualPath& P) {
  return P.Kind == nkOneSearch && P.Names.size() == 3 && !P.Closed;
}

// The callbacks are stored before anything that can throw, so Log works for the later steps.
int PluginInit(int PluginNumber, TProgressProcW pProgressProc, TLogProcW pLogProc) {
  std::lock_guard<std::mutex> starting(StartLock);
  PluginNr = PluginNumber;
  ProgressProc = pProgressProc;
  LogProc = pLogProc;
  // First, so that copies have their lists even when a later step fails.
  if (!PendingFiles) PendingFiles = std::make_unique<TStringList>();
  if (!PendingRemoteFiles) PendingRemoteFiles = std::make_unique<TStringList>();
  // A repeated PluginInit keeps the ini path and client it found, while PluginSetDefaultParams
  // always replaces both.
  if (CurrentIniPath().empty()) SetIniPath(PluginIniPath());
  if (!Client()) ReplaceClient(std::make_shared<TServiceClient>(CurrentIniPath()));
  // The language is loaded before RefreshNames, so the names come from the new texts.
  LoadLanguage();
  RefreshNames();
  return 0;
}

// Each call rereads the ini path and builds a fresh client from it, even when nothing has changed.
void PluginSetDefaultParams() {
  std::lock_guard<std::mutex> starting(StartLock);
  SetIniPath(PluginIniPath());
  LoadLanguage();
  // A request that runs meanwhile keeps the old client until it ends.
  ReplaceClient(std::make_shared<TServiceClient>(CurrentIniPath()));
  RefreshNames();
}

void GetDefRootName(WCHAR* DefRootName, int MaxLen) {
  if (!DefRootName || MaxLen < 1) return;
  std::wstring name = T(L"app.name");
  size_t n = name.size();
  // Example: MaxLen 4 allows 3 units. If name[2] is a high surrogate, n drops to 2, and two units
  // plus the terminator are written.
  if (n > static_cast<size_t>(MaxLen - 1)) {
    n = static_cast<size_t>(MaxLen - 1);
    // Never leave half of a surrogate pair at the cut.
    if (n > 0 && name[n - 1] >= 0xD800 && name[n - 1] <= 0xDBFF) --n;
  }
  name.copy(DefRootName, n);
  DefRootName[n] = 0;
}
