/*
 * Maps the service's own names to language keys through one fixed table, in both directions, on
 * UTF-16 and on UTF-8 text. Forward lookups find the entry by kind and service name and return
 * that key's current text, or the name unchanged. Reverse lookups take one snapshot of the texts
 * and return the first entry of the kind whose text equals the display text exactly.
 */
#include "names.h"

#include <iterator>

#include "localization.h"
#include "winutil.h"

namespace {

struct TNameEntry {
  TNameKind Kind;
  const wchar_t* Service;
  const wchar_t* Key;
};

// Zone and LibraryZone share keys, so one display text leads back to a different service name
// depending on the kind asked for.
const TNameEntry kNames[] = {
    {TNameKind::Prompt, L"Pr\u00FCfung", L"prompt.review"},
    {TNameKind::Prompt, L"Vergleich", L"prompt.compare"},
    {TNameKind::Prompt, L"Zusammenfassung", L"prompt.summary"},
    {TNameKind::Zone, L"open", L"library.public"},
    {TNameKind::Zone, L"classified", L"library.private"},
    {TNameKind::LibraryZone, L"Offen", L"library.public"},
    {TNameKind::LibraryZone, L"Eingestuft", L"library.private"},
};

}  // namespace

std::wstring DisplayName(TNameKind Kind, const std::wstring& ServiceName) {
  for (const auto& e : kNames)
    if (e.Kind == Kind && ServiceName == e.Service) return L(e.Key);
  return ServiceName;
}

std::optional<std::wstring> ServiceName(TNameKind Kind, const std::wstring& DisplayText) {
  // All entries against one set of texts, even while another thread reloads.
  TTextTablePtr texts = CurrentTexts();
  // A key that no file defines shows as the key itself, so a display text such as "prompt.review"
  // still leads back to its service name.
  for (const auto& e : kNames)
    if (e.Kind == Kind && DisplayText == texts->Text(e.Key)) return std::wstring(e.Service);
  return std::nullopt;
}

std::string DisplayName8(TNameKind Kind, const std::string& ServiceName) {
  for (const auto& e : kNames)
    if (e.Kind == Kind && ServiceName == WideToUtf8(e.Service)) return WideToUtf8(L(e.Key));
  return ServiceName;
}

std::optional<std::string> ServiceName8(TNameKind Kind, const std::string& DisplayText) {
  TTextTablePtr texts = CurrentTexts();
  for (const auto& e : kNames)
    if (e.Kind == Kind && DisplayText == WideToUtf8(texts->Text(e.Key))) return WideToUtf8(e.Service);
  return std::nullopt;
}
