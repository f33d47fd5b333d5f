// SaverWindow: a window that covers the whole screen of an X display, black,
// with the pointer hidden over it, taking the keyboard and the pointer, as a
// screen-saver host shows one. It reports the first input that should end
// the screen saver: a key, a button, or the pointer moved farther than a few
// pixels.
#pragma once

#include <X11/Xlib.h>

#include <string>

class SaverWindow {
  public:
    SaverWindow() = default;
    ~SaverWindow();
    SaverWindow(const SaverWindow&) = delete;
    SaverWindow& operator=(const SaverWindow&) = delete;

    // Opens display (null: $DISPLAY) and shows the window; false, with the
    // reason, when it cannot.
    bool Open(const char* display, std::string* reason);
    Window Id() const { return m_window; }
    // The connection's descriptor, to wait on.
    int Fd() const;
    // Handles the events that are waiting; true when one of them ends the
    // screen saver.
    bool HandleEvents();

  private:
    static constexpr int kPointerHysteresis = 10;

    Display* m_display = nullptr;
    Window m_window = 0;
    Cursor m_blank = 0;
    bool m_havePointer = false;
    int m_pointerX = 0;
    int m_pointerY = 0;
};
