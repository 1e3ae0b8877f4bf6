// Timing for the benchmarks: every figure is the median of five runs, printed
// with the spread of those runs, so that load from elsewhere on the machine
// shows instead of hiding in one number.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double NowMs() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

// The samples of one figure across the runs.
class TFigure {
 public:
  void Add(double Ms) { FSamples.push_back(Ms); }
  double Median() const { return Sorted()[FSamples.size() / 2]; }
  double Low() const { return Sorted().front(); }
  double High() const { return Sorted().back(); }
  // "12.3 (11.9-14.0)": the median and the range of the runs.
  std::string Text() const {
    char b[64];
    snprintf(b, sizeof b, "%.1f (%.1f-%.1f)", Median(), Low(), High());
    return b;
  }

 private:
  std::vector<double> Sorted() const {
    std::vector<double> v = FSamples.empty() ? std::vector<double>{0} : FSamples;
    std::sort(v.begin(), v.end());
    return v;
  }
  std::vector<double> FSamples;
};

constexpr int kRuns = 5;

// Calls Once(run) for each of the kRuns runs; Once records its own figures
// and returns false to stop (a failed request), which the result passes on.
template <class F>
bool MedianOf5(F Once) {
  for (int run = 0; run < kRuns; ++run)
    if (!Once(run)) return false;
  return true;
}

// Times Step and adds its milliseconds to Figure; returns what Step returns.
template <class F>
auto Timed(TFigure& Figure, F Step) {
  const double t0 = NowMs();
  auto result = Step();
  Figure.Add(NowMs() - t0);
  return result;
}

// The median ratio of two figures taken in the same runs.
inline double MedianRatio(const TFigure& A, const TFigure& B) { return A.Median() / B.Median(); }

}  // namespace bench
