// Small owners for Win32 handles and GDI objects: each gives its handle back
// to the system when it goes out of scope, on every path out.
#pragma once
#include <windows.h>
#include <uxtheme.h>

#include <memory>
#include <type_traits>

namespace wingui {

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
// A kernel handle (file, process, thread, event). CreateFile's
// INVALID_HANDLE_VALUE counts as empty.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;
inline bool Valid(const UniqueHandle& h) { return h && h.get() != INVALID_HANDLE_VALUE; }

template <class H>
struct GdiDeleter {
  void operator()(H h) const {
    if (h) DeleteObject(h);
  }
};
// A font, brush, pen or bitmap that this code created.
template <class H>
using UniqueGdi = std::unique_ptr<std::remove_pointer_t<H>, GdiDeleter<H>>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueBrush = UniqueGdi<HBRUSH>;

struct WindowDestroyer {
  void operator()(HWND h) const {
    if (h && IsWindow(h)) DestroyWindow(h);
  }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct GlobalFreer {
  void operator()(HGLOBAL h) const {
    if (h) GlobalFree(h);
  }
};
// Global memory not yet handed to the system (release() once it is).
using UniqueHGlobal = std::unique_ptr<void, GlobalFreer>;

// The device context of a window's client area.
class WindowDC {
 public:
  explicit WindowDC(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// An object selected into a device context for one scope; the previous one
// comes back at its end.
class SelectScope {
 public:
  SelectScope(HDC dc, HGDIOBJ obj) : dc_(dc), old_(dc && obj ? SelectObject(dc, obj) : nullptr) {}
  ~SelectScope() {
    if (old_) SelectObject(dc_, old_);
  }
  SelectScope(const SelectScope&) = delete;
  SelectScope& operator=(const SelectScope&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Theme data of a window class; empty when visual styles are off.
class ThemeData {
 public:
  ThemeData(HWND hwnd, const wchar_t* classes) : theme_(OpenThemeData(hwnd, classes)) {}
  ~ThemeData() {
    if (theme_) CloseThemeData(theme_);
  }
  ThemeData(const ThemeData&) = delete;
  ThemeData& operator=(const ThemeData&) = delete;
  HTHEME get() const { return theme_; }
  explicit operator bool() const { return theme_ != nullptr; }

 private:
  HTHEME theme_;
};

// Global memory locked for one scope.
template <class T>
class GlobalLockScope {
 public:
  explicit GlobalLockScope(HGLOBAL h) : h_(h), p_(h ? static_cast<T*>(GlobalLock(h)) : nullptr) {}
  ~GlobalLockScope() {
    if (p_) GlobalUnlock(h_);
  }
  GlobalLockScope(const GlobalLockScope&) = delete;
  GlobalLockScope& operator=(const GlobalLockScope&) = delete;
  T* get() const { return p_; }

 private:
  HGLOBAL h_;
  T* p_;
};

// The clipboard, opened for one scope. Another program may hold it for a
// moment, so opening is tried a few times.
class ClipboardScope {
 public:
  ClipboardScope() {
    for (int i = 0; i < 10 && !open_; ++i) {
      open_ = OpenClipboard(nullptr) != FALSE;
      if (!open_) Sleep(20);
    }
  }
  ~ClipboardScope() {
    if (open_) CloseClipboard();
  }
  ClipboardScope(const ClipboardScope&) = delete;
  ClipboardScope& operator=(const ClipboardScope&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_ = false;
};

}  // namespace wingui
