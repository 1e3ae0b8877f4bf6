// Two readers of the settings window's answers beyond the typed members of
// the shared JSON module.
#pragma once
#include <string>

#include "json.h"

namespace settingsjson {

// The member, or nullptr when Obj is no object or lacks it.
const TJson* Member(const TJson& Obj, const char* Name);
// Strings as they are, numbers and Booleans in their JSON text; false for
// null, arrays and objects.
bool TextForm(const TJson& V, std::string* Out);

}  // namespace settingsjson
