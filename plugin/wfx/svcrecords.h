// Readers of the service's answers into the plug-in's records. Plain members
// take their defaults; required arrays and the hits' "paths" make an answer
// malformed when they are unusable.
#pragma once
#include <string>

#include "json.h"
#include "svcclient.h"

// Thrown for an answer that cannot be used; the route becomes a failed request.
struct TMalformed {
  std::wstring What;
};

// Readers on a parsed answer.
const TJson& AnswerObject(const TJson& Data);
// The member Name of Obj, which must be an array of objects.
const TJson& RequiredArray(const TJson& Obj, const char* Name);
TSearchHits ParseHits(const TJson& Arr);  // Arr: a checked array of hit objects
std::wstring JoinOtherPaths(const TJson& O, const std::wstring& MainPath);
TResultFile ReadResultFile(const TJson& O);
TLibraryItem ReadLibraryItem(const TJson& O);
// What a listing keeps of full records.
TListEntries HitEntries(const TSearchHits& Hits);
TListEntries LibraryEntries(const TLibraryItems& Items);
TListEntries ResultEntries(const TResultFiles& Items);

// The answers with a big array, read straight from the bytes into the records
// without a document tree. False when the bytes are not an answer these
// readers can vouch for (not JSON, or malformed): the caller then reads them
// with the readers above, which give the verdict and its text, so both ways
// yield the same records.
struct THitsAnswer {
  TSearchHits Hits;
  int64_t SearchId = 0;  // "search_id"
  std::wstring Name;     // "name"
};
bool ReadHitsAnswer(const std::string& Bytes, THitsAnswer& Out);            // "results"
bool ReadResultFilesAnswer(const std::string& Bytes, TResultFiles& Out);    // "results"
bool ReadLibraryItemsAnswer(const std::string& Bytes, TLibraryItems& Out);  // "items"
// The same answers kept as a listing keeps them. Each takes exactly the
// answers that its full reader above takes, checked member by member as there.
bool ReadHitEntriesAnswer(const std::string& Bytes, TListEntries& Out);      // "results"
// Well-formed UTF-8 (as the readers keep it) to UTF-16 at Out, which has room
// for N units; the units written.
size_t Utf8ToUtf16(const char* S, size_t N, wchar_t* Out);
bool ReadLibraryEntriesAnswer(const std::string& Bytes, TListEntries& Out);  // "items"
