// Route methods of TServiceClient: each is its request plus its reader.
#include <cstdint>
#include <utility>

#include "json.h"
#include "svcclient.h"
#include "svcrecords.h"
#include "winutil.h"

namespace {

// ---- request bodies

std::string Num(int64_t V) { return std::to_string(V); }

// The escaped path is the whole value of "path", with no quotes added here, so JsonEscape's result
// has to be a complete JSON string.
std::string PathBody(const std::wstring& VirtualPath) {
  return "{\"path\":" + JsonEscape(VirtualPath) + "}";
}

// Builds a JSON array of strings from UTF-8 items, widening each one for JsonEscape. An empty list
// gives "[]", and {"a","b"} gives ["a","b"] with each item escaped.
std::string TextArray(const TStringList& List) {
  std::string out = "[";
  for (size_t i = 0; i < List.size(); ++i) {
    if (i) out += ",";
    out += JsonEscape(Utf8ToWide(List[i]));
  }
  return out + "]";
}

// True for an empty string as well as for one made only of spaces, tabs and line breaks, so "\r\n"
// counts as blank.
bool IsBlank(const std::string& Bytes) {
  return Bytes.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The answer as a document, for the readers of svcrecords.cpp; the bytes are not blank.
TJson Document(const std::string& Bytes) {
  // A parse failure throws TMalformed. RequestBytes catches it, records its text through
  // FailQuietly and returns false.
  std::optional<TJson> data = ParseUtf8Json(Bytes);
  if (!data) throw TMalformed{L"malformed answer: empty"};
  return std::move(*data);
}

// One record per element of a required object array.
template <class Rec, class F>
std::vector<Rec> ReadArray(const TJson& Obj, const char* Name, F ReadOne) {
  // An empty array yields an empty vector. What a missing or non-array member does is up to
  // RequiredArray.
  std::vector<Rec> out;
  for (const TJson& e : RequiredArray(Obj, Name)) out.push_back(ReadOne(e));
  return out;
}

}  // namespace

// ---- the helpers behind every route

bool TServiceClient::Request(TVerb Verb, const std::string& Route, const std::string& Body,
                             const std::function<bool(const TJson&)>& Read) {
  // Bytes that do not parse as JSON return false without calling Read and without throwing, so no
  // TMalformed text is recorded on this path.
  return RequestBytes(Verb, Route, Body, [&](const std::string& Bytes) {
    std::optional<TJson> data = ParseUtf8Json(Bytes);
    return data && Read(*data);
  });
}

// No exception leaves here: the handlers themselves may run out of memory
// while they write down the reason, and then leave the reason empty.
bool TServiceClient::RequestBytes(TVerb Verb, const std::string& Route, const std::string& Body,
                                  const std::function<bool(const std::string&)>& Read) noexcept {
  // The exchange, the blank test and the reader all run inside the try, so any throw from them
  // becomes a false result.
  try {
    std::string answer;
    // A failed exchange is passed on as false; only a successful one fills answer.
    if (!Exchange(Verb, Route, Body, false, answer)) return false;
    // No answer to read; the transport's rules say what FLastError holds.
    if (IsBlank(answer)) return false;
    // The reader's own verdict is the route's result, and the reader may also throw TMalformed.
    return Read(answer);
  } catch (const TMalformed& m) {
    // TMalformed carries a ready message, which is used as it stands.
    return FailQuietly([&] { return m.What; });
  } catch (const std::exception& e) {
    // Other standard exceptions give their UTF-8 what() text, widened and prefixed.
    return FailQuietly([&] { return L"could not read the answer: " + Utf8ToWide(e.what()); });
  } catch (...) {
    return FailQuietly([] { return std::wstring(L"could not read the answer"); });
  }
}

// Serves the routes whose answer is read as an object with one boolean member. The route succeeds
// only when that member is true, so DeleteSearch answered with {"removed":false} returns false.
bool TServiceClient::PostForFlag(const std::string& Route, const std::string& Body,
                                 const char* Name) {
  return Request(TVerb::Post, Route, Body,
                 [&](const TJson& a) { return JsonBool(AnswerObject(a), Name); });
}

// ---- routes

bool TServiceClient::Search(const std::wstring& Query, const std::wstring& SearchMode,
                            int32_t MinSimilarityPercent, int32_t Limit,
                            const std::wstring& ScopeJson, bool Recursive, int64_t& SearchId,
                            std::wstring& SearchName, TSearchHits& Hits) {
  // The outputs are cleared first, so any failure leaves SearchId at 0 and both containers empty.
  SearchId = 0;
  SearchName.clear();
  Hits.clear();
  // Example: query "cats", mode "exact", MinSimilarityPercent 70, no scope and limit 50 give
  // {"query":"cats","mode":"exact","min_similarity_percent":70,"limit":50}.
  std::string body = "{\"query\":" + JsonEscape(Query) + ",\"mode\":" + JsonEscape(SearchMode);
  // A negative percent leaves the member out, while 0 is still sent.
  if (MinSimilarityPercent >= 0) body += ",\"min_similarity_percent\":" + Num(MinSimilarityPercent);
  // ScopeJson is already JSON and goes in unescaped. An empty scope or the literal null leaves out
  // both folders and recursive, so Recursive matters only when a scope is given.
  if (!ScopeJson.empty() && ScopeJson != L"null")
    body += ",\"folders\":" + WideToUtf8(ScopeJson) + ",\"recursive\":" + (Recursive ? "true" : "false");
  body += ",\"limit\":" + Num(Limit) + "}";
  // RequestBytes is used rather than Request so the raw bytes reach ReadHitsAnswer before any
  // general JSON parse.
  return RequestBytes(TVerb::Post, "/search", body, [&](const std::string& Bytes) {
    THitsAnswer a;
    // When the direct reader declines, the answer is parsed as a whole document and read member by
    // member.
    if (!ReadHitsAnswer(Bytes, a)) {
      const TJson data = Document(Bytes);
      const TJson& o = AnswerObject(data);
      a.Hits = ParseHits(RequiredArray(o, "results"));
      a.SearchId = JsonInt64(o, "search_id");
      a.Name = JsonText(o, "name");
    }
    // The outputs are set only after the whole answer has been read, so a throw inside the reader
    // leaves them as cleared above.
    SearchId = a.SearchId;
    SearchName = std::move(a.Name);
    Hits = std::move(a.Hits);
    return true;
  });
}

// Reads the same two ways as Search, but takes only the results array; search_id and name are not
// read.
bool TServiceClient::SearchResults(int64_t SearchId, TSearchHits& Hits) {
  Hits.clear();
  return RequestBytes(TVerb::Get, "/search/" + Num(SearchId) + "/results", "",
                      [&](const std::string& Bytes) {
                        THitsAnswer a;
                        if (!ReadHitsAnswer(Bytes, a))
                          a.Hits = ParseHits(RequiredArray(AnswerObject(Document(Bytes)), "results"));
                        Hits = std::move(a.Hits);
                        return true;
                      });
}

// This overload gives the hits as list entries, either straight from ReadHitEntriesAnswer or by
// converting parsed hits with HitEntries.
bool TServiceClient::SearchResults(int64_t SearchId, TListEntries& Entries) {
  Entries.clear();
  return RequestBytes(TVerb::Get, "/search/" + Num(SearchId) + "/results", "",
                      [&](const std::string& Bytes) {
                        TListEntries entries;
                        if (!ReadHitEntriesAnswer(Bytes, entries))
                          entries = HitEntries(ParseHits(RequiredArray(AnswerObject(Document(Bytes)), "results")));
                        // The entries are built in a local first, so a reader that throws halfway
                        // leaves Entries empty.
                        Entries = std::move(entries);
                        return true;
                      });
}

bool TServiceClient::RecentSearches(TRecentSearches& Items) {
  Items.clear();
  return Request(TVerb::Get, "/searches", "", [&](const TJson& a) {
    // Each element of "searches" gives its name and id, in that order.
    Items = ReadArray<TRecentSearch>(AnswerObject(a), "searches", [](const TJson& o) {
      return TRecentSearch{JsonText(o, "name"), JsonInt64(o, "id")};
    });
    return true;
  });
}

bool TServiceClient::DeleteSearch(int64_t SearchId) {
  // The id travels in the body, not in the route. Success means the answer's removed flag is true.
  return PostForFlag("/searches/delete", "{\"id\":" + Num(SearchId) + "}", "removed");
}

bool TServiceClient::Prompts(TPromptInfos& Items) {
  Items.clear();
  return Request(TVerb::Get, "/prompts", "", [&](const TJson& a) {
    // Each element of "prompts" gives name, description, kind, min_files and max_files in that
    // order. The extra arguments L"generic", 1 and 10 go to the readers of the last three.
    Items = ReadArray<TPromptInfo>(AnswerObject(a), "prompts", [](const TJson& o) {
      return TPromptInfo{JsonText(o, "name"), JsonText(o, "description"),
                         JsonText(o, "kind", L"generic"), JsonInt32(o, "min_files", 1),
                         JsonInt32(o, "max_files", 10)};
    });
    return true;
  });
}

bool TServiceClient::CreateJob(const std::wstring& PromptName, const std::wstring& Classification,
                               const TStringList& Files, int64_t& JobId, std::wstring& Status) {
  JobId = 0;
  Status.clear();
  // Files are UTF-8 and are widened by TextArray before escaping.
  std::string body = "{\"prompt\":" + JsonEscape(PromptName) +
                     ",\"classification\":" + JsonEscape(Classification) +
                     ",\"files\":" + TextArray(Files) + "}";
  return Request(TVerb::Post, "/jobs", body, [&](const TJson& data) {
    const TJson& a = AnswerObject(data);
    JobId = JsonInt64(a, "id");
    Status = JsonText(a, "status");
    // A status of "error" hands the answer's message to Fail, and Fail's result becomes the
    // route's result. JobId and Status stay set either way, so
    // {"id":7,"status":"error","message":"busy"} leaves JobId at 7.
    return Status != L"error" || Fail(JsonText(a, "message"));
  });
}

bool TServiceClient::JobStatus(int64_t JobId, std::wstring& Status, std::wstring& Message_,
                               std::wstring& ResultPath, int64_t& Tokens) {
  // The four outputs are cleared first. Once the answer parses, the call succeeds whatever the
  // job's state is, so that state is known only from Status.
  Status.clear();
  Message_.clear();
  ResultPath.clear();
  Tokens = 0;
  return Request(TVerb::Get, "/jobs/" + Num(JobId), "", [&](const TJson& data) {
    const TJson& a = AnswerObject(data);
    Status = JsonText(a, "status");
    Message_ = JsonText(a, "message");
    ResultPath = JsonText(a, "result_path");
    // Tokens come from the member estimated_tokens.
    Tokens = JsonInt64(a, "estimated_tokens");
    return true;
  });
}

bool TServiceClient::ConfirmJob(int64_t JobId) {
  // Both job actions post an empty object and succeed only on their flag: confirmed here,
  // cancelled below.
  return PostForFlag("/jobs/" + Num(JobId) + "/confirm", "{}", "confirmed");
}

bool TServiceClient::CancelJob(int64_t JobId) {
  return PostForFlag("/jobs/" + Num(JobId) + "/cancel", "{}", "cancelled");
}

bool TServiceClient::PromptResults(const std::wstring& PromptName,
                                   const std::wstring& Classification, TResultFiles& Items) {
  Items.clear();
  // Prompt name and classification are encoded as URL parts, the classification as a query
  // parameter: /prompts/<name>/results?classification=<class>.
  const std::string route = "/prompts/" + UrlEncodeSegment(PromptName) +
                            "/results?classification=" + UrlEncodeSegment(Classification);
  return RequestBytes(TVerb::Get, route, "", [&](const std::string& Bytes) {
    TResultFiles items;
    if (!ReadResultFilesAnswer(Bytes, items))
      items = ReadArray<TResultFile>(AnswerObject(Document(Bytes)), "results", ReadResultFile);
    Items = std::move(items);
    return true;
  });
}

bool TServiceClient::DeletePromptResult(const std::wstring& PromptName,
                                        const std::wstring& Classification,
                                        const std::wstring& FileName) {
  // The prompt goes in the route, and the file name and classification go in the body.
  return PostForFlag("/prompts/" + UrlEncodeSegment(PromptName) + "/results/delete",
                     "{\"name\":" + JsonEscape(FileName) +
                         ",\"classification\":" + JsonEscape(Classification) + "}",
                     "removed");
}

bool TServiceClient::OpenDocument(const std::wstring& APath, int32_t Page) {
  std::string body = "{\"path\":" + JsonEscape(APath);
  // A Page of 0 or below leaves "page" out, while Page 3 gives {"path":"...","page":3}.
  if (Page > 0) body += ",\"page\":" + Num(Page);
  return PostForFlag("/open", body + "}", "opened");
}

bool TServiceClient::LibraryList(const std::wstring& VirtualPath, TLibraryItems& Items) {
  Items.clear();
  // The virtual path goes in a POST body rather than the route, so it needs no URL encoding.
  return RequestBytes(TVerb::Post, "/library/list", PathBody(VirtualPath), [&](const std::string& Bytes) {
    TLibraryItems items;
    if (!ReadLibraryItemsAnswer(Bytes, items))
      items = ReadArray<TLibraryItem>(AnswerObject(Document(Bytes)), "items", ReadLibraryItem);
    Items = std::move(items);
    return true;
  });
}

bool TServiceClient::LibraryList(const std::wstring& VirtualPath, TListEntries& Entries) {
  Entries.clear();
  // This overload gives list entries: ReadLibraryEntriesAnswer is tried first, else the items are
  // read and converted with LibraryEntries.
  return RequestBytes(TVerb::Post, "/library/list", PathBody(VirtualPath), [&](const std::string& Bytes) {
    TListEntries entries;
    if (!ReadLibraryEntriesAnswer(Bytes, entries))
      entries = LibraryEntries(ReadArray<TLibraryItem>(AnswerObject(Document(Bytes)), "items", ReadLibraryItem));
    Entries = std::move(entries);
    return true;
  });
}

bool TServiceClient::LibraryResolve(const std::wstring& VirtualPath, std::wstring& Source) {
  Source.clear();
  return Request(TVerb::Post, "/library/resolve", PathBody(VirtualPath), [&](const TJson& a) {
    Source = JsonText(AnswerObject(a), "source");
    // An answer without a source, or with an empty one, counts as a failure.
    return !Source.empty();
  });
}

bool TServiceClient::LibraryAddFolder(const std::wstring& VirtualPath) {
  // The answer's content is ignored, so any non-blank answer that parses counts as success.
  return Request(TVerb::Post, "/library/folders", PathBody(VirtualPath),
                 [](const TJson&) { return true; });
}

bool TServiceClient::LibraryAddFiles(const TStringList& LocalFiles, const TStringList& RemoteFiles) {
  // The two lists are paired by index. An empty or uneven pair returns false before any request is
  // made.
  if (LocalFiles.empty() || LocalFiles.size() != RemoteFiles.size()) return false;
  std::string body = "{\"items\":[";
  for (size_t i = 0; i < LocalFiles.size(); ++i) {
    if (i) body += ",";
    // RemoteFiles[i] becomes the library path and LocalFiles[i] its source, both widened from
    // UTF-8.
    body += "{\"path\":" + JsonEscape(Utf8ToWide(RemoteFiles[i])) +
            ",\"source\":" + JsonEscape(Utf8ToWide(LocalFiles[i])) + "}";
  }
  body += "]}";
  return Request(TVerb::Post, "/library/files", body, [](const TJson&) { return true; });
}

bool TServiceClient::LibraryRemoveFolder(const std::wstring& VirtualPath) {
  // Removing a folder or a file succeeds only when the answer's removed flag is true.
  return PostForFlag("/library/folders/delete", PathBody(VirtualPath), "removed");
}

bool TServiceClient::LibraryRemoveFile(const std::wstring& VirtualPath) {
  return PostForFlag("/library/files/delete", PathBody(VirtualPath), "removed");
}
