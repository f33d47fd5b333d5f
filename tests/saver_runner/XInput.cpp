// The test's hands and eyes on an X display, for the screen-saver runner:
//
//   zv_x_input key WINDOW        sends a key press to WINDOW
//   zv_x_input move DX DY        moves the pointer by DX, DY (a real motion)
//   zv_x_input covers WINDOW     exits 0 when WINDOW is mapped and covers the screen
//   zv_x_input cursor-hidden     exits 0 when the pointer's image is fully transparent
//
// Exits 1 when the check fails, 2 on wrong usage, 3 without a display.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int SendKey(Display* display, Window window) {
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.keycode = XKeysymToKeycode(display, 'a');
    event.xkey.same_screen = True;
    const Status sent = XSendEvent(display, window, True, KeyPressMask, &event);
    XSync(display, False);
    return sent != 0 ? 0 : 1;
}

int Move(Display* display, int dx, int dy) {
    XWarpPointer(display, None, None, 0, 0, 0, 0, dx, dy);
    XSync(display, False);
    return 0;
}

int Covers(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return 1;
    }
    const int screen = DefaultScreen(display);
    const bool covers = attributes.map_state == IsViewable && attributes.x == 0 &&
                        attributes.y == 0 && attributes.width == DisplayWidth(display, screen) &&
                        attributes.height == DisplayHeight(display, screen);
    std::printf("%dx%d+%d+%d %s\n", attributes.width, attributes.height, attributes.x, attributes.y,
                attributes.map_state == IsViewable ? "viewable" : "not viewable");
    return covers ? 0 : 1;
}

int CursorHidden(Display* display) {
    int event = 0;
    int error = 0;
    if (XFixesQueryExtension(display, &event, &error) == 0) {
        std::fprintf(stderr, "no XFIXES extension\n");
        return 3;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        return 1;
    }
    bool transparent = true;
    for (int i = 0; i < image->width * image->height; ++i) {
        transparent = transparent && (image->pixels[i] >> 24) == 0;
    }
    std::printf("cursor %ux%u %s\n", image->width, image->height,
                transparent ? "transparent" : "visible");
    XFree(image);
    return transparent ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 3;
    }
    const std::string command = argv[1];
    int status = 2;
    if (command == "key" && argc == 3) {
        status = SendKey(display, std::strtoul(argv[2], nullptr, 0));
    } else if (command == "move" && argc == 4) {
        status = Move(display, std::atoi(argv[2]), std::atoi(argv[3]));
    } else if (command == "covers" && argc == 3) {
        status = Covers(display, std::strtoul(argv[2], nullptr, 0));
    } else if (command == "cursor-hidden" && argc == 2) {
        status = CursorHidden(display);
    }
    XCloseDisplay(display);
    return status;
}
