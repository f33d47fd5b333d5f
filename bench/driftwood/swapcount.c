/* libzv_swapcount.so: counts the frames an OpenGL program shows. Preloaded
 * (LD_PRELOAD) into Driftwood and into the peer alike, it wraps
 * glXSwapBuffers (GLX, Driftwood) and eglSwapBuffers (EGL, which
 * XScreenSaver's own modules use) and keeps the number of calls so far, as decimal text, at
 * the start of the file named by $ZV_SWAP_COUNT_FILE, so that the benchmark
 * can read it while the program runs (and after it was killed). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef void (*GlxSwapFunction)(void* display, unsigned long drawable);
typedef unsigned (*EglSwapFunction)(void* display, void* surface);

static int g_file = -2;
static unsigned long g_swaps = 0;

static void Count(void) {
    if (g_file == -2) {
        const char* name = getenv("ZV_SWAP_COUNT_FILE");
        g_file = name ? open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }
    ++g_swaps;
    if (g_file >= 0) {
        char text[32];
        const int length = snprintf(text, sizeof text, "%-20lu\n", g_swaps);
        if (pwrite(g_file, text, (size_t)length, 0) < 0) {
            g_file = -1;
        }
    }
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    static GlxSwapFunction real = NULL;
    if (real == NULL) {
        real = (GlxSwapFunction)dlsym(RTLD_NEXT, "glXSwapBuffers");
    }
    if (real != NULL) {
        real(display, drawable);
    }
    Count();
}

unsigned eglSwapBuffers(void* display, void* surface) {
    static EglSwapFunction real = NULL;
    if (real == NULL) {
        real = (EglSwapFunction)dlsym(RTLD_NEXT, "eglSwapBuffers");
    }
    const unsigned done = real != NULL ? real(display, surface) : 0;
    Count();
    return done;
}
