// The settings window: language-model providers, the default provider per
// zone and purpose, general options and index maintenance, loaded from the
// service when the window is made and saved to it in one request.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json.h"

#include <windows.h>
#include <commctrl.h>

#include "wingui.h"

// One provider of the service. The key is held only after the user typed
// one in this window; the service never sends keys.
class TProviderRec {
 public:
  std::string Name;
  std::string Dialect;
  std::string BaseUrl;
  std::string Model;
  std::string Purpose;
  std::string ApiKey;
  bool KeyTouched = false;
  // The name was typed, added or edited in this window; only such a name is
  // trimmed and lower-cased, a loaded one stays exactly as the service sent it.
  bool NameTouched = false;
  bool HasKey = false;
  int32_t NumCtx = 0;
  int32_t TimeoutS = 0;
  bool Cloud = false;
  bool Enabled = false;
};

// Stands in the key field for a key that the service already holds.
extern const char KEY_UNCHANGED[];

// Language text of a UTF-8 key, as UTF-8.
std::string TR(const std::string& Key);
// TR(Key) with every Token replaced by Value.
std::string TRVar(const std::string& Key, const std::string& Token, const std::string& Value);
// S as a JSON string literal; only quote, backslash and control bytes escaped.
std::string JStr(const std::string& S);
// Bytes of S as one path segment: letters, digits and -._~ kept.
std::string EncodeSegment(const std::string& S);
// The index of the first of Names equal to Name, letters A to Z without regard
// to case; -1 for none.
int IndexOfName(const std::vector<std::string>& Names, const std::string& Name);
// What an edit field gives back: the loaded text while the field still shows
// it, so that a text with a NUL survives; what the user typed otherwise.
std::string EditedText(const std::string& FieldText, const std::string& Loaded);
// A printf-style template filled with integers; see the definition for how a
// template that does not fit its values is shown.
std::string FormatCounts(const std::string& Template, const std::vector<int32_t>& Values);

// A label whose text colour can be set (the status line).
class TColorLabel : public wingui::Label {
 public:
  void SetColor(COLORREF c);
  HBRUSH Background(HDC dc) override;

 private:
  COLORREF color_ = CLR_DEFAULT;
};

class TSettingsForm : public wingui::Form {
 public:
  // Builds the window and loads the settings; not yet shown.
  static std::unique_ptr<TSettingsForm> CreateWithUrl(void* AOwner, const std::string& AURL);
  ~TSettingsForm() override;

 private:
  using TJsonPtr = std::unique_ptr<TJson>;
  explicit TSettingsForm(const std::string& AURL);

  std::string FUrl;
  std::vector<TProviderRec*> FProviders;
  TProviderRec* FCurrent = nullptr;
  bool FLoading = false;
  // The service's settings were read; until then a save would replace them
  // with the window's empty lists, so nothing is saved.
  bool FLoaded = false;
  // The service's texts behind the items of the lists, in item order: a list
  // shows them with their NULs in view, and what goes back is these.
  std::vector<std::string> FDialects;
  std::vector<std::string> FModels;
  // The records behind the items of the default lists (classified chat,
  // embed, open chat, embed): a choice is a provider, not its text, so that
  // a rename or the lower-casing of a typed name does not lose it. Owned by
  // FProviders.
  std::vector<TProviderRec*> FDefaultRecs[4];
  std::string FConfidentialNames;

  wingui::ListBox* LbProviders = nullptr;
  wingui::PageControl* Pages = nullptr;
  wingui::TabSheet *TabServers = nullptr, *TabGeneral = nullptr, *TabMaintenance = nullptr;
  wingui::Button *BtAdd = nullptr, *BtRemove = nullptr, *BtTest = nullptr, *BtSave = nullptr,
                 *BtCancel = nullptr, *BtRefresh = nullptr;
  wingui::Button *BtMaintenanceCheck = nullptr, *BtMaintenanceRemove = nullptr,
                 *BtMaintenanceReindex = nullptr, *BtMaintenanceAll = nullptr;
  wingui::Edit *EdName = nullptr, *EdBaseUrl = nullptr, *EdApiKey = nullptr,
               *EdConfidentialNames = nullptr;
  wingui::ComboBox *CbDialect = nullptr, *CbPurpose = nullptr, *CbModel = nullptr,
                   *CbLanguage = nullptr;
  wingui::SpinEdit *EdNumCtx = nullptr, *EdTimeout = nullptr, *EdSummaryWords = nullptr,
                   *EdSummaryPercent = nullptr;
  wingui::CheckBox *ChCloud = nullptr, *ChEnabled = nullptr, *ChCloudGlobal = nullptr,
                   *ChFulltext = nullptr;
  wingui::ComboBox *CbClassifiedChat = nullptr, *CbClassifiedEmbed = nullptr,
                   *CbOpenChat = nullptr, *CbOpenEmbed = nullptr;
  TColorLabel* LbStatus = nullptr;
  wingui::Memo* MaintenanceOutput = nullptr;
  wingui::Label *LblBaseUrl = nullptr, *LblModel = nullptr, *LblApiKey = nullptr,
                *LblNumCtx = nullptr;
  wingui::GroupBox *GbClassified = nullptr, *GbOpen = nullptr;

  // Requests; none after the failure was shown in the status line.
  TJsonPtr Fetch(const std::string& Route);
  TJsonPtr Post(const std::string& Route, const std::string& Body);
  // Post whose answer must be an object; shows the error text otherwise.
  TJsonPtr PostForObject(const std::string& Route, const std::string& Body);
  void BuildUI();
  void LoadProviders();
  void SetStatus(const std::string& Text);
  void SetStatus(const std::string& Text, COLORREF Color);
  // Lets the window paint a text before a request blocks it.
  void ProcessMessages();

  // Provider editor.
  void ShowProvider(TProviderRec* P);
  void StoreCurrent();
  void ApplyDialectFields();
  void ApplyPurposeFields();
  void RefreshDefaults();
  // The record chosen in a default list; none for no selection.
  TProviderRec* SelectedDefaultRec(int List) const;
  // The item of a default list that stands for P; -1 for none.
  int DefaultIndex(int List, const TProviderRec* P) const;
  // The name under which the chosen provider is saved; empty for none.
  std::string SelectedDefault(int List) const;
  wingui::ComboBox* DefaultList(int List) const;
  std::string ProviderJson(const TProviderRec* P) const;
  std::string TestRoute() const;

  void OnSelect(wingui::Control* Sender, bool User);
  void OnDialectChange(wingui::Control* Sender);
  void OnPurposeChange(wingui::Control* Sender);
  void OnKeyEdit(wingui::Control* Sender);
  void OnNameEdit(wingui::Control* Sender);
  void OnEnabledChange(wingui::Control* Sender);
  void OnAdd(wingui::Control* Sender);
  void OnRemove(wingui::Control* Sender);
  void OnTest(wingui::Control* Sender);
  void OnRefreshModels(wingui::Control* Sender);

  // Maintenance and saving.
  void ShowMaintenanceResult(const TJson* Data, const std::string& ActionKey);
  void RunMaintenance(const std::string& Route, const std::string& ActionKey, bool ConfirmFirst);
  void OnMaintenanceCheck(wingui::Control* Sender);
  void OnMaintenanceRemove(wingui::Control* Sender);
  void OnMaintenanceReindex(wingui::Control* Sender);
  void OnMaintenanceAll(wingui::Control* Sender);
  void OnSave(wingui::Control* Sender);
};
