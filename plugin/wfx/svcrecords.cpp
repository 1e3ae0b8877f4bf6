// Readers on a parsed answer: the reference for every rule of the records.
#include "svcrecords.h"

#include <cmath>

#include "winutil.h"

namespace {

const TJson* Member(const TJson& Obj, const char* Name) {
  auto it = Obj.find(Name);
  return it == Obj.end() ? nullptr : &*it;
}

// One element of a hit's "paths" as text: strings as they are, booleans as true or false, and
// integers and finite floats in their dump form. Null, arrays, objects and non-finite numbers make
// the whole answer malformed.
std::wstring PathElementText(const TJson& e) {
  if (e.is_string()) return Utf8ToWide(e.get_ref<const std::string&>());
  if (e.is_boolean()) return e.get<bool>() ? L"true" : L"false";
  if (e.is_number_integer() || e.is_number_unsigned()) return Utf8ToWide(e.dump());
  if (e.is_number_float() && std::isfinite(e.get<double>())) return Utf8ToWide(e.dump());
  throw TMalformed{L"malformed answer: \"paths\" of a hit holds a value that is not a path"};
}

// Page defaults to 0 and Copies to 1. OtherPaths is read after Path because the main path is left
// out of the join.
TSearchHit ReadHit(const TJson& O) {
  TSearchHit h;
  h.Name = JsonText(O, "name");
  h.Path = JsonText(O, "path");
  h.Snippet = JsonText(O, "snippet");
  h.Version = JsonText(O, "version");
  h.DocType = JsonText(O, "doctype");
  h.Score = JsonDouble(O, "score");
  h.Page = JsonInt32(O, "page", 0);
  h.MTime = JsonDouble(O, "mtime");
  h.Confidential = JsonBool(O, "confidential");
  h.Copies = JsonInt32(O, "copies", 1);
  h.OtherPaths = JoinOtherPaths(O, h.Path);
  return h;
}

}  // namespace

// Only checks the kind; the object itself is handed back unchanged.
const TJson& AnswerObject(const TJson& Data) {
  if (!Data.is_object()) throw TMalformed{L"malformed answer: not a JSON object"};
  return Data;
}

// Every element is checked here, so ParseHits and the single-record readers can take each element
// for an object.
const TJson& RequiredArray(const TJson& Obj, const char* Name) {
  const TJson* v = Member(Obj, Name);
  std::wstring name = Utf8ToWide(Name);
  if (!v) throw TMalformed{L"malformed answer: \"" + name + L"\" is missing"};
  if (!v->is_array()) throw TMalformed{L"malformed answer: \"" + name + L"\" is not an array"};
  for (const TJson& e : *v)
    if (!e.is_object())
      throw TMalformed{L"malformed answer: \"" + name + L"\" holds an element that is not an object"};
  return *v;
}

// Joins the remaining paths with "; ", skipping every element equal to MainPath, duplicates
// included. For example, ["a","b","a"] with MainPath "a" gives "b". A missing "paths" gives an
// empty text, while a present non-array throws.
std::wstring JoinOtherPaths(const TJson& O, const std::wstring& MainPath) {
  std::wstring out;
  const TJson* paths = Member(O, "paths");
  if (!paths) return out;
  if (!paths->is_array()) throw TMalformed{L"malformed answer: \"paths\" of a hit is not an array"};
  for (const TJson& e : *paths) {
    std::wstring p = PathElementText(e);
    if (p == MainPath) continue;
    if (!out.empty()) out += L"; ";
    out += p;
  }
  return out;
}

// Arr must come from RequiredArray. Room for all hits is made once, before reading.
TSearchHits ParseHits(const TJson& Arr) {
  TSearchHits hits;
  hits.reserve(Arr.size());
  for (const TJson& o : Arr) hits.push_back(ReadHit(o));
  return hits;
}

TResultFile ReadResultFile(const TJson& o) {
  return TResultFile{JsonText(o, "name"), JsonText(o, "path"), JsonInt64(o, "size"),
                     JsonDouble(o, "mtime")};
}

// IsDir is true only when "type" is exactly the text "folder"; a missing or non-text type gives
// false.
TLibraryItem ReadLibraryItem(const TJson& o) {
  const TJson* type = Member(o, "type");
  return TLibraryItem{JsonText(o, "name"), JsonText(o, "source"),
                      type && type->is_string() && type->get_ref<const std::string&>() == "folder",
                      JsonInt64(o, "size"), JsonDouble(o, "mtime")};
}

// A listing keeps only a hit's name and mtime; its size is 0 and it is never a folder.
TListEntries HitEntries(const TSearchHits& Hits) {
  TListEntries out;
  out.Reserve(Hits.size());
  for (const TSearchHit& h : Hits) out.Add(h.Name, 0, h.MTime, false);
  return out;
}

TListEntries LibraryEntries(const TLibraryItems& Items) {
  TListEntries out;
  out.Reserve(Items.size());
  for (const TLibraryItem& it : Items) out.Add(it.Name, it.Size, it.MTime, it.IsDir);
  return out;
}

TListEntries ResultEntries(const TResultFiles& Items) {
  TListEntries out;
  out.Reserve(Items.size());
  for (const TResultFile& r : Items) out.Add(r.Name, r.Size, r.MTime, false);
  return out;
}
