/*
 * Opens an X display, shows a black override-redirect window the size of the default screen with
 * an invisible cursor, grabs keyboard and pointer, and records where the pointer starts. The
 * caller polls Fd and calls HandleEvents, which drains queued events and reports a key, a button,
 * or motion beyond kPointerHysteresis from that starting point. The destructor frees the cursor
 * and the window before closing the display.
 */
#include "SaverWindow.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace {

// StructureNotify brings the MapNotify that Open waits on, and VisibilityChange lets HandleEvents
// raise the window again when something covers it.
constexpr long kInputMask = KeyPressMask | ButtonPressMask | PointerMotionMask | ExposureMask |
                            StructureNotifyMask | VisibilityChangeMask;

}  // namespace

SaverWindow::~SaverWindow() {
    // Nothing to free when Open never reached a display, since a failed XOpenDisplay leaves
    // m_display null.
    if (m_display == nullptr) {
        return;
    }
    if (m_blank != 0) {
        XFreeCursor(m_display, m_blank);
    }
    if (m_window != 0) {
        XDestroyWindow(m_display, m_window);
    }
    XCloseDisplay(m_display);
}

bool SaverWindow::Open(const char* display, std::string* reason) {
    m_display = XOpenDisplay(display);
    if (m_display == nullptr) {
        const char* name = display != nullptr ? display : std::getenv("DISPLAY");
        *reason = std::string("cannot open the X display ") + (name != nullptr ? name : "(none)");
        return false;
    }
    const int screen = DefaultScreen(m_display);
    const Window root = RootWindow(m_display, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(m_display, screen);
    attributes.override_redirect = True;  // no window manager frame or placement
    attributes.event_mask = kInputMask;
    m_window = XCreateWindow(
        m_display, root, 0, 0, static_cast<unsigned>(DisplayWidth(m_display, screen)),
        static_cast<unsigned>(DisplayHeight(m_display, screen)), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    XStoreName(m_display, m_window, "Screen saver");

    // An empty 1x1 bitmap as the cursor hides the pointer over the window.
    const char empty[1] = {0};
    const Pixmap bitmap = XCreateBitmapFromData(m_display, m_window, empty, 1, 1);
    XColor black{};
    // The same empty bitmap serves as source and mask, so no pixel of the cursor is drawn; the
    // bitmap can be freed once the cursor has been made from it.
    m_blank = XCreatePixmapCursor(m_display, bitmap, bitmap, &black, &black, 0, 0);
    XFreePixmap(m_display, bitmap);
    XDefineCursor(m_display, m_window, m_blank);

    XMapRaised(m_display, m_window);
    // Wait until the window is on the screen before taking the input.
    for (XEvent event;
         XWindowEvent(m_display, m_window, StructureNotifyMask, &event), event.type != MapNotify;) {
    }
    XGrabKeyboard(m_display, m_window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    XGrabPointer(m_display, m_window, True,
                 static_cast<unsigned>(ButtonPressMask | PointerMotionMask), GrabModeAsync,
                 GrabModeAsync, None, m_blank, CurrentTime);
    Window child = 0;
    Window rootReturn = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    // Sets the starting point for the motion test; if the query fails, the first motion event sets
    // it instead.
    m_havePointer = XQueryPointer(m_display, m_window, &rootReturn, &child, &m_pointerX,
                                  &m_pointerY, &x, &y, &mask) == True;
    XFlush(m_display);
    return true;
}

int SaverWindow::Fd() const {
    return m_display != nullptr ? ConnectionNumber(m_display) : -1;
}

bool SaverWindow::HandleEvents() {
    bool end = false;
    // Every event already in Xlib's queue is handled here, because poll on the connection would
    // not wake for events that were read in earlier.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        switch (event.type) {
            case KeyPress:
            case ButtonPress:
                end = true;
                break;
            case MotionNotify: {
                const int x = event.xmotion.x_root;
                const int y = event.xmotion.y_root;
                if (!m_havePointer) {
                    m_havePointer = true;
                    m_pointerX = x;
                    m_pointerY = y;
                }
                // end stays true once set; with the start at (100,100), a move to (105,111) ends
                // the saver since 11 > 10, while (110,90) does not.
                end = end || std::abs(x - m_pointerX) > kPointerHysteresis ||
                      std::abs(y - m_pointerY) > kPointerHysteresis;
                break;
            }
            case VisibilityNotify:
                // Stay above windows that open later.
                if (event.xvisibility.state != VisibilityUnobscured) {
                    XRaiseWindow(m_display, m_window);
                }
                break;
            default:
                break;
        }
    }
    return end;
}
