// Readers of the settings window's answers: a plain member of another JSON
// type counts as missing and gives the default.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace settingsjson {

// The member, or nullptr when Obj is no object or lacks it.
const nlohmann::json* Member(const nlohmann::json& Obj, const char* Name);
bool Bool(const nlohmann::json& Obj, const char* Name, bool Default);
std::string Text(const nlohmann::json& Obj, const char* Name, const std::string& Default);
// A number rounded to the nearest whole number (halves to even), clamped
// into 32 bits.
int32_t Int(const nlohmann::json& Obj, const char* Name, int32_t Default);
// Strings as they are, numbers and Booleans in their JSON text; false for
// null, arrays and objects.
bool TextForm(const nlohmann::json& V, std::string* Out);

}  // namespace settingsjson
