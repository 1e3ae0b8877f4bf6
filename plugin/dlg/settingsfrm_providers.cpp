// The servers tab at work: one provider record in the editor at a time, the
// fields that its dialect and purpose call for, adding and removing, the
// connection test, the model list, and the default lists that follow the
// providers.
#include <windows.h>

#include "settingsfrm.h"
#include "json.h"
#include "orvanta-dlg.h"
#include "settingsfrm_json.h"
#include "winutil.h"

using namespace wingui;
using namespace settingsjson;

namespace {

// Status colours: green for a passed connection test, maroon for a failed test or a failed
// request.
const COLORREF kGreen = RGB(0, 128, 0);
const COLORREF kMaroon = RGB(128, 0, 0);
const char kNewProviderUrl[] = "http://127.0.0.1:11434";

// Lowers only the bytes A to Z, so other bytes pass through unchanged; "Local-GPU" becomes
// "local-gpu".
std::string LowerAscii(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return S;
}

// The service's text behind the selected item of a list, or nothing.
std::string Selected(const ComboBox* Box, const std::vector<std::string>& Texts) {
  // The item index is the position in Texts, so a list with no selection (-1) or with more items
  // than texts gives an empty string instead of reading past the texts.
  int i = Box->ItemIndex();
  return i < 0 || i >= static_cast<int>(Texts.size()) ? std::string() : Texts[i];
}

}  // namespace

// List runs 0 to 3, in the same order as FDefaultRecs and the saved defaults: classified chat,
// classified embedding, open chat, open embedding.
ComboBox* TSettingsForm::DefaultList(int List) const {
  ComboBox* const lists[] = {CbClassifiedChat, CbClassifiedEmbed, CbOpenChat, CbOpenEmbed};
  return lists[List];
}

// Item i of a default list and FDefaultRecs[List][i] are always added together by RefreshDefaults,
// so the selected index picks the record directly.
TProviderRec* TSettingsForm::SelectedDefaultRec(int List) const {
  const std::vector<TProviderRec*>& recs = FDefaultRecs[List];
  const int i = DefaultList(List)->ItemIndex();
  return i < 0 || i >= static_cast<int>(recs.size()) ? nullptr : recs[i];
}

int TSettingsForm::DefaultIndex(int List, const TProviderRec* P) const {
  const std::vector<TProviderRec*>& recs = FDefaultRecs[List];
  for (size_t i = 0; i < recs.size(); ++i)
    if (P && recs[i] == P) return static_cast<int>(i);
  return -1;
}

// The name is read from the record when called, so a rename already stored by StoreCurrent is what
// gets saved, not the text the list showed.
std::string TSettingsForm::SelectedDefault(int List) const {
  const TProviderRec* P = SelectedDefaultRec(List);
  return P ? P->Name : std::string();
}

// Rebuilds all four default lists from the enabled providers and keeps each list's choice by
// record where that record still qualifies; a disabled provider appears in no list.
void TSettingsForm::RefreshDefaults() {
  // Remembered by record: the pointer is only compared with those of the
  // rebuilt lists, never followed.
  const TProviderRec* remembered[4];
  for (int i = 0; i < 4; ++i) {
    remembered[i] = SelectedDefaultRec(i);
    DefaultList(i)->Clear();
    FDefaultRecs[i].clear();
  }
  auto add = [this](int List, TProviderRec* P) {
    DefaultList(List)->AddItem(Shown8(P->Name));
    FDefaultRecs[List].push_back(P);
  };
  for (TProviderRec* P : FProviders) {
    if (!P->Enabled) continue;
    // Cloud picks the open lists, otherwise the classified ones; an enabled cloud provider with
    // purpose "both" lands in lists 2 and 3, a local "chat" one only in list 0.
    if (P->Purpose != "embedding") add(P->Cloud ? 2 : 0, P);
    if (P->Purpose != "chat") add(P->Cloud ? 3 : 1, P);
  }
  for (int i = 0; i < 4; ++i) {
    // A list with nothing remembered gets -1 here; the next line then falls back to its first
    // item.
    int pick = DefaultIndex(i, remembered[i]);
    // The chosen provider went, was disabled or no longer fits the list.
    if (pick < 0 && !FDefaultRecs[i].empty()) pick = 0;
    DefaultList(i)->SetItemIndex(pick);
  }
}

void TSettingsForm::ShowProvider(TProviderRec* P) {
  // Every Set call below can fire a change handler; FLoading makes those handlers return early,
  // and the guard clears it on every exit, so they never store half-filled fields into P.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{FLoading};
  FLoading = true;
  FCurrent = P;
  EdName->SetText(Shown8(P->Name));
  // IndexOfName ignores case; an unknown dialect gives -1, so no item is selected and
  // ApplyDialectFields sees an empty dialect: key and URL enabled, context hidden.
  CbDialect->SetItemIndex(IndexOfName(FDialects, P->Dialect));
  EdBaseUrl->SetText(Shown8(P->BaseUrl));
  CbModel->SetText(Shown8(P->Model));
  // Any purpose other than "chat" or "embedding" is shown as item 2, which StoreCurrent writes
  // back as "both".
  CbPurpose->SetItemIndex(P->Purpose == "chat" ? 0 : P->Purpose == "embedding" ? 1 : 2);
  // The typed key when the user changed it, the placeholder when the service holds a key, an empty
  // field otherwise.
  EdApiKey->SetText(P->KeyTouched ? P->ApiKey : P->HasKey ? KEY_UNCHANGED : "");
  EdNumCtx->SetValue(P->NumCtx);
  EdTimeout->SetValue(P->TimeoutS);
  ChCloud->SetChecked(P->Cloud);
  ChEnabled->SetChecked(P->Enabled);
  ApplyDialectFields();
  ApplyPurposeFields();
}

void TSettingsForm::StoreCurrent() {
  TProviderRec* P = FCurrent;
  if (!P) return;
  // Only a touched name is normalised: "  My Server " is stored as "my server"; a loaded name
  // keeps its exact bytes.
  if (P->NameTouched) P->Name = LowerAscii(TrimBlanksAndControls(EdName->Text()));
  const int dialect = CbDialect->ItemIndex();
  // Without a valid selection the record keeps its previous dialect.
  if (dialect >= 0 && dialect < static_cast<int>(FDialects.size())) P->Dialect = FDialects[dialect];
  P->BaseUrl = TrimBlanksAndControls(EditedText(EdBaseUrl->Text(), P->BaseUrl));
  // A model picked from the list goes back as the service listed it.
  const std::string model = CbModel->Text();
  const int picked = CbModel->ItemIndex();
  // The service's own text is used only if an item is selected and the field still shows exactly
  // that item's displayed form; any edit makes it a typed model.
  const bool fromList =
      picked >= 0 && picked < static_cast<int>(FModels.size()) && model == Shown8(FModels[picked]);
  P->Model = TrimBlanksAndControls(fromList ? FModels[picked] : EditedText(model, P->Model));
  int purpose = CbPurpose->ItemIndex();
  P->Purpose = purpose == 0 ? "chat" : purpose == 1 ? "embedding" : "both";
  P->NumCtx = EdNumCtx->Value();
  P->TimeoutS = EdTimeout->Value();
  P->Cloud = ChCloud->Checked();
  P->Enabled = ChEnabled->Checked();
  // An untouched key is left as it was and is not sent, so the service keeps the key it holds.
  if (P->KeyTouched) P->ApiKey = EdApiKey->Text();
}

void TSettingsForm::ApplyPurposeFields() {
  // Reads the purpose list rather than the record, so it follows the user's choice before it is
  // stored.
  switch (CbPurpose->ItemIndex()) {
    case 0:
      LblModel->SetText(TR("dialog.settings.model.chat"));
      CbModel->SetHint(TR("dialog.settings.model.chat.hint"));
      break;
    case 1:
      LblModel->SetText(TR("dialog.settings.model.embedding"));
      CbModel->SetHint(TR("dialog.settings.model.embedding.hint"));
      break;
    default:
      LblModel->SetText(TR("dialog.settings.model"));
      CbModel->SetHint(TR("dialog.settings.model.both.hint"));
  }
}

void TSettingsForm::ApplyDialectFields() {
  const std::string d = Selected(CbDialect, FDialects);
  // Derived from the service's dialect text: "ollama" disables the key, "anthropic" disables the
  // base URL, and only "ollama" and "openwebui" show the context size.
  const bool keyOn = d != "ollama";
  const bool urlOn = d != "anthropic";
  const bool ctxShown = d == "ollama" || d == "openwebui";
  EdApiKey->SetEnabled(keyOn);
  LblApiKey->SetEnabled(keyOn);
  EdBaseUrl->SetEnabled(urlOn);
  LblBaseUrl->SetEnabled(urlOn);
  EdNumCtx->SetVisible(ctxShown);
  LblNumCtx->SetVisible(ctxShown);
}

// One provider as a JSON object, used both as an element of the saved list and as the body of the
// test and model requests.
std::string TSettingsForm::ProviderJson(const TProviderRec* P) const {
  std::string s = "{\"name\":" + JStr(P->Name) + ",\"dialect\":" + JStr(P->Dialect) +
                  ",\"base_url\":" + JStr(P->BaseUrl) + ",\"model\":" + JStr(P->Model) +
                  ",\"purpose\":" + JStr(P->Purpose) +
                  ",\"num_ctx\":" + std::to_string(P->NumCtx) +
                  ",\"timeout_s\":" + std::to_string(P->TimeoutS) +
                  ",\"cloud\":" + (P->Cloud ? "true" : "false") +
                  ",\"enabled\":" + (P->Enabled ? "true" : "false");
  // A key goes out only after the user changed the field.
  if (P->KeyTouched) s += ",\"api_key\":" + JStr(P->ApiKey);
  return s + "}";
}

std::string TSettingsForm::TestRoute() const {
  // FCurrent must be set; OnTest and OnRefreshModels return before calling this when it is null.
  return "/providers/" + EncodeSegment(FCurrent->Name) + "/test";
}

// ---- handlers --------------------------------------------------------------------

void TSettingsForm::OnSelect(Control* Sender, bool User) {
  // Ignores selection changes caused by ShowProvider or by list updates while loading.
  if (FLoading) return;
  StoreCurrent();
  int i = LbProviders->ItemIndex();
  if (i >= 0 && i < static_cast<int>(FProviders.size())) ShowProvider(FProviders[i]);
}

void TSettingsForm::OnDialectChange(Control* Sender) {
  if (FLoading) return;
  ApplyDialectFields();
}

void TSettingsForm::OnPurposeChange(Control* Sender) {
  if (FLoading) return;
  // The new purpose is stored first, because RefreshDefaults sorts providers by their record's
  // purpose.
  StoreCurrent();
  ApplyPurposeFields();
  RefreshDefaults();
}

void TSettingsForm::OnKeyEdit(Control* Sender) {
  if (FLoading || !FCurrent) return;
  // Showing or leaving the placeholder does not count as a change; once another text was typed the
  // flag stays set, even if the placeholder is typed back.
  if (EdApiKey->Text() != KEY_UNCHANGED) FCurrent->KeyTouched = true;
}

void TSettingsForm::OnNameEdit(Control* Sender) {
  if (FLoading || !FCurrent) return;
  FCurrent->NameTouched = true;
}

void TSettingsForm::OnEnabledChange(Control* Sender) {
  if (FLoading || !FCurrent) return;
  FCurrent->Enabled = ChEnabled->Checked();
  RefreshDefaults();
}

void TSettingsForm::OnAdd(Control* Sender) {
  StoreCurrent();
  auto* P = new TProviderRec;
  P->Name = TR("dialog.settings.provider.new");
  P->NameTouched = true;
  P->Dialect = "ollama";
  P->BaseUrl = kNewProviderUrl;
  P->Purpose = "chat";
  P->NumCtx = 8192;
  P->TimeoutS = 300;
  P->Enabled = true;
  FProviders.push_back(P);
  LbProviders->AddItem(Shown8(P->Name));
  LbProviders->SetItemIndex(LbProviders->Count() - 1);
  // OnSelect stores the provider edited before this one and shows the new record.
  OnSelect(LbProviders, false);
  ShowProvider(P);
  RefreshDefaults();
}

void TSettingsForm::OnRemove(Control* Sender) {
  int i = LbProviders->ItemIndex();
  if (i < 0 || i >= static_cast<int>(FProviders.size())) return;
  // Cleared first, so that nothing that runs during the removal stores into
  // the record that goes.
  FCurrent = nullptr;
  TProviderRec* P = FProviders[i];
  FProviders.erase(FProviders.begin() + i);
  // Deletes the same position from the list box so its items stay aligned with FProviders.
  SendMessageW(LbProviders->Handle(), LB_DELETESTRING, i, 0);
  // The default lists still point at the record until they are rebuilt
  // without it; only then is it freed.
  RefreshDefaults();
  delete P;
  if (LbProviders->Count() > 0) {
    // With FCurrent already null, the StoreCurrent inside OnSelect stores nothing before the first
    // provider is shown.
    LbProviders->SetItemIndex(0);
    OnSelect(LbProviders, false);
  }
}

void TSettingsForm::OnTest(Control* Sender) {
  StoreCurrent();
  if (!FCurrent) return;
  SetStatus(TR("dialog.settings.status.testing"));
  ProcessMessages();
  // Another handler may have run meanwhile and removed the record.
  if (!FCurrent) return;
  TJsonPtr answer = PostForObject(TestRoute(), ProviderJson(FCurrent));
  if (!answer) return;
  const std::string message = JsonText8(*answer, "message", "");
  if (JsonBool(*answer, "ok", false)) {
    SetStatus(TR("dialog.settings.status.ok"), kGreen);
    return;
  }
  std::string text;
  if (message == "no_api_key") {
    text = TR("dialog.settings.status.no_key");
  } else if (message == "unreachable") {
    text = TR("dialog.settings.status.unreachable");
  } else if (message.compare(0, 13, "model_missing") == 0) {
    // The 14th byte separates the model name, whatever it is.
    const std::string model = message.size() > 14 ? message.substr(14) : std::string();
    text = TRVar("dialog.settings.status.model_missing", "{model}", model);
  } else {
    // Any other message is shown as the service sent it.
    text = message;
  }
  SetStatus(text, kMaroon);
}

// Asks the test route for the current provider's models and replaces the model list with them,
// keeping the text the user had typed.
void TSettingsForm::OnRefreshModels(Control* Sender) {
  StoreCurrent();
  if (!FCurrent) return;
  const std::string typed = CbModel->Text();
  TJsonPtr answer = PostForObject(TestRoute(), ProviderJson(FCurrent));
  if (!answer) return;
  const TJson* models = Member(*answer, "models");
  if (!models || !models->is_array()) {
    SetStatus(TRVar("dialog.settings.status.error", "{message}",
                    TRVar("dialog.settings.reason.member", "{member}", "models")));
    return;
  }
  CbModel->Clear();
  FModels.clear();
  for (const TJson& m : *models) {
    std::string text;
    // A non-string, non-scalar model entry is kept as its JSON text, so each array element gets
    // exactly one item.
    FModels.push_back(TextForm(m, &text) ? text : m.dump());
    CbModel->AddItem(Shown8(FModels.back()));
  }
  // Clearing the list also clears the field, so the text read before the request is put back.
  CbModel->SetText(typed);
  if (models->empty()) SetStatus(TR("dialog.settings.status.no_models"));
}
