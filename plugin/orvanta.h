// The plug-in's main module: global state, virtual tree and the work behind the
// entry points.
#pragma once
#include <windows.h>

#include <string>

#include "wfxdecl.h"

// Short form of L for the plug-in's texts.
std::wstring T(const std::wstring& Key);

void GetDefRootName(WCHAR* DefRootName, int MaxLen);
