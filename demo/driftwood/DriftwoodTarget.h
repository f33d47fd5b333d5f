// DriftwoodTarget: the X window Driftwood draws into and its OpenGL context.
//
// The window is, in this order: the one given with -window-id, the one
// XScreenSaver hands over in $XSCREENSAVER_WINDOW, the root window with
// -root, or else a window of its own. Its size is followed: Size() reads it
// again whenever the window reports a change (and now and then, since a
// window of another program may not report to us).
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>

class DriftwoodTarget {
  public:
    struct Choice {
        unsigned long windowId = 0;  // -window-id
        bool root = false;           // -root
    };

    DriftwoodTarget() = default;
    ~DriftwoodTarget();
    DriftwoodTarget(const DriftwoodTarget&) = delete;
    DriftwoodTarget& operator=(const DriftwoodTarget&) = delete;

    // Opens the display, picks the window and makes an OpenGL 3.3 core
    // context current on it. False (and Error()) when any step fails.
    bool Open(const Choice& choice);
    const std::string& Error() const { return m_error; }

    // Handles pending window events; false once an own window was closed.
    bool Poll();
    // The window's size in pixels.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void Swap();
    // Writes text at the window's lower left corner (the frame rate).
    void DrawText(const std::string& text);
    // The window, for tests and messages.
    Window Drawable() const { return m_window; }

  private:
    bool PickWindow(const Choice& choice);
    bool MakeContext();
    void ReadSize();

    Display* m_display = nullptr;
    Window m_window = 0;
    bool m_ownWindow = false;
    Atom m_deleteWindow = 0;
    GLXContext m_context = nullptr;
    GC m_gc = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_pollCount = 0;
    std::string m_error;
};
