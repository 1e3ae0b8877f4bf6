// Pictures of the settings window's three tabs at whatever DPI the display
// has (scripts/screenshot-settings.sh runs it; no CTest case). The controls
// are found by kind and creation order, not by position, so that the same
// run serves every DPI.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "dlg_driver.h"
#include "standin.h"
#include "winutil.h"

namespace {

// The n-th direct child of `parent` of class `cls`, or nullptr.
HWND Nth(HWND parent, const wchar_t* cls, int n) {
  for (HWND c : DirectChildren(parent))
    if (ClassOf(c) == cls && n-- == 0) return c;
  return nullptr;
}

// The screen inside `r` once it has settled: the display lags the window, so
// the picture is taken when two reads 300 ms apart agree, or after 5 s as
// last read.
std::vector<COLORREF> SettledPixels(const RECT& r) {
  std::vector<COLORREF> px = ScreenPixels(r);
  for (DWORD start = GetTickCount(); GetTickCount() - start < 5000;) {
    Sleep(300);
    std::vector<COLORREF> again = ScreenPixels(r);
    if (again == px) break;
    px = std::move(again);
  }
  return px;
}

// The form's client area as it is on the screen, as a 24-bit BMP file.
void SaveClientArea(HWND form, const std::wstring& path) {
  RECT r{};
  GetClientRect(form, &r);
  MapWindowPoints(form, nullptr, reinterpret_cast<POINT*>(&r), 2);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const std::vector<COLORREF> px = SettledPixels(r);
  ASSERT_EQ(px.size(), static_cast<size_t>(width) * height);
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = width;
  bh.biHeight = -height;  // top-down rows
  bh.biPlanes = 1;
  bh.biBitCount = 24;
  bh.biCompression = BI_RGB;
  const DWORD stride = (width * 3 + 3) & ~3u, size = stride * height;
  std::vector<BYTE> bits(size);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const COLORREF c = px[static_cast<size_t>(y) * width + x];
      BYTE* p = &bits[y * stride + x * 3];
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof bh + size), 0, 0,
                      static_cast<DWORD>(sizeof fh + sizeof bh)};
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  DWORD put = 0;
  WriteFile(f, &fh, sizeof fh, &put, nullptr);
  WriteFile(f, &bh, sizeof bh, &put, nullptr);
  WriteFile(f, bits.data(), size, &put, nullptr);
  CloseHandle(f);
}

TEST(SettingsPictures, EveryTab) {
  const char* dir = std::getenv("ORVANTA_SHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "ORVANTA_SHOT_DIR not set";
  const char* language = std::getenv("ORVANTA_SHOT_LANGUAGE");
  // Positions read back are the display's pixels, also at other DPIs.
  SetProcessDPIAware();
  StandinService service;
  ASSERT_TRUE(service.Ok()) << "the stand-in service did not start";
  DialogApp app(true, language ? language : "");
  for (const wchar_t* n : {L"uk.json", L"ru.json"})
    CopyFileW((std::wstring(ORVANTA_LANGUAGE_DIR) + L"\\" + n).c_str(),
              (app.Folder() + L"language\\" + n).c_str(), FALSE);
  ASSERT_TRUE(app.Start(L"--mode settings --out \"" + app.AnswerPath() + L"\" --owner 0 --url \"" +
                        Utf8ToWide(service.Url()) + L"\""));
  HWND form = app.WaitForForm();
  ASSERT_NE(form, nullptr) << "the settings window did not open";
  HWND pages = Nth(form, L"SysTabControl32", 0);
  ASSERT_NE(pages, nullptr);
  const char* names[] = {"servers", "general", "maintenance"};
  for (int tab = 0; tab < 3; ++tab) {
    HWND sheet = Nth(pages, L"orvanta.panel", tab);
    ASSERT_NE(sheet, nullptr);
    for (int guard = 0; guard < 4 && SendMessageW(pages, TCM_GETCURSEL, 0, 0) < tab; ++guard)
      SendMessageW(pages, WM_KEYDOWN, VK_RIGHT, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(sheet) != FALSE; })) << names[tab];
    if (tab == 2) {
      // The output of a full run, with its question answered.
      HWND all = Nth(sheet, L"Button", 3);
      HWND output = Nth(sheet, L"Edit", 0);
      ASSERT_TRUE(all && output);
      Click(all);
      HWND box = app.WaitForMessageBox();
      ASSERT_NE(box, nullptr) << "no question box";
      PostMessageW(box, WM_COMMAND, IDYES, 0);
      WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); });
      WaitUntil([&] { return LongTextOf(output).find("Index") != std::string::npos; });
    }
    SetForegroundWindow(form);
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    SaveClientArea(form, Utf8ToWide(dir) + L"\\settings-" + Utf8ToWide(names[tab]) + L".bmp");
  }
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_TRUE(app.WaitForExit(20000));
}

}  // namespace
