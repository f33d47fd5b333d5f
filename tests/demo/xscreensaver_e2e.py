#!/usr/bin/env python3
"""End to end: the demo installer makes Driftwood the screen saver that a
running XScreenSaver daemon shows.

  xscreensaver_e2e.py --bundle DIR --driver LIB [--shot PNG]

On a private Xvfb display, the XScreenSaver daemon runs as an unprivileged
user (`nobody` through setpriv when the test runs as root, else the user
running it) with a private HOME and no ~/.xscreensaver yet. The real
installer of the demo bundle is walked through its pages for that user by
the preloaded page driver, with "Use it as my screen saver now" ticked. The
daemon, already running, must pick up the changed preferences:
`xscreensaver-command -activate` must start the installed module's own
program, and two captures of the screen a second apart must show the scene
(Driftwood's colours, not black) and show it moving. With --shot the first
capture is also written as a PNG.

Exits 77 (skipped) with a message when X, XScreenSaver or the user switch
cannot run here.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
USER_ID = 65534  # nobody


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


def fail(why, logs=()):
    print(f"FAILED: {why}")
    for path in logs:
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                print(f"--- {path}\n{f.read()[-3000:]}")
    sys.exit(1)


def read_xwd(data):
    """(width, height, rows of (r, g, b) tuples) of a 24/32-bit xwd capture."""
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    colours = header[19]
    if bits_per_pixel != 32:
        raise ValueError(f"capture has {bits_per_pixel} bits a pixel")
    pixels = data[header_size + colours * 12:]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + 4 * width]
        if byte_order == 0:  # LSB first: B G R x
            rows.append([(line[4 * x + 2], line[4 * x + 1], line[4 * x]) for x in range(width)])
        else:
            rows.append([(line[4 * x + 1], line[4 * x + 2], line[4 * x + 3]) for x in range(width)])
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def palette_colours(path):
    """Every colour of a Driftwood palette file."""
    colours = set()
    with open(path) as f:
        for line in f:
            for word in line.split("#")[0].split()[1:]:
                if len(word) == 6:
                    try:
                        colours.add(tuple(bytes.fromhex(word)))
                    except ValueError:
                        pass
    return colours


class Session:
    def __init__(self, args):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="zv-xss-e2e-")
        os.chmod(self.root, 0o755)
        self.home = os.path.join(self.root, "home")
        self.bin = os.path.join(self.root, "bin")
        self.tmp = os.path.join(self.home, "tmp")
        self.as_root = os.geteuid() == 0
        self.uid = USER_ID if self.as_root else os.geteuid()
        self.gid = USER_ID if self.as_root else os.getegid()
        self.server = None
        self.daemon = None
        self.display = None
        self.daemon_log = os.path.join(self.root, "daemon.log")
        self.install_log = os.path.join(self.root, "install.log")

    def as_user(self, command):
        if not self.as_root:
            return command
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups"] + command

    def user_env(self, **more):
        env = {"HOME": self.home, "DISPLAY": self.display, "USER": "nobody", "LOGNAME": "nobody",
               "PATH": f"{self.bin}:/usr/bin:/bin", "LC_ALL": "C.UTF-8", "TMPDIR": self.tmp}
        env.update(more)
        return env

    def prepare(self):
        for program in ["Xvfb", "xscreensaver", "xscreensaver-command", "xwd"] + \
                (["setpriv"] if self.as_root else []):
            if shutil.which(program) is None:
                skip(f"{program} is not installed")
        os.makedirs(self.bin)
        os.makedirs(self.tmp, mode=0o700)
        # The settings program would cover the screen: a stand-in notes it.
        settings = os.path.join(self.bin, "xscreensaver-settings")
        with open(settings, "w") as f:
            f.write('#!/bin/sh\necho opened >> "$HOME/settings-opened"\n')
        os.chmod(settings, 0o755)
        # The user may not reach the build tree: the bundle and the driver
        # are copied where it can.
        self.bundle = os.path.join(self.root, "Driftwood Installer")
        shutil.copytree(self.args.bundle, self.bundle, symlinks=True)
        self.driver = os.path.join(self.root, "driver.so")
        shutil.copy(self.args.driver, self.driver)
        for folder, dirs, files in os.walk(self.root):
            for name in dirs + files:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    os.chmod(path, os.stat(path).st_mode | 0o444 | (0o111 if os.path.isdir(path) else 0))
        for folder, dirs, files in os.walk(self.home):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.lchown(name, self.uid, self.gid)
        os.chmod(self.tmp, 0o700)

    def start_x(self):
        for number in range(300 + os.getpid() % 100, 500):
            if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            log = open(os.path.join(self.root, "xvfb.log"), "w")
            self.server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x800x24",
                                            "-nolisten", "tcp"], stdout=log, stderr=log)
            for _ in range(100):
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    self.display = f":{number}"
                    return
                if self.server.poll() is not None:
                    break
                time.sleep(0.05)
            self.server.kill()
            self.server.wait()
        skip("Xvfb cannot start a display here")

    def command(self, *words, timeout=20):
        return subprocess.run(self.as_user(["xscreensaver-command", *words]), env=self.user_env(),
                              capture_output=True, text=True, timeout=timeout)

    def start_daemon(self):
        log = open(self.daemon_log, "w")
        self.daemon = subprocess.Popen(self.as_user(["xscreensaver", "-no-splash", "-verbose"]),
                                       env=self.user_env(), stdout=log, stderr=log)
        for _ in range(100):
            if self.command("-version").returncode == 0:
                return
            if self.daemon.poll() is not None:
                fail("the XScreenSaver daemon ended", [self.daemon_log])
            time.sleep(0.1)
        fail("the XScreenSaver daemon does not answer", [self.daemon_log])

    def install(self):
        report = os.path.join(self.home, "report")
        env = self.user_env(QT_QPA_PLATFORM="offscreen", LD_PRELOAD=self.driver,
                            ZV_DRIVER_REPORT=report, ZV_DRIVER_CHOICE="current",
                            ZV_DRIVER_FINISH="keep", ZV_DRIVER_TIMEOUT="120")
        with open(self.install_log, "w") as log:
            done = subprocess.run(self.as_user([os.path.join(self.bundle, "installer")]), env=env,
                                  stdout=log, stderr=log, timeout=300)
        facts = {}
        if os.path.exists(report):
            with open(report) as f:
                facts = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        if done.returncode != 0 or facts.get("last") != "finished" or "error" in facts:
            fail(f"the installation did not finish: status {done.returncode}, {facts}",
                 [self.install_log])
        prefs = os.path.join(self.home, ".xscreensaver")
        if not os.path.exists(prefs):
            fail("the installer wrote no ~/.xscreensaver", [self.install_log])
        if os.stat(prefs).st_uid != self.uid:
            fail("~/.xscreensaver does not belong to the user")
        self.program = os.path.join(self.home, ".local", "share", "Screen Savers",
                                    "Driftwood.saver", "Contents", "Linux", "driftwood")
        # XScreenSaver's entry runs a link without blanks to the installed
        # program, so that its settings program finds it.
        link = os.path.join(self.home, ".local", "share", "zorvane", "savers", "zorvane-driftwood")
        if os.path.realpath(link) != os.path.realpath(self.program):
            fail(f"{link} does not lead to the installed program", [prefs])
        with open(prefs) as f:
            text = f.read()
        if text.count(f" {link} -root") != 1 or "\nmode:\t\tone\n" not in text:
            fail("~/.xscreensaver does not select the installed module", [prefs])

    def saver_processes(self):
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                if os.readlink(f"/proc/{pid}/exe") == self.program and \
                        os.stat(f"/proc/{pid}").st_uid == self.uid:
                    with open(f"/proc/{pid}/stat") as f:
                        if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                            found.append(int(pid))
            except OSError:
                pass
        return found

    def capture(self):
        data = subprocess.run(["xwd", "-root", "-silent", "-display", self.display],
                              capture_output=True, timeout=30).stdout
        return read_xwd(data)

    def scene_shown(self, picture, colours):
        """Whether a capture shows Driftwood: hardly any black, and the
        palette's own colours over much of the screen."""
        width, height, rows = picture
        points = [rows[y][x] for y in range(0, height, 20) for x in range(0, width, 20)]
        black = sum(1 for p in points if max(p) < 16)
        ours = sum(1 for p in points if p in colours)
        return black * 20 < len(points) and ours * 2 > len(points)

    def activate_and_look(self):
        # The daemon misses a change of ~/.xscreensaver made within the same
        # second as its last look: activate it once that second is over.
        changed = int(os.stat(os.path.join(self.home, ".xscreensaver")).st_mtime)
        while int(time.time()) <= changed:
            time.sleep(0.05)
        activated = self.command("-activate")
        if activated.returncode != 0:
            fail(f"xscreensaver-command -activate: {activated.stderr}", [self.daemon_log])
        deadline = time.time() + 30
        while not self.saver_processes():
            if time.time() > deadline:
                fail("the module's program did not start", [self.daemon_log])
            time.sleep(0.2)
        colours = palette_colours(os.path.join(os.path.dirname(os.path.dirname(self.program)),
                                               "Resources", "palettes", "dusk.txt"))
        # The daemon fades the screen out before the module shows.
        deadline = time.time() + 30
        first = self.capture()
        while not self.scene_shown(first, colours):
            if time.time() > deadline:
                write_png(os.path.join(self.root, "last.png"), *first)
                fail("the screen does not show the scene", [self.daemon_log])
            time.sleep(0.5)
            first = self.capture()
        # The scene moves: a later capture differs, and still shows it.
        deadline = time.time() + 30
        second = self.capture()
        while second[2] == first[2]:
            if time.time() > deadline:
                fail("the scene does not move: every capture for 30 s is the same")
            time.sleep(0.1)
            second = self.capture()
        if not self.scene_shown(second, colours):
            fail("the scene went away", [self.daemon_log])
        if not self.saver_processes():
            fail("the module's program ended", [self.daemon_log])
        if self.args.shot:
            write_png(self.args.shot, *first)
        print(f"Driftwood runs under XScreenSaver (process {self.saver_processes()}) and moves")

    def close(self):
        if self.daemon is not None:
            if self.daemon.poll() is None:
                self.command("-exit")
            try:
                self.daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.daemon.kill()
                self.daemon.wait()
        for pid in self.saver_processes() if hasattr(self, "program") else []:
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        if self.server is not None:
            self.server.terminate()
            try:
                self.server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.server.kill()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shot")
    args = parser.parse_args()
    session = Session(args)
    try:
        session.prepare()
        session.start_x()
        session.start_daemon()
        session.install()
        session.activate_and_look()
    finally:
        session.close()


if __name__ == "__main__":
    main()
