// Wait benchmark: how long each window of the real dialog program takes from
// the program's start until it shows, against services that are silent, slow
// or slowly sent. Prints figures; it is not a test.
//
//   wait_bench [--runs n]   (default 3)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "dlg_driver.h"
#include "standin.h"
#include "winutil.h"

namespace {

using nlohmann::json;

// Longer than any run: only the program's own limits end the wait.
constexpr int kSilentMs = 300000;

const char* const kRoutes[] = {"/health", "/search/scopes", "/providers/presets", "/providers",
                               "/index/status"};
// The route each window reads first.
const char* const kFirstReads[] = {"/health", "/providers/presets", "/index/status"};
// A body of some length, so that a slowly sent one lasts.
const char kBody[] = R"({"semantic_min_similarity":0.42,"folders":[],"dialects":[],"providers":[]})";

struct TService {
  const char* what;
  json every;  // how each read is answered
  json first;  // how the first read of each window is answered, when not null
};

void Apply(StandinService& Svc, const TService& S) {
  Svc.Clear();
  for (const char* route : kRoutes) {
    json a = S.every;
    a["method"] = "GET";
    a["route"] = route;
    a["body"] = kBody;
    Svc.Script(a);
  }
  if (S.first.is_null()) return;
  for (const char* route : kFirstReads) {
    json a = S.first;
    a["method"] = "GET";
    a["route"] = route;
    a["body"] = kBody;
    a["times"] = 1;
    Svc.Script(a);
  }
}

// One start of the program in `Mode` until its window shows (-1: it did not
// show within a minute); then the window is closed.
double ShownMs(const std::string& Url, const wchar_t* Mode) {
  DialogApp app;
  const double t0 = bench::NowMs();
  if (!app.Start(std::wstring(L"--mode ") + Mode + L" --owner 0 --url \"" + Utf8ToWide(Url) + L"\""))
    return -1;
  const bool box = std::wstring(Mode) == L"status";
  HWND h = box ? app.WaitForMessageBox(60000) : app.WaitForForm(60000);
  const double ms = bench::NowMs() - t0;
  if (!h) return -1;
  if (box)
    PostMessageW(h, WM_COMMAND, IDOK, 0);
  else
    PostMessageW(h, WM_CLOSE, 0, 0);
  app.WaitForExit(60000);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  StandinService svc;
  if (!svc.Ok()) {
    printf("the stand-in service did not start\n");
    return 1;
  }
  const TService services[] = {
      {"silent", {{"delay_headers_ms", kSilentMs}}, nullptr},
      {"first read at 4 s, then silent", {{"delay_headers_ms", kSilentMs}}, {{"delay_headers_ms", 4000}}},
      {"every read at 4.2 s", {{"delay_headers_ms", 4200}}, nullptr},
      {"a body byte every 2 s", {{"drip_ms", 2000}}, nullptr},
  };
  const wchar_t* const modes[] = {L"search", L"settings", L"status"};
  printf("program start -> window shown, ms: median (range) of %d runs\n", runs);
  printf("%-32s %22s %22s %22s\n", "service", "search dialog", "settings window", "status summary");
  bool allShown = true;
  for (const TService& s : services) {
    std::string line;
    for (const wchar_t* mode : modes) {
      bench::TFigure shown;
      bool ok = true;
      for (int run = 0; run < runs && ok; ++run) {
        Apply(svc, s);
        const double ms = ShownMs(svc.Url(), mode);
        ok = ms >= 0;
        if (ok) shown.Add(ms);
      }
      char cell[32];
      snprintf(cell, sizeof cell, " %22s", ok ? shown.Text().c_str() : "not shown in 60 s");
      line += cell;
      allShown = allShown && ok;
    }
    printf("%-32s%s\n", s.what, line.c_str());
    fflush(stdout);
  }
  return allShown ? 0 : 1;
}
