#!/usr/bin/env python3
"""The screen-saver runner on a private Xvfb display.

  runner_test.py --runner PROGRAM --input PROGRAM

A stand-in module (a module folder whose program is a shell script) records
the window it is handed and starts a child of its own. For each case the
runner must show a window over the whole screen with the pointer hidden,
hand that window over ($XSCREENSAVER_WINDOW and -window-id), end on the
input given, and leave neither the module nor its child running.

Exits 77 (skipped) when Xvfb cannot run here.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77

MODULE_SCRIPT = """#!/bin/sh
{trap}
sleep 1000 &
echo "$$ $!" > "{dir}/pids"
echo "$XSCREENSAVER_WINDOW $*" > "{dir}/handed"
{ending}
"""

PLIST = """<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
\t<key>Name</key>
\t<string>Stand-in</string>
\t<key>Executable</key>
\t<string>{executable}</string>
</dict>
</plist>
"""

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAILED: {what}")
    return condition


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return check(False, f"timed out waiting for {what}")


def running(pid):
    """True while pid is a live process (a zombie counts as ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def start_xvfb(work):
    if shutil.which("Xvfb") is None:
        print("SKIPPED: Xvfb is not installed")
        sys.exit(SKIP)
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(f"{work}/xvfb.log", "w"))
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        print("SKIPPED: Xvfb did not start")
        sys.exit(SKIP)
    return server, f":{number.decode().strip()}"


def make_module(work, name, trap="", ending="wait", executable="Linux/standin"):
    folder = f"{work}/{name}.saver"
    os.makedirs(f"{folder}/Contents/Linux")
    with open(f"{folder}/Contents/Info.plist", "w") as f:
        f.write(PLIST.format(executable=executable))
    program = f"{folder}/Contents/Linux/standin"
    with open(program, "w") as f:
        f.write(MODULE_SCRIPT.format(trap=trap, dir=folder, ending=ending))
    os.chmod(program, 0o755)
    return folder


def run_case(args, env, work, name, input_args, trap=""):
    print(f"--- {name}")
    folder = make_module(work, name.replace(" ", "-"), trap=trap)
    runner = subprocess.Popen([args.runner, folder, "-extra"], env=env)
    try:
        if not wait_for(lambda: os.path.exists(f"{folder}/handed") and
                        os.path.getsize(f"{folder}/handed") > 0, 20, "the module to start"):
            return
        with open(f"{folder}/handed") as f:
            handed = f.read().split()
        with open(f"{folder}/pids") as f:
            pids = [int(p) for p in f.read().split()]
        window = handed[0]
        check(handed[1:] == ["-window-id", window, "-extra"],
              f"{name}: the module's arguments name its window: {handed}")
        check(subprocess.run([args.input, "covers", window], env=env).returncode == 0,
              f"{name}: the window covers the screen")
        check(subprocess.run([args.input, "cursor-hidden"], env=env).returncode == 0,
              f"{name}: the pointer is hidden")
        check(runner.poll() is None, f"{name}: the runner waits for input")
        subprocess.run([args.input] + [a.replace("WINDOW", window) for a in input_args],
                       env=env, check=True)
        try:
            status = runner.wait(timeout=20)
        except subprocess.TimeoutExpired:
            check(False, f"{name}: the runner ends on input")
            return
        check(status == 0, f"{name}: exit status 0 after input, not {status}")
        check(not any(running(p) for p in pids),
              f"{name}: no process of the module is left ({pids})")
    finally:
        if runner.poll() is None:
            runner.kill()
            runner.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--input", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="zv-runner-")
    server, display = start_xvfb(work)
    env = dict(os.environ, DISPLAY=display)
    try:
        cases = [
            ("a key press", ["key", "WINDOW"], ""),
            ("the pointer moved", ["move", "40", "30"], ""),
            ("a module that ignores the request to end", ["key", "WINDOW"], "trap '' TERM"),
        ]
        for name, input_args, trap in cases:
            run_case(args, env, work, name, input_args, trap)

        print("--- refusals")
        refusals = [
            ("no executable named", make_module(work, "none", executable=""), 1),
            ("executable outside Contents", make_module(work, "out", executable="../../x"), 1),
            ("no such module", f"{work}/missing.saver", 1),
        ]
        noexec = make_module(work, "noexec")
        os.chmod(f"{noexec}/Contents/Linux/standin", 0o644)
        refusals.append(("no execute bit", noexec, 1))
        for name, path, expected in refusals:
            done = subprocess.run([args.runner, path], env=env, capture_output=True, text=True,
                                  timeout=30)
            check(done.returncode == expected and done.stderr.strip() != "",
                  f"{name}: exit status {done.returncode}, message {done.stderr.strip()!r}")

        failing = make_module(work, "failing", ending="exit 3")
        done = subprocess.run([args.runner, failing], env=env, timeout=30)
        check(done.returncode == 1, f"a module that fails: exit status {done.returncode}")
        no_display = dict(env, DISPLAY=":9999")
        done = subprocess.run([args.runner, failing], env=no_display, capture_output=True,
                              timeout=30)
        check(done.returncode == 3, f"no display: exit status {done.returncode}")
        done = subprocess.run([args.runner], env=env, capture_output=True, timeout=30)
        check(done.returncode == 2, f"no module named: exit status {done.returncode}")
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("all cases passed")


if __name__ == "__main__":
    main()
