// Declarations of the host's file-system plug-in interface: result codes, flags,
// field types, callback types and the default-parameter record.
#pragma once
#include <windows.h>

#include <cstdint>

// Execution results
constexpr int FS_EXEC_OK = 0;
constexpr int FS_EXEC_ERROR = 1;
// The two special execution results are negative, so a success test compares with FS_EXEC_OK
// rather than checking for a non-negative value.
constexpr int FS_EXEC_YOURSELF = -1;
constexpr int FS_EXEC_SYMLINK = -2;

// File results
constexpr int FS_FILE_OK = 0;
constexpr int FS_FILE_EXISTS = 1;
constexpr int FS_FILE_NOTFOUND = 2;
constexpr int FS_FILE_READERROR = 3;
constexpr int FS_FILE_WRITEERROR = 4;
constexpr int FS_FILE_USERABORT = 5;
constexpr int FS_FILE_NOTSUPPORTED = 6;

// Copy flags (bits)
constexpr int FS_COPYFLAGS_OVERWRITE = 1;
// Copy flags are bits and combine: overwrite together with move is 1 | 4 = 5.
constexpr int FS_COPYFLAGS_RESUME = 2;
constexpr int FS_COPYFLAGS_MOVE = 4;

// Status notices and operations
constexpr int FS_STATUS_START = 0;
// FS_STATUS_END and FS_STATUS_OP_LIST share the value 1. The start/end pair and the operation
// codes are separate sets of values.
constexpr int FS_STATUS_END = 1;
constexpr int FS_STATUS_OP_LIST = 1;
constexpr int FS_STATUS_OP_GET_SINGLE = 2;
constexpr int FS_STATUS_OP_GET_MULTI = 3;
constexpr int FS_STATUS_OP_PUT_SINGLE = 4;
constexpr int FS_STATUS_OP_PUT_MULTI = 5;
constexpr int FS_STATUS_OP_RENMOV_SINGLE = 6;
constexpr int FS_STATUS_OP_RENMOV_MULTI = 7;
constexpr int FS_STATUS_OP_DELETE = 8;
// The operation codes skip 9 and 10.
constexpr int FS_STATUS_OP_EXEC = 11;

// Field types
constexpr int FT_NOMOREFIELDS = 0;
constexpr int FT_NUMERIC_32 = 1;
constexpr int FT_NUMERIC_64 = 2;
constexpr int FT_NUMERIC_FLOATING = 3;
constexpr int FT_DATE = 4;
constexpr int FT_TIME = 5;
constexpr int FT_BOOLEAN = 6;
constexpr int FT_MULTIPLECHOICE = 7;
constexpr int FT_STRING = 8;
constexpr int FT_FULLTEXT = 9;
constexpr int FT_DATETIME = 10;
constexpr int FT_STRINGW = 11;

// Field results
constexpr int FT_NOSUCHFIELD = -1;
// All field results except FT_DELAYED are negative. FT_DELAYED shares its 0 with FT_NOMOREFIELDS,
// so the two sets are told apart by where they are used, not by value.
constexpr int FT_FILEERROR = -2;
constexpr int FT_FIELDEMPTY = -3;
constexpr int FT_ONDEMAND = -4;
constexpr int FT_DELAYED = 0;

// Icon results
constexpr int FS_ICON_USEDEFAULT = 0;
constexpr int FS_ICON_EXTRACTED = 1;
constexpr int FS_ICON_EXTRACTED_DESTROY = 2;

// The message type of the plug-in's log lines.
constexpr int MSGTYPE_LOG = 3;

// All three callback types use __stdcall and wide strings; the function pointers passed in have to
// match this exactly.
typedef int(__stdcall* TProgressProcW)(int PluginNr, const WCHAR* SourceName,
                                       const WCHAR* TargetName, int PercentDone);
typedef void(__stdcall* TLogProcW)(int PluginNr, int MsgType, const WCHAR* LogString);
typedef BOOL(__stdcall* TRequestProcW)(int PluginNr, int RequestType, const WCHAR* CustomTitle,
                                       const WCHAR* CustomText, WCHAR* ReturnedText, int MaxLen);

#pragma pack(push, 4)
// Packed to 4 bytes: three 4-byte integers and a 260-byte name make 12 + 260 = 272, the size the
// assertion below checks.
struct TFsDefaultParamStruct {
  int32_t Size;
  int32_t PluginInterfaceVersionLow;
  int32_t PluginInterfaceVersionHi;
  char DefaultIniName[260];
};
#pragma pack(pop)
typedef TFsDefaultParamStruct* PFsDefaultParamStruct;

static_assert(sizeof(TFsDefaultParamStruct) == 272, "host record layout");
// A wrong size for the find structure, as other packing would give, stops the build instead of
// passing a mismatched record.
static_assert(sizeof(WIN32_FIND_DATAW) == 592, "host find structure layout");
