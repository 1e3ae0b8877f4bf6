// Compare window benchmark: how long the real dialog program takes from its
// start until the compare window shows, and the memory its process holds
// then, for long lists of changes against the stand-in; how long the window
// takes to answer again after a double click on a column divider of a long
// grid; how long the copy of a long grid takes until the clipboard holds
// its text; and how long a page of scrolling takes until both views are
// painted. Prints figures; it is not a test.
//
//   compare_bench [count ...] [--divider count ...] [--copy count ...] [--page count ...]
//                 [--runs n]
//     (defaults: 10000 100000, --divider 100000 1000000, --copy 100000, --page 100000,
//      --runs 5)
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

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

// `n` changes of every kind with short texts, of which "where" grows with
// the row, so that a column sized to its content has something to fit.
std::string ShortChanges(int n) {
  std::string body = "{\"mode\":\"text\",\"changes\":[";
  body.reserve(static_cast<size_t>(n) * 72 + 64);
  const char* kinds[] = {"changed", "added", "removed"};
  for (int i = 0; i < n; ++i) {
    if (i) body += ',';
    const std::string no = std::to_string(i);
    body += std::string("{\"kind\":\"") + kinds[i % 3] + "\",\"where\":\"Zeile " + no +
            "\",\"before\":\"b " + no + "\",\"after\":\"a " + no + "\"}";
  }
  body += "]}";
  return body;
}

struct TDividerFigures {
  double fixedMs = 0, gridMs = 0;
};

// From a double click on the divider after column `col` of `view`'s header
// until the window answers a message again.
double DividerMs(HWND form, HWND view, int col) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(view, LVM_GETHEADER, 0, 0));
  int x = 0;
  for (int c = 0; c <= col; ++c) x += GridColumnWidth(view, c);
  RECT hr{};
  GetClientRect(header, &hr);
  const LPARAM at = MAKELPARAM(x - 2, hr.bottom / 2);
  DWORD_PTR r = 0;
  const double t0 = bench::NowMs();
  // Sent, not posted: it returns once the header and the grid have handled
  // the double click.
  if (!SendMessageTimeoutW(header, WM_LBUTTONDBLCLK, MK_LBUTTON, at, SMTO_NORMAL, 600000, &r) ||
      !SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &r))
    return -1;
  const double ms = bench::NowMs() - t0;
  SendMessageTimeoutW(header, WM_LBUTTONUP, 0, at, SMTO_NORMAL, 600000, &r);
  return ms;
}

// The program's compare window on the stand-in at Url; null (with a line
// saying why) when it does not start or show.
HWND StartCompare(DialogApp& App, const std::string& Url) {
  if (!App.Start(L"--mode compare --owner 0 --url \"" + Utf8ToWide(Url) +
                 L"\" --a \"Z:\\alt.txt\" --b \"Z:\\neu.txt\""))
    return nullptr;
  HWND form = App.WaitForForm(600000);
  if (!form) printf("the window did not show\n");
  return form;
}

// The compare window's grid and its fixed column; false, with a line, when
// there is none.
bool GridViews(HWND Form, HWND& Grid, HWND& Fixed) {
  Grid = FindWindowExW(Form, nullptr, L"SysListView32", nullptr);
  Fixed = Grid ? FindWindowExW(Grid, nullptr, L"SysListView32", nullptr) : nullptr;
  if (!Fixed) printf("no grid with a fixed column\n");
  return Fixed != nullptr;
}

// One start of the program on a long grid: a divider of the fixed column,
// then one of the grid's own columns; then it is closed.
bool DividerRun(const std::string& Url, TDividerFigures& Out) {
  DialogApp app;
  HWND form = StartCompare(app, Url);
  if (!form) return false;
  HWND grid = nullptr, fixed = nullptr;
  if (!GridViews(form, grid, fixed)) return false;
  Out.fixedMs = DividerMs(form, fixed, 0);
  Out.gridMs = DividerMs(form, grid, 1);
  PostMessageW(form, WM_CLOSE, 0, 0);
  return app.WaitForExit(600000) && Out.fixedMs >= 0 && Out.gridMs >= 0;
}

// One start of the program on a long grid: its copy button clicked, until
// the clipboard holds the text, which must have a line for every row (with
// the header and the empty line); then it is closed.
bool CopyRun(const std::string& Url, int Rows, double& OutMs) {
  DialogApp app;
  HWND form = StartCompare(app, Url);
  if (!form) return false;
  std::vector<HWND> controls = DirectChildren(form);
  if (controls.size() != 6) {
    printf("not the compare window\n");
    return false;
  }
  ClearClipboard();
  const double t0 = bench::NowMs();
  Click(controls[4]);
  while (!IsClipboardFormatAvailable(CF_UNICODETEXT) && bench::NowMs() - t0 < 600000) Sleep(1);
  OutMs = bench::NowMs() - t0;
  const std::string text = ClipboardText();
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  PostMessageW(form, WM_CLOSE, 0, 0);
  const bool ended = app.WaitForExit(600000);
  if (lines != static_cast<size_t>(Rows) + 2) {
    printf("the clipboard holds %zu lines\n", lines);
    return false;
  }
  return ended;
}

// Until neither view of the grid has anything left to paint, also what a
// painting asks to paint again: no update region after a round trip.
bool Painted(HWND form, HWND grid, HWND fixed) {
  DWORD_PTR r = 0;
  const double t0 = bench::NowMs();
  do {
    while (GetUpdateRect(grid, nullptr, FALSE) || GetUpdateRect(fixed, nullptr, FALSE)) {
      if (bench::NowMs() - t0 > 60000) return false;
      Sleep(0);
    }
    if (!SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &r)) return false;
  } while (GetUpdateRect(grid, nullptr, FALSE) || GetUpdateRect(fixed, nullptr, FALSE));
  return true;
}

// One start of the program on a long grid: a row clicked, then Page Down
// pressed kPages times, each timed from the key until both views are
// painted; the median page goes to OutMs. Then it is closed.
bool PageRun(const std::string& Url, double& OutMs) {
  constexpr int kPages = 20;
  DialogApp app;
  HWND form = StartCompare(app, Url);
  if (!form) return false;
  HWND grid = nullptr, fixed = nullptr;
  if (!GridViews(form, grid, fixed)) return false;
  const RECT first = GridRowRect(grid, 0);
  const LPARAM inGrid = MAKELPARAM(GridColumnWidth(grid, 0) + 40, (first.top + first.bottom) / 2);
  DWORD_PTR r = 0;
  SendMessageTimeoutW(grid, WM_LBUTTONDOWN, MK_LBUTTON, inGrid, SMTO_NORMAL, 60000, &r);
  SendMessageTimeoutW(grid, WM_LBUTTONUP, 0, inGrid, SMTO_NORMAL, 60000, &r);
  bool ok = Painted(form, grid, fixed);
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_NEXT, MAPVK_VK_TO_VSC)) << 16;
  bench::TFigure pages;
  for (int page = 0; page < kPages && ok; ++page) {
    const int top = static_cast<int>(SendMessageW(grid, LVM_GETTOPINDEX, 0, 0));
    const double t0 = bench::NowMs();
    ok = SendMessageTimeoutW(grid, WM_KEYDOWN, VK_NEXT, scan | 1, SMTO_NORMAL, 60000, &r) &&
         Painted(form, grid, fixed);
    pages.Add(bench::NowMs() - t0);
    SendMessageTimeoutW(grid, WM_KEYUP, VK_NEXT, scan | 1 | (1u << 30) | (1u << 31), SMTO_NORMAL,
                        60000, &r);
    if (ok && page > 0 && SendMessageW(grid, LVM_GETTOPINDEX, 0, 0) <= top) {
      printf("Page Down did not scroll\n");
      ok = false;
    }
  }
  OutMs = pages.Median();
  PostMessageW(form, WM_CLOSE, 0, 0);
  return app.WaitForExit(600000) && ok;
}

// The stand-in answers every compare with Body, which is handed back.
std::string Serve(StandinService& Svc, std::string Body) {
  Svc.Clear();
  Svc.Script({{"method", "POST"}, {"route", "/compare"}, {"body", Body}});
  return Body;
}

// False, with the row printed as failed, when a stage's run failed.
bool RowDone(bool Ok, const char* What, bool& AllOk) {
  if (Ok) return true;
  printf("%-22s failed\n", What);
  AllOk = false;
  return false;
}

// A stage of one figure a run: for each count the stand-in serves that many
// short changes, Run(count, ms) times one start of the program, and a row
// prints the median of the runs.
template <class F>
void SingleFigureStage(StandinService& Svc, const std::vector<int>& Counts, int Runs,
                       const char* Title, const char* Column, F Run, bool& AllOk) {
  printf("\n%-22s %8s %26s\n", Title, "body", Column);
  for (int n : Counts) {
    const std::string body = Serve(Svc, ShortChanges(n));
    bench::TFigure figure;
    bool ok = true;
    for (int run = 0; run < Runs && ok; ++run) {
      double ms = 0;
      ok = Run(n, ms);
      figure.Add(ms);
    }
    char what[64];
    snprintf(what, sizeof what, "%7d rows", n);
    if (!RowDone(ok, what, AllOk)) continue;
    printf("%-22s %6zuKB %26s\n", what, body.size() / 1024, figure.Text().c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts, dividerCounts, copyCounts, pageCounts;
  int runs = bench::kRuns;
  std::vector<int>* into = &counts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--divider") {
      into = &dividerCounts;
    } else if (arg == "--copy") {
      into = &copyCounts;
    } else if (arg == "--page") {
      into = &pageCounts;
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      into->push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty() && into == &counts) counts = {10000, 100000};
  if (dividerCounts.empty()) dividerCounts = {100000, 1000000};
  if (copyCounts.empty()) copyCounts = {100000};
  if (pageCounts.empty()) pageCounts = {100000};
  StandinService svc;
  if (!svc.Ok()) {
    printf("the stand-in service did not start\n");
    return 1;
  }
  if (!counts.empty())
    printf("%-22s %8s %21s %12s %12s %12s\n", "answer", "body", "shown ms (range)", "peak WS MB",
           "commit MB", "peak com. MB");
  bool allOk = true;
  for (int n : counts) {
    for (bool full : {false, true}) {
      const std::string body = Serve(svc, Changes(n, full));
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
      if (!RowDone(ok, what, allOk)) continue;
      printf("%-22s %6zuKB %21s %12.1f %12.1f %12.1f\n", what, body.size() / 1024,
             shown.Text().c_str(), peakWs.Median(), commit.Median(), peakCommit.Median());
    }
  }
  if (!counts.empty())
    printf("(median of %d runs, range in brackets; shown: from the program's start until its window is\n"
           " visible; the memory of the program's process when the window shows: its peak working set,\n"
           " its committed private memory and that memory's peak)\n",
           bench::kRuns);

  printf("\n%-22s %8s %26s %26s\n", "divider double click", "body", "fixed column ms (range)",
         "grid column ms (range)");
  for (int n : dividerCounts) {
    const std::string body = Serve(svc, ShortChanges(n));
    bench::TFigure fixedMs, gridMs;
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run) {
      TDividerFigures f;
      ok = DividerRun(svc.Url(), f);
      fixedMs.Add(f.fixedMs);
      gridMs.Add(f.gridMs);
    }
    char what[64];
    snprintf(what, sizeof what, "%7d rows", n);
    if (!RowDone(ok, what, allOk)) continue;
    printf("%-22s %6zuKB %26s %26s\n", what, body.size() / 1024, fixedMs.Text().c_str(),
           gridMs.Text().c_str());
  }
  printf("(median of %d runs, range in brackets; from a double click on the divider after the fixed\n"
         " column, or after the grid's second column, until the window answers a message again)\n",
         runs);

  // The copy's run checks the clipboard against the rows; a page run needs no count.
  SingleFigureStage(svc, copyCounts, runs, "copy", "copied ms (range)",
                    [&](int n, double& ms) { return CopyRun(svc.Url(), n, ms); }, allOk);
  printf("(median of %d runs, range in brackets; from a click on the copy button until the clipboard\n"
         " holds the text of every row)\n",
         runs);
  SingleFigureStage(svc, pageCounts, runs, "page of scrolling", "painted ms (range)",
                    [&](int, double& ms) { return PageRun(svc.Url(), ms); }, allOk);
  printf("(median of %d runs of the median of 20 pages, range in brackets; from Page Down in the grid\n"
         " until both views are painted)\n",
         runs);
  return allOk ? 0 : 1;
}
