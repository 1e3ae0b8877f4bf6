// The servers tab at work: one provider record in the editor at a time, the
// fields that its dialect and purpose call for, adding and removing, the
// connection test, the model list, and the default lists that follow the
// providers.
#include <windows.h>

#include "settingsfrm.h"
#include "json.h"
#include "settingsfrm_json.h"
#include "winutil.h"

using namespace wingui;
using namespace settingsjson;

namespace {

const COLORREF kGreen = RGB(0, 128, 0);
const COLORREF kMaroon = RGB(128, 0, 0);
const char kNewProviderUrl[] = "http://127.0.0.1:11434";

std::string LowerAscii(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return S;
}

// The text a drop-down list shows: its selected item, or nothing.
std::string Shown(const ComboBox* Box) {
  int i = Box->ItemIndex();
  return i < 0 ? std::string() : Box->Item(i);
}

}  // namespace

void TSettingsForm::RefreshDefaults() {
  ComboBox* lists[] = {CbClassifiedChat, CbClassifiedEmbed, CbOpenChat, CbOpenEmbed};
  std::string remembered[4];
  for (int i = 0; i < 4; ++i) {
    remembered[i] = Shown(lists[i]);
    lists[i]->Clear();
  }
  for (const TProviderRec* P : FProviders) {
    if (!P->Enabled) continue;
    if (P->Purpose != "embedding") (P->Cloud ? CbOpenChat : CbClassifiedChat)->AddItem(P->Name);
    if (P->Purpose != "chat") (P->Cloud ? CbOpenEmbed : CbClassifiedEmbed)->AddItem(P->Name);
  }
  for (int i = 0; i < 4; ++i) {
    ComboBox* box = lists[i];
    int pick = box->Count() > 0 ? 0 : -1;
    const std::wstring wanted = Utf8ToWide(remembered[i]);
    for (int k = 0; k < box->Count(); ++k) {
      if (SameTextAscii(Utf8ToWide(box->Item(k)), wanted)) {
        pick = k;
        break;
      }
    }
    box->SetItemIndex(pick);
  }
}

void TSettingsForm::ShowProvider(TProviderRec* P) {
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{FLoading};
  FLoading = true;
  FCurrent = P;
  EdName->SetText(P->Name);
  int dialect = -1;
  const std::wstring wanted = Utf8ToWide(P->Dialect);
  for (int i = 0; i < CbDialect->Count() && dialect < 0; ++i)
    if (SameTextAscii(Utf8ToWide(CbDialect->Item(i)), wanted)) dialect = i;
  CbDialect->SetItemIndex(dialect);
  EdBaseUrl->SetText(P->BaseUrl);
  CbModel->SetText(P->Model);
  CbPurpose->SetItemIndex(P->Purpose == "chat" ? 0 : P->Purpose == "embedding" ? 1 : 2);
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
  if (P->NameTouched) P->Name = LowerAscii(TrimBlanksAndControls(EdName->Text()));
  if (CbDialect->ItemIndex() >= 0) P->Dialect = CbDialect->Item(CbDialect->ItemIndex());
  P->BaseUrl = TrimBlanksAndControls(EdBaseUrl->Text());
  P->Model = TrimBlanksAndControls(CbModel->Text());
  int purpose = CbPurpose->ItemIndex();
  P->Purpose = purpose == 0 ? "chat" : purpose == 1 ? "embedding" : "both";
  P->NumCtx = EdNumCtx->Value();
  P->TimeoutS = EdTimeout->Value();
  P->Cloud = ChCloud->Checked();
  P->Enabled = ChEnabled->Checked();
  if (P->KeyTouched) P->ApiKey = EdApiKey->Text();
}

void TSettingsForm::ApplyPurposeFields() {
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
  const std::string d = Shown(CbDialect);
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
  return "/providers/" + EncodeSegment(FCurrent->Name) + "/test";
}

// ---- handlers --------------------------------------------------------------------

void TSettingsForm::OnSelect(Control* Sender, bool User) {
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
  StoreCurrent();
  ApplyPurposeFields();
  RefreshDefaults();
}

void TSettingsForm::OnKeyEdit(Control* Sender) {
  if (FLoading || !FCurrent) return;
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
  LbProviders->AddItem(P->Name);
  LbProviders->SetItemIndex(LbProviders->Count() - 1);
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
  SendMessageW(LbProviders->Handle(), LB_DELETESTRING, i, 0);
  delete P;
  RefreshDefaults();
  if (LbProviders->Count() > 0) {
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
    text = message;
  }
  SetStatus(text, kMaroon);
}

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
  for (const TJson& m : *models) {
    std::string text;
    CbModel->AddItem(TextForm(m, &text) ? text : m.dump());
  }
  CbModel->SetText(typed);
  if (models->empty()) SetStatus(TR("dialog.settings.status.no_models"));
}
