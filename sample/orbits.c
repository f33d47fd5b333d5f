/* orbits: the kit's sample screen-saver module's program. It draws coloured
 * discs that circle the middle of a window with plain Xlib (no OpenGL), so
 * that it runs on any X server.
 *
 *   orbits [-root] [-window-id ID] [-delay USEC] [-count N]
 *
 * (each option with one dash or two, as XScreenSaver 6 passes them).
 * The window is, in this order: the one given with -window-id, the one
 * XScreenSaver hands over in $XSCREENSAVER_WINDOW, the root window with
 * -root, or else a window of its own. Each frame is drawn into a pixmap and
 * copied to the window, so nothing flickers; the window's size is read every
 * frame. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct options {
    Window window;
    int root;
    long delay;
    int count;
};

static int parse(int argc, char** argv, struct options* o) {
    o->window = 0;
    o->root = 0;
    o->delay = 30000;
    o->count = 12;
    for (int i = 1; i < argc; ++i) {
        /* XScreenSaver 6 hands the options over with two dashes (--root). */
        const char* name = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
        if (strcmp(name, "-root") == 0) {
            o->root = 1;
        } else if (strcmp(name, "-window-id") == 0 && i + 1 < argc) {
            o->window = (Window)strtoul(argv[++i], NULL, 0);
        } else if (strcmp(name, "-delay") == 0 && i + 1 < argc) {
            o->delay = strtol(argv[++i], NULL, 10);
        } else if (strcmp(name, "-count") == 0 && i + 1 < argc) {
            o->count = atoi(argv[++i]);
        } else {
            fprintf(stderr,
                    "orbits: unknown option %s\n"
                    "usage: orbits [-root] [-window-id ID] [-delay USEC] [-count N]\n",
                    argv[i]);
            return 0;
        }
    }
    if (o->count < 1 || o->count > 200 || o->delay < 0) {
        fprintf(stderr, "orbits: -count takes 1 to 200, -delay a number of microseconds\n");
        return 0;
    }
    return 1;
}

static Window target(Display* d, const struct options* o) {
    const char* given = getenv("XSCREENSAVER_WINDOW");
    if (o->window != 0) {
        return o->window;
    }
    if (given != NULL && *given != '\0') {
        return (Window)strtoul(given, NULL, 0);
    }
    if (o->root) {
        return DefaultRootWindow(d);
    }
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 640, 480, 0, 0,
                                   BlackPixel(d, DefaultScreen(d)));
    XStoreName(d, w, "Orbits");
    XMapWindow(d, w);
    return w;
}

/* A bright colour on the hue circle. */
static unsigned long colour(Display* d, Colormap map, double hue) {
    XColor c;
    c.red = (unsigned short)(32767 + 32767 * cos(hue));
    c.green = (unsigned short)(32767 + 32767 * cos(hue - 2.094));
    c.blue = (unsigned short)(32767 + 32767 * cos(hue + 2.094));
    c.flags = DoRed | DoGreen | DoBlue;
    return XAllocColor(d, map, &c) ? c.pixel : WhitePixel(d, DefaultScreen(d));
}

int main(int argc, char** argv) {
    struct options o;
    if (!parse(argc, argv, &o)) {
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "orbits: cannot open the display %s\n", XDisplayName(NULL));
        return 1;
    }
    const Window w = target(d, &o);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) {
        fprintf(stderr, "orbits: 0x%lx is not a window\n", (unsigned long)w);
        return 1;
    }
    GC gc = XCreateGC(d, w, 0, NULL);
    unsigned long* colours = calloc((size_t)o.count, sizeof *colours);
    for (int i = 0; i < o.count; ++i) {
        colours[i] = colour(d, a.colormap, 6.2832 * i / o.count);
    }
    Pixmap frame = 0;
    int width = 0, height = 0;
    for (double t = 0;; t += 0.02) {
        XGetWindowAttributes(d, w, &a);
        if (a.width != width || a.height != height || frame == 0) {
            if (frame != 0) {
                XFreePixmap(d, frame);
            }
            width = a.width;
            height = a.height;
            frame = XCreatePixmap(d, w, (unsigned)width, (unsigned)height, (unsigned)a.depth);
        }
        XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
        XFillRectangle(d, frame, gc, 0, 0, (unsigned)width, (unsigned)height);
        const int size = (width < height ? width : height) / 10 + 4;
        for (int i = 0; i < o.count; ++i) {
            const double phase = 6.2832 * i / o.count;
            const double r = 0.35 + 0.1 * sin(3 * t + phase);
            const int x = (int)(width / 2 + r * width * cos(t * (1 + i % 3) + phase)) - size / 2;
            const int y = (int)(height / 2 + r * height * sin(t * (1 + i % 2) + phase)) - size / 2;
            XSetForeground(d, gc, colours[i]);
            XFillArc(d, frame, gc, x, y, (unsigned)size, (unsigned)size, 0, 360 * 64);
        }
        XCopyArea(d, frame, w, gc, 0, 0, (unsigned)width, (unsigned)height, 0, 0);
        XSync(d, False);
        const struct timespec pause = {o.delay / 1000000, (o.delay % 1000000) * 1000};
        nanosleep(&pause, NULL);
    }
}
