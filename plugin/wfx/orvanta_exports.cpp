// The entry points the host calls. Each catches everything and answers as for
// a failed request: no exception may cross into the host.
#include "orvanta.h"

extern "C" {

__declspec(dllexport) int __stdcall FsInitW(int PluginNumber, TProgressProcW pProgressProc,
                                            TLogProcW pLogProc, TRequestProcW pRequestProc) {
  try {
    return PluginInit(PluginNumber, pProgressProc, pLogProc);
  } catch (...) {
    return 0;
  }
}

__declspec(dllexport) void __stdcall FsSetDefaultParams(PFsDefaultParamStruct dps) {
  try {
    PluginSetDefaultParams();
  } catch (...) {
  }
}

__declspec(dllexport) int __stdcall FsGetDefRootNameW(WCHAR* DefRootName, int MaxLen) {
  try {
    GetDefRootName(DefRootName, MaxLen);
  } catch (...) {
    if (DefRootName && MaxLen > 0) DefRootName[0] = 0;
  }
  return 0;
}

__declspec(dllexport) HANDLE __stdcall FsFindFirstW(WCHAR* Path, WIN32_FIND_DATAW* FindData) {
  try {
    return FindFirstEntry(Path, FindData);
  } catch (...) {
    return INVALID_HANDLE_VALUE;
  }
}

__declspec(dllexport) BOOL __stdcall FsFindNextW(HANDLE Hdl, WIN32_FIND_DATAW* FindData) {
  try {
    return FindNextEntry(Hdl, FindData);
  } catch (...) {
    return FALSE;
  }
}

__declspec(dllexport) int __stdcall FsFindClose(HANDLE Hdl) {
  try {
    return FindCloseEntry(Hdl);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
