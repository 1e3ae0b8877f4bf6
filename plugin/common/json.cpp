/*
 * Parses service answers into nlohmann JSON, reads typed object members with defaults, converts
 * number tokens into the tagged TJsonNumber, and writes JSON string literals. ParseUtf8Json
 * screens out blank text, a byte-order mark and deep nesting before the library sees the bytes.
 * Integer members go through JsonNumberOf and JsonNumberToInteger, so range checks live in one
 * place. JsonNumberFromToken tries QuickNumber and falls back to strtoull, strtoll or strtod.
 */
#include "json.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "winutil.h"

bool JsonTooDeep(const std::string& Text) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : Text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Only openers are counted against the limit: 512 '[' in a row pass, and the 513th returns
      // true at once.
      if (++depth > kJsonMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<TJson> ParseUtf8Json(const std::string& Bytes) {
  if (Bytes.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  // Answers are plain UTF-8; a byte-order mark is not JSON.
  if (Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    throw std::runtime_error("the answer starts with a byte-order mark");
  // Checking depth first means the library's parser is never handed nesting deeper than
  // kJsonMaxDepth.
  if (JsonTooDeep(Bytes)) throw std::runtime_error("the answer is nested too deeply");
  return TJson::parse(Bytes);
}

namespace {

const TJson* Member(const TJson& Obj, const char* Name) {
  if (!Obj.is_object()) return nullptr;
  auto it = Obj.find(Name);
  return it == Obj.end() ? nullptr : &*it;
}

int64_t ReadInteger(const TJson& Obj, const char* Name, int64_t Default, int64_t Lo, int64_t Hi) {
  const TJson* v = Member(Obj, Name);
  if (!v || !v->is_number()) return Default;
  // A fractional member rounds half to even here, so 2.5 gives 2 and 3.5 gives 4.
  return JsonNumberToInteger(JsonNumberOf(*v), Default, Lo, Hi);
}

}  // namespace

bool JsonBool(const TJson& Obj, const char* Name, bool Default) {
  const TJson* v = Member(Obj, Name);
  return v && v->is_boolean() ? v->get<bool>() : Default;
}

double JsonDouble(const TJson& Obj, const char* Name, double Default) {
  const TJson* v = Member(Obj, Name);
  if (!v || !v->is_number()) return Default;
  // Infinity counts as no usable number: callers turn these into times and sizes.
  double d = JsonNumberToDouble(JsonNumberOf(*v));
  return std::isfinite(d) ? d : Default;
}

int32_t JsonInt32(const TJson& Obj, const char* Name, int32_t Default) {
  // The cast cannot cut anything: ReadInteger returns either a value checked against the int32
  // bounds or Default, which is itself an int32.
  return static_cast<int32_t>(ReadInteger(Obj, Name, Default, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max()));
}

int64_t JsonInt64(const TJson& Obj, const char* Name, int64_t Default) {
  return ReadInteger(Obj, Name, Default, std::numeric_limits<int64_t>::min(),
                     std::numeric_limits<int64_t>::max());
}

std::wstring JsonText(const TJson& Obj, const char* Name, const std::wstring& Default) {
  const TJson* v = Member(Obj, Name);
  if (!v || !v->is_string()) return Default;
  return Utf8ToWide(v->get_ref<const std::string&>());
}

std::string JsonText8(const TJson& Obj, const char* Name, const std::string& Default) {
  const TJson* v = Member(Obj, Name);
  if (!v || !v->is_string()) return Default;
  return v->get_ref<const std::string&>();
}

namespace {

// Exact values of a short decimal token without the library: an integer of up
// to 18 digits, or a mantissa of at most 2^53 scaled by a power of ten up to
// 10^22, which one correctly rounded multiplication or division gives exactly
// as strtod does. False for everything else.
bool QuickNumber(const char* T, size_t L, TJsonNumber& N) {
  // Every power up to 1e22 is exactly representable as a double, so the single multiply or divide
  // below is the only rounding.
  static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  const bool negative = i < L && T[i] == '-';
  if (negative) ++i;
  uint64_t m = 0;
  int digits = 0;  // significant digits taken into m
  int scale = 0;   // power of ten that m stands for
  bool isFloat = false;
  size_t first = i;
  for (; i < L && T[i] >= '0' && T[i] <= '9'; ++i) {
    // Leading zeros are skipped without being counted, so "000012" takes two digits; zeros after
    // the first significant digit do count.
    if (digits == 0 && T[i] == '0') continue;
    // Eighteen digits keep m below 10^18, so m * 10 cannot overflow and negating m always fits in
    // int64.
    if (++digits > 18) return false;
    m = m * 10 + static_cast<unsigned>(T[i] - '0');
  }
  if (i == first) return false;
  if (i < L && T[i] == '.') {
    isFloat = true;
    size_t f = ++i;
    for (; i < L && T[i] >= '0' && T[i] <= '9'; ++i) {
      // Every fraction digit lowers scale, skipped zeros included: "0.05" gives m = 5 and scale =
      // -2.
      --scale;
      if (digits == 0 && T[i] == '0') continue;
      if (++digits > 18) return false;
      m = m * 10 + static_cast<unsigned>(T[i] - '0');
    }
    if (i == f) return false;
  }
  if (i < L && (T[i] == 'e' || T[i] == 'E')) {
    isFloat = true;
    ++i;
    bool expNegative = false;
    if (i < L && (T[i] == '+' || T[i] == '-')) expNegative = T[i++] == '-';
    int e = 0;
    size_t f = i;
    for (; i < L && T[i] >= '0' && T[i] <= '9'; ++i) {
      // Capping the exponent keeps e from overflowing; any token whose exponent reaches the cap is
      // left to strtod.
      if (e > 1000) return false;
      e = e * 10 + (T[i] - '0');
    }
    if (i == f) return false;
    scale += expNegative ? -e : e;
  }
  if (i != L) return false;
  if (!isFloat) {
    if (negative) {
      N.Kind = TJsonNumber::jnSigned;
      N.I = -static_cast<int64_t>(m);
    } else {
      N.Kind = TJsonNumber::jnUnsigned;
      N.U = m;
    }
    return true;
  }
  // Zero with a wild exponent (0e400) is left to strtod, like every edge.
  if (m > (uint64_t(1) << 53) || scale < -22 || scale > 22) return false;
  double d = static_cast<double>(m);
  d = scale < 0 ? d / kPow10[-scale] : d * kPow10[scale];
  N.Kind = TJsonNumber::jnFloat;
  N.D = negative ? -d : d;
  return true;
}

}  // namespace

bool JsonNumberFromToken(const char* Token, size_t Length, TJsonNumber& N) {
  // Resetting means a half-filled N from a failed QuickNumber never leaks into the result.
  N = TJsonNumber{};
  if (QuickNumber(Token, Length, N)) return true;
  N = TJsonNumber{};
  // strto* need a terminated text; tokens are short, longer ones go to the heap.
  char small[64];
  std::string big;
  const char* t = small;
  if (Length < sizeof small) {
    std::memcpy(small, Token, Length);
    small[Length] = 0;
  } else {
    big.assign(Token, Length);
    t = big.c_str();
  }
  bool plain = true;
  for (size_t i = 0; i < Length && plain; ++i) plain = t[i] != '.' && t[i] != 'e' && t[i] != 'E';
  char* end = nullptr;
  // A leading '-' is sent to strtoll because strtoull would accept it and wrap. A digits-only
  // value above 2^64 - 1 sets ERANGE and falls through to strtod, becoming a double.
  if (plain && Length > 0 && t[0] != '-') {
    errno = 0;
    unsigned long long u = std::strtoull(t, &end, 10);
    if (errno == 0) {
      N.Kind = TJsonNumber::jnUnsigned;
      N.U = u;
      return true;
    }
  } else if (plain) {
    errno = 0;
    long long i = std::strtoll(t, &end, 10);
    if (errno == 0) {
      N.Kind = TJsonNumber::jnSigned;
      N.I = i;
      return true;
    }
  }
  N.Kind = TJsonNumber::jnFloat;
  // On overflow strtod returns plus or minus HUGE_VAL, which isfinite rejects; an underflow yields
  // a finite value and is accepted.
  N.D = std::strtod(t, &end);
  return std::isfinite(N.D);
}

TJsonNumber JsonNumberOf(const TJson& V) {
  TJsonNumber n;
  // Unsigned is tested first because nlohmann's is_number_integer is also true for unsigned
  // values.
  if (V.is_number_unsigned()) {
    n.Kind = TJsonNumber::jnUnsigned;
    n.U = V.get<uint64_t>();
  } else if (V.is_number_integer()) {
    n.Kind = TJsonNumber::jnSigned;
    n.I = V.get<int64_t>();
  } else {
    n.Kind = TJsonNumber::jnFloat;
    n.D = V.get<double>();
  }
  return n;
}

double JsonNumberToDouble(const TJsonNumber& N) {
  switch (N.Kind) {
    case TJsonNumber::jnUnsigned: return static_cast<double>(N.U);
    case TJsonNumber::jnSigned: return static_cast<double>(N.I);
    default: return N.D;
  }
}

int64_t JsonNumberToInteger(const TJsonNumber& N, int64_t Default, int64_t Lo, int64_t Hi) {
  if (N.Kind == TJsonNumber::jnUnsigned)
    return N.U <= static_cast<uint64_t>(Hi) ? static_cast<int64_t>(N.U) : Default;
  if (N.Kind == TJsonNumber::jnSigned) return N.I >= Lo && N.I <= Hi ? N.I : Default;
  // Example: 2.5 gives 2, -0.5 gives -0, and 1e19 fails the range test below, giving Default.
  double r = std::nearbyint(N.D);  // default rounding mode: halves to even
  // 2^63 is exact as a double; INT64_MAX is not, so the upper bound is exclusive.
  if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0) return Default;
  int64_t i = static_cast<int64_t>(r);
  return i >= Lo && i <= Hi ? i : Default;
}

namespace {
const char kHex[] = "0123456789ABCDEF";

void AppendU(std::string& out, unsigned c) {
  out += "\\u";
  out += kHex[(c >> 12) & 15];
  out += kHex[(c >> 8) & 15];
  out += kHex[(c >> 4) & 15];
  out += kHex[c & 15];
}

// The two-character escape of c, or nullptr.
const char* ShortEscape(unsigned c) {
  switch (c) {
    case 8: return "\\b";
    case 9: return "\\t";
    case 10: return "\\n";
    case 12: return "\\f";
    case 13: return "\\r";
    case 34: return "\\\"";
    case 92: return "\\\\";
    default: return nullptr;
  }
}
}  // namespace

std::string JsonEscape(const std::wstring& S) {
  std::string out;
  out.reserve(S.size() + 2);
  out += '"';
  for (wchar_t ch : S) {
    unsigned c = static_cast<unsigned>(ch) & 0xFFFF;
    if (const char* e = ShortEscape(c)) out += e;
    else if (c < 32 || c > 126) AppendU(out, c);
    else out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

std::string JsonEscapeUtf8(const std::string& S) {
  std::string out;
  out.reserve(S.size() + 2);
  out += '"';
  // Reading unsigned char keeps bytes from 128 up out of the control test, so multibyte UTF-8
  // sequences pass through unchanged, and so does 127.
  for (unsigned char c : S) {
    if (const char* e = ShortEscape(c)) out += e;
    else if (c < 32) AppendU(out, c);
    else out += static_cast<char>(c);
  }
  out += '"';
  return out;
}
