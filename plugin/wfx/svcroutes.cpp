// Route methods of TServiceClient and the readers of their answers.
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "json.h"
#include "svcclient.h"
#include "winutil.h"

namespace {

// Thrown by the readers for an answer that cannot be used; caught in each
// route method and turned into a failed request.
struct TMalformed {
  std::wstring What;
};

// ---- plain members: a missing member or one of another JSON type gives the default

const TJson* Member(const TJson& Obj, const char* Name) {
  auto it = Obj.find(Name);
  return it == Obj.end() ? nullptr : &*it;
}

bool ReadBool(const TJson& Obj, const char* Name, bool Default = false) { return JsonBool(Obj, Name, Default); }
double ReadDouble(const TJson& Obj, const char* Name, double Default = 0) { return JsonDouble(Obj, Name, Default); }
int32_t ReadInt32(const TJson& Obj, const char* Name, int32_t Default) { return JsonInt32(Obj, Name, Default); }
int64_t ReadInt64(const TJson& Obj, const char* Name, int64_t Default = 0) { return JsonInt64(Obj, Name, Default); }
std::wstring ReadText(const TJson& Obj, const char* Name, const std::wstring& Default = L"") {
  return JsonText(Obj, Name, Default);
}

// ---- required parts of an answer

const TJson& AnswerObject(const std::optional<TJson>& Data) {
  if (!Data || !Data->is_object()) throw TMalformed{L"malformed answer: not a JSON object"};
  return *Data;
}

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

// One record per element of a required object array.
template <class Rec, class F>
std::vector<Rec> ReadArray(const TJson& Obj, const char* Name, F ReadOne) {
  std::vector<Rec> out;
  for (const TJson& e : RequiredArray(Obj, Name)) out.push_back(ReadOne(e));
  return out;
}

// ---- hits

std::wstring PathElementText(const TJson& e) {
  if (e.is_string()) return Utf8ToWide(e.get_ref<const std::string&>());
  if (e.is_boolean()) return e.get<bool>() ? L"true" : L"false";
  if (e.is_number_integer() || e.is_number_unsigned()) return Utf8ToWide(e.dump());
  if (e.is_number_float() && std::isfinite(e.get<double>())) return Utf8ToWide(e.dump());
  throw TMalformed{L"malformed answer: \"paths\" of a hit holds a value that is not a path"};
}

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

TSearchHit ReadHit(const TJson& O) {
  TSearchHit h;
  h.Name = ReadText(O, "name");
  h.Path = ReadText(O, "path");
  h.Snippet = ReadText(O, "snippet");
  h.Version = ReadText(O, "version");
  h.DocType = ReadText(O, "doctype");
  h.Score = ReadDouble(O, "score");
  h.Page = ReadInt32(O, "page", 0);
  h.MTime = ReadDouble(O, "mtime");
  h.Confidential = ReadBool(O, "confidential");
  h.Copies = ReadInt32(O, "copies", 1);
  h.OtherPaths = JoinOtherPaths(O, h.Path);
  return h;
}

// Arr is an array already checked to hold only objects.
TSearchHits ParseHits(const TJson& Arr) {
  TSearchHits hits;
  hits.reserve(Arr.size());
  for (const TJson& o : Arr) hits.push_back(ReadHit(o));
  return hits;
}

// ---- request bodies

std::string Num(int64_t V) { return std::to_string(V); }

std::string PathBody(const std::wstring& VirtualPath) {
  return "{\"path\":" + JsonEscape(VirtualPath) + "}";
}

std::string TextArray(const TStringList& List) {
  std::string out = "[";
  for (size_t i = 0; i < List.size(); ++i) {
    if (i) out += ",";
    out += JsonEscape(Utf8ToWide(List[i]));
  }
  return out + "]";
}

// Runs one route method's work; every exception ends as a fault text, so no
// exception leaves a method.
template <class F>
bool Guarded(std::wstring& Fault, F Body) noexcept {
  try {
    return Body();
  } catch (const TMalformed& m) {
    Fault = m.What;
  } catch (const std::exception& e) {
    Fault = L"could not read the answer: " + Utf8ToWide(e.what());
  } catch (...) {
    Fault = L"could not read the answer";
  }
  return false;
}

}  // namespace

bool TServiceClient::Malformed(const std::wstring& What) {
  FLastError = What;
  return false;
}

bool TServiceClient::PostForFlag(const std::string& Route, const std::string& Body,
                                 const char* Name) {
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::optional<TJson> data;
    return Post(Route, Body, data) && ReadBool(AnswerObject(data), Name);
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::Search(const std::wstring& Query, const std::wstring& SearchMode,
                            int32_t MinSimilarityPercent, int32_t Limit,
                            const std::wstring& ScopeJson, bool Recursive, int64_t& SearchId,
                            std::wstring& SearchName, TSearchHits& Hits) {
  SearchId = 0;
  SearchName.clear();
  Hits.clear();
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::string body = "{\"query\":" + JsonEscape(Query) + ",\"mode\":" + JsonEscape(SearchMode);
    if (MinSimilarityPercent >= 0) body += ",\"min_similarity_percent\":" + Num(MinSimilarityPercent);
    if (!ScopeJson.empty() && ScopeJson != L"null")
      body += ",\"folders\":" + WideToUtf8(ScopeJson) + ",\"recursive\":" + (Recursive ? "true" : "false");
    body += ",\"limit\":" + Num(Limit) + "}";
    std::optional<TJson> data;
    if (!Post("/search", body, data)) return false;
    const TJson& a = AnswerObject(data);
    TSearchHits hits = ParseHits(RequiredArray(a, "results"));
    SearchId = ReadInt64(a, "search_id");
    SearchName = ReadText(a, "name");
    Hits = std::move(hits);
    return true;
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::SearchResults(int64_t SearchId, TSearchHits& Hits) {
  Hits.clear();
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::optional<TJson> data;
    if (!Get("/search/" + Num(SearchId) + "/results", data)) return false;
    Hits = ParseHits(RequiredArray(AnswerObject(data), "results"));
    return true;
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::RecentSearches(TRecentSearches& Items) {
  Items.clear();
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::optional<TJson> data;
    if (!Get("/searches", data)) return false;
    Items = ReadArray<TRecentSearch>(AnswerObject(data), "searches", [](const TJson& o) {
      return TRecentSearch{ReadText(o, "name"), ReadInt64(o, "id")};
    });
    return true;
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::DeleteSearch(int64_t SearchId) {
  return PostForFlag("/searches/delete", "{\"id\":" + Num(SearchId) + "}", "removed");
}

bool TServiceClient::Prompts(TPromptInfos& Items) {
  Items.clear();
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::optional<TJson> data;
    if (!Get("/prompts", data)) return false;
    Items = ReadArray<TPromptInfo>(AnswerObject(data), "prompts", [](const TJson& o) {
      return TPromptInfo{ReadText(o, "name"), ReadText(o, "description"),
                         ReadText(o, "kind", L"generic"), ReadInt32(o, "min_files", 1),
                         ReadInt32(o, "max_files", 10)};
    });
    return true;
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::CreateJob(const std::wstring& PromptName, const std::wstring& Classification,
                               const TStringList& Files, int64_t& JobId, std::wstring& Status) {
  JobId = 0;
  Status.clear();
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::string body = "{\"prompt\":" + JsonEscape(PromptName) +
                       ",\"classification\":" + JsonEscape(Classification) +
                       ",\"files\":" + TextArray(Files) + "}";
    std::optional<TJson> data;
    if (!Post("/jobs", body, data)) return false;
    const TJson& a = AnswerObject(data);
    JobId = ReadInt64(a, "id");
    Status = ReadText(a, "status");
    if (Status != L"error") return true;
    FLastError = ReadText(a, "message");
    return false;
  });
  if (fault.empty()) return ok;
  JobId = 0;
  Status.clear();
  return Malformed(fault);
}

bool TServiceClient::JobStatus(int64_t JobId, std::wstring& Status, std::wstring& Message_,
                               std::wstring& ResultPath, int64_t& Tokens) {
  Status.clear();
  Message_.clear();
  ResultPath.clear();
  Tokens = 0;
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::optional<TJson> data;
    if (!Get("/jobs/" + Num(JobId), data)) return false;
    const TJson& a = AnswerObject(data);
    Status = ReadText(a, "status");
    Message_ = ReadText(a, "message");
    ResultPath = ReadText(a, "result_path");
    Tokens = ReadInt64(a, "estimated_tokens");
    return true;
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::ConfirmJob(int64_t JobId) {
  return PostForFlag("/jobs/" + Num(JobId) + "/confirm", "{}", "confirmed");
}

bool TServiceClient::CancelJob(int64_t JobId) {
  return PostForFlag("/jobs/" + Num(JobId) + "/cancel", "{}", "cancelled");
}

bool TServiceClient::PromptResults(const std::wstring& PromptName,
                                   const std::wstring& Classification, TResultFiles& Items) {
  Items.clear();
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::optional<TJson> data;
    if (!Get("/prompts/" + UrlEncodeSegment(PromptName) +
                 "/results?classification=" + UrlEncodeSegment(Classification),
             data))
      return false;
    Items = ReadArray<TResultFile>(AnswerObject(data), "results", [](const TJson& o) {
      return TResultFile{ReadText(o, "name"), ReadText(o, "path"), ReadInt64(o, "size"),
                         ReadDouble(o, "mtime")};
    });
    return true;
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::DeletePromptResult(const std::wstring& PromptName,
                                        const std::wstring& Classification,
                                        const std::wstring& FileName) {
  return PostForFlag("/prompts/" + UrlEncodeSegment(PromptName) + "/results/delete",
                     "{\"name\":" + JsonEscape(FileName) +
                         ",\"classification\":" + JsonEscape(Classification) + "}",
                     "removed");
}

bool TServiceClient::OpenDocument(const std::wstring& APath, int32_t Page) {
  std::string body = "{\"path\":" + JsonEscape(APath);
  if (Page > 0) body += ",\"page\":" + Num(Page);
  return PostForFlag("/open", body + "}", "opened");
}

bool TServiceClient::LibraryList(const std::wstring& VirtualPath, TLibraryItems& Items) {
  Items.clear();
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::optional<TJson> data;
    if (!Post("/library/list", PathBody(VirtualPath), data)) return false;
    Items = ReadArray<TLibraryItem>(AnswerObject(data), "items", [](const TJson& o) {
      const TJson* type = Member(o, "type");
      return TLibraryItem{ReadText(o, "name"), ReadText(o, "source"),
                          type && type->is_string() && type->get_ref<const std::string&>() == "folder",
                          ReadInt64(o, "size"), ReadDouble(o, "mtime")};
    });
    return true;
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::LibraryResolve(const std::wstring& VirtualPath, std::wstring& Source) {
  Source.clear();
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::optional<TJson> data;
    if (!Post("/library/resolve", PathBody(VirtualPath), data)) return false;
    Source = ReadText(AnswerObject(data), "source");
    return !Source.empty();
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::LibraryAddFolder(const std::wstring& VirtualPath) {
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::optional<TJson> data;
    return Post("/library/folders", PathBody(VirtualPath), data);
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::LibraryAddFiles(const TStringList& LocalFiles, const TStringList& RemoteFiles) {
  if (LocalFiles.empty() || LocalFiles.size() != RemoteFiles.size()) return false;
  std::wstring fault;
  bool ok = Guarded(fault, [&] {
    std::string body = "{\"items\":[";
    for (size_t i = 0; i < LocalFiles.size(); ++i) {
      if (i) body += ",";
      body += "{\"path\":" + JsonEscape(Utf8ToWide(RemoteFiles[i])) +
              ",\"source\":" + JsonEscape(Utf8ToWide(LocalFiles[i])) + "}";
    }
    body += "]}";
    std::optional<TJson> data;
    return Post("/library/files", body, data);
  });
  return fault.empty() ? ok : Malformed(fault);
}

bool TServiceClient::LibraryRemoveFolder(const std::wstring& VirtualPath) {
  return PostForFlag("/library/folders/delete", PathBody(VirtualPath), "removed");
}

bool TServiceClient::LibraryRemoveFile(const std::wstring& VirtualPath) {
  return PostForFlag("/library/files/delete", PathBody(VirtualPath), "removed");
}
