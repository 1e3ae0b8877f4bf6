// Custom columns with the data of a search hit, and the icons of the special
// entries. Hosts ask for both from a background thread while the main thread
// lists: everything here works on locals and constants only.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "exportguard.h"
#include "orvanta.h"
#include "winutil.h"

namespace {

// One default sort order per column in FieldIds order: Relevance and Copies (-1) sort the other
// way from the other six. GetDefaultSortOrder answers 1 for any index outside 0 to 7.
constexpr int FieldSortOrders[FIELD_COUNT] = {-1, 1, 1, 1, 1, 1, -1, 1};

// Bit K of the 128-bit number Hi:Lo.
bool Bit(uint64_t Hi, uint64_t Lo, int K) {
  // K runs from 0 to 127; bits 64 and above come from Hi.
  return K < 64 ? (Lo >> K) & 1 : (Hi >> (K - 64)) & 1;
}

// Whether any of the bits 0 to K-1 of Hi:Lo is set.
bool AnyBelow(uint64_t Hi, uint64_t Lo, int K) {
  if (K <= 0) return false;
  if (K < 64) return (Lo & ((uint64_t(1) << K) - 1)) != 0;
  // K == 64 is a case of its own because shifting a 64-bit value by 64 is undefined. Above 64, all
  // of Lo counts, plus the low K-64 bits of Hi.
  if (K == 64) return Lo != 0;
  return Lo != 0 || (Hi & ((uint64_t(1) << (K - 64)) - 1)) != 0;
}

}  // namespace

// Example: MTime 1.0 gives m 0.5 and e 1, so M = 2^52 and s = 52. P = 2^52 × 10^7 shifts down to q
// = 10^7 with no rounding bits set, and the result is EPOCH + 10^7 = 116444736010000000.
bool UnixToFileTimeExact(double MTime, int64_t& FileTime) {
  // The negated comparison rejects 0, negatives and NaN; isfinite rejects infinities.
  if (!(MTime > 0) || !std::isfinite(MTime)) return false;
  // Exact integer arithmetic: the x87 precision that the host's thread runs
  // with would otherwise decide the last digits.
  int e = 0;
  double m = std::frexp(MTime, &e);
  if (e > 40) return false;  // past the largest file time
  // m lies in [0.5, 1), so scaling by 2^53 gives the 53-bit significand exactly, as an integer.
  const uint64_t M = static_cast<uint64_t>(std::ldexp(m, 53));
  const int s = 53 - e;  // MTime = M / 2^s, s >= 13
  constexpr uint64_t TEN7 = 10000000;
  constexpr uint64_t EPOCH = 116444736000000000ull;  // 11,644,473,600 s in 100 ns
  // P = M × 10^7 as Hi:Lo, at most 77 bits.
  const uint64_t a = (M & 0xFFFFFFFFu) * TEN7;
  // M is split at bit 32. The low half times 10^7 stays below 2^56 and the high half (below 2^21)
  // times 10^7 below 2^45, so neither product overflows. The low 32 bits of b go into lo, and the
  // rest of b into hi.
  const uint64_t b = (M >> 32) * TEN7;
  const uint64_t lo = a + (b << 32);
  // lo below a means the addition wrapped around, and that carry goes into hi.
  const uint64_t hi = (b >> 32) + (lo < a ? 1 : 0);
  uint64_t q = 0;
  bool up = false;
  // For s of 78 or more, P / 2^s is below one half because P is below 2^77, so q stays 0 and
  // nothing rounds up. Because s is at least 13, the shift by 64 - s stays below 64.
  if (s < 78) {
    q = s >= 64 ? hi >> (s - 64) : (lo >> s) | (hi << (64 - s));
    // Half to even.
    up = Bit(hi, lo, s - 1) && (AnyBelow(hi, lo, s - 1) || (q & 1));
  }
  q += (up ? 1 : 0) + EPOCH;
  // This limit can be passed: an MTime just under 2^40 s gives about 1.1 × 10^19 units, which is
  // more than INT64_MAX.
  if (q > static_cast<uint64_t>(INT64_MAX)) return false;
  FileTime = static_cast<int64_t>(q);
  return true;
}

namespace {

template <class Ch>
void PutText(Ch* Buffer, const std::basic_string<Ch>& Text, int MaxLen) {
  // Cuts at MaxLen-1 code units and always terminates when MaxLen is 1 or more. Example:
  // "Relevance" with MaxLen 5 becomes "Rele".
  if (!Buffer || MaxLen < 1) return;
  size_t n = Text.size();
  if (n > static_cast<size_t>(MaxLen - 1)) n = static_cast<size_t>(MaxLen - 1);
  Text.copy(Buffer, n);
  Buffer[n] = 0;
}

void PutWide(WCHAR* Buffer, const std::wstring& Text, int MaxLen) {
  if (!Buffer || MaxLen < 1) return;
  // CutLength keeps a surrogate pair whole, so a cut text never ends in half a character.
  size_t n = CutLength(Text, static_cast<size_t>(MaxLen - 1));
  Text.copy(Buffer, n);
  Buffer[n] = 0;
}

// The service's texts as the host shows them, a NUL included.
int PutValueText(void* FieldValue, int MaxLen, const std::wstring& Text) {
  // Room for the terminator at least.
  if (MaxLen < 2) return FT_FIELDEMPTY;
  // MaxLen counts bytes here while PutWide counts WCHARs, hence the halving. Example: MaxLen 7
  // gives 3 units, which is two characters and the terminator.
  PutWide(static_cast<WCHAR*>(FieldValue), Shown(Text), MaxLen / 2);
  return FT_STRINGW;
}

template <class T>
int PutValueBytes(void* FieldValue, int MaxLen, T Value, int Type) {
  // FieldValue must hold the whole value; a smaller buffer gives an empty field rather than part
  // of a number.
  if (MaxLen < static_cast<int>(sizeof Value)) return FT_FIELDEMPTY;
  memcpy(FieldValue, &Value, sizeof Value);
  return Type;
}

// Loads the named icon resource from this plug-in's own module; the strings below are resource
// names.
HICON LoadOwnIcon(const char* Name) { return LoadIconA(ThisModule(), Name); }

// The icon resource of an entry, or nullptr when the host's own icon fits.
// Hosts ask for a folder's icon by its path with a closing "\".
const char* IconNameFor(const TVirtualPath& P, const TRootNames& Names) {
  const TNodeKind kind = P.Kind;
  const TUnicodeNames& parts = P.Names;
  const size_t n = parts.size();
  // At the root, the new-search entry reads as nkUnknown because SplitPath knows only the three
  // folder names. Inside a search folder, the same name gets the search icon, as does any search
  // folder asked for with a closing backslash, and so does the searches folder.
  if ((kind == nkUnknown && n == 1 && parts[0] == Names.NewSearch) ||
      (kind == nkOneSearch && n == 2 && (parts[1] == Names.NewSearch || P.Closed)) ||
      kind == nkSearches)
    return "ACTION_SEARCH";
  if (kind == nkUnknown && n == 1 && parts[0] == Names.Settings) return "ACTION_SETTINGS";
  if (kind == nkUnknown && n == 1 && parts[0] == Names.Status) return "ACTION_STATUS";
  // The prompts folder itself gets the plug-in's icon.
  if (kind == nkActions) return "PLUGIN";
  return nullptr;
}

// Icons that need the name maps; tried only when the first group found none.
const char* ZoneIconNameFor(const TVirtualPath& P) {
  const TNodeKind kind = P.Kind;
  const TUnicodeNames& parts = P.Names;
  // nkOneAction always has two names and nkActionZone at least three, so parts[1] and parts[2]
  // exist.
  if (kind == nkOneAction) {
    // The comparison uses the service name mapped back from the display name, so a change of texts
    // does not change the icon.
    std::wstring prompt = PromptCanonicalName(parts[1]);
    if (prompt == L"Pr\u00FCfung") return "FOLDER_REVIEW";
    if (prompt == L"Vergleich") return "FOLDER_COMPARE";
    if (prompt == L"Zusammenfassung") return "FOLDER_SUMMARY";
    return nullptr;
  }
  // Only closed paths, as hosts ask for folders, get zone icons; the zone is read from the third
  // name at any depth.
  if (kind == nkActionZone && P.Closed) {
    std::wstring zone = ActionZoneCanonicalName(parts[2]);
    if (zone == L"open") return "FOLDER_PUBLIC";
    if (zone == L"classified") return "FOLDER_PRIVATE";
    return nullptr;
  }
  if (kind == nkOneFileFolder && P.Closed) {
    // For a closed path one level below the library, LibraryServicePath is the zone's service name
    // plus "/", so only top-level zone folders can match these two texts.
    std::wstring library = LibraryServicePath(P);
    if (library == L"Offen/") return "FOLDER_PUBLIC";
    if (library == L"Eingestuft/") return "FOLDER_PRIVATE";
  }
  return nullptr;
}

}  // namespace

int GetSupportedField(int FieldIndex, char* FieldName, char* Units, int MaxLen) {
  // Any index outside 0 to 7 ends the host's enumeration.
  if (FieldIndex < 0 || FieldIndex >= FIELD_COUNT) return FT_NOMOREFIELDS;
  PutText<char>(FieldName, FieldIds[FieldIndex], MaxLen);
  // No column has units, so Units gets the empty text.
  PutText<char>(Units, "", MaxLen);
  return FieldTypes[FieldIndex];
}

int GetSupportedFieldW(int FieldIndex, WCHAR* FieldName, WCHAR* Units, int MaxLen) {
  if (FieldIndex < 0 || FieldIndex >= FIELD_COUNT) return FT_NOMOREFIELDS;
  // The ids are stored as UTF-8 and widened for the W variant.
  PutWide(FieldName, Utf8ToWide(FieldIds[FieldIndex]), MaxLen);
  PutWide(Units, L"", MaxLen);
  return FieldTypes[FieldIndex];
}

int GetDefaultSortOrder(int FieldIndex) {
  return FieldIndex >= 0 && FieldIndex < FIELD_COUNT ? FieldSortOrders[FieldIndex] : 1;
}

void GetDefaultView(WCHAR* ViewContents, WCHAR* ViewHeaders, WCHAR* ViewWidths,
                    WCHAR* ViewOptions, int MaxLen) {
  // "\n" is the host's two-character item separator, not a line break.
  PutWide(ViewContents,
          L"[=<fs>.Relevance]\\n[=<fs>.Date]\\n[=<fs>.Copies]\\n[=<fs>.Version]\\n[=<fs>.Snippet]",
          MaxLen);
  // The headers follow the order of ViewContents above, come from the current texts and use the
  // same two-character separator.
  std::wstring headers = T(L"column.relevance") + L"\\n" + T(L"column.date") + L"\\n" +
                         T(L"column.copies") + L"\\n" + T(L"column.version") + L"\\n" +
                         T(L"column.snippet");
  PutWide(ViewHeaders, headers, MaxLen);
  PutWide(ViewWidths, L"200,60,-80,60,40,50,300", MaxLen);
  PutWide(ViewOptions, L"-1|0", MaxLen);
}

// The hit is looked up again from FileName on every call, and nothing is kept here between calls.
// An unknown index gives FT_NOSUCHFIELD; a missing hit or an unusable buffer gives FT_FIELDEMPTY.
int GetValue(const WCHAR* FileName, int FieldIndex, void* FieldValue, int MaxLen) {
  if (FieldIndex < 0 || FieldIndex >= FIELD_COUNT) return FT_NOSUCHFIELD;
  if (!FileName || !FieldValue || MaxLen < 1) return FT_FIELDEMPTY;
  TSearchHit hit;
  if (!FindHit(FileName, hit)) return FT_FIELDEMPTY;
  switch (FieldIndex) {
    case 0:
      return PutValueBytes(FieldValue, MaxLen, hit.Score, FT_NUMERIC_FLOATING);
    case 1: {
      int64_t ft = 0;
      // A time that UnixToFileTimeExact rejects shows as an empty field.
      if (!UnixToFileTimeExact(hit.MTime, ft)) return FT_FIELDEMPTY;
      return PutValueBytes(FieldValue, MaxLen, ft, FT_DATETIME);
    }
    case 2:
      // An empty Version shows as empty, whereas Origin and Snippet go out as text even when
      // empty.
      if (hit.Version.empty()) return FT_FIELDEMPTY;
      return PutValueText(FieldValue, MaxLen, hit.Version);
    case 3:
      return PutValueText(FieldValue, MaxLen, hit.Path);
    case 4:
      return PutValueText(FieldValue, MaxLen, hit.Snippet);
    case 5:
      // A page of 0 or below shows as empty, while Copies always goes out as a number.
      if (hit.Page <= 0) return FT_FIELDEMPTY;
      return PutValueBytes(FieldValue, MaxLen, hit.Page, FT_NUMERIC_32);
    case 6:
      return PutValueBytes(FieldValue, MaxLen, hit.Copies, FT_NUMERIC_32);
    // The range check above leaves only index 7, OtherPaths, for this branch.
    default:
      if (hit.OtherPaths.empty()) return FT_FIELDEMPTY;
      return PutValueText(FieldValue, MaxLen, hit.OtherPaths);
  }
}

int ExtractCustomIcon(const WCHAR* RemoteName, HICON* TheIcon) {
  if (!RemoteName || !RemoteName[0] || !TheIcon) return FS_ICON_USEDEFAULT;
  // One snapshot serves both the path reading and IconNameFor, so a refresh between them cannot
  // mix two sets of root names.
  const TRootNamesPtr names = RootNames();
  const TVirtualPath remote = ReadPath(RemoteName, *names);
  const char* name = IconNameFor(remote, *names);
  *TheIcon = name ? LoadOwnIcon(name) : nullptr;
  if (*TheIcon) return FS_ICON_EXTRACTED;
  // The name maps are consulted only when the first group gave no icon.
  name = ZoneIconNameFor(remote);
  if (name) *TheIcon = LoadOwnIcon(name);
  return *TheIcon ? FS_ICON_EXTRACTED : FS_ICON_USEDEFAULT;
}

extern "C" {

__declspec(dllexport) int __stdcall FsContentGetSupportedField(int FieldIndex, char* FieldName,
                                                               char* Units, int MaxLen) {
  // Each export passes ExportGuard the value the host gets after a throw: no more fields, 1 for
  // the sort order, an empty field for values, and the default icon.
  return ExportGuard("FsContentGetSupportedField", FT_NOMOREFIELDS,
                     [&] { return GetSupportedField(FieldIndex, FieldName, Units, MaxLen); });
}

__declspec(dllexport) int __stdcall FsContentGetSupportedFieldW(int FieldIndex, WCHAR* FieldName,
                                                                WCHAR* Units, int MaxLen) {
  return ExportGuard("FsContentGetSupportedFieldW", FT_NOMOREFIELDS,
                     [&] { return GetSupportedFieldW(FieldIndex, FieldName, Units, MaxLen); });
}

__declspec(dllexport) int __stdcall FsContentGetDefaultSortOrder(int FieldIndex) {
  return ExportGuard("FsContentGetDefaultSortOrder", 1, [&] { return GetDefaultSortOrder(FieldIndex); });
}

__declspec(dllexport) BOOL __stdcall FsContentGetDefaultViewW(WCHAR* ViewContents,
                                                              WCHAR* ViewHeaders,
                                                              WCHAR* ViewWidths,
                                                              WCHAR* ViewOptions, int MaxLen) {
  // The guard has no result here, and the export answers ALL_BITS_TRUE after it.
  ExportGuard("FsContentGetDefaultViewW",
              [&] { GetDefaultView(ViewContents, ViewHeaders, ViewWidths, ViewOptions, MaxLen); });
  return ALL_BITS_TRUE;
}

__declspec(dllexport) int __stdcall FsContentGetValueW(WCHAR* FileName, int FieldIndex,
                                                       int UnitIndex, void* FieldValue,
                                                       int MaxLen, int Flags) {
  return ExportGuard("FsContentGetValueW", FT_FIELDEMPTY,
                     [&] { return GetValue(FileName, FieldIndex, FieldValue, MaxLen); });
}

__declspec(dllexport) int __stdcall FsExtractCustomIconW(WCHAR* RemoteName, int ExtractFlags,
                                                         HICON* TheIcon) {
  return ExportGuard("FsExtractCustomIconW", FS_ICON_USEDEFAULT,
                     [&] { return ExtractCustomIcon(RemoteName, TheIcon); });
}

}  // extern "C"
