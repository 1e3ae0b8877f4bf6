#include "exportguard.h"

#include <cwchar>

#include "orvanta.h"
#include "winutil.h"

void LogExportFailure(const char* Export) noexcept {
  // One read: a restart on another thread may clear the callback meanwhile.
  const TLogProcW log = LogProc;
  if (!log) return;
  try {
    std::wstring name = Utf8ToWide(Export ? Export : "");
    const std::wstring text = T(L"app.name") + L": " + name + L": " + T(L"error.export_failed");
    log(PluginNr, MSGTYPE_LOG, text.c_str());
    return;
  } catch (...) {
  }
  // Building the text failed (out of memory): a fixed line without allocations.
  try {
    wchar_t line[160] = L"orvanta: ";
    size_t n = wcslen(line);
    for (const char* p = Export ? Export : ""; *p && n + 8 < sizeof line / sizeof line[0]; ++p)
      line[n++] = static_cast<unsigned char>(*p);
    wcscpy(line + n, L" failed");
    log(PluginNr, MSGTYPE_LOG, line);
  } catch (...) {
  }
}
