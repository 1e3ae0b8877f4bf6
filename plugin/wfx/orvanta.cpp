#include "orvanta.h"

#include "inifile.h"
#include "localization.h"
#include "names.h"
#include "winutil.h"

std::wstring NameNewSearch = L"root.new_search";
std::wstring NameSearches = L"root.searches";
std::wstring NameActions = L"root.prompts";
std::wstring NameFiles = L"root.files";
std::wstring NameSettings = L"root.settings";
std::wstring NameStatus = L"root.status";

std::unique_ptr<TServiceClient> Svc;
int PluginNr = -1;
TProgressProcW ProgressProc = nullptr;
TLogProcW LogProc = nullptr;
std::string IniPath;
std::unique_ptr<TStringList> PendingFiles;
std::unique_ptr<TStringList> PendingRemoteFiles;
std::wstring PendingAction;
std::wstring PendingClassification;
bool Collecting = false;
bool CollectingLibrary = false;

const char* const FieldIds[FIELD_COUNT] = {"Relevance", "Date",    "Version", "Origin",
                                           "Snippet",   "Page",    "Copies",  "OtherPaths"};
const int FieldTypes[FIELD_COUNT] = {FT_NUMERIC_FLOATING, FT_DATETIME, FT_STRINGW,   FT_STRINGW,
                                     FT_STRINGW,          FT_NUMERIC_32, FT_NUMERIC_32, FT_STRINGW};

std::wstring T(const std::wstring& Key) { return L(Key); }

void RefreshName(std::wstring& Target, const std::wstring& Key) {
  std::wstring text = T(Key);
  if (text != Key) Target = text;
}

void RefreshNames() {
  if (!Svc) return;
  RefreshName(NameNewSearch, L"root.new_search");
  RefreshName(NameSearches, L"root.searches");
  RefreshName(NameActions, L"root.prompts");
  RefreshName(NameFiles, L"root.files");
  RefreshName(NameSettings, L"root.settings");
  RefreshName(NameStatus, L"root.status");
}

bool IsRootAction(const std::wstring& Name) {
  return Name == NameNewSearch || Name == NameSettings || Name == NameStatus;
}

std::wstring PromptDisplayName(const std::wstring& CanonicalName) {
  return DisplayName(TNameKind::Prompt, CanonicalName);
}

std::wstring PromptCanonicalName(const std::wstring& DisplayName_) {
  return ServiceName(TNameKind::Prompt, DisplayName_).value_or(DisplayName_);
}

std::wstring ActionZoneDisplayName(const std::wstring& Classification) {
  return DisplayName(TNameKind::Zone, Classification);
}

std::wstring ActionZoneCanonicalName(const std::wstring& DisplayName_) {
  return ServiceName(TNameKind::Zone, DisplayName_).value_or(L"");
}

std::wstring LibraryDisplayName(const std::wstring& CanonicalName) {
  return DisplayName(TNameKind::LibraryZone, CanonicalName);
}

std::string PluginIniPath() { return WideToUtf8(ModuleIniPath()); }

void Log(const std::wstring& Msg) {
  if (LogProc) LogProc(PluginNr, MSGTYPE_LOG, Msg.c_str());
}

TNodeKind SplitPath(const std::wstring& Path, TUnicodeNames& Parts) {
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
  if (first == NameFiles) return n == 1 ? nkFiles : nkOneFileFolder;
  if (first == NameSearches) return n == 1 ? nkSearches : nkOneSearch;
  if (first == NameActions) return n == 1 ? nkActions : n == 2 ? nkOneAction : nkActionZone;
  return nkUnknown;
}

std::wstring LibraryVirtualPath(const std::wstring& Remote) {
  std::wstring prefix = L"\\" + NameFiles;
  if (Remote == prefix) return L"";
  prefix += L"\\";
  if (Remote.compare(0, prefix.size(), prefix) != 0) return L"";
  std::wstring tail = Remote.substr(prefix.size());
  size_t sep = tail.find(L'\\');
  std::wstring first = tail.substr(0, sep);
  std::wstring rest = sep == std::wstring::npos ? L"" : tail.substr(sep);
  first = ServiceName(TNameKind::LibraryZone, first).value_or(first);
  std::wstring out = first + rest;
  for (auto& c : out)
    if (c == L'\\') c = L'/';
  return out;
}

int PluginInit(int PluginNumber, TProgressProcW pProgressProc, TLogProcW pLogProc) {
  PluginNr = PluginNumber;
  ProgressProc = pProgressProc;
  LogProc = pLogProc;
  if (IniPath.empty()) IniPath = PluginIniPath();
  if (!Svc) Svc = std::make_unique<TServiceClient>(IniPath);
  LoadLanguage();
  RefreshNames();
  if (!PendingFiles) PendingFiles = std::make_unique<TStringList>();
  if (!PendingRemoteFiles) PendingRemoteFiles = std::make_unique<TStringList>();
  return 0;
}

void PluginSetDefaultParams() {
  IniPath = PluginIniPath();
  LoadLanguage();
  // The new client exists before the old one goes, so the two never share an address.
  auto fresh = std::make_unique<TServiceClient>(IniPath);
  Svc = std::move(fresh);
  RefreshNames();
}

void GetDefRootName(WCHAR* DefRootName, int MaxLen) {
  if (!DefRootName || MaxLen < 1) return;
  std::wstring name = T(L"app.name");
  size_t n = name.size();
  if (n > static_cast<size_t>(MaxLen - 1)) n = static_cast<size_t>(MaxLen - 1);
  name.copy(DefRootName, n);
  DefRootName[n] = 0;
}
