/*
 * Shows a service-computed comparison of two files in a grid. CreateWith builds the controls and
 * then LoadDiff posts both paths to the compare route. It keeps the parsed answer in FData and
 * points FChanges at its "changes" array. Fill turns the filter setting into FShown, the indices
 * of the changes that the grid shows. The grid pulls each visible row's texts and colour through
 * callbacks that read CellOf. Failures and notes go to LbNote, and OnCopy puts the header, the
 * note and the shown rows on the clipboard.
 */
#include "comparefrm.h"

#include "dlgservice.h"
#include "orvanta-dlg.h"
#include "winutil.h"

using namespace wingui;

namespace {

const COLORREF kMaroon = RGB(128, 0, 0);
const COLORREF kAddedColor = RGB(232, 248, 232);
const COLORREF kRemovedColor = RGB(248, 232, 232);
// Used for changed rows, for any unknown kind and for the no-changes row.
const COLORREF kOtherColor = RGB(224, 244, 248);
// A comparison of long documents can take the service a while.
const DWORD kCompareConnectMs = 3000;
const DWORD kCompareIoMs = 120000;

// The part after the last "\", "/" or ":".
std::string FileName(const std::string& Path) {
  // ":" also ends the folder part, so "C:file.txt" gives "file.txt"; used only for the header
  // text.
  size_t cut = Path.find_last_of("\\/:");
  return cut == std::string::npos ? Path : Path.substr(cut + 1);
}

}  // namespace

namespace comparefrm {

std::string TR(const std::string& Key) { return L8(Utf8ToWide(Key)); }

std::string TRVars(const std::string& Key, const std::vector<std::string>& Values) {
  return ReplaceVars(TR(Key), Values);
}

std::string JStr(const std::string& S) { return JsonEscapeUtf8(S); }

}  // namespace comparefrm

using comparefrm::JStr;
using comparefrm::TR;
using comparefrm::TRVars;

// The three kind texts are read once, so KindText can return references to them and
// OnPrepareCanvas compares against exactly the strings CellOf returns, even if the texts are
// reloaded later.
TCompareForm::TCompareForm(const std::string& AURL, const std::string& AFileA,
                           const std::string& AFileB)
    : Form({.caption = TR("dialog.compare.title"),
            .clientWidth = 1000,
            .clientHeight = 620,
            .sizeable = true,
            .taskbarButton = true,
            .centerOnScreen = true}),
      FUrl(AURL),
      FFileA(AFileA),
      FFileB(AFileB),
      FKindChanged(TR("dialog.compare.kind.changed")),
      FKindAdded(TR("dialog.compare.kind.added")),
      FKindRemoved(TR("dialog.compare.kind.removed")) {}

TCompareForm::~TCompareForm() {
  // The window outlives this part of the object; its grid must not call back.
  if (Grid) {
    Grid->RowColor = nullptr;
    Grid->CellText = nullptr;
  }
  // FData is freed only after the callbacks are cleared, because FChanges points inside it and the
  // callbacks read through FChanges.
  FData.reset();
}

std::unique_ptr<TCompareForm> TCompareForm::CreateWith(Form* AOwner, const std::string& AURL,
                                                       const std::string& AFileA,
                                                       const std::string& AFileB) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<TCompareForm> form(new TCompareForm(AURL, AFileA, AFileB));
  // BuildUI must come first: LoadDiff writes to the labels, and Fill reads the check box and the
  // grid.
  form->BuildUI();
  form->LoadDiff();
  return form;
}

void TCompareForm::BuildUI() {
  LbHeader = Add<Label>({.bounds = {12, 10, 960, 18}});
  LbNote = Add<Label>({.bounds = {12, 30, 960, 18}, .textColor = kMaroon});
  ChOnlyChanged = Add<CheckBox>(
      {.bounds = {12, 54, 260, 22}, .text = TR("dialog.compare.only_changed"), .checked = false});
  ChOnlyChanged->OnChange = [this] { OnFilterChange(ChOnlyChanged); };
  Grid = Add<StringGrid>({.bounds = {12, 82, 964, 460},
                          .columns = {{TR("dialog.compare.column.kind"), 90},
                                      {TR("dialog.compare.column.where"), 150},
                                      {TR("dialog.compare.column.before"), 350},
                                      {TR("dialog.compare.column.after"), 350}},
                          .gridLines = true,
                          .fixedColumns = 1,
                          .anchors = AnchorAll});
  // The list's rows are the grid's rows below its header row.
  Grid->RowColor = [this](int row) { return OnPrepareCanvas(Grid, 0, row + 1, 0); };
  Grid->CellText = [this](int row, int col) { return CellOf(row, col); };
  BtCopy = Add<Button>({.bounds = {12, 554, 200, 28},
                        .text = TR("dialog.compare.copy"),
                        .anchors = AnchorLeft | AnchorBottom});
  BtCopy->OnClick = [this] { OnCopy(BtCopy); };
  BtClose = Add<Button>({.bounds = {876, 554, 100, 28},
                         .text = TR("dialog.compare.close"),
                         .modalResult = ModalResult::Close,
                         .anchors = AnchorRight | AnchorBottom});
}

void TCompareForm::Failed(const std::string& Reason) {
  LbNote->SetText(Shown8(TRVars("dialog.compare.failed", {"{message}", Reason})));
}

void TCompareForm::LoadDiff() {
  // Both paths go through JStr, so "C:\a.txt" is sent as "C:\\a.txt".
  const std::string body = "{\"a\":" + JStr(FFileA) + ",\"b\":" + JStr(FFileB) + "}";
  HttpResult res = ServicePost("/compare", body, kCompareConnectMs, kCompareIoMs);
  // Only a request that did not complete and brought no body counts as unreachable; a partial body
  // still goes on to parsing.
  if (!res.completed && res.body.empty()) {
    LbNote->SetText(
        TRVars("dialog.compare.service_unreachable", {"{message}", WideToUtf8(res.error)}));
    return;
  }
  std::optional<TJson> parsed;
  try {
    parsed = ParseUtf8Json(res.body);
  } catch (...) {
    Failed(TR("dialog.compare.reason.not_json"));
    return;
  }
  if (!parsed) return;  // an empty answer shows nothing
  FData = std::make_unique<TJson>(std::move(*parsed));
  if (!FData->is_object()) {
    Failed(TR("dialog.compare.reason.not_object"));
    return;
  }
  auto error = FData->find("error");
  if (error != FData->end()) {
    // The service's own message is shown as the reason; an error that is not a string gives an
    // empty reason.
    Failed(error->is_string() ? error->get<std::string>() : std::string());
    return;
  }
  auto changes = FData->find("changes");
  if (changes == FData->end() || !changes->is_array()) {
    Failed(TR("dialog.compare.reason.no_changes"));
    return;
  }
  // Points into FData, which stays in place for the window's life because LoadDiff runs once.
  FChanges = &*changes;
  LbHeader->SetText(Shown8(TRVars("dialog.compare.header",
                                  {"{old}", FileName(FFileA), "{new}", FileName(FFileB), "{mode}",
                                   JsonText8(*FData, "mode"), "{count}",
                                   std::to_string(FChanges->size())})));
  if (JsonBool(*FData, "limited"))
    LbNote->SetText(Shown8(JsonText8(*FData, "note", TR("dialog.compare.limited"))));
  Fill();
}

void TCompareForm::Fill() {
  if (!FChanges) return;
  FShown.clear();
  const bool onlyChanged = ChOnlyChanged->Checked();
  for (size_t i = 0; i < FChanges->size(); ++i) {
    // For example, with five changes of which two are "changed", the filter leaves FShown holding
    // just those two indices, in order.
    if (onlyChanged && JsonText8((*FChanges)[i], "kind") != "changed") continue;
    FShown.push_back(i);
  }
  // kNoChangesRow is the largest size_t, never a valid index, so a list that the filter empties
  // still shows one explaining row.
  if (FShown.empty()) FShown.push_back(kNoChangesRow);
  Grid->SetRowCount(static_cast<int>(FShown.size()));
}

// An element that is no object reads as a change whose members are all
// missing: a removed row with empty cells, so the rows match the count.
const std::string& TCompareForm::KindText(const TJson& Change) const {
  // A missing or unknown kind reads as removed, so every element still yields a row.
  const std::string kind = JsonText8(Change, "kind");
  if (kind == "changed") return FKindChanged;
  if (kind == "added") return FKindAdded;
  return FKindRemoved;
}

std::string TCompareForm::CellOf(int Row, int Col) const {
  // The grid may ask for rows outside the list, or ask before the changes are loaded.
  if (Row < 0 || static_cast<size_t>(Row) >= FShown.size() || !FChanges) return {};
  // The no-changes row carries its text in the "where" column only.
  if (FShown[Row] == kNoChangesRow) return Col == 1 ? TR("dialog.compare.none") : std::string();
  const TJson& change = (*FChanges)[FShown[Row]];
  // Slot 0 is never read, because column 0 goes through KindText.
  static const char* const kMembers[] = {nullptr, "where", "before", "after"};
  if (Col == 0) return KindText(change);
  return Col >= 1 && Col <= 3 ? JsonText8(change, kMembers[Col]) : std::string();
}

COLORREF TCompareForm::OnPrepareCanvas(Control* Sender, int ACol, int ARow, unsigned AState) {
  if (ARow == 0) return CLR_DEFAULT;
  // Grid row ARow is data row ARow - 1. The colour follows the kind's shown text, so if two kinds
  // translate to the same text, the earlier test wins.
  const std::string kind = CellOf(ARow - 1, 0);
  if (kind == FKindAdded) return kAddedColor;
  if (kind == FKindRemoved) return kRemovedColor;
  return kOtherColor;
}

// Rebuilds FShown; the grid then asks again for the rows it shows.
void TCompareForm::OnFilterChange(Control* Sender) { Fill(); }

void TCompareForm::OnCopy(Control* Sender) {
  std::vector<std::string> lines{LbHeader->Text()};
  if (!LbNote->Text().empty()) lines.push_back(LbNote->Text());
  lines.push_back("");
  // The rows as the grid shows them: a NUL would end the clipboard's text.
  auto shown = [this](int row, int col) { return Shown8(CellOf(row, col)); };
  // The row template is read once, and its tokens are filled per row with the cells as displayed.
  const std::string rowText = TR("dialog.compare.copy_row");
  for (int r = 0; r < static_cast<int>(FShown.size()); ++r)
    lines.push_back(ReplaceVars(rowText, {"{kind}", shown(r, 0), "{where}", shown(r, 1), "{before}",
                                          shown(r, 2), "{after}", shown(r, 3)}));
  std::string text;
  // Every line, the last one included, ends with CRLF.
  for (const auto& l : lines) text += l + "\r\n";
  SetClipboardText(text);
}
