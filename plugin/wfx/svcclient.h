// The plug-in's one client of the service interface (HTTP with JSON bodies), the
// start of the service program, and the records the route methods read.
#pragma once
#include <windows.h>

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using TJson = nlohmann::json;  // the parsed answers; json.h has the readers
using TStringList = std::vector<std::string>;  // entries are UTF-8

// What a listing keeps of the hits or library entries that it hands out: all
// names in one block, as the answer's UTF-8, and one fixed record per entry.
// The readers that fill it check the whole answer as for the full records;
// they only keep less. Names become UTF-16 only as they are handed out.
struct TListEntry {
  static constexpr uint32_t kFolderBit = 0x80000000u;
  uint32_t NameAt = 0;     // bytes into the block
  uint32_t NameBytes = 0;  // the top bit is the folder flag
  int64_t Size = 0;
  double MTime = 0;
  bool IsDir() const { return (NameBytes & kFolderBit) != 0; }
  uint32_t NameLength() const { return NameBytes & ~kFolderBit; }
  void SetFolder(bool Folder) { NameBytes = Folder ? NameBytes | kFolderBit : NameBytes & ~kFolderBit; }
};

class TListEntries {
 public:
  size_t size() const { return FEntries.size(); }
  bool empty() const { return FEntries.empty(); }
  const TListEntry& operator[](size_t I) const { return FEntries[I]; }
  std::string_view Name(size_t I) const {  // UTF-8
    return std::string_view(FNames.data() + FEntries[I].NameAt, FEntries[I].NameLength());
  }
  std::wstring WideName(size_t I) const;
  void clear() {
    FEntries.clear();
    FNames.clear();
  }
  void Reserve(size_t Entries, size_t NameBytes = 0) {
    FEntries.reserve(Entries);
    FNames.reserve(NameBytes);
  }
  size_t NameBytes() const { return FNames.size(); }
  void Add(std::wstring_view Name, int64_t Size, double MTime, bool Folder);
  // For readers that fill an entry member by member: a new entry with an
  // empty name, and the (replaced) name of the last entry.
  TListEntry& Begin() {
    FEntries.push_back(TListEntry{static_cast<uint32_t>(FNames.size())});
    return FEntries.back();
  }
  TListEntry& Last() { return FEntries.back(); }
  void SetLastName(std::string_view Utf8) {
    TListEntry& e = FEntries.back();
    FNames.resize(e.NameAt);  // the last entry's name is always last in the block
    FNames.append(Utf8);
    e.NameBytes = static_cast<uint32_t>(Utf8.size()) | (e.NameBytes & TListEntry::kFolderBit);
  }
  // Gives back what growing left unused, when that is much.
  void Trim() {
    if (FEntries.capacity() - FEntries.size() > FEntries.size() / 4 + 16) FEntries.shrink_to_fit();
    if (FNames.capacity() - FNames.size() > FNames.size() / 4 + 64) FNames.shrink_to_fit();
  }

 private:
  std::vector<TListEntry> FEntries;
  std::string FNames;
};

struct TSearchHit {
  std::wstring Name;
  std::wstring Path;
  std::wstring Snippet;
  std::wstring Version;
  std::wstring DocType;
  double Score = 0;
  int32_t Page = 0;
  double MTime = 0;
  bool Confidential = false;
  int32_t Copies = 1;
  std::wstring OtherPaths;
};

struct TPromptInfo {
  std::wstring Name;
  std::wstring Description;
  std::wstring Kind = L"generic";
  int32_t MinFiles = 1;
  int32_t MaxFiles = 10;
};

struct TRecentSearch {
  std::wstring Name;
  int64_t Id = 0;
};

struct TResultFile {
  std::wstring Name;
  std::wstring Path;
  int64_t Size = 0;
  double MTime = 0;
};

struct TLibraryItem {
  std::wstring Name;
  std::wstring Source;
  bool IsDir = false;
  int64_t Size = 0;
  double MTime = 0;
};

using TSearchHits = std::vector<TSearchHit>;
using TPromptInfos = std::vector<TPromptInfo>;
using TRecentSearches = std::vector<TRecentSearch>;
using TResultFiles = std::vector<TResultFile>;
using TLibraryItems = std::vector<TLibraryItem>;

// The text of the last failed request, kept for each calling thread: a host
// may run requests on two threads at once, and each must report its own. The
// text of a thread that has ended is dropped when a new thread's text comes.
class TFailureText {
 public:
  TFailureText& operator=(const std::wstring& Text);
  void clear() noexcept;
  bool empty() const { return Get().empty(); }
  // The calling thread's text; empty when that thread saw no failure.
  std::wstring Get() const;
  // Threads that hold a text (for tests).
  size_t Count() const;

 private:
  struct TEntry {
    DWORD Thread;
    uint64_t Created;  // the thread's creation time: an id is used again later
    std::wstring Text;
  };
  mutable std::mutex FLock;
  std::vector<TEntry> FTexts;
};

class TServiceClient {
 public:
  static constexpr uint64_t COOLDOWN_MS = 60000;
  static constexpr uint64_t WAIT_MS = 25000;

  // Create: reads "url" and "exe" of section "service" when the ini file exists.
  explicit TServiceClient(const std::string& AIniFile);

  bool Ping();
  bool LaunchService();
  bool Get(const std::string& Route, std::optional<TJson>& Data);
  bool Post(const std::string& Route, const std::string& Body, std::optional<TJson>& Data);

  bool Search(const std::wstring& Query, const std::wstring& SearchMode, int32_t MinSimilarityPercent,
              int32_t Limit, const std::wstring& ScopeJson, bool Recursive, int64_t& SearchId,
              std::wstring& SearchName, TSearchHits& Hits);
  bool SearchResults(int64_t SearchId, TSearchHits& Hits);
  bool RecentSearches(TRecentSearches& Items);
  bool DeleteSearch(int64_t SearchId);
  bool Prompts(TPromptInfos& Items);
  bool CreateJob(const std::wstring& PromptName, const std::wstring& Classification,
                 const TStringList& Files, int64_t& JobId, std::wstring& Status);
  bool JobStatus(int64_t JobId, std::wstring& Status, std::wstring& Message_,
                 std::wstring& ResultPath, int64_t& Tokens);
  bool ConfirmJob(int64_t JobId);
  bool CancelJob(int64_t JobId);
  bool PromptResults(const std::wstring& PromptName, const std::wstring& Classification,
                     TResultFiles& Items);
  bool DeletePromptResult(const std::wstring& PromptName, const std::wstring& Classification,
                          const std::wstring& FileName);
  bool OpenDocument(const std::wstring& APath, int32_t Page);
  bool LibraryList(const std::wstring& VirtualPath, TLibraryItems& Items);
  // The same two answers, read as strictly, kept as a listing keeps them:
  // hits as files of size 0 with their name and time.
  bool SearchResults(int64_t SearchId, TListEntries& Entries);
  bool LibraryList(const std::wstring& VirtualPath, TListEntries& Entries);
  bool LibraryResolve(const std::wstring& VirtualPath, std::wstring& Source);
  bool LibraryAddFolder(const std::wstring& VirtualPath);
  bool LibraryAddFiles(const TStringList& LocalFiles, const TStringList& RemoteFiles);
  bool LibraryRemoveFolder(const std::wstring& VirtualPath);
  bool LibraryRemoveFile(const std::wstring& VirtualPath);

  bool EnsureRunning();

  const std::string& BaseUrl() const { return FBaseUrl; }
  // Why the calling thread's last request failed.
  std::wstring LastError() const { return FLastError.Get(); }
  const std::wstring& ExePath() const { return FExePath; }
  const std::wstring& IniPath() const { return FIniPath; }
  bool StartFailed() const { return FStartFailed; }

 private:
  enum class TVerb { Get, Post };
  // One request on the transport with its status rules. True with the answer
  // bytes in Answer when there is an answer to read. A status of 400 or more
  // is a failure unless AcceptRefusal (Post's own rule).
  bool Exchange(TVerb Verb, const std::string& Route, const std::string& Body, bool AcceptRefusal,
                std::string& Answer);
  // A route: Exchange, then Read on the parsed answer (any JSON value). Read
  // returns the route's result and may throw for an answer it cannot use.
  bool Request(TVerb Verb, const std::string& Route, const std::string& Body,
               const std::function<bool(const TJson&)>& Read);
  // A route whose reader takes the answer bytes themselves.
  bool RequestBytes(TVerb Verb, const std::string& Route, const std::string& Body,
                    const std::function<bool(const std::string&)>& Read) noexcept;
  // The one place where a failed request's text is written; always false.
  bool Fail(const std::wstring& Text);
  // The same for the guard's handlers, where making or keeping the text may
  // itself run out of memory: then the text stays empty and nothing leaves.
  template <class F>
  bool FailQuietly(F Text) noexcept {
    try {
      return Fail(Text());
    } catch (...) {
      FLastError.clear();
      return false;
    }
  }
  // POST whose answer is read only for one Boolean member.
  bool PostForFlag(const std::string& Route, const std::string& Body, const char* Member);

  std::string FBaseUrl;
  std::wstring FExePath;
  std::wstring FIniPath;
  std::atomic<uint64_t> FLastStart{0};
  std::atomic<bool> FStartFailed{false};
  TFailureText FLastError;
  std::wstring FStartError;  // why the last failed start failed
  // One start attempt at a time; a second thread waits for its outcome.
  std::mutex FStartLock;
};

// Module operations, used by the route methods and by tests. The JSON
// escaper and readers are those of json.h.
std::string UrlEncodeSegment(const std::wstring& S);
std::wstring LocalizedValue(const std::wstring& Key, const std::wstring& Token,
                            const std::wstring& Value);
// The plug-in's folder with its trailing separator (ThisModuleFolder).
std::wstring ModuleDir();

// Seams for tests: the tick counter, sleeping and process creation.
struct TServiceSeams {
  uint64_t (*TickCount)() = nullptr;
  void (*SleepMs)(DWORD) = nullptr;
  // Creates the service process; returns false with the system error code.
  bool (*StartProcess)(const std::wstring& CommandLine, const std::wstring& CurrentDir,
                       DWORD& Error) = nullptr;
};
// Replaces the seams (null members keep the real ones); returns the previous set.
TServiceSeams SetServiceSeams(const TServiceSeams& Seams);
// Sleeps through the seam, so that tests count long waits instead of waiting.
void SeamSleep(DWORD Ms);
