// The search dialog: query, mode, minimum similarity and scope of a new
// search, with the service's defaults fetched before the window opens.
#include <windows.h>

#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "orvanta-dlg.h"
#include "wingui.h"
#include "winutil.h"

using namespace wingui;

namespace {

const char kOpenZone[] = "Offen";
const char kClassifiedZone[] = "Eingestuft";

// The body as a JSON object; null for no body or anything else.
nlohmann::json ParseObject(const std::string& body) {
  if (body.empty()) return nullptr;
  nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  return j.is_object() ? j : nlohmann::json(nullptr);
}

std::string JsonString(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 32) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string ScopeArray(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += JsonString(names[i]);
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

}  // namespace

int DefaultSimilarityPercent() {
  nlohmann::json health = ParseObject(Fetch("/health"));
  if (!health.is_object()) return 30;
  double fraction = 0.3;
  auto it = health.find("semantic_min_similarity");
  if (it != health.end() && it->is_number()) fraction = it->get<double>();
  // Halfway values go to the even neighbour (the default rounding mode).
  double percent = std::nearbyint(fraction * 100.0);
  if (!(percent >= 0)) return 0;
  if (percent > 100) return 100;
  return static_cast<int>(percent);
}

bool FullTextAvailable() {
  nlohmann::json health = ParseObject(Fetch("/health"));
  if (!health.is_object()) return true;
  auto it = health.find("fulltext_enabled");
  return it != health.end() && it->is_boolean() ? it->get<bool>() : true;
}

std::unique_ptr<std::vector<std::string>> SearchFolders() {
  auto list = std::make_unique<std::vector<std::string>>();
  nlohmann::json scopes = ParseObject(Fetch("/search/scopes"));
  if (!scopes.is_object()) return list;
  auto folders = scopes.find("folders");
  if (folders == scopes.end() || !folders->is_array()) return list;
  for (const auto& f : *folders) {
    // One unreadable element spoils the list: never offer a part of it.
    if (!f.is_string()) {
      list->clear();
      return list;
    }
    std::string name = f.get<std::string>();
    if (name == kOpenZone)
      name = Loc("library.public");
    else if (name == kClassifiedZone)
      name = Loc("library.private");
    list->push_back(name);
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
  std::unique_ptr<std::vector<std::string>> folders = SearchFolders();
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
  auto* FolderList = form->Add<CheckListBox>({.bounds = {32, 272, 496, 120}, .items = *folders});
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
    const std::string open = Loc("library.public"), classified = Loc("library.private");
    std::vector<std::string> picked;
    for (int i = 0; i < FolderList->Count(); ++i) {
      if (!FolderList->Checked(i)) continue;
      std::string item = FolderList->Item(i);
      picked.push_back(item == open ? kOpenZone : item == classified ? kClassifiedZone : item);
    }
    ScopeJson = ScopeArray(picked);
  }
  SearchMode = Exact->Checked() ? "exact" : "semantic";
  return true;
}
