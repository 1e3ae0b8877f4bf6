// The search dialog: query, mode, minimum similarity and scope of a new
// search, with the service's defaults fetched before the window opens.
#include <windows.h>

#include <cmath>
#include <memory>

#include "json.h"
#include "names.h"
#include "orvanta-dlg.h"
#include "wingui.h"
#include "winutil.h"

using namespace wingui;

namespace {

// The body as a JSON object; null for no body or anything else.
TJson ParseObject(const std::string& body) {
  try {
    std::optional<TJson> j = ParseUtf8Json(body);
    if (j && j->is_object()) return std::move(*j);
  } catch (...) {
  }
  return nullptr;
}

std::string ScopeArray(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += JsonEscapeUtf8(names[i]);
  }
  return out + "]";
}

// Trimmed of blanks and control characters at both ends; a TAB, CR or LF
// inside (pasted text) becomes a blank, because the answer line separates
// its fields with TAB and ends with the line break.
std::string CleanQuery(const std::string& text) {
  std::string q = TrimBlanksAndControls(text);
  for (char& c : q)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return q;
}

// A folder name as text: a string as it is, a number or a Boolean as its JSON
// text, as the plug-in reads the paths of a hit; none for an object, an array
// or null.
std::optional<std::string> FolderText(const TJson& f) {
  if (f.is_string()) return f.get<std::string>();
  if (f.is_boolean()) return std::string(f.get<bool>() ? "true" : "false");
  if (f.is_number_integer() || f.is_number_unsigned()) return f.dump();
  if (f.is_number_float() && std::isfinite(f.get<double>())) return f.dump();
  return std::nullopt;
}

}  // namespace

int DefaultSimilarityPercent() {
  const TJson Health = ParseObject(Fetch("/health"));
  if (!Health.is_object()) return 30;
  // Halfway values go to the even neighbour (the default rounding mode).
  double percent = std::nearbyint(JsonDouble(Health, "semantic_min_similarity", 0.3) * 100.0);
  if (!(percent >= 0)) return 0;
  if (percent > 100) return 100;
  return static_cast<int>(percent);
}

bool FullTextAvailable() {
  const TJson Health = ParseObject(Fetch("/health"));
  return JsonBool(Health, "fulltext_enabled", true);
}

// A scope folder: the service's name, which goes back, and the name shown.
struct TScopeFolder {
  std::string Name;
  std::string Display;
};

std::unique_ptr<std::vector<TScopeFolder>> SearchFolders() {
  auto list = std::make_unique<std::vector<TScopeFolder>>();
  TJson scopes = ParseObject(Fetch("/search/scopes"));
  if (!scopes.is_object()) return list;
  auto folders = scopes.find("folders");
  if (folders == scopes.end() || !folders->is_array()) return list;
  for (const auto& f : *folders) {
    // One unreadable element spoils the list: never offer a part of it.
    std::optional<std::string> name = FolderText(f);
    if (!name) {
      list->clear();
      return list;
    }
    list->push_back({*name, DisplayName8(TNameKind::LibraryZone, *name)});
  }
  return list;
}

class TSearchEvents {
 public:
  TrackBar* Similarity = nullptr;
  Label* SimilarityValue = nullptr;
  CheckBox* AllFolders = nullptr;
  CheckListBox* FolderList = nullptr;

  void SimilarityChanged(Control* Sender) {
    SimilarityValue->SetText(std::to_string(Similarity->Position()) + " %");
  }
  void AllFoldersChanged(Control* Sender) { FolderList->SetEnabled(!AllFolders->Checked()); }
};

bool ShowSearchChoice(std::string& SearchMode, std::string& Query, int& MinSimilarityPercent,
                      std::string& ScopeJson, bool& Recursive) {
  SearchMode.clear();
  Query.clear();
  ScopeJson = "null";
  Recursive = true;
  MinSimilarityPercent = DefaultSimilarityPercent();
  std::unique_ptr<std::vector<TScopeFolder>> folders = SearchFolders();
  auto events = std::make_unique<TSearchEvents>();

  auto form = std::make_unique<Form>(Form::Args{.caption = Loc("dialog.search.title"),
                                                .clientWidth = 560,
                                                .clientHeight = 540,
                                                .sizeable = false,
                                                .taskbarButton = true});
  form->Add<Label>({.bounds = {16, 16, 472, 22}, .text = Loc("dialog.search.query")});
  auto* Edit = form->Add<wingui::Edit>({.bounds = {16, 40, 472, 26}});
  form->SetActiveControl(Edit);
  form->Add<RadioButton>({.bounds = {16, 82, 220, 24},
                                           .text = Loc("dialog.search.semantic"),
                                           .checked = true,
                                           .hint = Loc("dialog.search.semantic.hint")});
  // Read again while the window is built: a service that came up or changed
  // its full-text index since the first read is asked what holds now.
  const bool fullText = FullTextAvailable();
  std::string exactCaption = Loc("dialog.search.exact");
  if (!fullText) exactCaption += " \xE2\x80\x93 " + Loc("dialog.search.disabled");
  auto* Exact = form->Add<RadioButton>({.bounds = {16, 110, 430, 24},
                                        .text = exactCaption,
                                        .hint = Loc("dialog.search.exact.hint")});
  Exact->SetEnabled(fullText);
  const std::string similarityHint = Loc("dialog.search.similarity.hint");
  form->Add<Label>({.bounds = {16, 146, 420, 22},
                    .text = Loc("dialog.search.similarity"),
                    .hint = similarityHint});
  auto* Similarity = form->Add<TrackBar>({.bounds = {12, 168, 460, 42},
                                          .minValue = 0,
                                          .maxValue = 100,
                                          .position = MinSimilarityPercent,
                                          .tickFrequency = 10,
                                          .pageSize = 5,
                                          .hint = similarityHint});
  auto* SimilarityValue = form->Add<Label>({.bounds = {476, 176, 60, 22}});
  events->Similarity = Similarity;
  events->SimilarityValue = SimilarityValue;
  Similarity->OnChange = [&events, Similarity] { events->SimilarityChanged(Similarity); };
  events->SimilarityChanged(Similarity);
  form->Add<Label>({.bounds = {16, 220, 500, 22}, .text = Loc("dialog.search.scope")});
  auto* AllFolders = form->Add<CheckBox>(
      {.bounds = {16, 244, 500, 24}, .text = Loc("dialog.search.scope.all"), .checked = true});
  // The list shows each display name with its NULs in view; a ticked entry goes
  // back as the service named it, never read back from what the list shows: a
  // folder named like a zone's display name stays that folder.
  std::vector<std::string> shownFolders;
  for (const TScopeFolder& folder : *folders) shownFolders.push_back(Shown8(folder.Display));
  auto* FolderList = form->Add<CheckListBox>({.bounds = {32, 272, 496, 120}, .items = shownFolders});
  FolderList->SetEnabled(false);
  events->AllFolders = AllFolders;
  events->FolderList = FolderList;
  AllFolders->OnChange = [&events, AllFolders] { events->AllFoldersChanged(AllFolders); };
  auto* RecursiveCheck = form->Add<CheckBox>(
      {.bounds = {16, 402, 500, 24}, .text = Loc("dialog.search.recursive"), .checked = true});
  form->Add<Button>({.bounds = {316, 452, 102, 30},
                     .text = Loc("dialog.search.ok"),
                     .isDefault = true,
                     .modalResult = ModalResult::Ok});
  form->Add<Button>({.bounds = {426, 452, 102, 30},
                     .text = Loc("dialog.search.cancel"),
                     .isCancel = true,
                     .modalResult = ModalResult::Cancel});

  for (;;) {
    if (form->ShowModal() != ModalResult::Ok) return false;
    Query = CleanQuery(Edit->Text());
    bool anyFolder = false;
    for (int i = 0; i < FolderList->Count(); ++i) anyFolder = anyFolder || FolderList->Checked(i);
    MinSimilarityPercent = Similarity->Position();
    if (!Query.empty() && (AllFolders->Checked() || anyFolder)) break;
    MessageDlg(Loc("dialog.search.invalid"), MsgKind::Warning);
  }

  Recursive = RecursiveCheck->Checked();
  if (!AllFolders->Checked()) {
    std::vector<std::string> picked;
    for (int i = 0; i < FolderList->Count(); ++i) {
      if (FolderList->Checked(i) && i < static_cast<int>(folders->size()))
        picked.push_back((*folders)[i].Name);
    }
    ScopeJson = ScopeArray(picked);
  }
  SearchMode = Exact->Checked() ? "exact" : "semantic";
  return true;
}
