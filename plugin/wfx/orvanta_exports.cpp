// The entry points the host calls: each is a trampoline through ExportGuard,
// which answers as for a failed request when anything is thrown.
#include "exportguard.h"
#include "orvanta.h"

extern "C" {

__declspec(dllexport) int __stdcall FsInitW(int PluginNumber, TProgressProcW pProgressProc,
                                            TLogProcW pLogProc, TRequestProcW pRequestProc) {
  return ExportGuard("FsInitW", 0, [&] { return PluginInit(PluginNumber, pProgressProc, pLogProc); });
}

__declspec(dllexport) void __stdcall FsSetDefaultParams(PFsDefaultParamStruct dps) {
  ExportGuard("FsSetDefaultParams", [&] { PluginSetDefaultParams(); });
}

__declspec(dllexport) int __stdcall FsGetDefRootNameW(WCHAR* DefRootName, int MaxLen) {
  return ExportGuard("FsGetDefRootNameW", 0, [&] {
    // An empty name is left when the text cannot be made.
    if (DefRootName && MaxLen > 0) DefRootName[0] = 0;
    GetDefRootName(DefRootName, MaxLen);
    return 0;
  });
}

__declspec(dllexport) HANDLE __stdcall FsFindFirstW(WCHAR* Path, WIN32_FIND_DATAW* FindData) {
  return ExportGuard("FsFindFirstW", INVALID_HANDLE_VALUE, [&] { return FindFirstEntry(Path, FindData); });
}

__declspec(dllexport) BOOL __stdcall FsFindNextW(HANDLE Hdl, WIN32_FIND_DATAW* FindData) {
  return ExportGuard("FsFindNextW", BOOL(FALSE), [&] { return FindNextEntry(Hdl, FindData); });
}

__declspec(dllexport) int __stdcall FsFindClose(HANDLE Hdl) {
  return ExportGuard("FsFindClose", 0, [&] { return FindCloseEntry(Hdl); });
}

}  // extern "C"
