// The one JSON module of both deliverables: parsing service answers, reading
// typed members with defaults, and writing string literals.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

using TJson = nlohmann::json;

// Deeper answers are refused before parsing; no route nests more than a few levels.
constexpr int kJsonMaxDepth = 512;

// None for an empty or blank text; throws on text that is not JSON, on a
// byte-order mark and on nesting deeper than kJsonMaxDepth.
std::optional<TJson> ParseUtf8Json(const std::string& Bytes);
// True when brackets outside strings nest deeper than kJsonMaxDepth.
bool JsonTooDeep(const std::string& Text);

// Typed members of an object. A missing member, one of another JSON type (null
// included) or an Obj that is no object gives Default; these never throw.
bool JsonBool(const TJson& Obj, const char* Name, bool Default = false);
// Any JSON number.
double JsonDouble(const TJson& Obj, const char* Name, double Default = 0);
// A number in the type's range; a fraction is rounded half to even, anything
// out of range gives Default rather than a clipped value.
int32_t JsonInt32(const TJson& Obj, const char* Name, int32_t Default = 0);
int64_t JsonInt64(const TJson& Obj, const char* Name, int64_t Default = 0);
std::wstring JsonText(const TJson& Obj, const char* Name, const std::wstring& Default = L"");
std::string JsonText8(const TJson& Obj, const char* Name, const std::string& Default = "");

// A JSON number as the parser classifies it: digits alone are unsigned, with
// a leading "-" signed, everything else (and integers too big for 64 bits) a double.
struct TJsonNumber {
  enum TKind { jnUnsigned, jnSigned, jnFloat } Kind = jnFloat;
  uint64_t U = 0;
  int64_t I = 0;
  double D = 0;
};
// The number of a JSON number token; false for a double beyond the finite
// range, which the parser refuses as a whole.
bool JsonNumberFromToken(const char* Token, size_t Length, TJsonNumber& Number);
TJsonNumber JsonNumberOf(const TJson& Value);  // Value must be a number
double JsonNumberToDouble(const TJsonNumber& N);
// Default when N is not in [Lo, Hi] after rounding half to even.
int64_t JsonNumberToInteger(const TJsonNumber& N, int64_t Default, int64_t Lo, int64_t Hi);

// A JSON string literal, quotes included, in pure ASCII: the two-character
// escapes, "\u" with four upper-case hex digits for every other code unit
// below 32 or above 126.
std::string JsonEscape(const std::wstring& S);
// A JSON string literal of UTF-8 text: the double quote, the backslash and
// control characters escaped, every other byte unchanged.
std::string JsonEscapeUtf8(const std::string& S);
