// The two things of the settings window that make the service act: index
// maintenance with its report, and saving all settings in one request.
#include <windows.h>

#include "settingsfrm.h"
#include "json.h"
#include "orvanta-dlg.h"
#include "settingsfrm_json.h"
#include "winutil.h"

using namespace wingui;
using namespace settingsjson;

// Integer conversions ("%d", "%i", "%u", with flags and a width) take the
// values in order, "%%" is a percent sign. A template that does not fit, with
// more or fewer conversions than values or one of another kind ("%s"), is a
// translation fault: rather than guess, the text is shown as written with all
// values after it, so no number is lost and nothing reads past the values.
std::string FormatCounts(const std::string& Template, const std::vector<int32_t>& Values) {
  std::string out;
  size_t used = 0;
  bool fits = true;
  for (size_t i = 0; i < Template.size() && fits; ++i) {
    char c = Template[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < Template.size() && Template[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    std::string spec = "%";
    while (j < Template.size() && std::string("-+ 0#").find(Template[j]) != std::string::npos)
      spec += Template[j++];
    // Two width digits at most: a wider field is no count's business.
    for (int w = 0; w < 2 && j < Template.size() && Template[j] >= '0' && Template[j] <= '9'; ++w)
      spec += Template[j++];
    if (j >= Template.size() || std::string("diu").find(Template[j]) == std::string::npos ||
        used >= Values.size()) {
      fits = false;
      break;
    }
    char conv = Template[j];
    spec += conv == 'u' ? "u" : "d";
    // Up to 99 columns and a sign: room for any width, so the number stays whole.
    char buf[128];
    if (conv == 'u')
      snprintf(buf, sizeof buf, spec.c_str(), static_cast<unsigned>(Values[used]));
    else
      snprintf(buf, sizeof buf, spec.c_str(), static_cast<int>(Values[used]));
    out += buf;
    ++used;
    i = j;
  }
  if (fits && used == Values.size()) return out;
  std::string listed;
  for (size_t k = 0; k < Values.size(); ++k) listed += (k ? ", " : "") + std::to_string(Values[k]);
  return Template + " (" + listed + ")";
}

void TSettingsForm::ShowMaintenanceResult(const TJson* Data, const std::string& ActionKey) {
  if (!Data) return;
  const TJson& d = *Data;
  const std::string error = JsonText8(d, "error", "");
  if (!error.empty()) {
    MaintenanceOutput->SetText(Shown8(error == "index_running"
                                          ? TR("dialog.settings.maintenance.index_running")
                                          : TRVar("dialog.settings.status.error", "{message}", error)));
    return;
  }
  const std::string summary =
      FormatCounts(TR("dialog.settings.maintenance.summary"),
                   {JsonInt32(d, "entries", 0), JsonInt32(d, "sources", 0), JsonInt32(d, "available", 0),
                    JsonInt32(d, "missing", 0), JsonInt32(d, "changed", 0), JsonInt32(d, "unchanged", 0)});
  const std::string removed =
      FormatCounts(TR("dialog.settings.maintenance.removed"),
                   {JsonInt32(d, "removed_entries", 0), JsonInt32(d, "removed_index_documents", 0)});
  const std::string started =
      JsonBool(d, "index_started", false)
          ? FormatCounts(TR("dialog.settings.maintenance.started"), {JsonInt32(d, "scheduled", 0)})
          : TR("dialog.settings.maintenance.nothing_to_reindex");
  std::string report;
  if (ActionKey == "remove")
    report = removed + "\r\n\r\n" + summary;
  else if (ActionKey == "reindex")
    report = started + "\r\n\r\n" + summary;
  else if (ActionKey == "all")
    report = removed + "\r\n" + started + "\r\n\r\n" + summary;
  else
    report = summary;
  MaintenanceOutput->SetText(Shown8(report));
}

void TSettingsForm::RunMaintenance(const std::string& Route, const std::string& ActionKey,
                                   bool ConfirmFirst) {
  if (ConfirmFirst && MessageDlg(TR("dialog.settings.maintenance.confirm_remove"),
                                 MsgKind::Confirmation, MsgButtons::YesNo) != MsgAnswer::Yes)
    return;
  MaintenanceOutput->SetText(TR("dialog.settings.maintenance.working"));
  ProcessMessages();
  TJsonPtr answer = PostForObject(Route, "{}");
  if (!answer) return;
  ShowMaintenanceResult(answer.get(), ActionKey);
}

void TSettingsForm::OnMaintenanceCheck(Control* Sender) {
  RunMaintenance("/maintenance/check", "check", false);
}

void TSettingsForm::OnMaintenanceRemove(Control* Sender) {
  RunMaintenance("/maintenance/remove-missing", "remove", true);
}

void TSettingsForm::OnMaintenanceReindex(Control* Sender) {
  RunMaintenance("/maintenance/reindex-changed", "reindex", false);
}

void TSettingsForm::OnMaintenanceAll(Control* Sender) {
  RunMaintenance("/maintenance/run", "all", true);
}

void TSettingsForm::OnSave(Control* Sender) {
  if (!FLoaded) {
    SetStatus(TR("dialog.settings.status.not_loaded"), RGB(128, 0, 0));
    return;
  }
  StoreCurrent();
  const int lang = CbLanguage->ItemIndex();
  const char* code = lang == 1 ? "en" : lang == 2 ? "uk" : lang == 3 ? "ru" : "de";
  std::string providers;
  for (size_t i = 0; i < FProviders.size(); ++i) {
    if (i) providers += ",";
    providers += ProviderJson(FProviders[i]);
  }
  // The defaults by the names their providers are saved under (just stored
  // above), whatever the lists show; the loaded confidential names while the
  // field still shows them.
  const std::string names = EditedText(EdConfidentialNames->Text(), FConfidentialNames);
  const std::string body =
      "{\"providers\":[" + providers + "],\"defaults\":{\"classified_chat\":" +
      JStr(SelectedDefault(0)) + ",\"classified_embedding\":" + JStr(SelectedDefault(1)) +
      ",\"open_chat\":" + JStr(SelectedDefault(2)) + ",\"open_embedding\":" +
      JStr(SelectedDefault(3)) + "},\"language\":" + JStr(code) +
      ",\"confidential_names\":" + JStr(TrimBlanksAndControls(names)) +
      ",\"fulltext_enabled\":" + (ChFulltext->Checked() ? "true" : "false") +
      ",\"summary_target_words\":" + std::to_string(EdSummaryWords->Value()) +
      ",\"summary_source_percent\":" + std::to_string(EdSummaryPercent->Value()) +
      ",\"cloud_enabled\":" + (ChCloudGlobal->Checked() ? "true" : "false") + "}";
  TJsonPtr answer = PostForObject("/providers", body);
  if (!answer) return;
  if (JsonBool(*answer, "saved", false)) {
    Close(ModalResult::Ok);
    return;
  }
  SetStatus(TRVar("dialog.settings.status.not_saved", "{message}", JsonText8(*answer, "error", "")),
            RGB(128, 0, 0));
}
