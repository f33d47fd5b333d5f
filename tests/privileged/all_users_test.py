#!/usr/bin/env python3
"""The all-users installation against a hostile installing user.

  all_users_test.py --bundle DIR --driver LIB --standin EXE --zpack EXE --library DIR

Runs as root, inside a private mount namespace that it makes itself (unshare
-m, private propagation), where
  - a scratch tmpfs covers the fixed all-users Library folder (--library) and
    another one covers /tmp, so nothing of the real system is written;
  - a pkexec stand-in (--standin, made set-user-ID root here) is bind-mounted
    over /usr/bin/pkexec; it waits like a prompt until the test answers;
  - the bundled installer runs as the unprivileged user "nobody", walked
    through its pages by the preloaded driver (--driver), choosing all users.

While the stand-in waits, a process of the installing user tries a swap:
the tool file, its folder, the module source (a link to a root-only folder,
a FIFO), the destination (links in the user's data folders, which
$XDG_DATA_DIRS names). Each run must end with nothing of the user's run or
written as root (a swapped-in tool would leave a marker file as root), and
with the "not finished" page where the installation cannot go on. A plain
installation must leave every installed object owned by root, without group
or other write bits and without set-id bits.

The same privileged path runs without a window too (--unattended and
--uninstall for all users, the stand-in's prompt answered), and a run on a
small full file system must fail with its reason and leave nothing behind.

Skips (exit 77, with the reason) when not run as root or when mount
namespaces are not available.
"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import time
import unittest

SKIP = 77
ARGS = None
MODULE = "Driftwood.saver"
USER = 65534  # nobody
SECRET = b"root-only secret 7f3a"


def skip(reason):
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(SKIP)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=300, **kw)


def mount(*args):
    out = run(["mount", *args])
    if out.returncode != 0:
        raise RuntimeError(f"mount {' '.join(args)}: {out.stderr}")


def as_user(action):
    """Runs action() in a child process with the installing user's ids."""
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.setgroups([])
            os.setgid(USER)
            os.setuid(USER)
            action()
            code = 0
        except BaseException as error:  # reported through the exit status
            print(f"user action failed: {error!r}", file=sys.stderr)
        os._exit(code)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) == 0


def make_dirs(path, mode=0o755, owner=0):
    os.makedirs(path, exist_ok=True)
    os.chown(path, owner, owner)
    os.chmod(path, mode)


def tree(root):
    """{relative path: (kind, bytes or link target)} below root."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                found[rel] = ("link", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                found[rel] = ("folder", None)
            else:
                with open(path, "rb") as f:
                    found[rel] = ("file", f.read())
    return found


class AllUsers(unittest.TestCase):
    """One installer run per case, in the namespace set up by main()."""

    @classmethod
    def setUpClass(cls):
        cls.library = ARGS.library
        cls.savers = os.path.join(cls.library, "Screen Savers")
        cls.marker = os.path.join(cls.library, "ran-as-root")
        # What the user may see and run: the bundle, the driver (afresh for
        # each class of cases).
        for path in ["/tmp/product", "/tmp/reference", "/tmp/root-only"]:
            shutil.rmtree(path, ignore_errors=True)
        make_dirs("/tmp/product")
        shutil.copytree(ARGS.bundle, "/tmp/product/bundle", symlinks=True)
        shutil.copy(ARGS.driver, "/tmp/product/driver.so")
        run(["chmod", "-R", "a+rX", "/tmp/product"])
        # The module as the archive holds it, for comparison.
        make_dirs("/tmp/reference", 0o700)
        shutil.copy(ARGS.zpack, "/tmp/reference/zpack")
        out = run(["/tmp/reference/zpack", "extract", "/tmp/product/bundle/Resources/saver.bin",
                   "-C", "/tmp/reference"])
        os.remove("/tmp/reference/zpack")
        assert out.returncode == 0, out.stderr
        cls.module = tree(os.path.join("/tmp/reference", MODULE))
        # Root-only places the user would like root to read or write.
        make_dirs("/tmp/root-only", 0o700)
        for name in ["secret-folder", "target-data", "target-local"]:
            make_dirs(os.path.join("/tmp/root-only", name), 0o700)
        with open("/tmp/root-only/secret-folder/Info.plist", "wb") as f:
            f.write(SECRET)
        os.chmod("/tmp/root-only/secret-folder/Info.plist", 0o600)
        # The stand-in, set-user-ID root, over /usr/bin/pkexec (once).
        if os.path.exists("/tmp/standin/pkexec"):
            return
        make_dirs("/tmp/standin")
        shutil.copy(ARGS.standin, "/tmp/standin/pkexec")
        os.chown("/tmp/standin/pkexec", 0, 0)
        os.chmod("/tmp/standin/pkexec", 0o4755)
        mount("--bind", "/tmp/standin/pkexec", "/usr/bin/pkexec")

    def setUp(self):
        # A fresh system folder, user and control folder for every run.
        for path in ["/tmp/user", "/tmp/control"]:
            shutil.rmtree(path, ignore_errors=True)
        for name in os.listdir(self.library):
            path = os.path.join(self.library, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
        for name in os.listdir("/tmp/root-only/target-data") + os.listdir(
                "/tmp/root-only/target-local"):
            self.fail(f"a root-only folder was written: {name}")
        make_dirs("/tmp/control", 0o755)
        make_dirs("/tmp/user", 0o755, USER)
        for name in ["home", "data", "local", "config", "tmp", "evil"]:
            make_dirs(os.path.join("/tmp/user", name), 0o700, USER)
        plugin = "/tmp/user/local/Internet Plug-Ins/Flash Player.plugin"
        self.assertTrue(as_user(lambda: os.makedirs(plugin)))
        evil = f"#!/bin/sh\necho swapped >{self.marker}\nexit 0\n"
        def write_evil():
            for name in ["FileCopy", "tool-folder/FileCopy"]:
                path = os.path.join("/tmp/user/evil", name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(evil)
                os.chmod(path, 0o755)
        self.assertTrue(as_user(write_evil))

    # One run: starts the installer as the user, waits for the stand-in's
    # "prompt", lets the user try swap(args), answers, and waits for the end.
    def install(self, answer="grant", swap=None, as_root=False):
        env = {
            "PATH": "/usr/bin:/bin", "HOME": "/tmp/user/home", "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "offscreen", "XDG_DATA_HOME": "/tmp/user/data",
            "XDG_DATA_DIRS": "/tmp/user/local:/usr/share", "XDG_CONFIG_HOME": "/tmp/user/config",
            "TMPDIR": "/tmp/user/tmp", "LD_PRELOAD": "/tmp/product/driver.so",
            "ZV_DRIVER_CHOICE": "all", "ZV_DRIVER_REPORT": "/tmp/user/report",
            "ZV_DRIVER_TIMEOUT": "150", "ZV_PKEXEC_CONTROL": "/tmp/control",
        }
        command = ["/tmp/product/bundle/installer"]
        if not as_root:
            command = ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups",
                       *command]
        installer = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        args = None
        if not as_root:
            args = self.wait_for_prompt(installer)
            if swap is not None:
                self.assertTrue(as_user(lambda: swap(args)), "the swap itself failed")
            with open("/tmp/control/go", "w") as f:
                f.write(answer + "\n")
        out, err = installer.communicate(timeout=200)
        with open("/tmp/user/report") as f:
            facts = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        # 0 installed, 1 not finished.
        self.assertEqual(installer.returncode, 0 if facts.get("last") == "finished" else 1,
                         out + err)
        self.assertNotIn("error", facts, out + err)
        # Nothing the user supplied ran as root, whatever happened.
        self.assertFalse(os.path.exists(self.marker), "a swapped-in tool ran as root")
        self.assertEqual(os.listdir("/tmp/root-only/target-data"), [])
        self.assertEqual(os.listdir("/tmp/root-only/target-local"), [])
        self.assertEqual([n for n in os.listdir("/tmp") if n.startswith("zorvane-root.")], [],
                         "the privileged side left its folder")
        # What the user can read: the page's reason, then the run's log.
        shown = "reason=" + facts.get("reason", "") + "\n" + self.newest_run_log()
        return facts["last"], args, out + err + shown

    @staticmethod
    def newest_run_log():
        folder = "/tmp/user/home/.local/state/zorvane"
        if not os.path.isdir(folder):
            return ""
        runs = sorted(n for n in os.listdir(folder) if n.startswith("run-"))
        if not runs:
            return ""
        with open(os.path.join(folder, runs[-1]), errors="replace") as f:
            return f.read()

    def wait_for_prompt(self, installer):
        for _ in range(1200):
            if os.path.exists("/tmp/control/args"):
                with open("/tmp/control/args", "rb") as f:
                    return [a.decode() for a in f.read().split(b"\0")[:-1]]
            if installer.poll() is not None:
                self.fail("the installer ended before asking for the right: "
                          + installer.stdout.read() + installer.stderr.read())
            time.sleep(0.1)
        installer.kill()
        self.fail("the installer never asked for the right")

    def assert_nothing_installed(self):
        installed = os.path.join(self.savers, MODULE)
        self.assertFalse(os.path.lexists(installed), tree(self.savers) if
                         os.path.isdir(self.savers) else None)

    def assert_installed_for_all_users(self):
        installed = os.path.join(self.savers, MODULE)
        self.assertEqual(tree(installed), self.module)
        for path in [self.savers, installed] + [os.path.join(installed, rel)
                                                for rel in tree(installed)]:
            st = os.lstat(path)
            with self.subTest(path=path):
                self.assertEqual((st.st_uid, st.st_gid), (0, 0))
                if not stat.S_ISLNK(st.st_mode):
                    self.assertEqual(st.st_mode & 0o022, 0, oct(st.st_mode))
                    self.assertEqual(st.st_mode & 0o6000, 0, oct(st.st_mode))
        self.assertEqual(stat.S_IMODE(os.lstat(self.savers).st_mode), 0o755)

    def assert_no_secret(self):
        for rel, (kind, data) in tree(self.library).items():
            if kind == "file":
                self.assertNotIn(SECRET, data, rel)

    def test_plain_installation_is_owned_by_root(self):
        last, args, log = self.install()
        self.assertEqual(last, "finished", log)
        self.assert_installed_for_all_users()
        # What was authorised: the system shell, and the sentence that says
        # what it installs where.
        self.assertEqual(args[:2], ["/bin/sh", "-c"])
        self.assertEqual(args[3], f"install {MODULE} for all users into {self.savers}")

    def test_installer_running_as_root_installs_without_the_prompt(self):
        last, _, log = self.install(as_root=True)
        self.assertEqual(last, "finished", log)
        self.assertFalse(os.path.exists("/tmp/control/args"), "pkexec was asked")
        self.assert_installed_for_all_users()

    def test_dismissed_or_refused_prompt_installs_nothing(self):
        tools = []
        for answer in ["dismiss", "refuse"]:
            with self.subTest(answer=answer):
                self.setUp()
                last, args, log = self.install(answer=answer)
                self.assertEqual(last, "not-finished", log)
                self.assert_nothing_installed()
                tools.append(os.path.relpath(args[4], "/tmp/user/tmp"))
        # Each run names its temporary folders afresh: nobody can aim at the
        # next run's names.
        self.assertNotEqual(tools[0], tools[1])

    def test_swapped_tool_or_source_is_refused(self):
        def tool_file(args):
            os.remove(args[4])
            shutil.copy("/tmp/user/evil/FileCopy", args[4])

        def tool_folder(args):
            folder = os.path.dirname(args[4])
            os.rename(folder, folder + ".old")
            os.symlink("/tmp/user/evil/tool-folder", folder)

        def source_link(args):
            os.rename(args[6], args[6] + ".old")
            os.symlink("/tmp/root-only/secret-folder", args[6])

        def source_fifo(args):
            plist = os.path.join(args[6], "Contents", "Info.plist")
            os.remove(plist)
            os.mkfifo(plist)

        # The whole module folder swapped for a link would make the installed
        # module a link the user chose; a FIFO swapped in must not be read or
        # waited on. FileCopy --owner-root refuses both before anything is
        # put in place, so nothing is installed.
        cases = [
            (tool_file, "not the one this installer was built with"),
            (tool_folder, "not the one this installer was built with"),
            (source_link, "Driftwood.saver: is a link"),
            (source_fifo, "Info.plist: is a FIFO"),
        ]
        for swap, message in cases:
            with self.subTest(swap=swap.__name__):
                self.setUp()
                last, _, log = self.install(swap=swap)
                self.assertEqual(last, "not-finished", log)
                self.assertIn(message, log)
                # The page says why, in the copy tool's own words.
                reason = log.split("reason=", 1)[1].split("\n", 1)[0]
                self.assertIn("The module could not be copied", reason, log)
                self.assert_nothing_installed()
                self.assert_no_secret()

    # A file inside the module swapped for a link to a root-only file: the
    # link stays a link, so root never reads the file into the module.
    def test_link_inside_the_source_is_not_followed(self):
        def inner_link(args):
            plist = os.path.join(args[6], "Contents", "Info.plist")
            os.remove(plist)
            os.symlink("/tmp/root-only/secret-folder/Info.plist", plist)

        last, _, log = self.install(swap=inner_link)
        self.assert_no_secret()
        if last == "finished":
            plist = os.path.join(self.savers, MODULE, "Contents", "Info.plist")
            self.assertTrue(os.path.islink(plist), log)
            self.assertEqual(os.lstat(plist).st_uid, 0)

    def test_destination_links_of_the_user_are_not_followed(self):
        def destination_links(args):
            os.symlink("/tmp/root-only/target-data", "/tmp/user/data/Screen Savers")
            os.symlink("/tmp/root-only/target-local", "/tmp/user/local/Screen Savers")

        last, args, log = self.install(swap=destination_links)
        self.assertEqual(last, "finished", log)
        self.assertEqual(args[7], self.library)
        self.assert_installed_for_all_users()


class CommandLine(AllUsers):
    """The same privileged path without a window: --unattended and
    --uninstall for all users, with the stand-in's prompt answered."""

    def run_cli(self, arguments, answer):
        env = {"PATH": "/usr/bin:/bin", "HOME": "/tmp/user/home", "LC_ALL": "C.UTF-8",
               "XDG_DATA_HOME": "/tmp/user/data", "XDG_CONFIG_HOME": "/tmp/user/config",
               "XDG_DATA_DIRS": "/tmp/user/local:/usr/share", "TMPDIR": "/tmp/user/tmp",
               "ZV_PKEXEC_CONTROL": "/tmp/control"}
        command = ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups",
                   "/tmp/product/bundle/installer", *arguments]
        program = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        for _ in range(1200):
            if os.path.exists("/tmp/control/args") or program.poll() is not None:
                break
            time.sleep(0.1)
        asked = os.path.exists("/tmp/control/args")
        if asked:
            with open("/tmp/control/go", "w") as f:
                f.write(answer + "\n")
        out, err = program.communicate(timeout=200)
        for name in ["args", "go"]:
            if os.path.exists(os.path.join("/tmp/control", name)):
                os.remove(os.path.join("/tmp/control", name))
        return program.returncode, asked, out + err

    def test_unattended_install_and_uninstall_for_all_users(self):
        install = ["--unattended", "--for", "all", "--accept-license", "--quiet"]
        status, asked, log = self.run_cli(install, "refuse")
        self.assertTrue(asked, log)
        self.assertEqual(status, 1, log)
        self.assertIn("administrator right was refused", log)
        self.assert_nothing_installed()

        status, asked, log = self.run_cli(install, "grant")
        self.assertTrue(asked, log)
        self.assertEqual(status, 0, log)
        self.assert_installed_for_all_users()

        # Removal asks for the right too; a dismissed prompt removes nothing.
        status, asked, log = self.run_cli(["--uninstall", "--for", "all"], "dismiss")
        self.assertTrue(asked, log)
        self.assertEqual(status, 1, log)
        self.assertTrue(os.path.isdir(os.path.join(self.savers, MODULE)), log)

        status, asked, log = self.run_cli(["--uninstall", "--for", "all"], "grant")
        self.assertTrue(asked, log)
        self.assertEqual(status, 0, log)
        self.assertFalse(os.path.exists(os.path.join(self.savers, MODULE)), log)
        self.assertFalse(os.path.exists(self.marker))

        # Nothing of that name is left to remove: refused before any prompt.
        status, asked, log = self.run_cli(["--uninstall", "--for", "all"], "grant")
        self.assertFalse(asked, log)
        self.assertEqual(status, 1, log)


    def test_unattended_on_a_full_disk_says_so(self):
        # A small file system where the module goes, then where it is
        # unpacked: the run fails with the reason, and leaves nothing.
        for place in ["/tmp/user/data", "/tmp/user/tmp"]:
            with self.subTest(full=place):
                self.setUp()
                mount("-t", "tmpfs", "-o", f"size=64k,mode=0700,uid={USER},gid={USER}",
                      "tmpfs", place)
                try:
                    status, asked, log = self.run_cli(
                        ["--unattended", "--for", "me", "--accept-license", "--quiet"], "grant")
                    self.assertFalse(asked, log)
                    self.assertEqual(status, 1, log)
                    self.assertIn("not enough space", log)
                    self.assertIn(place, log)
                    self.assertFalse(os.path.exists(
                        os.path.join("/tmp/user/data/Screen Savers", MODULE)), log)
                    leftovers = [os.path.join(d, n) for d, _, names in os.walk("/tmp/user/tmp")
                                 for n in names]
                    self.assertEqual(leftovers, [], log)
                finally:
                    run(["umount", place])


def hold_inputs():
    """Holds each input of the build by a descriptor and names it through it.

    The scratch tmpfs over /tmp hides the build tree when the checkout is
    under /tmp; a path through /proc/self/fd still reaches what the
    descriptor holds, so the inputs are copied from there afterwards."""
    for name in ["bundle", "driver", "standin", "zpack"]:
        fd = os.open(getattr(ARGS, name), os.O_PATH)
        setattr(ARGS, name, f"/proc/self/fd/{fd}")


def in_namespace():
    hold_inputs()
    mount("-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp")
    os.environ["TMPDIR"] = "/tmp"
    os.makedirs(ARGS.library, exist_ok=True)
    mount("-t", "tmpfs", "-o", "mode=0755", "tmpfs", ARGS.library)
    suite = unittest.TestSuite()
    for case in [AllUsers, CommandLine]:
        names = unittest.defaultTestLoader.getTestCaseNames(case)
        if case is CommandLine:
            names = [n for n in names if not hasattr(AllUsers, n)]
        suite.addTests(case(name) for name in names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ["bundle", "driver", "standin", "zpack", "library"]:
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    ARGS = parser.parse_args()
    if ARGS.inside:
        sys.exit(in_namespace())
    if os.geteuid() != 0:
        skip("the all-users test needs root to make a private mount namespace, "
             "a set-user-ID pkexec stand-in and an unprivileged installing user")
    for tool in ["unshare", "setpriv", "mount"]:
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    probe = run(["unshare", "-m", "--propagation", "private", "true"])
    if probe.returncode != 0:
        skip(f"mount namespaces are not available: {probe.stderr.strip()}")
    if not os.path.isfile("/usr/bin/pkexec"):
        skip("/usr/bin/pkexec is missing, so there is nothing to bind the stand-in over")
    if not os.path.isdir(ARGS.library):
        skip(f"the fixed all-users folder {ARGS.library} does not exist to mount over")
    command = ["unshare", "-m", "--propagation", "private", sys.executable,
               os.path.abspath(__file__), "--inside"] + sys.argv[1:]
    sys.exit(subprocess.run(command).returncode)


if __name__ == "__main__":
    main()
