// One guard for every entry point: nothing may cross into the host as an
// exception. An export is a short trampoline:
//   return ExportGuard("FsFindFirstW", INVALID_HANDLE_VALUE, [&] { return FindFirstEntry(Path, FindData); });
#pragma once
#include <type_traits>
#include <utility>

// One line through the host's log callback naming the export, when one is
// set. Never throws, also when the line itself cannot be built.
void LogExportFailure(const char* Export) noexcept;

// Run's result, or Failure after anything was thrown.
template <class Result, class Body>
Result ExportGuard(const char* Export, Result Failure, Body&& Run) noexcept {
  static_assert(std::is_nothrow_copy_constructible_v<Result>, "failure values are plain values");
  try {
    return std::forward<Body>(Run)();
  } catch (...) {
    LogExportFailure(Export);
    return Failure;
  }
}

// For exports without a result.
template <class Body>
void ExportGuard(const char* Export, Body&& Run) noexcept {
  try {
    std::forward<Body>(Run)();
  } catch (...) {
    LogExportFailure(Export);
  }
}
