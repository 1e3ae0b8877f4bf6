// Directory listing: one TFindData per enumeration, its address is the handle.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <limits>

#include "localization.h"
#include "orvanta.h"
#include "svcrecords.h"
#include "winutil.h"

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Shifts the day count so that it starts on a 1 March, which puts each leap day at the end of
  // its counted year; for example, z = 0 becomes 719468 and comes out as 1970-01-01.
  z += 719468;
  // Each 400-year era has 146097 days; subtracting 146096 first makes the division round toward
  // minus infinity for days before the shifted epoch.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The day of the era (0..146096) becomes a year of the era (0..399) by taking out the leap days
  // of the 4-, 100- and 400-year rules.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index counted from March: 0 is March and 11 is February.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted in the year before, so they move to the next civil year.
  if (m <= 2) ++y;
}

void WriteName(WIN32_FIND_DATAW& FD, std::wstring_view Name) {
  // At most MAX_PATH - 1 units, which leaves room for the terminator.
  size_t n = Name.size() < MAX_PATH - 1 ? Name.size() : MAX_PATH - 1;
  // Never leave half of a surrogate pair at the cut.
  if (n == MAX_PATH - 1 && n < Name.size() && Name[n - 1] >= 0xD800 && Name[n - 1] <= 0xDBFF) --n;
  Name.copy(FD.cFileName, n);
  FD.cFileName[n] = 0;
}

void WriteListEntry(const TListEntries& L, size_t i, WIN32_FIND_DATAW& FD) {
  const TListEntry& e = L[i];
  // Only the start of a long name can show: enough whole characters of it for
  // more than MAX_PATH units, so that the cut falls where it falls for the whole.
  wchar_t wide[4 * MAX_PATH];
  const std::string_view name = L.Name(i);
  size_t n = name.size();
  // Only happens for names over 4 * MAX_PATH bytes; name[n] still exists, so stepping back over
  // continuation bytes lands on a lead byte and drops the whole sequence that the cut would split.
  if (n > std::size(wide)) {
    n = std::size(wide);
    while ((static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  // Each UTF-8 byte yields at most one UTF-16 unit, so n bytes always fit in the buffer; the
  // returned count sets the view's length.
  const std::wstring_view shown(wide, Utf8ToUtf16(name.data(), n, wide));
  if (e.IsDir())
    FillDir(FD, shown);
  else
    FillFile(FD, shown, e.Size, e.MTime);
}

// Uses the same order of lists as EntryCount, so an index always refers to the list that was
// counted; the two must change together.
void WriteEntry(const TFindData& F, size_t i, WIN32_FIND_DATAW& FD) {
  if (!F.LibraryItems.empty()) {
    WriteListEntry(F.LibraryItems, i, FD);
  } else if (!F.Results.empty()) {
    WriteListEntry(F.Results, i, FD);
  } else if (!F.Names.empty()) {
    const std::wstring& name = F.Names[i];
    // Root actions and the new-search entry show as files of size 0, and every other plain name
    // shows as a folder.
    bool file = (F.Kind == nkRoot && IsRootAction(name, *F.RootNames)) ||
                (F.Kind == nkSearches && name == F.RootNames->NewSearch);
    if (file)
      FillFile(FD, name, 0, 0);
    else
      FillDir(FD, name);
  } else {
    WriteListEntry(F.Hits, i, FD);  // files of size 0
  }
}

// Without the entries whose names the host cannot take. Such answers are
// rare: the list is copied only when it holds one.
void KeepEntryNames(TListEntries& L, bool (*Takes)(std::string_view) = IsEntryName) {
  // Finds the first rejected name; when there is none, L stays as it is and nothing is copied.
  size_t first = 0;
  while (first < L.size() && Takes(L.Name(first))) ++first;
  if (first == L.size()) return;
  TListEntries kept;
  // At least one entry is dropped, so size - 1 slots are enough.
  kept.Reserve(L.size() - 1, L.NameBytes());
  for (size_t i = 0; i < L.size(); ++i) {
    if (!Takes(L.Name(i))) continue;
    kept.Begin();
    kept.SetLastName(L.Name(i));
    TListEntry& e = kept.Last();
    e.SetFolder(L[i].IsDir());
    e.Size = L[i].Size;
    e.MTime = L[i].MTime;
  }
  L = std::move(kept);
}

size_t EntryCount(const TFindData& F) {
  if (!F.LibraryItems.empty()) return F.LibraryItems.size();
  if (!F.Results.empty()) return F.Results.size();
  if (!F.Names.empty()) return F.Names.size();
  return F.Hits.size();
}

// Fills the lists for the folder; false when the folder cannot be listed.
bool FillListing(TServiceClient& Svc, TFindData& F, const TVirtualPath& P) {
  const TUnicodeNames& Parts = P.Names;
  switch (F.Kind) {
    // The root always lists; when the service is not running it shows only Settings and Status and
    // logs the error, using the names taken in FsFindFirstCore.
    case nkRoot:
      if (Svc.EnsureRunning()) {
        LoadLanguage();
        RefreshNames();
        F.RootNames = RootNames();
        const TRootNames& n = *F.RootNames;
        for (const std::wstring* name :
             {&n.NewSearch, &n.Files, &n.Searches, &n.Actions, &n.Settings, &n.Status})
          AddName(F.Names, *name);
      } else {
        AddName(F.Names, F.RootNames->Settings);
        AddName(F.Names, F.RootNames->Status);
        Log(T(L"app.name") + L": " + Svc.LastError());
      }
      return true;
    case nkFiles:
    case nkOneFileFolder:
      if (!ReachesLibraryFolder(P)) return false;
      if (!Svc.LibraryList(LibraryServicePath(P), F.LibraryItems)) return false;
      KeepEntryNames(F.LibraryItems, IsLibraryEntryName);
      // Only the top files folder shows display names; deeper folders keep the service's names.
      if (F.Kind == nkFiles) {
        TListEntries shown;
        shown.Reserve(F.LibraryItems.size());
        for (size_t i = 0; i < F.LibraryItems.size(); ++i) {
          const TListEntry& e = F.LibraryItems[i];
          shown.Add(LibraryDisplayName(F.LibraryItems.WideName(i)), e.Size, e.MTime, e.IsDir());
        }
        F.LibraryItems = std::move(shown);
      }
      return true;
    case nkSearches: {
      TRecentSearches searches;
      if (!Svc.RecentSearches(searches)) return false;
      for (const auto& s : searches)
        if (ListsSearch(s.Name)) AddName(F.Names, SearchDisplayName(s.Name));
      // Keeps the searches folder from being empty when no search is listed.
      if (F.Names.empty()) AddName(F.Names, F.RootNames->NewSearch);
      return true;
    }
    case nkOneSearch: {
      if (!ListsSearchFolder(P)) return false;
      // The folder is named after its search, and a search may be named like a
      // number: the names decide first, the name read as an id only when no
      // stored search has it (or the list cannot be had).
      const std::wstring& name = Parts[1];
      bool named = false;
      int64_t id = 0;
      TRecentSearches searches;
      if (Svc.RecentSearches(searches))
        for (const auto& s : searches)
          if (ShowsSearch(name, s.Name)) {
            id = s.Id;
            named = true;
          }
      // A name that no stored search has is read as a number instead; text that is not a number
      // gives 0.
      if (!named) id = ReadSearchId(name);
      if (!Svc.SearchResults(id, F.Hits)) return false;
      KeepEntryNames(F.Hits);
      return true;
    }
    case nkActions: {
      TPromptInfos prompts;
      if (Svc.Prompts(prompts))
        for (const auto& p : prompts)
          if (IsEntryName(p.Name)) AddName(F.Names, PromptDisplayName(p.Name));
      return true;
    }
    case nkOneAction:
      // A prompt that the prompts folder leaves out has no folder to show.
      if (!IsEntryName(Parts[1])) return false;
      AddName(F.Names, ActionZoneDisplayName(L"open"));
      AddName(F.Names, ActionZoneDisplayName(L"classified"));
      return true;
    case nkActionZone: {
      if (!ListsZone(P)) return false;
      TResultFiles results;
      if (!Svc.PromptResults(PromptCanonicalName(Parts[1]), ActionZoneCanonicalName(Parts[2]),
                              results))
        return false;
      // Results whose names the host cannot take are dropped before the hint entry is appended, so
      // the zone folder always has at least that entry.
      results.erase(std::remove_if(results.begin(), results.end(),
                                   [](const TResultFile& r) { return !IsEntryName(r.Name); }),
                    results.end());
      AppendActionHint(results, PromptCanonicalName(Parts[1]));
      F.Results = ResultEntries(results);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Skips leading blanks, then takes a sign, then an optional prefix ($, x or 0x for hex, % for
// binary, & for octal); for example, "-$10" gives -16. It returns 0 for no digits, any character
// that is not a digit of the base, or overflow.
int64_t ReadSearchId(const std::wstring& Text) {
  size_t i = 0;
  while (i < Text.size() && (Text[i] == L' ' || Text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == L'+' || Text[i] == L'-')) negative = Text[i++] == L'-';
  unsigned base = 10;
  if (i < Text.size() && (Text[i] == L'$' || Text[i] == L'x' || Text[i] == L'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < Text.size() && Text[i] == L'0' && (Text[i + 1] == L'x' || Text[i + 1] == L'X')) {
    base = 16;
    i += 2;
  } else if (i < Text.size() && Text[i] == L'%') {
    base = 2;
    ++i;
  } else if (i < Text.size() && Text[i] == L'&') {
    base = 8;
    ++i;
  }
  if (i >= Text.size()) return 0;
  const uint64_t limit = negative ? uint64_t(1) << 63 : uint64_t(INT64_MAX);
  uint64_t value = 0;
  for (; i < Text.size(); ++i) {
    wchar_t c = Text[i];
    unsigned digit;
    if (c >= L'0' && c <= L'9')
      digit = c - L'0';
    else if (c >= L'a' && c <= L'f')
      digit = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
      digit = c - L'A' + 10;
    else
      return 0;
    if (digit >= base) return 0;
    // Same as value * base + digit > limit without overflowing; in base 10 with value
    // 922337203685477580, digit 8 is refused and digit 7 gives INT64_MAX.
    if (value > (limit - digit) / base) return 0;
    value = value * base + digit;
  }
  // The magnitude 2^63 has no positive int64, so it maps straight to INT64_MIN.
  if (negative) return value == (uint64_t(1) << 63) ? INT64_MIN : -static_cast<int64_t>(value);
  return static_cast<int64_t>(value);
}

void AddName(TUnicodeNames& Names, const std::wstring& Name) { Names.push_back(Name); }

void FillDir(WIN32_FIND_DATAW& FD, std::wstring_view Name) {
  ZeroMemory(&FD, sizeof FD);
  FD.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  WriteName(FD, Name);
}

void FillFile(WIN32_FIND_DATAW& FD, std::wstring_view Name, int64_t Size, double UnixTime) {
  ZeroMemory(&FD, sizeof FD);
  FD.dwFileAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL;
  WriteName(FD, Name);
  // A negative size from the service would show as some 16 EiB.
  const uint64_t size = Size > 0 ? static_cast<uint64_t>(Size) : 0;
  FD.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  FD.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  // Beyond the year 30827 the system cannot convert; such a time stays empty.
  if (!(UnixTime > 0) || UnixTime >= 9.2e11) return;
  // The fraction of a second is dropped.
  int64_t secs = static_cast<int64_t>(std::trunc(UnixTime));
  int64_t y;
  unsigned m, d;
  CivilFromDays(secs / 86400, y, m, d);
  if (y <= 30827) {
    // What the system gives for these fields, without a call per entry.
    const uint64_t ticks = (static_cast<uint64_t>(secs) + 11644473600ull) * 10000000ull;
    FD.ftLastWriteTime.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    FD.ftLastWriteTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return;
  }
  int64_t rest = secs % 86400;
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(rest / 3600);
  st.wMinute = static_cast<WORD>(rest / 60 % 60);
  st.wSecond = static_cast<WORD>(rest % 60);
  FILETIME ft;
  if (SystemTimeToFileTime(&st, &ft)) FD.ftLastWriteTime = ft;
}

std::wstring ReplaceToken(const std::wstring& Text, const std::wstring& Token,
                          const std::wstring& Value) {
  return ReplaceAll(Text, Token, Value);
}

// Counts 1 to 3 come out as localized words, and any other count as digits.
std::wstring FileCountText(int32_t Value) {
  if (Value >= 1 && Value <= 3) return T(L"number." + std::to_wstring(Value));
  return std::to_wstring(Value);
}

// The first prompt whose name matches without regard to ASCII case decides: 1..1 gives the
// one-file text, 2..2 the exact text with {count}, and 1..3 the range text. No client, no prompt
// list or no match gives the general text.
std::wstring ActionCopyHint(const std::wstring& ActionName) {
  std::wstring hint = T(L"action.copy_files_here");
  TPromptInfos prompts;
  std::shared_ptr<TServiceClient> svc = Client();
  if (!svc || !svc->Prompts(prompts)) return hint;
  for (const auto& p : prompts) {
    if (!SameTextAscii(p.Name, ActionName)) continue;
    if (p.MinFiles == 1 && p.MaxFiles == 1) return T(L"action.copy_one_file_here");
    if (p.MinFiles == p.MaxFiles)
      return ReplaceToken(T(L"action.copy_exact_files_here"), L"{count}", FileCountText(p.MinFiles));
    std::wstring text = ReplaceToken(T(L"action.copy_file_range_here"), L"{min}", FileCountText(p.MinFiles));
    return ReplaceToken(text, L"{max}", FileCountText(p.MaxFiles));
  }
  return hint;
}

// The hint becomes a result entry with only its name set.
void AppendActionHint(TResultFiles& Items, const std::wstring& ActionName) {
  TResultFile hint;
  hint.Name = ActionCopyHint(ActionName);
  Items.push_back(hint);
}

// F is freed on every failure path by the unique_ptr; on success the first entry is written, Index
// points at the second, and the pointer itself becomes the handle, which FindCloseEntry frees.
HANDLE FsFindFirstCore(const std::wstring& Path, WIN32_FIND_DATAW* FindData, bool& EmptyDirectory) {
  EmptyDirectory = false;
  auto F = std::make_unique<TFindData>();
  F->RootNames = RootNames();
  const TVirtualPath path = ReadPath(Path, *F->RootNames);
  F->Kind = path.Kind;
  std::shared_ptr<TServiceClient> svc = Client();
  if (!svc) return INVALID_HANDLE_VALUE;  // not started by the host
  if (!FillListing(*svc, *F, path)) return INVALID_HANDLE_VALUE;
  // An empty folder is reported apart from a failed listing, through EmptyDirectory.
  if (EntryCount(*F) == 0) {
    EmptyDirectory = true;
    return INVALID_HANDLE_VALUE;
  }
  WriteEntry(*F, 0, *FindData);
  F->Index = 1;
  return reinterpret_cast<HANDLE>(F.release());
}

HANDLE FindFirstEntry(const WCHAR* Path, WIN32_FIND_DATAW* FindData) {
  if (!Path || !FindData) return INVALID_HANDLE_VALUE;
  bool empty = false;
  HANDLE h = FsFindFirstCore(Path, FindData, empty);
  // Sets the error only for an empty folder, so the caller can tell it from a failed listing.
  if (empty) SetLastError(ERROR_NO_MORE_FILES);
  return h;
}

BOOL FindNextEntry(HANDLE Hdl, WIN32_FIND_DATAW* FindData) {
  if (!Hdl || Hdl == INVALID_HANDLE_VALUE || !FindData) return FALSE;
  TFindData* F = reinterpret_cast<TFindData*>(Hdl);
  // Past the end it returns FALSE and leaves Index as it is, so repeated calls keep failing.
  if (F->Index < 0 || static_cast<size_t>(F->Index) >= EntryCount(*F)) return FALSE;
  WriteEntry(*F, static_cast<size_t>(F->Index), *FindData);
  ++F->Index;
  return TRUE;
}

int FindCloseEntry(HANDLE Hdl) {
  // The handle must be one that FsFindFirstCore returned and that has not been closed yet; the
  // result is 0 in every case.
  if (Hdl && Hdl != INVALID_HANDLE_VALUE) delete reinterpret_cast<TFindData*>(Hdl);
  return 0;
}
