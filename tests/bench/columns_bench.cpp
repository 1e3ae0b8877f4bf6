// Column benchmark: the five default column values for every hit of a 50-hit
// search folder through the real DLL (each value asks for the stored searches
// and the hits again), next to the same number of bare WinHTTP GET pairs of the
// same answer bytes. Prints figures; it is not a test.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "bench_timing.h"
#include "httpclient.h"
#include "sandbox.h"
#include "standin.h"

using nlohmann::json;

namespace {

constexpr int kHits = 50;
constexpr int kSearchId = 42;
// The default view's columns: relevance, date, copies, version, snippet.
constexpr int kFields[] = {0, 1, 6, 2, 4};

std::string Searches() {
  json arr = json::array();
  for (int i = 1; i <= 20; ++i)
    arr.push_back({{"name", "Suche " + std::to_string(i)}, {"id", i}, {"created", 1700000000.0 + i}});
  arr.push_back({{"name", "Vertragspr\u00FCfung 2024"}, {"id", kSearchId}, {"created", 1700001000.0}});
  return json{{"searches", arr}}.dump();
}

std::string Hits() {
  json arr = json::array();
  for (int i = 0; i < kHits; ++i)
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
  auto value = box.Fn<int(__stdcall*)(const WCHAR*, int, int, void*, int, int)>("FsContentGetValueW");
  if (!init || !value) {
    printf("the plug-in lacks its exports\n");
    return 1;
  }
  init(1, nullptr, nullptr, nullptr);

  const std::string searches = Searches(), hits = Hits();
  const std::string results = "/search/" + std::to_string(kSearchId) + "/results";
  svc.Script({{"method", "GET"}, {"route", "/searches"}, {"body", searches}});
  svc.Script({{"method", "GET"}, {"route", results}, {"body", hits}});
  svc.Script({{"method", "GET"}, {"route", "/bench/searches"}, {"body", searches}});
  svc.Script({{"method", "GET"}, {"route", "/bench/results"}, {"body", hits}});

  std::vector<std::wstring> paths;
  for (int i = 0; i < kHits; ++i)
    paths.push_back(L"\\Searches\\Vertragspr\u00FCfung 2024\\Dokument " + std::to_wstring(i) + L".pdf");
  const int values = kHits * static_cast<int>(std::size(kFields));

  // Each value is timed next to its bare pair, so that load from elsewhere on
  // the machine falls on both sides alike.
  auto barePair = [&] {
    for (const char* route : {"/bench/searches", "/bench/results"}) {
      HttpRequest r;
      r.url = svc.Url() + route;
      HttpResult res = HttpSend(r);
      if (!res.completed || res.status != 200) return false;
    }
    return true;
  };
  bench::TFigure dll, raw;
  const bool ok = bench::MedianOf5([&](int) {
    // The host's value buffer: about 2 KB.
    alignas(8) unsigned char buf[2048];
    double inDll = 0, inRaw = 0;
    for (const auto& p : paths)
      for (int f : kFields) {
        double t0 = bench::NowMs();
        int type = value(p.c_str(), f, 0, buf, sizeof buf, 0);
        double t1 = bench::NowMs();
        bool pair = barePair();
        double t2 = bench::NowMs();
        if (type < 0 || !pair) {
          printf("value %d of %ls: %d, bare pair %s\n", f, p.c_str(), type, pair ? "ok" : "failed");
          return false;
        }
        inDll += t1 - t0;
        inRaw += t2 - t1;
      }
    dll.Add(inDll);
    raw.Add(inRaw);
    return true;
  });
  if (!ok) return 1;
  printf("%-44s %8s %21s %21s %6s %10s\n", "columns", "values", "DLL ms (range)", "GET ms (range)", "ratio",
         "ms/value");
  printf("%-44s %8d %21s %21s %6.2f %10.2f\n", "5 default columns x 50 hits (2 GETs each)", values,
         dll.Text().c_str(), raw.Text().c_str(), bench::MedianRatio(dll, raw), dll.Median() / values);
  printf("(median of %d runs, range in brackets; answers: /searches %zu bytes, results %zu bytes)\n",
         bench::kRuns, searches.size(), hits.size());
  return 0;
}
