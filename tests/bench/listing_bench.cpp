// Listing benchmark: how long the real DLL takes to list big folders, next to
// the bare requests that the listing must make (a search folder opened by its
// name: GET "/searches", then GET of its results; a library folder: its POST),
// in the same process against the same service, and the heap that an open find
// handle holds. Prints figures; it is not a test.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <rapidjson/reader.h>

#include "bench_timing.h"
#include "httpclient.h"
#include "sandbox.h"
#include "standin.h"
#include "svcclient.h"
#include "svcrecords.h"
#include "winutil.h"

using nlohmann::json;

namespace {

// Bytes in busy blocks of every heap of the process (HeapWalk): the C
// runtime's allocations of the DLL land in one of them.
size_t HeapBytes() {
  HANDLE heaps[64];
  DWORD n = GetProcessHeaps(64, heaps);
  size_t total = 0;
  for (DWORD i = 0; i < n && i < 64; ++i) {
    PROCESS_HEAP_ENTRY e = {};
    HeapLock(heaps[i]);
    while (HeapWalk(heaps[i], &e))
      if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += e.cbData;
    HeapUnlock(heaps[i]);
  }
  return total;
}

std::string Hits(int n) {
  json arr = json::array();
  for (int i = 0; i < n; ++i)
    arr.push_back({{"name", "Dokument " + std::to_string(i) + ".pdf"},
                   {"path", "Z:\\bibliothek\\offen\\ordner\\Dokument " + std::to_string(i) + ".pdf"},
                   {"snippet", "Ein Ausschnitt aus dem Text, in dem die gesuchten Worte stehen, Nummer " +
                                   std::to_string(i)},
                   {"score", 0.5 + (i % 50) / 100.0}, {"page", i % 30}, {"mtime", 1700000000.0 + i},
                   {"version", "1." + std::to_string(i % 7)}, {"doctype", "pdf"}, {"copies", 1 + i % 3},
                   {"paths", {"Z:\\bibliothek\\offen\\ordner\\Dokument " + std::to_string(i) + ".pdf",
                              "Z:\\archiv\\Dokument " + std::to_string(i) + ".pdf"}}});
  return json{{"results", arr}}.dump();
}

std::string Items(int n) {
  json arr = json::array();
  for (int i = 0; i < n; ++i)
    arr.push_back({{"name", "Datei " + std::to_string(i) + ".txt"}, {"type", i % 10 ? "file" : "folder"},
                   {"size", 1000 + i}, {"mtime", 1700000000.0 + i},
                   {"source", "Z:\\quelle\\Datei " + std::to_string(i) + ".txt"}});
  return json{{"items", arr}}.dump();
}

// The stored searches: twenty others around the three that are listed.
std::string Searches() {
  json arr = json::array();
  for (int i = 1; i <= 20; ++i)
    arr.push_back({{"name", "Suche " + std::to_string(i)}, {"id", i}, {"created", 1700000000.0 + i}});
  for (int i = 0; i < 3; ++i)
    arr.push_back({{"name", "Vertragspr\u00FCfung " + std::to_string(i + 1)}, {"id", 101 + i},
                   {"created", 1700001000.0 + i}});
  return json{{"searches", arr}}.dump();
}

struct TRequest {
  std::string method, route, answer;
  std::string body;  // what a POST sends, as the plug-in sends it
};

bool Bare(const std::string& Url, const TRequest& R, size_t Expected) {
  HttpRequest r;
  r.method = R.method;
  r.url = Url + R.route;
  if (R.method == "POST") {
    r.body = R.body;
    r.headers.push_back({L"Content-Type", L"application/json"});
  }
  HttpResult res = HttpSend(r);
  return res.completed && res.status == 200 && (Expected == 0 || res.body.size() == Expected);
}

}  // namespace

int main() {
  StandinService svc;
  if (!svc.Ok()) {
    printf("the stand-in service did not start\n");
    return 1;
  }
  PluginSandbox box;
  box.InstallLanguages();
  box.WriteIni("[service]\r\nurl=" + svc.Url() + "\r\n");
  auto init = box.Fn<int(__stdcall*)(int, void*, void*, void*)>("FsInitW");
  auto first = box.Fn<HANDLE(__stdcall*)(const WCHAR*, WIN32_FIND_DATAW*)>("FsFindFirstW");
  auto next = box.Fn<BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAW*)>("FsFindNextW");
  auto close = box.Fn<int(__stdcall*)(HANDLE)>("FsFindClose");
  if (!init || !first || !next || !close) {
    printf("the plug-in lacks its exports\n");
    return 1;
  }
  init(1, nullptr, nullptr, nullptr);

  const std::string searches = Searches();
  struct TCase {
    const char* what;
    std::wstring path;
    std::vector<TRequest> floor;  // the requests the listing must make, the last one big
  };
  const std::vector<TCase> cases = {
      {"search folder,    50 hits", L"\\Searches\\Vertragspr\u00FCfung 1",
       {{"GET", "/searches", searches, ""}, {"GET", "/search/101/results", Hits(50), ""}}},
      {"search folder,  1000 hits", L"\\Searches\\Vertragspr\u00FCfung 2",
       {{"GET", "/searches", searches, ""}, {"GET", "/search/102/results", Hits(1000), ""}}},
      {"search folder, 10000 hits", L"\\Searches\\Vertragspr\u00FCfung 3",
       {{"GET", "/searches", searches, ""}, {"GET", "/search/103/results", Hits(10000), ""}}},
      {"library folder, 10000 entries", L"\\Library\\Open\\Gross",
       {{"POST", "/library/list", Items(10000), R"({"path":"Offen/Gross"})"}}},
  };
  printf("%-30s %8s %7s %21s %21s %6s %8s %8s\n", "listing", "answer", "entries", "DLL ms (range)",
         "floor ms (range)", "ratio", "held B/e", "name B/e");
  bool allOk = true;
  struct TStages {
    const char* what;
    const TCase* c;
    bench::TFigure first, walk;
  };
  std::vector<TStages> stages;
  for (const auto& c : cases) {
    svc.Clear();
    for (const auto& r : c.floor) svc.Script({{"method", r.method}, {"route", r.route}, {"body", r.answer}});
    bench::TFigure dll, floor, findFirst, walk;
    size_t entries = 0, held = 0, nameBytes = 0;
    auto listing = [&] {
      WIN32_FIND_DATAW fd;
      const size_t before = HeapBytes();
      double t0 = bench::NowMs();
      HANDLE h = first(c.path.c_str(), &fd);
      double spent = bench::NowMs() - t0;
      findFirst.Add(spent);
      if (h == INVALID_HANDLE_VALUE) {
        printf("%s: listing failed\n", c.what);
        return false;
      }
      // The heap walk stands outside the clock.
      const size_t during = HeapBytes();
      size_t n = 1, names = wcslen(fd.cFileName) * sizeof(WCHAR);
      t0 = bench::NowMs();
      while (next(h, &fd)) {
        ++n;
        names += wcslen(fd.cFileName) * sizeof(WCHAR);
      }
      close(h);
      walk.Add(bench::NowMs() - t0);
      dll.Add(spent + bench::NowMs() - t0);
      entries = n;
      nameBytes = names;
      held = std::max(held, during > before ? during - before : 0);
      return true;
    };
    auto bare = [&] {
      return bench::Timed(floor, [&] {
        for (const auto& r : c.floor)
          if (!Bare(svc.Url(), r, r.answer.size())) {
            printf("%s: bare %s %s failed\n", c.what, r.method.c_str(), r.route.c_str());
            return false;
          }
        return true;
      });
    };
    // Each run times both sides, taking turns at going first.
    const bool ok = bench::MedianOf5([&](int run) { return run % 2 ? bare() && listing() : listing() && bare(); });
    if (!ok) {
      allOk = false;
      continue;
    }
    printf("%-30s %6zuKB %7zu %21s %21s %6.2f %8zu %8zu\n", c.what, c.floor.back().answer.size() / 1024,
           entries, dll.Text().c_str(), floor.Text().c_str(), bench::MedianRatio(dll, floor),
           held / entries, nameBytes / entries);
    stages.push_back({c.what, &c, findFirst, walk});
  }
  printf("(median of %d runs, range in brackets; floor = the bare requests the listing makes;\n"
         " held B/e = heap bytes in use (HeapWalk of the process heaps) while the find handle is open,\n"
         " less before, per entry; name B/e = the UTF-16 bytes of an entry's name)\n",
         bench::kRuns);
  // Where the time goes beyond the requests: the big answer read by the bare
  // event reader, then by the listing's reader, beside FsFindFirstW (requests
  // included) and the walk of FsFindNextW and FsFindClose.
  // The client's route alone (request and reader, as FsFindFirstW calls it)
  // beside its bare request, for what lies between the route and the export.
  TServiceClient client(WideToUtf8(box.Folder() + L"orvanta.ini"));
  svc.Clear();
  for (const auto& c : cases)
    for (const auto& r : c.floor) svc.Script({{"method", r.method}, {"route", r.route}, {"body", r.answer}});
  printf("\n%-30s %21s %21s %21s %21s %21s %21s %21s\n", "stages, ms", "FsFindFirstW", "big request", "route",
         "JSON pass", "listing reader", "full reader", "FsFindNextW walk");
  for (const auto& st : stages) {
    const std::string& bytes = st.c->floor.back().answer;
    const bool hits = st.c->floor.back().method == "GET";
    bench::TFigure pass, reader, full, route, request;
    bench::MedianOf5([&](int run) {
      auto viaRoute = [&] {
        return bench::Timed(route, [&] {
          TListEntries e;
          return hits ? client.SearchResults(101 + static_cast<int>(&st - stages.data()), e)
                      : client.LibraryList(L"Offen/Gross", e);
        });
      };
      auto bareOne = [&] { return bench::Timed(request, [&] { return Bare(svc.Url(), st.c->floor.back(), 0); }); };
      if (run % 2 ? !(bareOne() && viaRoute()) : !(viaRoute() && bareOne())) {
        printf("%s: route failed\n", st.what);
        allOk = false;
      }
      bench::Timed(pass, [&] {
        rapidjson::BaseReaderHandler<> none;
        rapidjson::Reader r;
        rapidjson::StringStream in(bytes.c_str());
        return !r.Parse<rapidjson::kParseNumbersAsStringsFlag>(in, none).IsError();
      });
      bench::Timed(full, [&] {
        THitsAnswer h;
        TLibraryItems items;
        return hits ? ReadHitsAnswer(bytes, h) : ReadLibraryItemsAnswer(bytes, items);
      });
      return bench::Timed(reader, [&] {
        TListEntries e;
        return hits ? ReadHitEntriesAnswer(bytes, e) : ReadLibraryEntriesAnswer(bytes, e);
      });
    });
    printf("%-30s %21s %21s %21s %21s %21s %21s %21s\n", st.what, st.first.Text().c_str(),
           request.Text().c_str(), route.Text().c_str(), pass.Text().c_str(), reader.Text().c_str(),
           full.Text().c_str(), st.walk.Text().c_str());
  }
  printf("(big request: the bare request of the big answer; route: the client's route method of that\n"
         " request with its reader, as the listing calls it; JSON pass: RapidJSON over the big answer\n"
         " without a handler; listing reader: the plug-in's reader of it into a listing's entries, every\n"
         " member checked; full reader: the same answer read into full records, as columns and opens read\n"
         " it; the last five outside the DLL, in this process)\n");
  return allOk ? 0 : 1;
}
