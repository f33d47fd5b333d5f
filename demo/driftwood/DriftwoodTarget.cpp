/*
 * Binds an X window and an OpenGL context. Open connects to the display, installs the error
 * handlers, picks or creates the window in PickWindow, and makes a 3.3 core context current in
 * MakeContext. It then makes a GC for text and reads the size. Each frame, Poll drains events and
 * rereads the size, Swap shows the frame, and DrawText paints over it. The g_drawing flag, set
 * only at the end of Open, changes how a vanished window is handled.
 */
#include "DriftwoodTarget.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace {

// Set once drawing has begun: from then on an X error on a window that went
// away (XScreenSaver removes its window when the screen wakes) ends the
// program quietly. Before, the failing call reports it.
bool g_drawing = false;

// Any other error, or any error before Open succeeds, is ignored, so the failing call returns and
// its caller reports it.
int OnXError(Display*, XErrorEvent* event) {
    if (g_drawing && (event->error_code == BadWindow || event->error_code == BadDrawable)) {
        std::_Exit(0);
    }
    return 0;
}

// A lost connection ends the process with status 0, and _Exit runs no destructors, so nothing
// touches the dead connection.
int OnXIOError(Display*) {
    std::_Exit(0);
}

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

}  // namespace

// A null display means Open never got far. Only a window this object created is destroyed; the
// root window and borrowed windows are left alone.
DriftwoodTarget::~DriftwoodTarget() {
    if (m_display == nullptr) {
        return;
    }
    if (m_context != nullptr) {
        glXMakeCurrent(m_display, None, nullptr);
        glXDestroyContext(m_display, m_context);
    }
    if (m_gc != nullptr) {
        XFreeGC(m_display, m_gc);
    }
    if (m_ownWindow && m_window != 0) {
        XDestroyWindow(m_display, m_window);
    }
    XCloseDisplay(m_display);
}

bool DriftwoodTarget::Open(const Choice& choice) {
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
        m_error = "cannot open the X display";
        return false;
    }
    // The handlers are set before PickWindow, so a bad window id makes XGetWindowAttributes fail
    // instead of ending the program.
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    // On failure m_error is set, and whatever was already made is freed by the destructor.
    if (!PickWindow(choice) || !MakeContext()) {
        return false;
    }
    m_gc = XCreateGC(m_display, m_window, 0, nullptr);
    XSetForeground(m_display, m_gc, WhitePixel(m_display, DefaultScreen(m_display)));
    ReadSize();
    g_drawing = true;
    return true;
}

bool DriftwoodTarget::PickWindow(const Choice& choice) {
    const int screen = DefaultScreen(m_display);
    // Precedence: an explicit id wins over $XSCREENSAVER_WINDOW, which wins over -root.
    if (choice.windowId != 0) {
        m_window = choice.windowId;
    } else if (const char* given = std::getenv("XSCREENSAVER_WINDOW"); given && *given) {
        char* end = nullptr;
        // Base 0 accepts hex, octal or decimal: "0x2a" gives 42. An empty string or trailing text
        // is rejected below.
        m_window = std::strtoul(given, &end, 0);
        if (end == given || *end != '\0') {
            m_error = std::string("$XSCREENSAVER_WINDOW is not a window: ") + given;
            return false;
        }
    } else if (choice.root) {
        m_window = RootWindow(m_display, screen);
    } else {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = BlackPixel(m_display, screen);
        attributes.event_mask = StructureNotifyMask | KeyPressMask;
        m_window = XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0, 1280, 800, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWEventMask, &attributes);
        XStoreName(m_display, m_window, "Driftwood");
        // Registering WM_DELETE_WINDOW makes the close button send a ClientMessage that Poll sees.
        m_deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(m_display, m_window, &m_deleteWindow, 1);
        XMapWindow(m_display, m_window);
        m_ownWindow = true;
        return true;
    }
    // For a window id that does not exist, this returns 0 and the call reports "no such window".
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, m_window, &attributes)) {
        m_error = "no such window";
        return false;
    }
    // Size changes of another program's window reach us too.
    XSelectInput(m_display, m_window, attributes.your_event_mask | StructureNotifyMask);
    return true;
}

bool DriftwoodTarget::MakeContext() {
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, m_window, &attributes);
    // The framebuffer config must share the window's existing visual, so configs are matched by
    // visual id rather than chosen freely.
    const VisualID visual = XVisualIDFromVisual(attributes.visual);
    const int wanted[] = {GLX_DRAWABLE_TYPE,
                          GLX_WINDOW_BIT,
                          GLX_RENDER_TYPE,
                          GLX_RGBA_BIT,
                          GLX_DOUBLEBUFFER,
                          True,
                          None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(m_display, DefaultScreen(m_display), wanted, &count);
    GLXFBConfig config = nullptr;
    // The first config with the window's visual wins, and the loop stops there.
    for (int i = 0; i < count && config == nullptr; ++i) {
        int id = 0;
        glXGetFBConfigAttrib(m_display, configs[i], GLX_VISUAL_ID, &id);
        if (static_cast<VisualID>(id) == visual) {
            config = configs[i];
        }
    }
    if (configs != nullptr) {
        XFree(configs);
    }
    if (config == nullptr) {
        m_error = "the window's visual has no OpenGL configuration";
        return false;
    }
    // The core-profile entry point is fetched at run time. If it is missing, m_context stays null
    // and gives the same error as a failed creation.
    const auto create = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    const int core[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                        3,
                        GLX_CONTEXT_MINOR_VERSION_ARB,
                        3,
                        GLX_CONTEXT_PROFILE_MASK_ARB,
                        GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                        None};
    if (create != nullptr) {
        m_context = create(m_display, config, nullptr, True, core);
    }
    if (m_context == nullptr || !glXMakeCurrent(m_display, m_window, m_context)) {
        m_error = "cannot make an OpenGL 3.3 context for the window";
        return false;
    }
    return true;
}

void DriftwoodTarget::ReadSize() {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(m_display, m_window, &attributes)) {
        m_width = attributes.width;
        m_height = attributes.height;
    }
}

bool DriftwoodTarget::Poll() {
    // Every 30th call rereads the size even without events. At 30 frames a second that is about
    // once a second.
    bool resized = ++m_pollCount % 30 == 0;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == ConfigureNotify) {
            resized = true;
        } else if (event.type == ClientMessage && m_ownWindow &&
                   static_cast<Atom>(event.xclient.data.l[0]) == m_deleteWindow) {
            return false;
        } else if (event.type == KeyPress && m_ownWindow) {
            return false;
        } else if (event.type == DestroyNotify) {
            return false;
        }
    }
    if (resized) {
        ReadSize();
    }
    return true;
}

void DriftwoodTarget::Swap() {
    glXSwapBuffers(m_display, m_window);
}

void DriftwoodTarget::DrawText(const std::string& text) {
    // GL drawing must finish first, or the frame could cover the X text. The baseline sits 10
    // pixels above the bottom: y 790 for an 800-high window.
    glXWaitGL();
    XDrawString(m_display, m_window, m_gc, 10, m_height - 10, text.c_str(),
                static_cast<int>(text.size()));
    XFlush(m_display);
}
