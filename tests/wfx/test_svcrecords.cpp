// The event reader of the big arrays against the document readers, which are
// the reference: whatever the event reader accepts must give the very same
// records, and plain answers must not need the reference at all. The listing's
// form of the same answers must take exactly what the full records take and
// keep the same names, sizes, times and folder flags.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "svcrecords.h"
#include "winutil.h"

// Heap bytes held through operator new, and the most held since the last mark:
// room that a reader makes counts here even when it is never touched.
namespace {
// gHeld counts the bytes held through the replaced operator new right now. gPeak is the highest
// gHeld seen since PeakGrowth last reset it.
std::atomic<size_t> gHeld{0}, gPeak{0};
constexpr size_t kHeader = 16;  // keeps the blocks as aligned as malloc's
}  // namespace

// Each block gets a header that stores its size, so delete can subtract exactly what new added.
// The default array forms of new and delete call these two, so array allocations count as well.
void* operator new(size_t N) {
  void* p = std::malloc(N + kHeader);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = N;
  const size_t held = gHeld += N;
  // A lock-free raise of the peak. On failure, compare_exchange_weak reloads peak, and the loop
  // ends once the store succeeds or another thread has already recorded a larger peak.
  for (size_t peak = gPeak; held > peak && !gPeak.compare_exchange_weak(peak, held);) {
  }
  return static_cast<char*>(p) + kHeader;
}
// The size is read back from the header before the real block start is freed; a null pointer is
// ignored, as the standard requires.
void operator delete(void* P) noexcept {
  if (!P) return;
  char* b = static_cast<char*>(P) - kHeader;
  gHeld -= *reinterpret_cast<size_t*>(b);
  std::free(b);
}
// The sized form ignores its argument and uses the stored size, so both delete forms keep gHeld
// balanced.
void operator delete(void* P, size_t) noexcept { operator delete(P); }

namespace {

// The most heap that Fn held at once beyond what was held before it.
size_t PeakGrowth(const std::function<void()>& Fn) {
  const size_t before = gHeld;
  // Setting gPeak to the current level makes the peak relative to this call. With 10 MB held
  // before and 40 MB at most during Fn, the result is 30 MB.
  gPeak = before;
  Fn();
  return gPeak - before;
}

// A bitwise comparison, so 0.0 and -0.0 differ, and a parsed number must match the reference in
// every bit, not only in value.
bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The reference verdict: the records, or none for a failed request.
std::optional<THitsAnswer> ReferenceHits(const std::string& bytes) {
  // Any exception thrown while reading becomes no answer, the same verdict as a failed parse.
  try {
    std::optional<TJson> data = ParseUtf8Json(bytes);
    if (!data) return std::nullopt;
    const TJson& o = AnswerObject(*data);
    THitsAnswer a;
    a.Hits = ParseHits(RequiredArray(o, "results"));
    a.SearchId = JsonInt64(o, "search_id");
    a.Name = JsonText(o, "name");
    return a;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<TLibraryItems> ReferenceItems(const std::string& bytes) {
  // The same scheme for library items read from "items".
  try {
    std::optional<TJson> data = ParseUtf8Json(bytes);
    if (!data) return std::nullopt;
    TLibraryItems out;
    for (const TJson& e : RequiredArray(AnswerObject(*data), "items")) out.push_back(ReadLibraryItem(e));
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<TResultFiles> ReferenceResults(const std::string& bytes) {
  // The same scheme for result files read from "results".
  try {
    std::optional<TJson> data = ParseUtf8Json(bytes);
    if (!data) return std::nullopt;
    TResultFiles out;
    for (const TJson& e : RequiredArray(AnswerObject(*data), "results")) out.push_back(ReadResultFile(e));
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

void ExpectSameHits(const THitsAnswer& a, const THitsAnswer& b) {
  // Every field is compared, and the doubles bitwise, so the two readers must agree on rounding
  // and on signed zero.
  EXPECT_EQ(a.SearchId, b.SearchId);
  EXPECT_EQ(a.Name, b.Name);
  ASSERT_EQ(a.Hits.size(), b.Hits.size());
  for (size_t i = 0; i < a.Hits.size(); ++i) {
    SCOPED_TRACE(i);
    const TSearchHit &x = a.Hits[i], &y = b.Hits[i];
    EXPECT_EQ(x.Name, y.Name);
    EXPECT_EQ(x.Path, y.Path);
    EXPECT_EQ(x.Snippet, y.Snippet);
    EXPECT_EQ(x.Version, y.Version);
    EXPECT_EQ(x.DocType, y.DocType);
    EXPECT_TRUE(SameDouble(x.Score, y.Score)) << x.Score << " " << y.Score;
    EXPECT_EQ(x.Page, y.Page);
    EXPECT_TRUE(SameDouble(x.MTime, y.MTime)) << x.MTime << " " << y.MTime;
    EXPECT_EQ(x.Confidential, y.Confidential);
    EXPECT_EQ(x.Copies, y.Copies);
    EXPECT_EQ(x.OtherPaths, y.OtherPaths);
  }
}

// A listing's entries against full records: names, sizes, times, folders.
template <class Records, class Of>
void ExpectSameEntries(const TListEntries& e, const Records& r, Of Fields) {
  // Fields maps one record to a name, size, time and folder flag, so a single comparison serves
  // both hits and library items.
  ASSERT_EQ(e.size(), r.size());
  for (size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    const auto [name, size, mtime, dir] = Fields(r[i]);
    EXPECT_EQ(e.WideName(i), name);
    EXPECT_EQ(e[i].Size, size);
    EXPECT_TRUE(SameDouble(e[i].MTime, mtime)) << e[i].MTime << " " << mtime;
    EXPECT_EQ(e[i].IsDir(), dir);
  }
}

// Hits carry no size or folder flag, so their entries are expected to have size 0 and to be files.
auto HitFields(const TSearchHit& h) { return std::make_tuple(h.Name, int64_t(0), h.MTime, false); }
auto ItemFields(const TLibraryItem& it) { return std::make_tuple(it.Name, it.Size, it.MTime, it.IsDir); }

// Checks one hits answer; true when the event reader took it.
bool CheckHits(const std::string& bytes) {
  // The reference runs on every input, but only an answer the event reader took is compared;
  // anything it refuses is left to the reference. The listing's reader must refuse and take
  // exactly the same inputs.
  std::optional<THitsAnswer> ref = ReferenceHits(bytes);
  THitsAnswer fast;
  const bool took = ReadHitsAnswer(bytes, fast);
  if (took) {
    EXPECT_TRUE(ref.has_value()) << "the event reader took an answer the reference refuses";
    if (ref) ExpectSameHits(fast, *ref);
  }
  TListEntries entries;
  EXPECT_EQ(ReadHitEntriesAnswer(bytes, entries), took) << "the listing's form differs in its verdict";
  if (took && ref) ExpectSameEntries(entries, ref->Hits, HitFields);
  return took;
}

// Wraps the record texts in an answer that holds only the results array.
std::string Hits(const std::string& elements) { return R"({"results":[)" + elements + "]}"; }

TEST(EventReader, PlainAnswersNeedNoReference) {
  // Each of these must be taken, with records equal to the reference. The cases cover wrong member
  // types, large and fractional numbers, escapes, multi-byte UTF-8, duplicate keys at every level
  // and 509 nested arrays inside a member that is skipped.
  const std::string cases[] = {
      Hits(""),
      Hits(R"({"name":"Plan.pdf","path":"Z:\\a\\Plan.pdf","snippet":"Budget \u00FCber \"x\"\n","version":"v2",
        "doctype":"pdf","score":0.75,"page":3,"mtime":1709290800.5,"confidential":true,"copies":2,
        "paths":["Z:\\a\\Plan.pdf","Z:\\b\\Plan.pdf"],"extra":{"x":[1,{"y":null}]}},{})"),
      R"( {"search_id":5000000000,"name":"budget \u00FC","results":[{"name":"a.txt"}],"total":1} )",
      Hits("{\"name\":\"raw \xC3\xBC \xE2\x82\xAC \xF0\x9F\x94\x8D\",\"snippet\":\"\\uD83D\\uDD0D \\u0000 \\/\"}"),
      // The largest forms of each length, and multi-byte forms across eight-byte steps.
      Hits("{\"name\":\"\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xE0\xA0\x80\xF0\x90\x80\x80\xED\x9F\xBF\"}"),
      Hits("{\"name\":\"abcdefg\xC3\xBC\",\"path\":\"abcdef\xE2\x82\xAC\",\"snippet\":\"abcde\xF0\x9F\x94\x8D\"}"),
      Hits(R"({"name":5,"path":null,"snippet":[],"score":"1","page":"3","mtime":"x","confidential":"true","copies":null})"),
      Hits(R"({"path":"A","paths":[1,true,false,2.5,-3,"A",5000000000,1e10,-0,0.1]})"),
      Hits(R"({"page":2.5,"copies":3.5},{"page":-2.5,"copies":2147483647.5},{"page":1e10,"copies":18446744073709551615})"),
      // A later member of the same name wins, at every level.
      R"({"results":5,"results":[{"name":"a","name":7,"path":"B","paths":["B","C"],"path":"C"}],"name":"x","name":null})",
      R"({"results":[{"paths":"x","paths":["y"]}]})",
      R"({"results":[1],"results":[{}]})",
      std::string(R"({"deep":)") + std::string(509, '[') + std::string(509, ']') + R"(,"results":[]})",
  };
  for (const auto& c : cases) {
    // Only the first 120 bytes go into the trace, since some cases are long.
    SCOPED_TRACE(c.substr(0, 120));
    EXPECT_TRUE(CheckHits(c));
  }
}

TEST(EventReader, HostileAnswersNeverDifferFromTheReference) {
  // Here the event reader may refuse anything; it only has to agree with the reference on what it
  // takes. The cases include a byte order mark, trailing text and commas, NUL bytes, ill-formed
  // UTF-8 and surrogates, out-of-range numbers, malformed number forms and nesting up to 100000
  // levels. Lengths such as 15 include a NUL after the visible text.
  const std::string cases[] = {
      "", " ", "\xEF\xBB\xBF{\"results\":[]}", "[]", "null", R"("results")",
      R"({"results":[]} x)", R"({"results":[],})", R"({"results":[1,]})", R"({'results':[]})",
      std::string("{\"results\":[]}\0", 15), std::string("{\"results\":[{\"name\":\"a\0b\"}]}", 27),
      // A NUL after the answer, after blanks, between tokens or in a key.
      std::string("{\"results\":[{}]}\n\0x", 19), std::string("{\"results\":[{}\0]}", 17),
      std::string("{\"results\":[{\"na\0me\":1}]}", 25),
      Hits("{\"name\":\"a\xFF\xFE" "b\"}"), Hits("{\"name\":\"\xC0\xAF\"}"), Hits("{\"name\":\"\xED\xA0\x80\"}"),
      Hits("{\"name\":\"\xF4\x90\x80\x80\"}"), Hits("{\"name\":\"\xE2\x82\"}"),
      Hits("{\"name\":\"\xE0\x80\xAF\"}"), Hits("{\"name\":\"\xF0\x80\x80\xAF\"}"),
      Hits("{\"name\":\"\xC1\xBF\"}"), Hits("{\"name\":\"\xF5\x80\x80\x80\"}"),
      Hits("{\"name\":\"abcdefg\x80\"}"), Hits("{\"name\":\"abcdefgh\xC3\"}"),
      Hits("{\"snippet\":\"\xED\xBF\xBF\"}"), Hits("{\"n\xFFme\":1}"),
      Hits(R"({"name":"\uD800"})"), Hits(R"({"name":"\uDC00"})"), Hits(R"({"name":"\uD800\u0041"})"),
      Hits(R"({"\uDFFF":1})"), Hits(R"({"name":"\x41"})"), Hits("{\"name\":\"tab\there\"}"),
      Hits(R"({"page":1e400})"), Hits(R"({"score":-1e400})"), Hits(R"({"x":1e309})"), Hits(R"({"x":0e400})"),
      Hits(R"({"x":10e308})"), Hits(R"({"x":1.8e308})"), Hits(R"({"x":1.7976931348623157e308})"),
      Hits(R"({"x":0.0000001e315})"), Hits("{\"x\":1" + std::string(320, '0') + "}"),
      Hits("{\"x\":17976931348623157" + std::string(292, '0') + "}"),
      Hits(R"({"x":01})"), Hits(R"({"x":-})"), Hits(R"({"x":1.})"), Hits(R"({"x":.5})"), Hits(R"({"x":+1})"),
      Hits(R"({"x":NaN})"), Hits(R"({"x":Infinity})"), Hits(R"({"x":1e})"),
      Hits(R"({"paths":null})"), Hits(R"({"paths":["a",null]})"), Hits(R"({"paths":[["a"]]})"),
      Hits(R"({"paths":[{}]})"), Hits(R"({"paths":{}})"), Hits(R"({},null)"), Hits(R"({},[])"),
      R"({"results":{}})", R"({"Results":[]})", R"({"results":[{}],"results":null})",
      std::string(R"({"deep":)") + std::string(511, '[') + std::string(511, ']') + R"(,"results":[]})",
      std::string(R"({"results":)") + std::string(100000, '[') + std::string(100000, ']') + "}",
      std::string(100000, '['), Hits(R"({"name":"a")"), R"({"results":[/*c*/]})",
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.substr(0, 120));
    // The result is ignored, since refusing is always allowed here.
    CheckHits(c);
  }
}

// Numbers as the service may write them, in every field that reads one.
TEST(EventReader, RandomNumbersGiveTheReferenceValues) {
  // The fixed seed makes the 3000 records the same on every run.
  std::mt19937_64 rng(20240601);
  auto token = [&]() -> std::string {
    // Six forms of number: full signed and unsigned 64-bit integers, integers with a fraction,
    // %.17g of scaled doubles, short mantissas with decimal exponents from -20 to 19, and small
    // values ending in 5 that sit on rounding edges.
    switch (rng() % 6) {
      case 0: return std::to_string(static_cast<int64_t>(rng()));
      case 1: return std::to_string(rng());
      case 2: return std::to_string(static_cast<int32_t>(rng())) + "." + std::to_string(rng() % 1000);
      case 3: {
        char b[64];
        // ldexp scales by a power of two from -100 to 99, and %.17g prints enough digits to give
        // back the exact double.
        snprintf(b, sizeof b, "%.17g", std::ldexp(static_cast<double>(rng() % 1000000) / 7.0, static_cast<int>(rng() % 200) - 100));
        return b;
      }
      case 4: return std::to_string(rng() % 100) + "e" + std::to_string(static_cast<int>(rng() % 40) - 20);
      default: return (rng() % 2 ? "-" : "") + std::to_string(rng() % 5) + "." + std::to_string(rng() % 10) + "5";
    }
  };
  // Every numeric field, including search_id and the entry in paths, gets a random token, so each
  // path that reads numbers is compared bitwise with the reference.
  std::string body = R"({"search_id":)" + token() + R"(,"results":[)";
  for (int i = 0; i < 3000; ++i) {
    if (i) body += ",";
    body += R"({"score":)" + token() + R"(,"page":)" + token() + R"(,"mtime":)" + token() +
            R"(,"copies":)" + token() + R"(,"path":"p","paths":[)" + token() + "]}";
  }
  body += "]}";
  // The answer must be taken, so the comparison actually runs instead of being skipped.
  EXPECT_TRUE(CheckHits(body));
}

// Entries made from wide names (the full records' fallback, the results) give
// back every name as it was, lone surrogate halves included.
TEST(ListEntries, WideNamesComeBackWhole) {
  // The names include an empty one, a character beyond the basic plane stored as a surrogate pair,
  // and lone high and low halves, which have no UTF-8 form yet must come back unchanged.
  const std::wstring names[] = {L"", L"a.txt", L"d\u00FC\u20AC", L"\U0001F600x", L"a\xD800b", L"\xDC00", L"\xD83D"};
  TListEntries e;
  // Sizes start at -1, times step by 0.5, and every even index is a folder.
  for (size_t i = 0; i < std::size(names); ++i) e.Add(names[i], int64_t(i) - 1, 0.5 * i, i % 2 == 0);
  ASSERT_EQ(e.size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e.WideName(i), names[i]);
    EXPECT_EQ(e[i].Size, int64_t(i) - 1);
    EXPECT_EQ(e[i].MTime, 0.5 * i);
    EXPECT_EQ(e[i].IsDir(), i % 2 == 0);
  }
  // Name returns the UTF-8 form: U+00FC and U+20AC become C3 BC and E2 82 AC.
  EXPECT_EQ(e.Name(2), "d\xC3\xBC\xE2\x82\xAC");
  // The pair for U+1F600 becomes the four bytes F0 9F 98 80.
  EXPECT_EQ(e.Name(3), "\xF0\x9F\x98\x80x");
}

TEST(EventReader, LibraryItemsAndResultFiles) {
  // The item cases mix the case of "type" values, wrong member types, a fractional size, a size
  // one past the largest int64, duplicate keys and a folder flag given before the name.
  const std::string items[] = {
      R"({"items":[{"name":"sub","type":"folder","size":0},{"name":"Sub","type":"Folder"},
        {"name":"a.txt","source":"Z:\\a.txt","type":"file","size":5000000000,"mtime":2.5},{"name":"b"},
        {"name":"c","type":true,"size":1.5e3,"mtime":-1},{"type":"folder","type":"file"},{"size":9223372036854775808}]})",
      R"({"items":[{"name":"x"}],"items":[]})",
      // The folder flag set before the name, and a name replaced, stay apart.
      R"({"items":[{"type":"folder","name":"d\u00FC\uD83D\uDE00"},{"type":"folder","name":"xyz","name":"a"},{"name":"b"}]})",
      R"({"items":[5]})", R"({"items":null})", R"({"path":"Offen"})", std::string("{\"items\":[{}]}\0", 15),
  };
  for (const auto& c : items) {
    SCOPED_TRACE(c);
    std::optional<TLibraryItems> ref = ReferenceItems(c);
    TLibraryItems fast;
    const bool took = ReadLibraryItemsAnswer(c, fast);
    TListEntries entries;
    EXPECT_EQ(ReadLibraryEntriesAnswer(c, entries), took);
    // A refused answer needs no check, because the reference decides then.
    if (!took) continue;  // the reference decides
    ASSERT_TRUE(ref.has_value());
    ExpectSameEntries(entries, *ref, ItemFields);
    ASSERT_EQ(fast.size(), ref->size());
    for (size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].Name, (*ref)[i].Name);
      EXPECT_EQ(fast[i].Source, (*ref)[i].Source);
      EXPECT_EQ(fast[i].IsDir, (*ref)[i].IsDir);
      EXPECT_EQ(fast[i].Size, (*ref)[i].Size);
      EXPECT_TRUE(SameDouble(fast[i].MTime, (*ref)[i].MTime));
    }
  }
  TLibraryItems taken;
  // The first item answer must be taken with all 7 items, so the loop above really compared
  // something.
  EXPECT_TRUE(ReadLibraryItemsAnswer(items[0], taken));
  EXPECT_EQ(taken.size(), 7u);

  const std::string results[] = {
      R"({"results":[{"name":"r.txt","path":"Z:\\r.txt","size":5000000000,"mtime":1.5},{},{"size":"1","mtime":null}]})",
      R"({"results":[{"name":"r.txt","paths":5}]})",
      R"({"results":[[]]})",
  };
  for (const auto& c : results) {
    SCOPED_TRACE(c);
    std::optional<TResultFiles> ref = ReferenceResults(c);
    TResultFiles fast;
    if (!ReadResultFilesAnswer(c, fast)) continue;
    ASSERT_TRUE(ref.has_value());
    ASSERT_EQ(fast.size(), ref->size());
    for (size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].Name, (*ref)[i].Name);
      EXPECT_EQ(fast[i].Path, (*ref)[i].Path);
      EXPECT_EQ(fast[i].Size, (*ref)[i].Size);
      EXPECT_TRUE(SameDouble(fast[i].MTime, (*ref)[i].MTime));
    }
  }
  TResultFiles r;
  EXPECT_TRUE(ReadResultFilesAnswer(results[1], r));  // "paths" means nothing to a result file
  // An array inside "results" is not a record, so this answer is refused.
  EXPECT_FALSE(ReadResultFilesAnswer(results[2], r));
}

// Answers that hold a few small records and much else: the readers make room
// for what the answer holds, not for what its size would hold in records.
TEST(EventReader, RoomFollowsTheAnswer) {
  // Each reader reports its record count and first name, so the same check runs for all five
  // readers.
  struct TReader {
    const char* What;
    const char* Key;
    // The records read, and the first one's name.
    std::function<bool(const std::string&, size_t&, std::wstring&)> Read;
  };
  const TReader readers[] = {
      {"hit entries", "results", [](const std::string& b, size_t& n, std::wstring& first) {
         TListEntries e;
         if (!ReadHitEntriesAnswer(b, e)) return false;
         n = e.size();
         first = n ? e.WideName(0) : L"";
         return true;
       }},
      {"hits", "results", [](const std::string& b, size_t& n, std::wstring& first) {
         THitsAnswer a;
         if (!ReadHitsAnswer(b, a)) return false;
         n = a.Hits.size();
         first = n ? a.Hits[0].Name : L"";
         return true;
       }},
      {"result files", "results", [](const std::string& b, size_t& n, std::wstring& first) {
         TResultFiles r;
         if (!ReadResultFilesAnswer(b, r)) return false;
         n = r.size();
         first = n ? r[0].Name : L"";
         return true;
       }},
      {"library entries", "items", [](const std::string& b, size_t& n, std::wstring& first) {
         TListEntries e;
         if (!ReadLibraryEntriesAnswer(b, e)) return false;
         n = e.size();
         first = n ? e.WideName(0) : L"";
         return true;
       }},
      {"library items", "items", [](const std::string& b, size_t& n, std::wstring& first) {
         TLibraryItems r;
         if (!ReadLibraryItemsAnswer(b, r)) return false;
         n = r.size();
         first = n ? r[0].Name : L"";
         return true;
       }},
  };
  struct TShape {
    const char* What;
    std::string Record;
    size_t Count;
    std::wstring Name;
    char Pad;  // fills a text member of 16 MB after the array
  };
  // Pad 'n' fills the note with plain letters, while '{' fills it with braces, which the readers
  // must not take for records when making room.
  const TShape shapes[] = {
      {"empty records, then a big member", "{}", 100, L"", 'n'},
      {"one-letter names, then a big member", R"({"name":"a"})", 100, L"a", 'n'},
      {"one record in a body of braces", R"({"name":"a.txt"})", 1, L"a.txt", '{'},
      {"empty records, then a body of braces", "{}", 100, L"", '{'},
  };
  for (const TShape& s : shapes) {
    for (const char* key : {"results", "items"}) {
      std::string body = std::string("{\"") + key + "\":[";
      for (size_t i = 0; i < s.Count; ++i) body += (i ? "," : "") + s.Record;
      // 16u << 20 is 16 MiB of pad, so each body is about 16 MB while its records are at most 100
      // small ones.
      body += R"(],"note":")" + std::string(16u << 20, s.Pad) + "\"}";
      for (const TReader& r : readers) {
        // Readers are matched to the key they read, so "results" bodies go to three readers and
        // "items" bodies go to two.
        if (std::strcmp(r.Key, key) != 0) continue;
        SCOPED_TRACE(std::string(s.What) + ", " + r.What);
        bool ok = false;
        size_t n = 0;
        std::wstring first;
        // Only the read is measured; the body already exists before PeakGrowth starts.
        const size_t growth = PeakGrowth([&] { ok = r.Read(body, n, first); });
        ASSERT_TRUE(ok);
        EXPECT_EQ(n, s.Count);
        EXPECT_EQ(first, s.Name);
        // Room of about twice the answer at most, as reading a long text of
        // it takes anyway: with the answer itself, about three times it.
        EXPECT_LE(growth, body.size() * 9 / 4) << growth / (1 << 20) << " MB";
      }
    }
  }
}

// A big answer of real hits still lists whole, in room of its own size.
TEST(EventReader, ManyRealHitsList) {
  // 330000 records of well over 100 bytes each give a body of tens of megabytes, built in memory
  // before any measuring starts.
  constexpr size_t kHits = 330000;
  std::string body = R"({"search_id":7,"results":[)";
  for (size_t i = 0; i < kHits; ++i) {
    const std::string n = "Dokument " + std::to_string(i) + ".pdf";
    body += (i ? R"(,{"name":")" : R"({"name":")") + n + R"(","path":"Z:\\archiv\\ordner\\)" + n +
            R"(","score":0.5,"page":3,"mtime":1700000000.5,"paths":["Z:\\alt\\)" + n + R"("]})";
  }
  body += R"(],"total":330000})";
  TListEntries e;
  bool ok = false;
  // The listing reader alone is measured, and its peak must stay within the body's own size.
  const size_t growth = PeakGrowth([&] { ok = ReadHitEntriesAnswer(body, e); });
  ASSERT_TRUE(ok);
  ASSERT_EQ(e.size(), kHits);
  EXPECT_EQ(e.WideName(0), L"Dokument 0.pdf");
  EXPECT_EQ(e.WideName(kHits - 1), L"Dokument 329999.pdf");
  EXPECT_EQ(e[kHits - 1].MTime, 1700000000.5);
  EXPECT_LE(growth, body.size()) << growth / (1 << 20) << " MB for " << body.size() / (1 << 20) << " MB";

  THitsAnswer a;
  // The full records are checked but not measured: the last one's path and its single "paths"
  // entry, read into OtherPaths.
  ASSERT_TRUE(ReadHitsAnswer(body, a));
  ASSERT_EQ(a.Hits.size(), kHits);
  EXPECT_EQ(a.Hits[kHits - 1].Path, L"Z:\\archiv\\ordner\\Dokument 329999.pdf");
  EXPECT_EQ(a.Hits[kHits - 1].OtherPaths, L"Z:\\alt\\Dokument 329999.pdf");
}

}  // namespace
