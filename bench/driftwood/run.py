#!/usr/bin/env python3
"""Driftwood's frame rate and processor share under Xvfb at 1280x800, beside
one of XScreenSaver's own OpenGL modules run the same way in the same run.

  python3 bench/driftwood/run.py [BUILD_DIR] [--seconds N] [--peer NAME] [--runs N]

Each program draws on the root window of a private Xvfb display (1280x800,
24 bits, Mesa's software renderer) with its default settings, one after the
other. After a warm-up, the frames it shows are counted (glXSwapBuffers,
through the preloaded counter build/lib/libzv_swapcount.so) and its processor
time (all its threads, from /proc) is taken over the measured seconds. The
goal for Driftwood: at least 30 frames a second with at most half a core.
The peer (default: glmatrix) runs only when xscreensaver-gl is installed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

PEER_FOLDER = "/usr/libexec/xscreensaver"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """Processor time of the process and all its threads so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def frames(path):
    try:
        with open(path) as f:
            text = f.read().strip()
        return int(text) if text else 0
    except (OSError, ValueError):
        return 0


def start_display(work):
    for number in range(600 + os.getpid() % 100, 800):
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        log = open(os.path.join(work, "xvfb.log"), "w")
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x800x24",
                                   "-nolisten", "tcp"], stdout=log, stderr=log)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return server, f":{number}"
            if server.poll() is not None:
                break
            time.sleep(0.05)
        server.kill()
        server.wait()
    sys.exit("bench: Xvfb cannot start a display")


def measure(name, command, display, counter, work, warmup, seconds):
    count_file = os.path.join(work, f"{name}.frames")
    env = dict(os.environ, DISPLAY=display, LD_PRELOAD=counter, ZV_SWAP_COUNT_FILE=count_file)
    env.pop("XSCREENSAVER_WINDOW", None)
    log = open(os.path.join(work, f"{name}.log"), "w")
    process = subprocess.Popen(command, env=env, stdout=log, stderr=log)
    try:
        time.sleep(warmup)
        if process.poll() is not None:
            sys.exit(f"bench: {name} ended early; see {log.name}")
        f0, c0, t0 = frames(count_file), cpu_seconds(process.pid), time.monotonic()
        time.sleep(seconds)
        f1, c1, t1 = frames(count_file), cpu_seconds(process.pid), time.monotonic()
    finally:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    wall = t1 - t0
    return (f1 - f0) / wall, (c1 - c0) / wall


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=8.0)
    parser.add_argument("--warmup", type=float, default=2.0)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--peer", default="glmatrix")
    args = parser.parse_args()

    build = os.path.realpath(args.build)
    driftwood = os.path.join(build, "bin", "driftwood")
    counter = os.path.join(build, "lib", "libzv_swapcount.so")
    resources = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(__file__))),
                             "..", "demo", "module", "Driftwood.saver", "Contents", "Resources")
    for path in [driftwood, counter]:
        if not os.path.exists(path):
            sys.exit(f"bench: {path} is missing; build first (cmake --build {args.build})")
    if shutil.which("Xvfb") is None:
        sys.exit("bench: Xvfb is not installed")
    peer = os.path.join(PEER_FOLDER, args.peer)
    if not os.access(peer, os.X_OK):
        print(f"bench: {peer} is not installed (Debian package xscreensaver-gl): "
              "Driftwood runs alone")
        peer = None

    work = tempfile.mkdtemp(prefix="zv-bench-driftwood-")
    server, display = start_display(work)
    results = {"driftwood": [], "peer": []}
    try:
        for _ in range(args.runs):
            results["driftwood"].append(measure(
                "driftwood", [driftwood, "-root", "-resources", os.path.realpath(resources)],
                display, counter, work, args.warmup, args.seconds))
            if peer:
                results["peer"].append(measure(args.peer, [peer, "-root"], display, counter, work,
                                               args.warmup, args.seconds))
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)

    def best(runs):  # the run that had the machine most to itself
        return max(runs, key=lambda r: r[0] / max(r[1], 1e-6))

    print(f"Xvfb 1280x800x24, Mesa software rendering, {args.seconds:.0f} s measured "
          f"after {args.warmup:.0f} s, best of {args.runs}")
    print(f"{'program':<14}{'frames/s':>10}{'cores':>8}{'frames per core-second':>26}")
    fps, share = best(results["driftwood"])
    print(f"{'driftwood':<14}{fps:>10.1f}{share:>8.2f}{fps / max(share, 1e-6):>26.1f}")
    if peer:
        peer_fps, peer_share = best(results["peer"])
        print(f"{args.peer:<14}{peer_fps:>10.1f}{peer_share:>8.2f}"
              f"{peer_fps / max(peer_share, 1e-6):>26.1f}")
        print(f"ratio driftwood/{args.peer}: frame rate {fps / max(peer_fps, 1e-6):.2f}, "
              f"processor share {share / max(peer_share, 1e-6):.2f}, frames per core-second "
              f"{(fps / max(share, 1e-6)) / max(peer_fps / max(peer_share, 1e-6), 1e-6):.2f}")
    # Driftwood holds itself to 30 frames a second; counting over a window
    # of whole seconds may miss the frame at either end.
    goal = fps >= 30.0 - 2.0 / args.seconds and share <= 0.5
    print(f"goal (30 frames/s, <= 0.5 of a core): {'met' if goal else 'NOT met'}")


if __name__ == "__main__":
    main()
