// The big arrays of the answers read straight into the records: RapidJSON's
// event reader, no document tree, one allocation per text field, or for a
// listing only the names and fixed fields, while every member is checked
// alike. The readers on a parsed document (svcrecords.cpp) stay the
// reference: whatever this reader cannot vouch for goes back to them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <rapidjson/reader.h>

#include "svcrecords.h"

size_t Utf8ToUtf16(const char* S, size_t N, wchar_t* d) {
  size_t k = 0;
  for (size_t i = 0; i < N;) {
    const unsigned c = static_cast<unsigned char>(S[i]);
    if (c < 0x80) {
      d[k++] = static_cast<wchar_t>(c);
      ++i;
    } else if (c < 0xE0 && i + 1 < N) {
      d[k++] = static_cast<wchar_t>(((c & 0x1F) << 6) | (S[i + 1] & 0x3F));
      i += 2;
    } else if (c < 0xF0 && i + 2 < N) {
      d[k++] = static_cast<wchar_t>(((c & 0x0F) << 12) | ((S[i + 1] & 0x3F) << 6) | (S[i + 2] & 0x3F));
      i += 3;
    } else if (i + 3 < N) {
      unsigned cp = ((c & 0x07) << 18) | ((S[i + 1] & 0x3F) << 12) | ((S[i + 2] & 0x3F) << 6) |
                    (S[i + 3] & 0x3F);
      cp -= 0x10000;
      d[k++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
      d[k++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      i += 4;
    } else {
      break;  // cannot happen on checked text
    }
  }
  return k;
}

namespace {

// The same into a text, in one allocation; texts up to the short-string size need none.
void AssignUtf16(std::wstring& Out, const char* S, size_t N) {
  Out.resize(N);
  Out.resize(Utf8ToUtf16(S, N, Out.data()));
}

// A text as the reader hands it over (escapes resolved) is well-formed UTF-8
// as the document parser demands it: no overlong form, no surrogate, nothing
// above U+10FFFF. Checked here rather than by the reader, which is slower at it
// and lets an escaped lone low surrogate (\uDC00) through as ED B0..BF.
bool IsWellFormedUtf8(const char* S, size_t N) {
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(S[i + k])); };
  auto follows = [&](size_t k) { return i + k < N && (at(k) & 0xC0) == 0x80; };
  while (i < N) {
    // Most texts are ASCII: eight bytes at a time.
    uint64_t w;
    if (i + 8 <= N && (std::memcpy(&w, S + i, 8), (w & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    const unsigned c = at(0);
    if (c < 0x80) {
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!follows(1)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!follows(1) || !follows(2)) return false;
      if ((c == 0xE0 && at(1) < 0xA0) || (c == 0xED && at(1) >= 0xA0)) return false;
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (!follows(1) || !follows(2) || !follows(3)) return false;
      if ((c == 0xF0 && at(1) < 0x90) || (c == 0xF4 && at(1) >= 0x90)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

template <size_t M>
bool Is(const char* Key, size_t Len, const char (&Name)[M]) {
  return Len == M - 1 && std::memcmp(Key, Name, M - 1) == 0;
}

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// A scalar as the event reader reports it; containers come as Kind Other.
struct TScalar {
  enum TKind { Text, Number, Bool, Null, Other } Kind = Other;
  TScalar() = default;
  explicit TScalar(TKind K, const char* Str = nullptr, size_t Len = 0) : Kind(K), S(Str), N(Len) {}
  const char* S = nullptr;
  size_t N = 0;
  TJsonNumber Num;
  bool B = false;
};

double AsDouble(const TScalar& V) { return V.Kind == TScalar::Number ? JsonNumberToDouble(V.Num) : 0; }
int64_t AsInteger(const TScalar& V, int64_t Default, int64_t Lo, int64_t Hi) {
  return V.Kind == TScalar::Number ? JsonNumberToInteger(V.Num, Default, Lo, Hi) : Default;
}
void AsText(const TScalar& V, std::wstring& Out) {
  if (V.Kind == TScalar::Text) AssignUtf16(Out, V.S, V.N);
  else Out.clear();
}

// ---- the records: which member goes where, and where the records go

// Once the first records are read, the rest are foreseen from the share of
// the answer that they took, and room is made once. An answer may hold much
// else after its array, so the room made ahead is bounded by the bytes still
// to read, Per bytes of room for each; records really denser than that grow
// the room as they come. Held: the bytes that the records read so far take;
// gives the factor by which to grow what they take.
constexpr size_t kForesee = 64;
double ForeseenScale(double Held, size_t Read, size_t Total, double Per) {
  if (Read == 0 || Total <= Read || Held <= 0) return 1;
  const double scale = 1.125 * static_cast<double>(Total) / static_cast<double>(Read);
  const double most = Per * static_cast<double>(Total - Read);
  return Held * (scale - 1) > most ? 1 + most / Held : scale;
}

// Full records: one vector of them, the last one being read. Every record is
// an object, so the braces of the whole answer bound their number: for a
// plain answer that makes the room exact. Braces within texts only raise the
// bound, never the room beyond what is foreseen. A full record takes more room
// than its text (a short hit about twice), hence two bytes of room for each
// byte ahead.
template <class TRecord>
struct TVectorStore {
  using TStore = std::vector<TRecord>;
  static constexpr bool kCountBraces = true;
  static void Reset(TStore& S) { S.clear(); }
  static void Begin(TStore& S, size_t Most) {
    // Grown beyond what was foreseen, never past the bound.
    if (S.size() == S.capacity() && S.size() < Most)
      S.reserve(std::min(std::max<size_t>(2 * S.size(), 16), Most));
    S.emplace_back();
  }
  static void Finish(TStore& S) {
    if (S.capacity() - S.size() > S.size() / 4 + 16) S.shrink_to_fit();
  }
  static void Foresee(TStore& S, size_t Read, size_t Total, size_t Most) {
    const double scale = ForeseenScale(static_cast<double>(S.size() * sizeof(TRecord)), Read, Total, 2);
    S.reserve(std::min(static_cast<size_t>(static_cast<double>(S.size()) * scale) + 16, Most));
  }
};

// A listing's entries; names go into the block as they come, still UTF-8.
struct TEntrySink {
  TListEntries Entries;
  void SetName(const TScalar& V) {
    Entries.SetLastName(V.Kind == TScalar::Text ? std::string_view(V.S, V.N) : std::string_view());
  }
};
struct TEntryStore {
  using TStore = TEntrySink;
  static void Reset(TStore& S) { S.Entries.clear(); }
  static void Begin(TStore& S, size_t) { S.Entries.Begin(); }
  static void Finish(TStore& S) { S.Entries.Trim(); }
  // No counting pass: it would bound the entries, not their names. An entry
  // and its name take less room than the record's text.
  static constexpr bool kCountBraces = false;
  static void Foresee(TStore& S, size_t Read, size_t Total, size_t) {
    const double entries = static_cast<double>(S.Entries.size());
    const double names = static_cast<double>(S.Entries.NameBytes());
    const double scale = ForeseenScale(entries * sizeof(TListEntry) + names, Read, Total, 1);
    S.Entries.Reserve(static_cast<size_t>(entries * scale) + 16, static_cast<size_t>(names * scale) + 64);
  }
};

// kHasPaths: the records' "paths" must be an array of scalars; kJoinPaths:
// they are also joined into OtherPaths.
struct THitSchema : TVectorStore<TSearchHit> {
  static constexpr const char* kArray = "results";
  static constexpr bool kHasPaths = true;
  static constexpr bool kJoinPaths = true;
  enum TField : int { fNone, fName, fPath, fSnippet, fVersion, fDocType, fScore, fPage, fMTime,
                      fConfidential, fCopies, fPaths };
  static int FieldOf(const char* K, size_t L) {
    switch (L) {
      case 4: return Is(K, L, "name") ? fName : Is(K, L, "path") ? fPath : Is(K, L, "page") ? fPage : fNone;
      case 5: return Is(K, L, "score") ? fScore : Is(K, L, "mtime") ? fMTime : Is(K, L, "paths") ? fPaths : fNone;
      case 6: return Is(K, L, "copies") ? fCopies : fNone;
      case 7:
        return Is(K, L, "snippet") ? fSnippet : Is(K, L, "version") ? fVersion : Is(K, L, "doctype") ? fDocType : fNone;
      case 12: return Is(K, L, "confidential") ? fConfidential : fNone;
      default: return fNone;
    }
  }
  static void Set(TStore& S, int F, const TScalar& V) {
    TSearchHit& H = S.back();
    switch (F) {
      case fName: AsText(V, H.Name); break;
      case fPath: AsText(V, H.Path); break;
      case fSnippet: AsText(V, H.Snippet); break;
      case fVersion: AsText(V, H.Version); break;
      case fDocType: AsText(V, H.DocType); break;
      case fScore: H.Score = AsDouble(V); break;
      case fPage: H.Page = static_cast<int32_t>(AsInteger(V, 0, kInt32Min, kInt32Max)); break;
      case fMTime: H.MTime = AsDouble(V); break;
      case fConfidential: H.Confidential = V.Kind == TScalar::Bool && V.B; break;
      case fCopies: H.Copies = static_cast<int32_t>(AsInteger(V, 1, kInt32Min, kInt32Max)); break;
      default: break;
    }
  }
  static void SetOtherPaths(TStore& S, const std::string& Joined) {
    AssignUtf16(S.back().OtherPaths, Joined.data(), Joined.size());
  }
};

// A hit as a listing keeps it. Of the other members only "paths" can fail an
// answer beyond what every value is checked for (its text, its number range);
// they are read past as the full reader reads them, and not kept.
struct THitEntrySchema : TEntryStore {
  static constexpr const char* kArray = "results";
  static constexpr bool kHasPaths = true;
  static constexpr bool kJoinPaths = false;
  enum TField : int { fNone, fName, fMTime, fPaths, fSkip };  // fSkip: a hit's member not kept
  static int FieldOf(const char* K, size_t L) {
    switch (THitSchema::FieldOf(K, L)) {
      case THitSchema::fNone: return fNone;
      case THitSchema::fName: return fName;
      case THitSchema::fMTime: return fMTime;
      case THitSchema::fPaths: return fPaths;
      default: return fSkip;
    }
  }
  static void Set(TStore& S, int F, const TScalar& V) {
    if (F == fName) S.SetName(V);
    else if (F == fMTime) S.Entries.Last().MTime = AsDouble(V);
  }
  static void SetOtherPaths(TStore&, const std::string&) {}
};

struct TResultFileSchema : TVectorStore<TResultFile> {
  static constexpr const char* kArray = "results";
  static constexpr bool kHasPaths = false;
  static constexpr bool kJoinPaths = false;
  enum TField : int { fNone, fName, fPath, fSize, fMTime, fPaths = -1 };
  static int FieldOf(const char* K, size_t L) {
    return Is(K, L, "name") ? fName : Is(K, L, "path") ? fPath : Is(K, L, "size") ? fSize
         : Is(K, L, "mtime") ? fMTime : fNone;
  }
  static void Set(TStore& S, int F, const TScalar& V) {
    TResultFile& R = S.back();
    switch (F) {
      case fName: AsText(V, R.Name); break;
      case fPath: AsText(V, R.Path); break;
      case fSize: R.Size = AsInteger(V, 0, kInt64Min, kInt64Max); break;
      case fMTime: R.MTime = AsDouble(V); break;
      default: break;
    }
  }
};

struct TLibraryItemSchema : TVectorStore<TLibraryItem> {
  static constexpr const char* kArray = "items";
  static constexpr bool kHasPaths = false;
  static constexpr bool kJoinPaths = false;
  enum TField : int { fNone, fName, fSource, fType, fSize, fMTime, fPaths = -1 };
  static int FieldOf(const char* K, size_t L) {
    return Is(K, L, "name") ? fName : Is(K, L, "source") ? fSource : Is(K, L, "type") ? fType
         : Is(K, L, "size") ? fSize : Is(K, L, "mtime") ? fMTime : fNone;
  }
  static void Set(TStore& S, int F, const TScalar& V) {
    TLibraryItem& R = S.back();
    switch (F) {
      case fName: AsText(V, R.Name); break;
      case fSource: AsText(V, R.Source); break;
      case fType: R.IsDir = V.Kind == TScalar::Text && Is(V.S, V.N, "folder"); break;
      case fSize: R.Size = AsInteger(V, 0, kInt64Min, kInt64Max); break;
      case fMTime: R.MTime = AsDouble(V); break;
      default: break;
    }
  }
};

struct TLibraryEntrySchema : TEntryStore {
  static constexpr const char* kArray = "items";
  static constexpr bool kHasPaths = false;
  static constexpr bool kJoinPaths = false;
  enum TField : int { fNone, fName, fType, fSize, fMTime, fSkip, fPaths = -1 };
  static int FieldOf(const char* K, size_t L) {
    return Is(K, L, "name") ? fName : Is(K, L, "type") ? fType : Is(K, L, "size") ? fSize
         : Is(K, L, "mtime") ? fMTime : Is(K, L, "source") ? fSkip : fNone;
  }
  static void Set(TStore& S, int F, const TScalar& V) {
    TListEntry& e = S.Entries.Last();
    switch (F) {
      case fName: S.SetName(V); break;
      case fType:
        e.SetFolder(V.Kind == TScalar::Text && Is(V.S, V.N, "folder"));
        break;
      case fSize: e.Size = AsInteger(V, 0, kInt64Min, kInt64Max); break;
      case fMTime: e.MTime = AsDouble(V); break;
      default: break;
    }
  }
  static void SetOtherPaths(TStore&, const std::string&) {}
};

// ---- the event handler

template <class Schema>
class TRecordReader {
 public:
  typename Schema::TStore Records;
  // The text being read, for foreseeing how many records it holds.
  const rapidjson::StringStream* FIn = nullptr;
  size_t FTotal = 0;
  size_t FMost = std::numeric_limits<size_t>::max();  // records there can be, when counted
  int64_t SearchId = 0;
  std::wstring Name;

  // True when the whole answer was read and holds a usable array.
  bool Usable() const { return FRootSeen && FArray == aOk && !FArrayBad; }

  bool Null() { return Scalar(TScalar{TScalar::Null}); }
  bool Bool(bool B) {
    TScalar v{TScalar::Bool};
    v.B = B;
    return Scalar(v);
  }
  // Numbers arrive as text; these are never called with kParseNumbersAsStringsFlag.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(int64_t) { return false; }
  bool Uint64(uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* S, rapidjson::SizeType N, bool) {
    TScalar v{TScalar::Number, S, N};
    // A number beyond a double's range fails the whole answer, wherever it is.
    if (!JsonNumberFromToken(S, N, v.Num)) return false;
    return Scalar(v);
  }
  bool String(const char* S, rapidjson::SizeType N, bool) {
    if (!IsWellFormedUtf8(S, N)) return false;
    return Scalar(TScalar{TScalar::Text, S, N});
  }
  bool Key(const char* S, rapidjson::SizeType N, bool) {
    const TContext c = Top();
    if (c == cRecord) {
      // A key equal to a field's name is plain ASCII; only others need the check.
      FField = Schema::FieldOf(S, N);
      return FField != 0 || IsWellFormedUtf8(S, N);
    }
    if (!IsWellFormedUtf8(S, N)) return false;
    if (c == cRoot) FTopKey = Is(S, N, "search_id") ? kSearchId : Is(S, N, "name") ? kName
                            : KeyIsArray(S, N) ? kArrayKey : kOther;
    return true;
  }
  bool StartObject() { return Open(true); }
  bool StartArray() { return Open(false); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

 private:
  enum TContext : unsigned char { cNone, cIgnored, cRoot, cArray, cRecord, cPaths };
  enum TTopKey { kOther, kSearchId, kName, kArrayKey };
  enum TArrayState { aMissing, aNotArray, aOk };
  enum TPathsState { pAbsent, pArray, pNotArray };

  static bool KeyIsArray(const char* S, size_t N) {
    return N == std::strlen(Schema::kArray) && std::memcmp(S, Schema::kArray, N) == 0;
  }
  TContext Top() const { return FStack.empty() ? cNone : FStack.back(); }

  // A scalar value in the current context.
  bool Scalar(const TScalar& V) {
    switch (Top()) {
      case cNone: return false;  // the answer is no object: the reference says so
      case cRoot: TopValue(V); break;
      case cArray: FArrayBad = true; break;
      case cRecord: MemberValue(V); break;
      case cPaths: PathElement(V); break;
      default: break;
    }
    return true;
  }

  void TopValue(const TScalar& V) {
    if (FTopKey == kSearchId) SearchId = AsInteger(V, 0, kInt64Min, kInt64Max);
    else if (FTopKey == kName) AsText(V, Name);
    else if (FTopKey == kArrayKey) NewArray(aNotArray);
  }

  void NewArray(TArrayState S) {
    // A later member of the same name wins, as in the document parser.
    FArray = S;
    FArrayBad = false;
    FBegun = 0;
    Schema::Reset(Records);
  }

  void MemberValue(const TScalar& V) {
    if (Schema::kHasPaths && FField == Schema::fPaths) {
      FPathsState = pNotArray;
      return;
    }
    Schema::Set(Records, FField, V);
    if constexpr (Schema::kJoinPaths) {
      if (FField == Schema::fPath) {
        if (V.Kind == TScalar::Text) FMainPath.assign(V.S, V.N);
        else FMainPath.clear();
      }
    }
  }

  void PathElement(const TScalar& V) {
    if constexpr (!Schema::kJoinPaths) {
      FPathsBad |= V.Kind != TScalar::Text && V.Kind != TScalar::Bool && V.Kind != TScalar::Number;
      return;
    }
    std::string& p = NextPath();
    switch (V.Kind) {
      case TScalar::Text: p.assign(V.S, V.N); break;
      case TScalar::Bool: p = V.B ? "true" : "false"; break;
      case TScalar::Number:
        if (V.Num.Kind == TJsonNumber::jnUnsigned) p = std::to_string(V.Num.U);
        else if (V.Num.Kind == TJsonNumber::jnSigned) p = std::to_string(V.Num.I);
        else p = TJson(V.Num.D).dump();  // the document's own number form
        break;
      default: FPathsBad = true; break;
    }
  }

  std::string& NextPath() {
    if (FPathCount == FPaths.size()) FPaths.emplace_back();
    return FPaths[FPathCount++];
  }

  bool Open(bool Object) {
    if (static_cast<int>(FStack.size()) >= kJsonMaxDepth) return false;
    TContext next = cIgnored;
    switch (Top()) {
      case cNone:
        if (!Object) return false;
        FRootSeen = true;
        next = cRoot;
        break;
      case cRoot:
        if (FTopKey == kArrayKey) {
          NewArray(Object ? aNotArray : aOk);
          if (!Object) next = cArray;
        } else {
          TopValue(TScalar{});
        }
        break;
      case cArray:
        if (Object) {
          if (++FBegun == kForesee && FIn) Schema::Foresee(Records, FIn->Tell(), FTotal, FMost);
          Schema::Begin(Records, FMost);
          FPathsState = pAbsent;
          FPathsBad = false;
          FPathCount = 0;
          FMainPath.clear();
          next = cRecord;
        } else {
          FArrayBad = true;
        }
        break;
      case cRecord:
        if (Schema::kHasPaths && FField == Schema::fPaths) {
          FPathsState = Object ? pNotArray : pArray;
          FPathsBad = false;
          FPathCount = 0;
          if (!Object) next = cPaths;
        } else {
          MemberValue(TScalar{});
        }
        break;
      case cPaths:
        FPathsBad = true;
        break;
      default:
        break;
    }
    FStack.push_back(next);
    return true;
  }

  bool Close() {
    if (Top() == cRecord) FinishRecord();
    // What was foreseen and not used goes back before the rest is read: a
    // long text after the array needs room of its own in the reader.
    else if (Top() == cArray) Schema::Finish(Records);
    FStack.pop_back();
    return true;
  }

  void FinishRecord() {
    if constexpr (Schema::kHasPaths) {
      if (FPathsState == pNotArray || (FPathsState == pArray && FPathsBad)) {
        FArrayBad = true;
        return;
      }
      if constexpr (Schema::kJoinPaths) {
        FJoined.clear();
        for (size_t i = 0; i < FPathCount; ++i) {
          if (FPaths[i] == FMainPath) continue;
          if (!FJoined.empty()) FJoined += "; ";
          FJoined += FPaths[i];
        }
        Schema::SetOtherPaths(Records, FJoined);
      }
    }
  }

  size_t FBegun = 0;  // records begun in the current array
  std::vector<TContext> FStack;
  bool FRootSeen = false;
  TTopKey FTopKey = kOther;
  TArrayState FArray = aMissing;
  bool FArrayBad = false;
  int FField = 0;
  // The hit being read: its "paths" and its "path", as UTF-8.
  TPathsState FPathsState = pAbsent;
  bool FPathsBad = false;
  std::vector<std::string> FPaths;
  size_t FPathCount = 0;
  std::string FMainPath;
  std::string FJoined;
};

template <class Schema>
bool ReadAnswer(const std::string& Bytes, TRecordReader<Schema>& Reader) {
  if constexpr (Schema::kCountBraces) {
    size_t braces = 0;
    for (const char* p = Bytes.data(); (p = static_cast<const char*>(std::memchr(
             p, '{', Bytes.size() - static_cast<size_t>(p - Bytes.data())))); ++p)
      ++braces;
    Reader.FMost = braces;
  }
  rapidjson::Reader reader;
  rapidjson::StringStream in(Bytes.c_str());
  Reader.FIn = &in;
  Reader.FTotal = Bytes.size();
  // Texts are checked by the handler (IsWellFormedUtf8), numbers by JsonNumberFromToken.
  constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag;
  if (reader.Parse<kFlags>(in, Reader).IsError() || !Reader.Usable()) return false;
  // The reader takes a NUL for the end of the text: one inside a string or a
  // token fails the parse, one after the answer stops it short of the end.
  return in.Tell() == Bytes.size();
}

}  // namespace

bool ReadHitsAnswer(const std::string& Bytes, THitsAnswer& Out) {
  TRecordReader<THitSchema> r;
  if (!ReadAnswer(Bytes, r)) return false;
  Out.Hits = std::move(r.Records);
  Out.SearchId = r.SearchId;
  Out.Name = std::move(r.Name);
  return true;
}

bool ReadResultFilesAnswer(const std::string& Bytes, TResultFiles& Out) {
  TRecordReader<TResultFileSchema> r;
  if (!ReadAnswer(Bytes, r)) return false;
  Out = std::move(r.Records);
  return true;
}

bool ReadLibraryItemsAnswer(const std::string& Bytes, TLibraryItems& Out) {
  TRecordReader<TLibraryItemSchema> r;
  if (!ReadAnswer(Bytes, r)) return false;
  Out = std::move(r.Records);
  return true;
}

bool ReadHitEntriesAnswer(const std::string& Bytes, TListEntries& Out) {
  TRecordReader<THitEntrySchema> r;
  if (!ReadAnswer(Bytes, r)) return false;
  Out = std::move(r.Records.Entries);
  return true;
}

bool ReadLibraryEntriesAnswer(const std::string& Bytes, TListEntries& Out) {
  TRecordReader<TLibraryEntrySchema> r;
  if (!ReadAnswer(Bytes, r)) return false;
  Out = std::move(r.Records.Entries);
  return true;
}

std::wstring TListEntries::WideName(size_t I) const {
  const std::string_view n = Name(I);
  std::wstring out(n.size(), L'\0');
  out.resize(Utf8ToUtf16(n.data(), n.size(), out.data()));
  return out;
}

// A lone surrogate, which a name from the full records never holds, is kept
// as its three bytes, so that it comes back as it was.
void TListEntries::Add(std::wstring_view Name, int64_t Size, double MTime, bool Folder) {
  TListEntry& e = Begin();
  for (size_t i = 0; i < Name.size(); ++i) {
    unsigned c = static_cast<uint16_t>(Name[i]);
    if (c < 0x80) {
      FNames += static_cast<char>(c);
    } else if (c < 0x800) {
      FNames += static_cast<char>(0xC0 | (c >> 6));
      FNames += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Name.size() &&
               static_cast<uint16_t>(Name[i + 1]) >= 0xDC00 && static_cast<uint16_t>(Name[i + 1]) <= 0xDFFF) {
      const unsigned cp = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(Name[++i]) - 0xDC00);
      FNames += static_cast<char>(0xF0 | (cp >> 18));
      FNames += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      FNames += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      FNames += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      FNames += static_cast<char>(0xE0 | (c >> 12));
      FNames += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      FNames += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  e.NameBytes = static_cast<uint32_t>(FNames.size() - e.NameAt);
  e.SetFolder(Folder);
  e.Size = Size;
  e.MTime = MTime;
}
