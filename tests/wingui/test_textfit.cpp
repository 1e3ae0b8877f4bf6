// Every text of the dialog program's windows fits its control, in every
// language file of the distribution, at 96, 120, 144 and 192 DPI.
//
// The real windows are built in this process without any language file, so
// that each control shows the key of its text (or several keys, where a text
// is put together); each language's texts then take the keys' places and are
// measured in the control's own font against the control's own size. Positions
// and sizes come from the layout alone, never from the texts, so one build per
// DPI serves every language, and a translation that is longer than its
// control fails here with the language, the window, the text and the two
// widths.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "comparefrm.h"
#include "orvanta-dlg.h"
#include "sandbox.h"
#include "settingsfrm.h"
#include "standin.h"
#include "wingui.h"
#include "winutil.h"

namespace {

using nlohmann::json;

enum class Kind { Label, PushButton, CheckBox, GroupBox };

// One text in one control, as built at one DPI.
struct Slot {
  std::string window;
  Kind kind = Kind::Label;
  std::string shown;  // keys, as the window shows them without language files
  int width = 0, height = 0;
  HFONT font = nullptr;
  bool singleLine = false;
  bool noPrefix = false;
};

// The language files of the distribution: code -> texts.
std::map<std::string, std::map<std::string, std::string>> LanguageFiles() {
  std::map<std::string, std::map<std::string, std::string>> out;
  const std::wstring dir = ORVANTA_LANGUAGE_DIR;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*.json").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::wstring name = fd.cFileName;
    auto bytes = ReadWholeFile(dir + L"\\" + name);
    if (!bytes) continue;
    auto& texts = out[WideToUtf8(name.substr(0, name.size() - 5))];
    const json file = json::parse(*bytes);
    for (auto it = file.begin(); it != file.end(); ++it) texts[it.key()] = it->get<std::string>();
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

// The shown text with every key replaced by the language's text; a key that
// the language lacks falls back to English, as the program's loading does.
std::string Translate(const std::string& shown, const std::map<std::string, std::string>& lang,
                      const std::map<std::string, std::string>& en) {
  static const std::regex key(R"([a-z][a-z0-9_]*(\.[a-z0-9_]+)+)");
  std::string out;
  size_t last = 0;
  for (std::sregex_iterator it(shown.begin(), shown.end(), key), end; it != end; ++it) {
    out += shown.substr(last, it->position() - last);
    const std::string k = it->str();
    if (auto t = lang.find(k); t != lang.end())
      out += t->second;
    else if (auto e = en.find(k); e != en.end())
      out += e->second;
    else
      out += k;
    last = it->position() + it->length();
  }
  return out + shown.substr(last);
}

std::wstring ClassOf(HWND h) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  return cls;
}

std::string TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring w(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(h, w.data(), n + 1);
  w.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return WideToUtf8(w);
}

// The labels, check boxes, radio buttons, push buttons and group box titles
// below `root`; `where` names the window (and tab) of a control.
void Collect(HWND root, const std::function<std::string(HWND)>& where, std::vector<Slot>& out) {
  struct Ctx {
    const std::function<std::string(HWND)>* where;
    std::vector<Slot>* out;
  } ctx{&where, &out};
  EnumChildWindows(
      root,
      [](HWND h, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        const std::wstring cls = ClassOf(h);
        const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
        Slot s;
        if (cls == L"Static") {
          s.kind = Kind::Label;
          s.singleLine = (style & SS_CENTERIMAGE) != 0;
          s.noPrefix = (style & SS_NOPREFIX) != 0;
        } else if (cls == L"Button") {
          switch (style & BS_TYPEMASK) {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON:
              s.kind = Kind::PushButton;
              break;
            case BS_GROUPBOX:
              s.kind = Kind::GroupBox;
              break;
            default:
              s.kind = Kind::CheckBox;  // check boxes and radio buttons alike
          }
          s.singleLine = true;
        } else {
          return TRUE;
        }
        s.shown = TextOf(h);
        if (s.shown.empty()) return TRUE;
        RECT rc{};
        GetClientRect(h, &rc);
        s.width = rc.right;
        s.height = rc.bottom;
        s.font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
        s.window = (*c->where)(h);
        for (const Slot& o : *c->out)
          if (o.window == s.window && o.shown == s.shown && o.width == s.width &&
              o.height == s.height)
            return TRUE;
        c->out->push_back(s);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
}

// The width that `text` needs in the slot's control, in device pixels, and
// the width that the control has for it.
std::pair<int, int> Widths(const Slot& s, const std::string& text) {
  const std::wstring w = Utf8ToWide(text);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, s.font ? s.font : wingui::MessageFont());
  const UINT prefix = s.noPrefix ? DT_NOPREFIX : 0;
  auto extent = [&](int width, UINT flags) {
    RECT r{0, 0, width, 0};
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, DT_CALCRECT | prefix | flags);
    return r;
  };
  std::pair<int, int> result;
  if (s.singleLine) {
    const int text = extent(0, DT_SINGLELINE).right;
    switch (s.kind) {
      case Kind::PushButton:
        // The button's edge and a little air on either side.
        result = {text + 2 * wingui::Scale(5), s.width};
        break;
      case Kind::CheckBox:
        // The box and the gap after it.
        result = {wingui::Scale(13) + wingui::Scale(6) + text, s.width};
        break;
      case Kind::GroupBox:
        result = {text + 2 * wingui::Scale(10), s.width};
        break;
      case Kind::Label:
        result = {text, s.width};
    }
  } else {
    // A wrapping label: the narrowest width at which the text takes no more
    // lines than the label shows.
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int lines = std::max<int>(1, s.height / std::max<int>(1, tm.tmHeight));
    auto fitsAt = [&](int width) {
      RECT r = extent(width, DT_WORDBREAK);
      return r.right <= width && r.bottom <= lines * tm.tmHeight;
    };
    int need = s.width;
    if (!fitsAt(s.width)) {
      int lo = s.width, hi = s.width;
      while (!fitsAt(hi) && hi < (1 << 16)) hi *= 2;
      while (lo + 1 < hi) {
        int mid = (lo + hi) / 2;
        (fitsAt(mid) ? hi : lo) = mid;
      }
      need = hi;
    }
    result = {need, s.width};
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return result;
}

// ---- the windows ------------------------------------------------------------

// The tab of a control of the settings window, or the window itself.
std::string SettingsPlace(HWND h) {
  static const char* const tabs[] = {"servers tab", "general tab", "maintenance tab"};
  for (HWND p = GetParent(h); p; h = p, p = GetParent(p)) {
    if (ClassOf(p) != L"SysTabControl32") continue;
    int index = 0;
    for (HWND c = GetWindow(p, GW_CHILD); c && c != h; c = GetWindow(c, GW_HWNDNEXT))
      if (ClassOf(c) == L"orvanta.panel") ++index;
    return std::string("settings window, ") + (index < 3 ? tabs[index] : "a tab");
  }
  return "settings window";
}

HWND FindChild(HWND root, const std::function<bool(HWND)>& match) {
  struct Ctx {
    const std::function<bool(HWND)>* match;
    HWND found;
  } ctx{&match, nullptr};
  EnumChildWindows(
      root,
      [](HWND h, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        if (!(*c->match)(h)) return TRUE;
        c->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

void CollectSettings(const std::string& url, std::vector<Slot>& out) {
  auto form = TSettingsForm::CreateWithUrl(nullptr, url);
  const HWND root = form->Handle();
  Collect(root, SettingsPlace, out);
  // The model row's caption follows the purpose.
  HWND purpose = FindChild(root, [](HWND h) {
    if (ClassOf(h) != L"ComboBox" || SendMessageW(h, CB_GETCOUNT, 0, 0) != 3) return false;
    wchar_t item[64] = {};
    SendMessageW(h, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    return std::wstring(item) == L"dialog.settings.purpose.chat";
  });
  EXPECT_NE(purpose, nullptr) << "no purpose list";
  for (int i = 0; purpose && i < 3; ++i) {
    SendMessageW(purpose, CB_SETCURSEL, i, 0);
    SendMessageW(GetParent(purpose), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(purpose), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(purpose));
    Collect(root, SettingsPlace, out);
  }
  // The status line takes the texts of every outcome.
  HWND status = FindChild(root, [](HWND h) {
    return ClassOf(h) == L"Static" &&
           TextOf(h).rfind("dialog.settings.status.service_unreachable", 0) == 0;
  });
  EXPECT_NE(status, nullptr) << "no status line";
  if (status) {
    const auto languages = LanguageFiles();
    for (auto& [key, text] : languages.at("en")) {
      if (key.rfind("dialog.settings.status.", 0) != 0) continue;
      SetWindowTextW(status, Utf8ToWide(key).c_str());
      Collect(root, SettingsPlace, out);
    }
  }
}

// The search dialog runs its own modal loop: it is read from a timer of this
// thread while it is shown, and then closed.
std::vector<Slot>* gSearchOut = nullptr;

void CALLBACK ReadSearchForm(HWND, UINT, UINT_PTR id, DWORD) {
  HWND form = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM lp) -> BOOL {
        if (ClassOf(h) != L"orvanta.form" || !IsWindowVisible(h)) return TRUE;
        *reinterpret_cast<HWND*>(lp) = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&form));
  if (!form) return;
  KillTimer(nullptr, id);
  Collect(form, [](HWND) { return std::string("search dialog"); }, *gSearchOut);
  PostMessageW(form, WM_CLOSE, 0, 0);
}

void CollectSearch(std::vector<Slot>& out) {
  gSearchOut = &out;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, &ReadSearchForm);
  std::string mode, query, scope;
  int percent = 0;
  bool recursive = false;
  EXPECT_FALSE(ShowSearchChoice(mode, query, percent, scope, recursive));
  KillTimer(nullptr, timer);
  gSearchOut = nullptr;
}

void CollectCompare(const std::string& url, std::vector<Slot>& out) {
  auto form = TCompareForm::CreateWith(nullptr, url, "Z:\\a.txt", "Z:\\b.txt");
  Collect(form->Handle(), [](HWND) { return std::string("compare window"); }, out);
}


TEST(TextFit, EveryTextFitsInEveryLanguageAtEveryDpi) {
  const auto languages = LanguageFiles();
  ASSERT_TRUE(languages.count("en")) << "no English texts";
  ASSERT_GE(languages.size(), 4u);
  StandinService service;
  ASSERT_TRUE(service.Ok());
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
  wingui::Initialize();

  for (int dpi : {96, 120, 144, 192}) {
    wingui::OverrideDpi(dpi);
    std::vector<Slot> slots;
    {
      // The search dialog as the service offers full text, and without it.
      service.Clear();
      Url = service.Url();
      CollectSearch(slots);
      service.Script({{"method", "GET"},
                      {"route", "/health"},
                      {"body", R"({"status":"ok","fulltext_enabled":false})"}});
      CollectSearch(slots);
      // The settings window as a failed loading leaves it (with the status line).
      CollectSettings(closed, slots);
      // The compare window with its differences, as cut short, and failed.
      service.Script({{"method", "POST"},
                      {"route", "/compare"},
                      {"body", R"({"mode":"lines","limited":true,"changes":[)"
                               R"({"kind":"added","where":"1","before":"","after":"x"}]})"},
                      {"times", 1}});
      Url = service.Url();
      CollectCompare(service.Url(), slots);
      service.Script(
          {{"method", "POST"}, {"route", "/compare"}, {"body", R"({"error":"x"})"}, {"times", 1}});
      CollectCompare(service.Url(), slots);
      Url = closed;
      CollectCompare(closed, slots);
    }
    ASSERT_GT(slots.size(), 60u) << "the windows were not read";
    const auto& en = languages.at("en");
    for (const auto& [code, texts] : languages) {
      for (const Slot& s : slots) {
        const std::string text = Translate(s.shown, texts, en);
        auto [need, have] = Widths(s, text);
        if (need > have)
          ADD_FAILURE() << code << ", " << s.window << " at " << dpi << " DPI: \"" << text
                        << "\" needs " << need << " px, has " << have << " px";
      }
    }
  }
  wingui::OverrideDpi(0);
}

}  // namespace
