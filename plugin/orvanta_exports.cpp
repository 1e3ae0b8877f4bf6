// The entry points the host calls. Each catches everything: no exception may
// cross into the host.
#include "orvanta.h"

extern "C" {

__declspec(dllexport) int __stdcall FsGetDefRootNameW(WCHAR* DefRootName, int MaxLen) {
  try {
    GetDefRootName(DefRootName, MaxLen);
  } catch (...) {
    if (DefRootName && MaxLen > 0) DefRootName[0] = 0;
  }
  return 0;
}

}  // extern "C"
