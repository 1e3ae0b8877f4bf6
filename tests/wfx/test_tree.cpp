// The virtual tree: path classification, name maps and the plug-in's start.
// No language files lie beside the test program, so every text is its key.
#include <gtest/gtest.h>

#include "orvanta.h"
#include "winutil.h"

namespace {

// Each case gives a path, the kind SplitPath must return and the names it must leave. Leading and
// closing backslashes are dropped while empty inner names stay, so "\\root.files\\\\a" yields
// three names with an empty middle one. Matching is case-sensitive ("ROOT.FILES" is unknown), "/"
// splits nothing, and the root's action entries such as new_search classify as unknown.
TEST(SplitPath, Classification) {
  const struct {
    std::wstring path;
    TNodeKind kind;
    TUnicodeNames parts;
  } cases[] = {
      {L"\\", nkRoot, {}},
      {L"", nkRoot, {}},
      {L"\\\\\\", nkRoot, {}},
      {L"\\root.files\\", nkFiles, {L"root.files"}},
      {L"root.files", nkFiles, {L"root.files"}},
      {L"\\root.files\\\\a", nkOneFileFolder, {L"root.files", L"", L"a"}},
      {L"\\root.files\\library.public\\a\\b.pdf", nkOneFileFolder,
       {L"root.files", L"library.public", L"a", L"b.pdf"}},
      {L"\\ROOT.FILES", nkUnknown, {L"ROOT.FILES"}},
      {L"\\root.files/x", nkUnknown, {L"root.files/x"}},
      {L"\\root.new_search", nkUnknown, {L"root.new_search"}},
      {L"\\root.settings", nkUnknown, {L"root.settings"}},
      {L"\\root.status", nkUnknown, {L"root.status"}},
      {L"\\root.searches", nkSearches, {L"root.searches"}},
      {L"\\root.searches\\17\\hit.pdf", nkOneSearch, {L"root.searches", L"17", L"hit.pdf"}},
      {L"\\root.prompts", nkActions, {L"root.prompts"}},
      {L"\\root.prompts\\p", nkOneAction, {L"root.prompts", L"p"}},
      {L"\\root.prompts\\p\\z", nkActionZone, {L"root.prompts", L"p", L"z"}},
      {L"\\root.prompts\\p\\z\\f\\g", nkActionZone, {L"root.prompts", L"p", L"z", L"f", L"g"}},
      {L"\\elsewhere\\x", nkUnknown, {L"elsewhere", L"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    // The output starts out holding "stale", so the check below proves SplitPath replaces the
    // names instead of appending; the root cases expect an empty list.
    TUnicodeNames parts{L"stale"};
    EXPECT_EQ(SplitPath(c.path, parts), c.kind);
    EXPECT_EQ(parts, c.parts);
  }
}

// The root names are shared by every test, so they are saved here and published back at the end;
// EXPECT_EQ does not return early, so the restore runs even when the check fails.
TEST(SplitPath, EqualDisplayNamesFavourTheLibrary) {
  const TRootNames saved = *RootNames();
  TRootNames same = saved;
  // Searches now shows the same text as Files, so the first name alone cannot tell the two folders
  // apart; the library must win.
  same.Searches = same.Files;
  PublishRootNames(same);
  TUnicodeNames parts;
  EXPECT_EQ(SplitPath(L"\\" + same.Files + L"\\x", parts), nkOneFileFolder);
  PublishRootNames(saved);
}

// Below root.files the first name maps library.public to "Offen" and library.private to
// "Eingestuft", other names stay as they are, and separators become "/". Empty and closing names
// survive ("Offen//a", "Offen/a/"). root.files itself, other folders and look-alike names such as
// root.filesX give an empty path.
TEST(LibraryVirtualPath, Translation) {
  const struct {
    std::wstring remote;
    std::wstring expected;
  } cases[] = {
      {L"\\root.files", L""},
      {L"\\root.files\\library.public\\a\\b.pdf", L"Offen/a/b.pdf"},
      {L"\\root.files\\library.private", L"Eingestuft"},
      {L"\\root.files\\Archiv\\x", L"Archiv/x"},
      {L"\\root.files\\library.public\\\\a", L"Offen//a"},
      {L"\\root.files\\library.public\\a\\", L"Offen/a/"},
      {L"\\root.files\\library.public\\\u65E5\u672C\\\u00E9t\u00E9 \U0001F50D.txt",
       L"Offen/\u65E5\u672C/\u00E9t\u00E9 \U0001F50D.txt"},
      {L"\\root.searches\\x", L""},
      {L"\\root.filesX\\a", L""},
      // Read as SplitPath reads it: below a zone, however many "\\" lead.
      {L"root.files\\library.public", L"Offen"},
      {L"\\\\root.files\\library.public\\sub", L"Offen/sub"},
  };
  // The streamed remote path tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(LibraryVirtualPath(c.remote), c.expected) << WideToUtf8(c.remote);
}

// Display maps turn a service name into its text key and canonical maps turn it back; a name
// neither map knows passes through unchanged, with case kept exact.
TEST(NameMaps, BothWays) {
  EXPECT_EQ(PromptDisplayName(L"Pr\u00FCfung"), L"prompt.review");
  EXPECT_EQ(PromptDisplayName(L"Vergleich"), L"prompt.compare");
  EXPECT_EQ(PromptDisplayName(L"Zusammenfassung"), L"prompt.summary");
  EXPECT_EQ(PromptDisplayName(L"pr\u00FCfung"), L"pr\u00FCfung");
  EXPECT_EQ(PromptCanonicalName(L"prompt.review"), L"Pr\u00FCfung");
  EXPECT_EQ(PromptCanonicalName(L"prompt.summary"), L"Zusammenfassung");
  EXPECT_EQ(PromptCanonicalName(L"Eigene"), L"Eigene");
  EXPECT_EQ(ActionZoneDisplayName(L"open"), L"library.public");
  EXPECT_EQ(ActionZoneDisplayName(L"classified"), L"library.private");
  EXPECT_EQ(ActionZoneDisplayName(L"Open"), L"Open");
  EXPECT_EQ(ActionZoneCanonicalName(L"library.public"), L"open");
  EXPECT_EQ(ActionZoneCanonicalName(L"library.private"), L"classified");
  // Unlike the other maps, an unknown display name of a zone gives an empty name; "open" is a
  // service name, not a display name.
  EXPECT_EQ(ActionZoneCanonicalName(L"open"), L"");
  EXPECT_EQ(LibraryDisplayName(L"Offen"), L"library.public");
  EXPECT_EQ(LibraryDisplayName(L"Eingestuft"), L"library.private");
  EXPECT_EQ(LibraryDisplayName(L"Archiv"), L"Archiv");
  // The new-search and status entries are actions, while the files entry is a folder.
  EXPECT_TRUE(IsRootAction(RootNames()->NewSearch));
  EXPECT_TRUE(IsRootAction(RootNames()->Status));
  EXPECT_FALSE(IsRootAction(RootNames()->Files));
}

// Counts calls into CountLog, the log callback handed to PluginInit below.
int LogCalls = 0;
void __stdcall CountLog(int, int, const WCHAR*) { ++LogCalls; }

// The host may pass its default parameters before or after the start, and
// start the plug-in more than once.
TEST(PluginStart, DefaultParamsFirstThenTwoStarts) {
  // Requires that no client exists yet in this process.
  ASSERT_FALSE(Client());
  // Default parameters alone are enough to create the client and fix the ini path.
  PluginSetDefaultParams();
  ASSERT_TRUE(Client());
  std::shared_ptr<TServiceClient> first = Client();
  const std::string ini = CurrentIniPath();
  EXPECT_NE(ini.find("orvanta.ini"), std::string::npos);
  EXPECT_EQ(first->IniPath(), Utf8ToWide(ini));

  // A start after the defaults keeps the client and ini path and leaves both pending lists
  // created.
  EXPECT_EQ(PluginInit(3, nullptr, CountLog), 0);
  EXPECT_EQ(Client(), first);
  EXPECT_EQ(CurrentIniPath(), ini);
  ASSERT_TRUE(PendingFiles && PendingRemoteFiles);
  // An entry added now shows whether a later start keeps the list, checked both by pointer and by
  // contents.
  PendingFiles->push_back("C:\\a.txt");
  TStringList* files = PendingFiles.get();

  // A second start replaces the plug-in number and the log callback, here with 7 and null, but
  // leaves the client and the pending files alone.
  EXPECT_EQ(PluginInit(7, nullptr, nullptr), 0);
  EXPECT_EQ(Client(), first);
  EXPECT_EQ(PluginNr.load(), 7);
  EXPECT_EQ(LogProc.load(), nullptr);
  EXPECT_EQ(PendingFiles.get(), files);
  EXPECT_EQ(*PendingFiles, TStringList{"C:\\a.txt"});

  // Default parameters given again build a new client, while the ini path and pending files stay.
  PluginSetDefaultParams();
  EXPECT_NE(Client(), first);
  EXPECT_EQ(CurrentIniPath(), ini);
  EXPECT_EQ(PendingFiles.get(), files);
  // The replaced client is not freed under a holder that still uses it.
  EXPECT_EQ(first.use_count(), 1);
  // The replaced client still answers with the same ini path for its last holder.
  EXPECT_EQ(first->IniPath(), Utf8ToWide(ini));

  // Number and callback are set directly so that one Log call, even with an empty text, must raise
  // the count from 0 to 1.
  PluginNr = 3;
  LogProc = CountLog;
  Log(L"");
  EXPECT_EQ(LogCalls, 1);
}

// Each backslash becomes U+29F5 one for one, so a\b\\c shows as a⧵b⧵⧵c, and "/" is left alone.
// ShowsSearch compares a shown name with a stored one: the raw backslash, a cut name and a
// different case all fail here.
TEST(SearchNames, ABackslashShowsAsItsLookAlike) {
  EXPECT_EQ(SearchDisplayName(L"a\\b\\\\c"), L"a\u29F5b\u29F5\u29F5c");
  EXPECT_EQ(SearchDisplayName(L"plain / name"), L"plain / name");
  EXPECT_TRUE(ShowsSearch(L"a\u29F5b", L"a\\b"));
  EXPECT_FALSE(ShowsSearch(L"a\\b", L"a\\b"));
  EXPECT_FALSE(ShowsSearch(L"a\u29F5", L"a\\b"));
  EXPECT_FALSE(ShowsSearch(L"A\u29F5b", L"a\\b"));
  // A name that holds the look-alike itself shows as it is, so both show alike.
  EXPECT_TRUE(ShowsSearch(L"a\u29F5b", L"a\u29F5b"));
}

// A NUL shows as U+2400 just as a backslash shows as U+29F5.
TEST(SearchNames, ANulShowsAsItsSymbolAndDotsAloneOrNoNameGetNoFolder) {
  using namespace std::string_literals;
  EXPECT_EQ(SearchDisplayName(L"a\0b\\c\0"s), L"a\u2400b\u29F5c\u2400");
  EXPECT_TRUE(ShowsSearch(L"a\u2400b", L"a\0b"s));
  EXPECT_FALSE(ShowsSearch(L"a", L"a\0b"s));
  for (const wchar_t* dots : {L".", L".."}) {
    // Names of dots alone get no folder, so nothing can show them.
    EXPECT_FALSE(ListsSearch(dots));
    EXPECT_FALSE(ShowsSearch(dots, dots));
  }
  EXPECT_FALSE(ListsSearch(L""));
  EXPECT_FALSE(ShowsSearch(L"", L""));
  EXPECT_TRUE(ListsSearch(L"..."));
  // ".\0" is no dots-only name, since it shows as ".␀".
  EXPECT_TRUE(ListsSearch(L".\0"s));
  EXPECT_TRUE(ShowsSearch(L".\u2400", L".\0"s));
}

// Each name is checked in wide and in UTF-8 form, and both forms must give the same answer. "/" is
// allowed in a hit or result name but not in a library name, while empty names, "." and "..", a
// NUL and a backslash are refused by both checks.
TEST(EntryNames, WhatTheHostTakesAsOneEntry) {
  using namespace std::string_literals;
  const struct {
    std::wstring name;
    bool entry;    // a hit, result file or prompt
    bool library;  // a library entry, whose path the service splits at "/"
  } cases[] = {
      {L"a.pdf", true, true},       {L"...", true, true},         {L".hidden", true, true},
      {L"\u00FC \u20AC", true, true}, {L"a/b", true, false},        {L"/", true, false},
      {L"", false, false},          {L".", false, false},         {L"..", false, false},
      {L"a\0b"s, false, false},     {L"\0"s, false, false},       {L"x\\y", false, false},
      {L"\\", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(IsEntryName(std::wstring_view(c.name)), c.entry);
    EXPECT_EQ(IsEntryName(std::string_view(WideToUtf8(c.name))), c.entry);
    EXPECT_EQ(IsLibraryEntryName(std::wstring_view(c.name)), c.library);
    EXPECT_EQ(IsLibraryEntryName(std::string_view(WideToUtf8(c.name))), c.library);
  }
}

// A path is read once; what an operation may reach follows from that reading.
// A folder (listing, new folder, folder removal) may be named with a closing
// "\", as a host names it during a walk; a file never.
TEST(ReadPath, LibraryPathsReachTheEntryTheirNamesName) {
  // names counts the names read, closed tells whether the path ends in "\", folder and file tell
  // what the reading may reach, and service is the library path handed to the service.
  const struct {
    std::wstring path;
    TNodeKind kind;
    size_t names;
    bool closed, folder, file;
    std::wstring service;
  } cases[] = {
      {L"\\root.files", nkFiles, 1, false, true, false, L""},
      {L"\\root.files\\", nkFiles, 1, true, true, false, L""},
      {L"\\root.files\\library.public", nkOneFileFolder, 2, false, true, true, L"Offen"},
      {L"\\root.files\\library.public\\", nkOneFileFolder, 2, true, true, false, L"Offen/"},
      {L"\\root.files\\library.public\\Archiv\\", nkOneFileFolder, 3, true, true, false,
       L"Offen/Archiv/"},
      {L"\\root.files\\library.public\\Archiv\\b.txt", nkOneFileFolder, 4, false, true, true,
       L"Offen/Archiv/b.txt"},
      {L"\\root.files\\library.private\\a\\\\", nkOneFileFolder, 3, true, true, false,
       L"Eingestuft/a/"},
      {L"\\\\root.files\\library.public\\sub", nkOneFileFolder, 3, false, true, true, L"Offen/sub"},
      {L"root.files\\library.public\\sub", nkOneFileFolder, 3, false, true, true, L"Offen/sub"},
      {L"root.files\\library.public\\sub\\", nkOneFileFolder, 3, true, true, false, L"Offen/sub/"},
      {L"\\root.files\\Archiv\\x", nkOneFileFolder, 3, false, true, true, L"Archiv/x"},
      // Names that no listing shows reach nothing, as a folder or as a file.
      {L"\\root.files\\\\library.public\\a.txt", nkOneFileFolder, 4, false, false, false,
       L"/library.public/a.txt"},
      {L"\\root.files\\library.public\\\\b.txt", nkOneFileFolder, 4, false, false, false,
       L"Offen//b.txt"},
      {L"\\root.files\\library.public\\a/b.txt", nkOneFileFolder, 3, false, false, false,
       L"Offen/a/b.txt"},
      {L"\\root.files\\x/y\\b.txt", nkOneFileFolder, 3, false, false, false, L"x/y/b.txt"},
      {L"\\root.files\\library.public\\..", nkOneFileFolder, 3, false, false, false, L"Offen/.."},
      {L"\\root.files\\library.public\\.\\", nkOneFileFolder, 3, true, false, false, L"Offen/./"},
      // Outside the library nothing is a library entry.
      {L"\\root.searches\\x\\", nkOneSearch, 2, true, false, false, L""},
      {L"\\", nkRoot, 0, true, false, false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    // One reading feeds every check below.
    const TVirtualPath p = ReadPath(c.path);
    TUnicodeNames split;
    // ReadPath must agree with SplitPath on kind and names.
    EXPECT_EQ(p.Kind, SplitPath(c.path, split));
    EXPECT_EQ(p.Names, split);
    EXPECT_EQ(p.Kind, c.kind);
    EXPECT_EQ(p.Names.size(), c.names);
    // Several closing backslashes still close a path once: "...\\a\\\\" reads three names and
    // gives "Eingestuft/a/".
    EXPECT_EQ(p.Closed, c.closed);
    EXPECT_EQ(ReachesLibraryFolder(p), c.folder);
    EXPECT_EQ(ReachesLibraryFile(p), c.file);
    EXPECT_EQ(LibraryServicePath(p), c.service);
    // The translation from the raw path matches the service path of the reading, even where the
    // reading reaches nothing.
    EXPECT_EQ(LibraryVirtualPath(c.path), c.service);
  }
}

// Prompts, result files and hits: a name that its listing leaves out, and a
// path with more names than its kind has, name nothing.
TEST(ReadPath, PromptZonesResultFilesAndHits) {
  using namespace std::string_literals;
  // The public zone of the review prompt, given by the text keys its listing shows.
  const std::wstring review = L"\\root.prompts\\prompt.review\\library.public";
  const struct {
    std::wstring path;
    bool zone, result, hit;
    // Only the two search-folder rows set this to true.
    bool search = false;
  } cases[] = {
      {review, true, false, false},
      {review + L"\\", true, false, false},
      // A result file's own path, closed or not, is no zone to list.
      {review + L"\\r.txt", false, true, false},
      {review + L"\\r.txt\\", false, false, false},
      {review + L"\\.", false, false, false},
      {review + L"\\..", false, false, false},
      {review + L"\\a\0b"s, false, false, false},
      {review + L"\\\\r.txt", false, false, false},
      {review + L"\\r.txt\\x", false, false, false},
      {L"\\root.prompts\\\\library.public", false, false, false},
      {L"\\root.prompts\\\\library.public\\r.txt", false, false, false},
      {L"\\root.prompts\\.\\library.public\\r.txt", false, false, false},
      {L"\\root.prompts\\..\\library.public", false, false, false},
      {L"\\root.prompts\\Eigene\\library.private\\r.txt", false, true, false},
      {L"\\root.prompts\\Eigene\\library.private\\", true, false, false},
      // A zone name that is neither zone's names no zone and no file in it.
      {L"\\root.prompts\\prompt.review\\Foo", false, false, false},
      {L"\\root.prompts\\prompt.review\\Foo\\", false, false, false},
      {L"\\root.prompts\\prompt.review\\Foo\\r.txt", false, false, false},
      {L"\\root.prompts\\prompt.review\\root.files\\r.txt", false, false, false},
      {L"\\root.searches\\s\\hit.pdf", false, false, true},
      {L"\\root.searches\\s\\hit.pdf\\", false, false, false},
      {L"\\root.searches\\s\\hit.pdf\\x", false, false, false},
      {L"\\root.searches\\s", false, false, false, true},
      {L"\\root.searches\\s\\", false, false, false, true},
      {L"\\root.searches\\s\\s", false, false, true},
      {L"\\root.files\\library.public\\r.txt", false, false, false},
  };
  // For each path, at most one of these predicates is expected to hold. A zone is a prompt and a
  // known zone name, with or without a closing "\"; a result file is exactly one valid name more
  // and is never closed; a hit is a search and one valid name. An unknown prompt such as "Eigene"
  // still counts.
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    const TVirtualPath p = ReadPath(c.path);
    EXPECT_EQ(ListsZone(p), c.zone);
    EXPECT_EQ(NamesResultFile(p), c.result);
    EXPECT_EQ(NamesHit(p), c.hit);
    EXPECT_EQ(ListsSearchFolder(p), c.search);
  }
}

// GetDefRootName must write no more than maxlen characters, the terminating zero included.
TEST(RootName, CutToMaxLen) {
  WCHAR buf[8];
  // A fill value that the call would never write shows whether anything past maxlen was touched.
  for (auto& c : buf) c = 0x7777;
  GetDefRootName(buf, 5);
  // The key app.name is cut to four characters so that the zero fits in the fifth place.
  EXPECT_EQ(std::wstring(buf), L"app.");
  // Past the written five the fill value is untouched.
  EXPECT_EQ(buf[5], 0x7777);
}

}  // namespace
