// Compare window benchmark: how long the real dialog program takes from its
// start until the compare window shows, and the memory its process holds
// then, for long lists of changes against the stand-in. Prints figures; it
// is not a test.
//
//   compare_bench [count ...]     (default: 10000 100000)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "dlg_driver.h"
#include "standin.h"
#include "winutil.h"

namespace {

// `n` changes: empty objects, or every member set with texts of the length a
// changed sentence has.
std::string Changes(int n, bool full) {
  std::string body = "{\"mode\":\"text\",\"changes\":[";
  body.reserve(static_cast<size_t>(n) * (full ? 260 : 3) + 64);
  const char* kinds[] = {"changed", "added", "removed"};
  for (int i = 0; i < n; ++i) {
    if (i) body += ',';
    if (!full) {
      body += "{}";
      continue;
    }
    const std::string no = std::to_string(i);
    body += std::string("{\"kind\":\"") + kinds[i % 3] + "\",\"where\":\"Zeile " + no +
            "\",\"before\":\"Der Auftragnehmer liefert die Ware bis zum Ende des Monats, Absatz " + no +
            "\",\"after\":\"Der Auftragnehmer liefert die Ware bis zum Ende der Woche, Absatz " + no +
            "\"}";
  }
  body += "]}";
  return body;
}

struct TRunFigures {
  double shownMs = 0;
  size_t peakWorkingSet = 0, commit = 0, peakCommit = 0;
};

// One start of the program, until its window shows; then it is closed.
bool OneRun(const std::string& Url, TRunFigures& Out) {
  DialogApp app;
  const double t0 = bench::NowMs();
  if (!app.Start(L"--mode compare --owner 0 --url \"" + Utf8ToWide(Url) +
                 L"\" --a \"Z:\\alt.txt\" --b \"Z:\\neu.txt\""))
    return false;
  HWND form = app.WaitForForm(600000);
  Out.shownMs = bench::NowMs() - t0;
  if (!form) {
    printf("the window did not show\n");
    return false;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(form, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  if (process &&
      GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc)) {
    Out.peakWorkingSet = pmc.PeakWorkingSetSize;
    // Wine leaves PrivateUsage of another process at 0; the commit charge is
    // what Windows counts as private bytes.
    Out.commit = pmc.PagefileUsage;
    Out.peakCommit = pmc.PeakPagefileUsage;
  }
  if (process) CloseHandle(process);
  PostMessageW(form, WM_CLOSE, 0, 0);
  return app.WaitForExit(60000);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {10000, 100000};
  StandinService svc;
  if (!svc.Ok()) {
    printf("the stand-in service did not start\n");
    return 1;
  }
  printf("%-22s %8s %21s %12s %12s %12s\n", "answer", "body", "shown ms (range)", "peak WS MB",
         "commit MB", "peak com. MB");
  bool allOk = true;
  for (int n : counts) {
    for (bool full : {false, true}) {
      const std::string body = Changes(n, full);
      svc.Clear();
      svc.Script({{"method", "POST"}, {"route", "/compare"}, {"body", body}});
      bench::TFigure shown, peakWs, commit, peakCommit;
      const bool ok = bench::MedianOf5([&](int) {
        TRunFigures f;
        if (!OneRun(svc.Url(), f)) return false;
        shown.Add(f.shownMs);
        peakWs.Add(f.peakWorkingSet / 1048576.0);
        commit.Add(f.commit / 1048576.0);
        peakCommit.Add(f.peakCommit / 1048576.0);
        return true;
      });
      char what[64];
      snprintf(what, sizeof what, "%7d changes, %s", n, full ? "full" : "{}");
      if (!ok) {
        printf("%-22s failed\n", what);
        allOk = false;
        continue;
      }
      printf("%-22s %6zuKB %21s %12.1f %12.1f %12.1f\n", what, body.size() / 1024,
             shown.Text().c_str(), peakWs.Median(), commit.Median(), peakCommit.Median());
    }
  }
  printf("(median of %d runs, range in brackets; shown: from the program's start until its window is\n"
         " visible; the memory of the program's process when the window shows: its peak working set,\n"
         " its committed private memory and that memory's peak)\n",
         bench::kRuns);
  return allOk ? 0 : 1;
}
