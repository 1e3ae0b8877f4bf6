// The dialog program: reads its options, shows the one window of its mode
// and, for a confirmed search dialog, writes the answer line.
#include <windows.h>
#include <shellapi.h>

#include "orvanta-dlg.h"

#include "answerfile.h"
#include "comparefrm.h"
#include "dlgservice.h"
#include "localization.h"
#include "settingsfrm.h"
#include "wingui.h"
#include "winutil.h"

std::string Mode;
std::string OutFile;
std::string Url;

namespace {

const char kDefaultUrl[] = "http://127.0.0.1:8765";

std::string SearchMode;
std::string Answer;
int SimilarityPercent = 0;
std::string ScopeJson;
bool SearchRecursive = true;

std::vector<std::string>& Arguments() {
  static std::vector<std::string> args = [] {
    std::vector<std::string> out;
    int n = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n)) {
      for (int i = 0; i < n; ++i) out.push_back(WideToUtf8(argv[i]));
      LocalFree(argv);
    }
    return out;
  }();
  return args;
}

}  // namespace

std::string Arg(const std::string& Name, const std::string& Default) {
  const auto& args = Arguments();
  for (size_t k = 1; k + 1 < args.size(); ++k)
    if (args[k] == Name) return args[k + 1];
  return Default;
}

std::string Fetch(const std::string& Route) {
  HttpResult res = ServiceGet(Route);
  if (!res.completed || res.status != 200) return {};
  return res.body;
}

std::string L8(const std::wstring& Key) { return WideToUtf8(L(Key)); }

std::string Loc(const std::string& Key) { return L8(Utf8ToWide(Key)); }

std::string ReplaceVars(std::string S, const std::vector<std::string>& Values) {
  for (size_t i = 0; i + 1 < Values.size(); i += 2) S = ReplaceAll(S, Values[i], Values[i + 1]);
  return S;
}

std::string LocVars(const std::string& Key, const std::vector<std::string>& Values) {
  return ReplaceVars(Loc(Key), Values);
}

std::string Shown8(const std::string& Utf8) {
  // Texts without a NUL pass byte for byte, whatever they hold.
  if (Utf8.find('\0') == std::string::npos) return Utf8;
  return WideToUtf8(Shown(Utf8ToWide(Utf8)));
}

bool WriteAnswer(const std::string& S) {
  if (OutFile.empty()) return false;
  // Never through a link, and no partial line is left for the plug-in to take.
  return WriteAnswerFile(Utf8ToWide(OutFile), S + "\r\n");
}

namespace {

void RunSearch() {
  if (!ShowSearchChoice(SearchMode, Answer, SimilarityPercent, ScopeJson, SearchRecursive)) return;
  WriteAnswer(SearchMode + "\t" + Answer + "\t" + std::to_string(SimilarityPercent) + "\t" +
              (SearchRecursive ? "True" : "False") + "\t" + ScopeJson);
}

void RunSettings() {
  std::unique_ptr<TSettingsForm> form = TSettingsForm::CreateWithUrl(nullptr, Url);
  // Its own task-bar button, whatever the window's defaults say.
  HWND h = form->Handle();
  SetWindowLongPtrW(h, GWL_EXSTYLE, GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_APPWINDOW);
  form->ShowModal();
}

void RunCompare() {
  auto form = TCompareForm::CreateWith(nullptr, Url, Arg("--a", ""), Arg("--b", ""));
  form->ShowModal();
}

void Run() {
  wingui::Initialize();
  LoadLanguage();
  Mode = Arg("--mode", "search");
  OutFile = Arg("--out", "");
  Url = Arg("--url", kDefaultUrl);
  // Exact, case-sensitive names.
  if (Mode == "search")
    RunSearch();
  else if (Mode == "status")
    ShowHumanStatus();
  else if (Mode == "settings")
    RunSettings();
  else if (Mode == "compare")
    RunCompare();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    Run();
  } catch (...) {
    // No failure may end the run abnormally; the plug-in reads a missing
    // answer file as a cancelled dialog.
  }
  return 0;
}
