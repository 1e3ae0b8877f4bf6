/*
 * Looks up texts by key and writes the localized application name into a caller's buffer, cut to
 * fit and NUL-terminated.
 */
#include "orvanta.h"

#include "localization.h"

std::wstring T(const std::wstring& Key) { return L(Key); }

void GetDefRootName(WCHAR* DefRootName, int MaxLen) {
  if (!DefRootName || MaxLen < 1) return;
  std::wstring name = T(L"app.name");
  size_t n = name.size();
  if (n > static_cast<size_t>(MaxLen - 1)) n = static_cast<size_t>(MaxLen - 1);
  name.copy(DefRootName, n);
  DefRootName[n] = 0;
}
