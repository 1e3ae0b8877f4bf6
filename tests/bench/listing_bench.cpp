// Listing benchmark: how long the real DLL takes to list big folders, next to a
// bare WinHTTP GET of the same answer bytes, and the memory a listing holds.
// Prints figures; it is not a test.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "httpclient.h"
#include "sandbox.h"
#include "standin.h"

using nlohmann::json;

namespace {

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

// Bytes in busy blocks of every heap of the process.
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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
  init(1, nullptr, nullptr, nullptr);

  struct Case {
    const char* what;
    std::wstring path;
    std::string method, route, body;
  };
  std::vector<Case> cases = {
      {"search folder,    50 hits", L"\\Searches\\101", "GET", "/search/101/results", Hits(50)},
      {"search folder,  1000 hits", L"\\Searches\\102", "GET", "/search/102/results", Hits(1000)},
      {"search folder, 10000 hits", L"\\Searches\\103", "GET", "/search/103/results", Hits(10000)},
      {"library folder, 10000 entries", L"\\Library\\Open\\Gross", "POST", "/library/list", Items(10000)},
  };
  printf("%-30s %10s %8s %12s %10s %8s %12s\n", "listing", "answer KB", "entries", "DLL ms",
         "GET ms", "ratio", "held KB");
  for (const auto& c : cases) {
    svc.Clear();
    svc.Script({{"method", c.method}, {"route", c.route}, {"body", c.body}});
    svc.Script({{"method", "GET"}, {"route", "/bench/raw"}, {"body", c.body}});
    std::vector<double> dll, raw;
    size_t entries = 0, held = 0;
    for (int rep = 0; rep < 5; ++rep) {
      WIN32_FIND_DATAW fd;
      size_t before = HeapBytes();
      double t0 = Now();
      HANDLE h = first(c.path.c_str(), &fd);
      if (h == INVALID_HANDLE_VALUE) {
        printf("%s: listing failed\n", c.what);
        return 1;
      }
      size_t n = 1;
      size_t during = HeapBytes();
      while (next(h, &fd)) ++n;
      close(h);
      dll.push_back(Now() - t0);
      entries = n;
      held = std::max(held, during > before ? during - before : 0);

      HttpRequest r;
      r.url = svc.Url() + "/bench/raw";
      t0 = Now();
      HttpResult res = HttpSend(r);
      raw.push_back(Now() - t0);
      if (!res.completed || res.body.size() != c.body.size()) {
        printf("%s: raw GET failed\n", c.what);
        return 1;
      }
    }
    double d = Median(dll), g = Median(raw);
    printf("%-30s %10zu %8zu %12.1f %10.1f %8.2f %12zu\n", c.what, c.body.size() / 1024, entries, d, g,
           d / g, held / 1024);
  }
  printf("(median of 5 runs each; held KB = heap bytes in use while the find handle is open, less before)\n");
  return 0;
}
