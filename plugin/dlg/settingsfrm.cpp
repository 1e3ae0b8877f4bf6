// The settings window's frame: its text functions, its two kinds of request,
// the building of every control and the loading of the service's settings.
#include "settingsfrm.h"

#include <windows.h>

#include <cmath>

#include "dlgservice.h"
#include "httpclient.h"
#include "json.h"
#include "orvanta-dlg.h"
#include "settingsfrm_json.h"
#include "winutil.h"

using namespace wingui;

const char KEY_UNCHANGED[] = "********";

// Converts the key to wide text, looks it up through L, and converts the result back to UTF-8,
// just as Loc does.
std::string TR(const std::string& Key) { return L8(Utf8ToWide(Key)); }

// Only one token is replaced, as ReplaceAll does it, in the localized text of Key.
std::string TRVar(const std::string& Key, const std::string& Token, const std::string& Value) {
  return ReplaceAll(TR(Key), Token, Value);
}

std::string JStr(const std::string& S) { return JsonEscapeUtf8(S); }

std::string EncodeSegment(const std::string& S) { return PercentEncodeSegment(S); }

// Names are converted to wide text and compared with SameTextAscii. The first match wins when
// several compare equal, and -1 means no match.
int IndexOfName(const std::vector<std::string>& Names, const std::string& Name) {
  const std::wstring wanted = Utf8ToWide(Name);
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameTextAscii(Utf8ToWide(Names[i]), wanted)) return static_cast<int>(i);
  return -1;
}

// An untouched field returns the loaded bytes, not the displayed form. For example, a loaded
// "a\0b" shows with a visible NUL; if the field still equals Shown8 of it, "a\0b" comes back. Any
// edit returns the field text.
std::string EditedText(const std::string& FieldText, const std::string& Loaded) {
  return FieldText == Shown8(Loaded) ? Loaded : FieldText;
}

namespace settingsjson {

// A non-object or a missing member gives null. The pointer refers into Obj and is valid only while
// Obj lives unchanged.
const TJson* Member(const TJson& Obj, const char* Name) {
  if (!Obj.is_object()) return nullptr;
  auto it = Obj.find(Name);
  return it == Obj.end() ? nullptr : &*it;
}

// A string is taken as it is; a number or a Boolean becomes its JSON text, for example 5 becomes
// "5" and true becomes "true". An object, an array or null returns false and leaves Out untouched.
bool TextForm(const TJson& V, std::string* Out) {
  if (V.is_string()) {
    *Out = V.get<std::string>();
    return true;
  }
  if (V.is_number() || V.is_boolean()) {
    *Out = V.dump();
    return true;
  }
  return false;
}

}  // namespace settingsjson

using namespace settingsjson;

// ---- status line -------------------------------------------------------------

void TColorLabel::SetColor(COLORREF c) {
  // The whole label is invalidated with erasing, so the next paint uses the new colour.
  color_ = c;
  InvalidateRect(Handle(), nullptr, TRUE);
}

// CLR_DEFAULT returns no brush. Any other colour sets the text colour and paints on the
// button-face system colour.
HBRUSH TColorLabel::Background(HDC dc) {
  if (color_ == CLR_DEFAULT) return nullptr;
  SetTextColor(dc, color_);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return GetSysColorBrush(COLOR_BTNFACE);
}

// ---- the window ----------------------------------------------------------------

TSettingsForm::TSettingsForm(const std::string& AURL)
    : Form(Form::Args{.caption = TR("dialog.settings.title"),
                      .clientWidth = 740,
                      .clientHeight = 740,
                      .sizeable = true,
                      .taskbarButton = false,
                      .centerOnScreen = true}),
      FUrl(AURL) {}

std::unique_ptr<TSettingsForm> TSettingsForm::CreateWithUrl(void* AOwner, const std::string& AURL) {
  // The window has no owner: it stands on its own beside the host.
  (void)AOwner;
  // The order matters: BuildUI must create the controls that LoadProviders fills.
  std::unique_ptr<TSettingsForm> form(new TSettingsForm(AURL));
  form->BuildUI();
  form->LoadProviders();
  // FLoaded is set only after /providers passed its shape check. Without it, Save stays disabled
  // with a hint, so nothing can be saved from a form whose values did not come from the service.
  if (!form->FLoaded) {
    form->BtSave->SetEnabled(false);
    form->BtSave->SetHint(TR("dialog.settings.status.not_loaded"));
  }
  return form;
}

TSettingsForm::~TSettingsForm() {
  // FCurrent and the default lists are cleared before the records in FProviders, which this form
  // owns as raw pointers, are deleted.
  FCurrent = nullptr;
  for (auto& recs : FDefaultRecs) recs.clear();
  for (TProviderRec* p : FProviders) delete p;
  FProviders.clear();
}

// The status line often carries a text of the service.
void TSettingsForm::SetStatus(const std::string& Text) { LbStatus->SetText(Shown8(Text)); }

void TSettingsForm::SetStatus(const std::string& Text, COLORREF Color) {
  // The colour is set before the text, so the repaint the new text triggers already uses it.
  LbStatus->SetColor(Color);
  LbStatus->SetText(Shown8(Text));
}

// Drains the queue without waiting. A WM_QUIT is posted again so the outer message loop still
// ends. Messages consumed by TranslateDialogMessage, such as keyboard navigation, skip the normal
// translate and dispatch.
void TSettingsForm::ProcessMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (TranslateDialogMessage(m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// ---- requests ------------------------------------------------------------------

namespace {

// The two GETs run before the window shows: like the program's other reads
// they must not wait forever. A POST may run a long maintenance action.
const DWORD kFetchIoTimeoutMs = kServiceIoMs;
// Sixty seconds of I/O time for a POST, against the shorter kServiceIoMs used for reads.
const DWORD kPostIoTimeoutMs = 60000;

// Returns the parsed value; on failure it returns null with Error set. A parser result of none
// gives the no_body reason, and a std::exception gives its what() text.
std::unique_ptr<TJson> ParseBody(const std::string& Body, std::string* Error) {
  try {
    if (std::optional<TJson> parsed = ParseUtf8Json(Body))
      return std::make_unique<TJson>(std::move(*parsed));
    *Error = TR("dialog.settings.reason.no_body");
  } catch (const std::exception& e) {
    *Error = e.what();
  }
  return nullptr;
}

}  // namespace

// Each of the three failures (no transport, a status other than 200, an unparsable body) becomes a
// reason on the status line, and null is returned. For example, status 404 puts 404 into the
// status reason.
TSettingsForm::TJsonPtr TSettingsForm::Fetch(const std::string& Route) {
  HttpResult res = ServiceGetFrom(FUrl, Route, kServiceConnectMs, kFetchIoTimeoutMs);
  std::string message;
  if (!res.completed) {
    message = WideToUtf8(res.error);
  } else if (res.status != 200) {
    message = TRVar("dialog.settings.reason.status", "{status}", std::to_string(res.status));
  } else if (auto parsed = ParseBody(res.body, &message)) {
    return parsed;
  }
  SetStatus(TRVar("dialog.settings.status.service_unreachable", "{message}", message));
  return nullptr;
}

TSettingsForm::TJsonPtr TSettingsForm::Post(const std::string& Route, const std::string& Body) {
  HttpResult res = ServicePostTo(FUrl, Route, Body, kServiceConnectMs, kPostIoTimeoutMs);
  std::string message;
  // A parsable body is returned whatever the HTTP status, so the caller also gets the service's
  // JSON for error statuses.
  if (!res.body.empty()) {
    if (auto parsed = ParseBody(res.body, &message)) return parsed;
  }
  // A transport error's text replaces any parse message. For a completed request with an empty
  // body, the message comes from ParseBody on that empty text.
  if (!res.completed) {
    message = WideToUtf8(res.error);
  } else if (res.body.empty()) {
    ParseBody(res.body, &message);
  }
  SetStatus(TRVar("dialog.settings.status.error", "{message}", message));
  return nullptr;
}

TSettingsForm::TJsonPtr TSettingsForm::PostForObject(const std::string& Route,
                                                     const std::string& Body) {
  TJsonPtr answer = Post(Route, Body);
  // Null from Post passes through unchanged. Only a parsed value that is not an object is turned
  // into null, with its own reason.
  if (answer && !answer->is_object()) {
    SetStatus(TRVar("dialog.settings.status.error", "{message}",
                    TR("dialog.settings.reason.not_object")));
    return nullptr;
  }
  return answer;
}

// ---- building ------------------------------------------------------------------

void TSettingsForm::BuildUI() {
  // The three helpers make every row control 24 pixels high, so labels, edits and combo boxes in a
  // row line up.
  auto MkLabel = [](Container* AParent, const std::string& Cap, int ALeft, int ATop,
                    int AWidth) {
    return AParent->Add<Label>(
        {.bounds = {ALeft, ATop, AWidth, 24}, .text = Cap, .centerVertically = true});
  };
  auto MkEdit = [](Container* AParent, int ALeft, int ATop, int AWidth) {
    return AParent->Add<Edit>({.bounds = {ALeft, ATop, AWidth, 24}});
  };
  auto MkCombo = [](Container* AParent, int ALeft, int ATop, int AWidth, bool DropDownOnly) {
    return AParent->Add<ComboBox>({.bounds = {ALeft, ATop, AWidth, 24}, .dropDownList = DropDownOnly});
  };

  // The page control is anchored on all sides, so it grows with the resizable window; the status
  // line and buttons below stay on the bottom edge.
  Pages = Add<PageControl>({.bounds = {12, 12, 692, 620}, .anchors = AnchorAll});
  TabServers = Pages->AddSheet(TR("dialog.settings.tab.servers"));
  TabGeneral = Pages->AddSheet(TR("dialog.settings.tab.general"));
  TabMaintenance = Pages->AddSheet(TR("dialog.settings.tab.maintenance"));

  // Servers: the list on the left, the editor in rows on the right.
  Container* S = TabServers;
  LbProviders = S->Add<ListBox>({.bounds = {12, 12, 200, 500}});
  LbProviders->OnSelect = [this] { OnSelect(LbProviders, true); };
  BtAdd = S->Add<Button>({.bounds = {12, 520, 95, 26}, .text = TR("dialog.settings.add")});
  BtAdd->OnClick = [this] { OnAdd(BtAdd); };
  BtRemove = S->Add<Button>({.bounds = {117, 520, 95, 26}, .text = TR("dialog.settings.remove")});
  BtRemove->OnClick = [this] { OnRemove(BtRemove); };
  MkLabel(S, TR("dialog.settings.name"), 228, 12, 128);
  EdName = MkEdit(S, 368, 12, 300);
  EdName->OnChange = [this] { OnNameEdit(EdName); };
  MkLabel(S, TR("dialog.settings.protocol"), 228, 42, 128);
  // The protocol is a drop-down list, so only listed dialects can be chosen. The model box at 752
  // also accepts typed names.
  CbDialect = MkCombo(S, 368, 42, 300, true);
  CbDialect->OnChange = [this] { OnDialectChange(CbDialect); };
  MkLabel(S, TR("dialog.settings.purpose"), 228, 72, 128);
  CbPurpose = MkCombo(S, 368, 72, 300, true);
  // The purpose items are added in a fixed order: chat at index 0, embedding at 1, both at 2.
  for (const char* k : {"dialog.settings.purpose.chat", "dialog.settings.purpose.embedding",
                        "dialog.settings.purpose.both"})
    CbPurpose->AddItem(TR(k));
  CbPurpose->OnChange = [this] { OnPurposeChange(CbPurpose); };
  LblBaseUrl = MkLabel(S, TR("dialog.settings.address"), 228, 102, 128);
  EdBaseUrl = MkEdit(S, 368, 102, 300);
  LblModel = MkLabel(S, TR("dialog.settings.model"), 228, 132, 128);
  CbModel = MkCombo(S, 368, 132, 204, false);
  BtRefresh = S->Add<Button>({.bounds = {578, 132, 90, 24}, .text = TR("dialog.settings.models")});
  BtRefresh->OnClick = [this] { OnRefreshModels(BtRefresh); };
  LblApiKey = MkLabel(S, TR("dialog.settings.api_key"), 228, 162, 128);
  // The key is shown only as '*' characters, and edits are reported through OnKeyEdit.
  EdApiKey = S->Add<Edit>({.bounds = {368, 162, 300, 24}, .passwordChar = L'*'});
  EdApiKey->OnChange = [this] { OnKeyEdit(EdApiKey); };
  LblNumCtx = MkLabel(S, TR("dialog.settings.context"), 228, 192, 128);
  // Context size is limited to 0 to 1000000 and the timeout at 761 to 0 to 3600.
  EdNumCtx = S->Add<SpinEdit>({.bounds = {368, 192, 120, 24}, .minValue = 0, .maxValue = 1000000});
  MkLabel(S, TR("dialog.settings.timeout"), 228, 222, 128);
  EdTimeout = S->Add<SpinEdit>({.bounds = {368, 222, 120, 24}, .minValue = 0, .maxValue = 3600});
  ChCloud = S->Add<CheckBox>({.bounds = {368, 256, 300, 22}, .text = TR("dialog.settings.cloud")});
  ChEnabled = S->Add<CheckBox>({.bounds = {368, 282, 300, 22},
                                .text = TR("dialog.settings.enabled"),
                                .hint = TR("dialog.settings.enabled.hint")});
  ChEnabled->OnChange = [this] { OnEnabledChange(ChEnabled); };
  BtTest = S->Add<Button>({.bounds = {228, 520, 144, 28}, .text = TR("dialog.settings.test")});
  BtTest->OnClick = [this] { OnTest(BtTest); };

  // General: the default providers per zone, then the options.
  Container* G = TabGeneral;
  GbClassified = G->Add<GroupBox>(
      {.bounds = {12, 12, 656, 100}, .text = TR("dialog.settings.zone.classified")});
  MkLabel(GbClassified, TR("dialog.settings.default_chat"), 16, 24, 210);
  CbClassifiedChat = MkCombo(GbClassified, 238, 24, 390, true);
  MkLabel(GbClassified, TR("dialog.settings.default_embedding"), 16, 56, 210);
  CbClassifiedEmbed = MkCombo(GbClassified, 238, 56, 390, true);
  GbOpen = G->Add<GroupBox>({.bounds = {12, 120, 656, 100}, .text = TR("dialog.settings.zone.open")});
  MkLabel(GbOpen, TR("dialog.settings.default_chat"), 16, 24, 210);
  CbOpenChat = MkCombo(GbOpen, 238, 24, 390, true);
  MkLabel(GbOpen, TR("dialog.settings.default_embedding"), 16, 56, 210);
  CbOpenEmbed = MkCombo(GbOpen, 238, 56, 390, true);
  MkLabel(G, TR("dialog.settings.language"), 28, 232, 198);
  CbLanguage = MkCombo(G, 238, 232, 390, true);
  // This order (de, en, uk, ru) is the one the index mapping in LoadProviders relies on.
  for (const char* k : {"language.de", "language.en", "language.uk", "language.ru"})
    CbLanguage->AddItem(TR(k));
  ChCloudGlobal = G->Add<CheckBox>(
      {.bounds = {238, 264, 390, 22}, .text = TR("dialog.settings.cloud_global")});
  MkLabel(G, TR("dialog.settings.confidential_names"), 28, 294, 198);
  EdConfidentialNames = MkEdit(G, 238, 294, 390);
  EdConfidentialNames->SetHint(TR("dialog.settings.confidential_names.hint"));
  ChFulltext = G->Add<CheckBox>({.bounds = {238, 324, 390, 22},
                                 .text = TR("dialog.settings.fulltext"),
                                 .hint = TR("dialog.settings.fulltext.hint")});
  MkLabel(G, TR("dialog.settings.summary_words"), 28, 354, 198);
  // Target words run from 1 to 100000, and the percentage at 801 runs from 0 to 100.
  EdSummaryWords = G->Add<SpinEdit>({.bounds = {238, 354, 120, 24},
                                     .minValue = 1,
                                     .maxValue = 100000,
                                     .hint = TR("dialog.settings.summary_words.hint")});
  MkLabel(G, TR("dialog.settings.summary_percent"), 28, 384, 198);
  EdSummaryPercent = G->Add<SpinEdit>({.bounds = {238, 384, 120, 24},
                                       .minValue = 0,
                                       .maxValue = 100,
                                       .hint = TR("dialog.settings.summary_percent.hint")});

  // Maintenance.
  Container* M = TabMaintenance;
  M->Add<Label>({.bounds = {20, 18, 648, 24},
                 .text = TR("dialog.settings.maintenance.title"),
                 .bold = true,
                 .centerVertically = true});
  M->Add<Label>(
      {.bounds = {20, 50, 648, 48}, .text = TR("dialog.settings.maintenance.description")});
  BtMaintenanceCheck = M->Add<Button>(
      {.bounds = {20, 112, 306, 36}, .text = TR("dialog.settings.maintenance.check")});
  BtMaintenanceCheck->OnClick = [this] { OnMaintenanceCheck(BtMaintenanceCheck); };
  BtMaintenanceRemove = M->Add<Button>(
      {.bounds = {342, 112, 306, 36}, .text = TR("dialog.settings.maintenance.remove")});
  BtMaintenanceRemove->OnClick = [this] { OnMaintenanceRemove(BtMaintenanceRemove); };
  BtMaintenanceReindex = M->Add<Button>(
      {.bounds = {20, 162, 306, 36}, .text = TR("dialog.settings.maintenance.reindex")});
  BtMaintenanceReindex->OnClick = [this] { OnMaintenanceReindex(BtMaintenanceReindex); };
  BtMaintenanceAll = M->Add<Button>(
      {.bounds = {342, 162, 306, 36}, .text = TR("dialog.settings.maintenance.all")});
  BtMaintenanceAll->OnClick = [this] { OnMaintenanceAll(BtMaintenanceAll); };
  MkLabel(M, TR("dialog.settings.maintenance.result"), 20, 224, 628);
  MaintenanceOutput = M->Add<Memo>({.bounds = {20, 254, 628, 286},
                                    .text = TR("dialog.settings.maintenance.not_checked"),
                                    .readOnly = true});

  // Below the tabs: the status line on the left, the buttons on the right.
  LbStatus = Add<TColorLabel>({.bounds = {12, 638, 470, 48}, .anchors = AnchorLeft | AnchorBottom});
  // Save has no modal result, so its handler decides whether the window closes. Cancel closes it
  // with ModalResult::Cancel.
  BtSave = Add<Button>({.bounds = {496, 658, 100, 28},
                        .text = TR("dialog.settings.save"),
                        .anchors = AnchorRight | AnchorBottom});
  BtSave->OnClick = [this] { OnSave(BtSave); };
  BtCancel = Add<Button>({.bounds = {604, 658, 100, 28},
                          .text = TR("dialog.settings.cancel"),
                          .modalResult = ModalResult::Cancel,
                          .anchors = AnchorRight | AnchorBottom});
}

// ---- loading -------------------------------------------------------------------

void TSettingsForm::LoadProviders() {
  // A failed presets read only reports on the status line; the providers are still loaded below.
  if (TJsonPtr presets = Fetch("/providers/presets")) {
    std::vector<std::string> dialects;
    std::string reason;
    // Member is called before the object check but returns null for a non-object, so the order
    // does no harm.
    const TJson* list = Member(*presets, "dialects");
    if (!presets->is_object()) {
      reason = TR("dialog.settings.reason.not_object");
    } else if (!list || !list->is_array()) {
      reason = TRVar("dialog.settings.reason.member", "{member}", "dialects");
    } else {
      for (const TJson& e : *list) {
        std::string text;
        if (!TextForm(e, &text)) {
          reason = TRVar("dialog.settings.reason.member", "{member}", "dialects");
          break;
        }
        dialects.push_back(text);
      }
    }
    // The dialect list is replaced only when every element read as text, so a bad answer keeps the
    // previous items. FDialects keeps the raw texts while the box shows their Shown8 forms, at the
    // same indexes.
    if (reason.empty()) {
      CbDialect->Clear();
      FDialects = dialects;
      for (const auto& d : dialects) CbDialect->AddItem(Shown8(d));
    } else {
      SetStatus(TRVar("dialog.settings.status.service_unreachable", "{message}", reason));
    }
  }

  TJsonPtr data = Fetch("/providers");
  // Returning here leaves FLoaded false, which disables Save.
  if (!data) return;
  // The whole shape is checked before any value is taken from it.
  const TJson* list = Member(*data, "providers");
  std::string reason;
  if (!data->is_object()) {
    reason = TR("dialog.settings.reason.not_object");
  } else if (!list || !list->is_array()) {
    reason = TRVar("dialog.settings.reason.member", "{member}", "providers");
  } else {
    // Any non-object element sets the reason, and the whole answer is rejected.
    for (const TJson& e : *list)
      if (!e.is_object()) reason = TRVar("dialog.settings.reason.member", "{member}", "providers");
  }
  if (!reason.empty()) {
    SetStatus(TRVar("dialog.settings.status.service_unreachable", "{message}", reason));
    return;
  }
  // Values are applied only after every element passed its check, so a bad answer changes no
  // control.
  FLoaded = true;

  const TJson& d = *data;
  ChCloudGlobal->SetChecked(JsonBool(d, "cloud_enabled", false));
  const std::string language = JsonText8(d, "language", "de");
  // For example, "uk" selects index 2; a missing or unknown language selects 0.
  CbLanguage->SetItemIndex(language == "en" ? 1 : language == "uk" ? 2 : language == "ru" ? 3 : 0);
  FConfidentialNames = JsonText8(d, "confidential_names", "");
  EdConfidentialNames->SetText(Shown8(FConfidentialNames));
  ChFulltext->SetChecked(JsonBool(d, "fulltext_enabled", true));
  EdSummaryWords->SetValue(JsonInt32(d, "summary_target_words", 300));
  {
    // A percentage on the scale 0 to 100, rounded half to even.
    double percent = std::nearbyint(JsonDouble(d, "summary_source_percent", 1.0));
    EdSummaryPercent->SetValue(percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent));
  }

  // The last provider that carries a list's flag is its default.
  const char* const kFlags[4] = {"is_classified_chat", "is_classified_embedding", "is_open_chat",
                                 "is_open_embedding"};
  // Each slot ends up holding the last provider that carries that flag; a slot with no flagged
  // provider stays null.
  TProviderRec* flagged[4] = {};
  LbProviders->Clear();
  for (const TJson& e : *list) {
    // The record is owned by FProviders and deleted in the destructor.
    auto* P = new TProviderRec;
    P->Name = JsonText8(e, "name", "");
    // Missing members take these defaults: dialect ollama, purpose both, context 8192, timeout 120
    // seconds, cloud off, enabled on.
    P->Dialect = JsonText8(e, "dialect", "ollama");
    P->BaseUrl = JsonText8(e, "base_url", "");
    P->Model = JsonText8(e, "model", "");
    P->Purpose = JsonText8(e, "purpose", "both");
    P->HasKey = JsonBool(e, "has_key", false);
    P->NumCtx = JsonInt32(e, "num_ctx", 8192);
    P->TimeoutS = JsonInt32(e, "timeout_s", 120);
    P->Cloud = JsonBool(e, "cloud", false);
    P->Enabled = JsonBool(e, "enabled", true);
    FProviders.push_back(P);
    // The record and its list entry are added together, so list entry i names FProviders[i]. The
    // list shows Shown8 of the name while the record keeps the raw name.
    LbProviders->AddItem(Shown8(P->Name));
    for (int k = 0; k < 4; ++k)
      if (JsonBool(e, kFlags[k], false)) flagged[k] = P;
  }
  // The records hold their own texts, so the JSON is freed here; list points into data and is not
  // read after this.
  data.reset();

  // The flagged record itself, so that names that differ only in case are
  // not taken for one another; a list without one shows no selection.
  RefreshDefaults();
  // RefreshDefaults fills the four default lists first, so that DefaultIndex can find each flagged
  // record in them.
  for (int k = 0; k < 4; ++k) DefaultList(k)->SetItemIndex(DefaultIndex(k, flagged[k]));

  // The first provider is selected when there is one, and OnSelect loads it into the editor.
  if (LbProviders->Count() > 0) {
    LbProviders->SetItemIndex(0);
    OnSelect(LbProviders, false);
  }
}
