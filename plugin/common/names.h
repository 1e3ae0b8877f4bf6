// The service's own names and the language keys under which the user sees
// them, one table for both deliverables and both directions.
#pragma once
#include <optional>
#include <string>

enum class TNameKind {
  Prompt,       // "Prüfung", "Vergleich", "Zusammenfassung"
  Zone,         // "open", "classified"
  LibraryZone,  // "Offen", "Eingestuft"
};

// The display text of a service name; other names are shown as they are.
std::wstring DisplayName(TNameKind Kind, const std::wstring& ServiceName);
// The service name behind a display text; none when the text shows no entry
// of the table. Entries are tried in table order, texts compared exactly.
std::optional<std::wstring> ServiceName(TNameKind Kind, const std::wstring& DisplayText);
// The same on UTF-8 text, compared byte for byte.
std::string DisplayName8(TNameKind Kind, const std::string& ServiceName);
std::optional<std::string> ServiceName8(TNameKind Kind, const std::string& DisplayText);
