#!/usr/bin/env python3
"""The signed demo bundle against tampering, run through the real installer.

  signed_bundle_test.py --bundle DIR --driver LIB --demo-key PUB --bundler EXE
      --stub EXE --zpack EXE --module DIR --background PICTURE

Every file of a copy of the demo bundle is swapped for /dev/zero, a FIFO, a
folder, a link out of the bundle or a byte-flipped copy; files are added,
removed and their modes changed; the manifest is edited, the signature cut
or made by another key. Each ends with status 1 and the reason (unattended:
"download the installer again"; in the wizard: the not-finished page, or no
window when the window's own files are the damaged ones) within the
timeout, and nothing is installed. The welcome page names the signer (or
says the bundle is unsigned) in English and Japanese, and
--require-signature refuses unsigned and untrusted bundles.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
MODULE = "Driftwood.saver"
TIMEOUT = 60
RESOURCES = ["EULA.rtf", "Localizable_en.qm", "Localizable_ja.qm", "Readme.rtf", "bg.bin",
             "fc.bin", "installer.ui", "myClickCursor.png", "requirements.txt", "saver.bin"]
# What the window loads before it can show a page: damage there ends the run
# before any window.
WINDOW_FILES = {"Localizable_en.qm", "Localizable_ja.qm", "installer.ui", "bg.bin",
                "myClickCursor.png"}


def flip(path):
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        data[len(data) // 2] ^= 0x01
        f.seek(0)
        f.write(data)


def swap_zero(path):
    os.remove(path)
    os.symlink("/dev/zero", path)


def swap_fifo(path):
    os.remove(path)
    os.mkfifo(path)


def swap_folder(path):
    os.remove(path)
    os.mkdir(path)


def swap_link_out(path):
    os.remove(path)
    os.symlink("../../outside", path)


SWAPS = {"byte flipped": flip, "/dev/zero": swap_zero, "FIFO": swap_fifo,
         "folder": swap_folder, "link out": swap_link_out, "removed": os.remove}


class Base(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="signed bundle ")
        self.addCleanup(shutil.rmtree, self.root)
        for d in ["data", "config", "tmp", "bin", "home", "state"]:
            os.makedirs(os.path.join(self.root, d))
        with open(os.path.join(self.root, "outside"), "w") as f:
            f.write("outside the bundle\n")
        for name in ["xscreensaver", "xscreensaver-settings", "xdg-open"]:
            path = os.path.join(self.root, "bin", name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(path, 0o755)

    def bundle(self, name="b"):
        path = os.path.join(self.root, name, "Bundle")
        shutil.copytree(ARGS.bundle, path, symlinks=True)
        return path

    def env(self, **more):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8",
                   XDG_DATA_HOME=os.path.join(self.root, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                   XDG_STATE_HOME=os.path.join(self.root, "state"),
                   HOME=os.path.join(self.root, "home"), TMPDIR=os.path.join(self.root, "tmp"),
                   PATH=os.path.join(self.root, "bin") + ":/usr/bin:/bin",
                   ZORVANE_SYSTEM_TRUSTED_KEYS=os.path.join(self.root, "system-keys"))
        env.update(more)
        return env

    def unattended(self, bundle, *extra):
        return subprocess.run([os.path.join(bundle, "installer"), "--unattended", "--for", "me",
                               "--accept-license", "--quiet", *extra],
                              capture_output=True, text=True, timeout=TIMEOUT, env=self.env())

    def wizard(self, bundle, **env):
        report = os.path.join(self.root, "report")
        if os.path.exists(report):
            os.remove(report)
        out = subprocess.run([os.path.join(bundle, "installer")], capture_output=True, text=True,
                             timeout=TIMEOUT,
                             env=self.env(LD_PRELOAD=ARGS.driver, ZV_DRIVER_REPORT=report,
                                          ZV_DRIVER_TIMEOUT="60", **env))
        facts = {}
        if os.path.exists(report):
            with open(report) as f:
                facts = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        return out, facts

    def installed(self):
        return os.path.exists(os.path.join(self.root, "data", "Screen Savers", MODULE))

    def trust_demo_key(self):
        folder = os.path.join(self.root, "config", "zorvane", "trusted-keys")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(ARGS.demo_key, folder)


class Tampering(Base):
    def assert_refused(self, bundle, label, subject):
        out = self.unattended(bundle)
        self.assertEqual(out.returncode, 1, f"{label}: {out.stderr}")
        self.assertIn("download the installer again", out.stderr, label)
        self.assertIn(subject, out.stderr, label)
        self.assertFalse(self.installed(), label)

    def test_each_resource_swapped_is_refused_unattended(self):
        for name in RESOURCES:
            for label, swap in SWAPS.items():
                with self.subTest(file=name, swap=label):
                    bundle = self.bundle(f"{name} {label}")
                    swap(os.path.join(bundle, "Resources", name))
                    self.assert_refused(bundle, f"{name}, {label}", "Resources/" + name)

    def test_additions_modes_and_manifest_edits_are_refused(self):
        def add_file(b):
            with open(os.path.join(b, "Resources", "Localizable_de.qm"), "wb") as f:
                f.write(b"\x3c\xb8\x64\x18")

        def add_link(b):
            os.symlink("/etc/passwd", os.path.join(b, "Resources", "extra.txt"))

        def mode(b):
            os.chmod(os.path.join(b, "Resources", "requirements.txt"), 0o755)

        def edit_manifest(b):
            path = os.path.join(b, "Resources", "manifest.txt")
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(text.replace("644 Resources/EULA.rtf", "755 Resources/EULA.rtf"))
            os.chmod(os.path.join(b, "Resources", "EULA.rtf"), 0o755)

        def cut_signature(b):
            path = os.path.join(b, "Resources", "manifest.sig")
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(text[:len(text) // 2])

        def remove_manifest(b):
            os.remove(os.path.join(b, "Resources", "manifest.txt"))

        cases = [("file added", add_file, "Resources/Localizable_de.qm"),
                 ("link added", add_link, "Resources/extra.txt"),
                 ("mode changed", mode, "Resources/requirements.txt"),
                 ("manifest edited", edit_manifest, "signature"),
                 ("signature cut", cut_signature, "signature"),
                 ("manifest removed", remove_manifest, "manifest")]
        for label, change, subject in cases:
            with self.subTest(case=label):
                bundle = self.bundle(label)
                change(bundle)
                self.assert_refused(bundle, label, subject)

    def test_wizard_reports_damage_on_its_last_page_or_before_any_window(self):
        for name in ["requirements.txt", "fc.bin", "installer.ui", "Localizable_en.qm"]:
            for label in ["byte flipped", "FIFO"]:
                with self.subTest(file=name, swap=label):
                    bundle = self.bundle(f"wizard {name} {label}")
                    SWAPS[label](os.path.join(bundle, "Resources", name))
                    out, facts = self.wizard(bundle)
                    self.assertEqual(out.returncode, 1, out.stderr)
                    self.assertFalse(self.installed())
                    if name in WINDOW_FILES:
                        self.assertEqual(facts, {}, "no window may show")
                        self.assertIn("Resources/" + name, out.stderr)
                        self.assertIn("Download the installer again", out.stderr)
                    else:
                        self.assertEqual(facts.get("last"), "not-finished", facts)
                        self.assertNotIn("error", facts)


def openssl_sign(message, key_file, workdir):
    """(public key hex, signature hex) of message signed with a maker's
    private key file, by the openssl program (an independent signer)."""
    with open(key_file) as f:
        text = f.read()
    pem = os.path.join(workdir, "key.pem")
    with open(pem, "w") as f:
        f.write(text[text.index("-----BEGIN"):])
    msg = os.path.join(workdir, "message")
    with open(msg, "wb") as f:
        f.write(message)
    der = subprocess.run(["openssl", "pkey", "-in", pem, "-pubout", "-outform", "DER"],
                         capture_output=True, check=True).stdout
    sig = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", pem, "-in", msg],
                         capture_output=True, check=True).stdout
    return der[-32:].hex(), sig.hex()


class Signatures(Base):
    def new_key(self, name):
        keys = os.path.join(self.root, "keys")
        os.makedirs(keys, exist_ok=True)
        base = os.path.join(keys, name)
        made = subprocess.run([ARGS.bundler, "--new-key", "Someone Else", "-o", base],
                              capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(os.stat(base + ".key").st_mode & 0o777, 0o600)
        return base

    def signed_by(self, name, key_base, claimed_maker="Someone Else", claimed_key=None):
        """A copy of the demo bundle whose manifest is signed by key_base;
        the signature file may claim another maker or key."""
        bundle = self.bundle(name)
        with open(os.path.join(bundle, "Resources", "manifest.txt"), "rb") as f:
            manifest = f.read()
        message = b"zorvane-signed-manifest 1\nmaker " + claimed_maker.encode() + b"\n" + manifest
        pub, sig = openssl_sign(message, key_base + ".key", self.root)
        with open(os.path.join(bundle, "Resources", "manifest.sig"), "w") as f:
            f.write(f"zorvane-signature 1\nmaker {claimed_maker}\n"
                    f"key {claimed_key or pub}\nsignature {sig}\n")
        return bundle

    def demo_key_hex(self):
        with open(ARGS.demo_key) as f:
            return [line.split()[1] for line in f if line.startswith("key ")][0]

    def test_welcome_page_names_the_signer(self):
        unsigned = self.bundle("unsigned")
        os.remove(os.path.join(unsigned, "Resources", "manifest.sig"))
        demo = ("Made by Driftwood Demo Maker | Key fingerprint: "
                "1536 6c23 8aa3 b626 6b1e c80b 7a80 1fe3")
        cases = [
            ("untrusted, English", ARGS.bundle, False, "C.UTF-8",
             demo + " | Not verified: this is not a key you trust. Check the fingerprint "
                    "with the maker."),
            ("trusted, English", ARGS.bundle, True, "C.UTF-8",
             demo + " | Verified: this is a key you trust."),
            ("unsigned, English", unsigned, False, "C.UTF-8",
             "This installer is not signed: who made it cannot be checked."),
            ("trusted, Japanese", ARGS.bundle, True, "ja_JP.UTF-8",
             "作成者: Driftwood Demo Maker | 鍵のフィンガープリント: "
             "1536 6c23 8aa3 b626 6b1e c80b 7a80 1fe3 | 確認済み: 信頼している鍵です。"),
            ("unsigned, Japanese", unsigned, False, "ja_JP.UTF-8",
             "このインストーラには署名がありません。作成者を確認できません。"),
        ]
        for label, bundle, trusted, lang, text in cases:
            with self.subTest(case=label):
                shutil.rmtree(os.path.join(self.root, "config"), ignore_errors=True)
                shutil.rmtree(os.path.join(self.root, "data"), ignore_errors=True)
                os.makedirs(os.path.join(self.root, "config"))
                if trusted:
                    self.trust_demo_key()
                out, facts = self.wizard(bundle, LC_ALL=lang, LANG=lang, LANGUAGE="")
                self.assertEqual(facts.get("last"), "finished", out.stderr)
                self.assertEqual(facts.get("signer"), text)
                self.assertEqual(facts.get("signer_name"), text.replace(" | ", ". "))

    def test_require_signature_statuses(self):
        unsigned = self.bundle("unsigned")
        os.remove(os.path.join(unsigned, "Resources", "manifest.sig"))
        base = self.new_key("other")
        other = self.signed_by("other", base)
        # Another key's signature claiming to be the demo maker's key.
        forged = self.signed_by("forged", base, "Driftwood Demo Maker", self.demo_key_hex())
        cases = [
            ("unsigned, not required", unsigned, [], 0),
            ("unsigned, required", unsigned, ["--require-signature"], 1),
            ("signed, untrusted", ARGS.bundle, ["--require-signature"], 1),
            ("signed, trusted for the run", ARGS.bundle,
             ["--require-signature", "--trusted-key", ARGS.demo_key], 0),
            ("signed, another key trusted", ARGS.bundle,
             ["--require-signature", "--trusted-key", base + ".pub"], 1),
            ("another maker's valid signature, not required", other, [], 0),
            ("another maker's signature, demo key trusted", other,
             ["--require-signature", "--trusted-key", ARGS.demo_key], 1),
            ("another maker's signature, its key trusted", other,
             ["--require-signature", "--trusted-key", base + ".pub"], 0),
            ("another key's signature under the demo key", forged, [], 1),
            ("trusted-key without require", ARGS.bundle, ["--trusted-key", ARGS.demo_key], 2),
        ]
        for label, bundle, extra, status in cases:
            with self.subTest(case=label):
                shutil.rmtree(os.path.join(self.root, "data"), ignore_errors=True)
                os.makedirs(os.path.join(self.root, "data"))
                out = self.unattended(bundle, *extra)
                self.assertEqual(out.returncode, status, f"{label}: {out.stderr}")
                self.assertEqual(self.installed(), status == 0, label)
        # A key trusted through the user's folder, and through the system's.
        shutil.rmtree(os.path.join(self.root, "data"))
        self.trust_demo_key()
        out = self.unattended(ARGS.bundle, "--require-signature")
        self.assertEqual(out.returncode, 0, out.stderr)
        shutil.rmtree(os.path.join(self.root, "data"))
        shutil.rmtree(os.path.join(self.root, "config"))
        os.makedirs(os.path.join(self.root, "system-keys"))
        shutil.copy(base + ".pub", os.path.join(self.root, "system-keys"))
        out = self.unattended(other, "--require-signature")
        self.assertEqual(out.returncode, 0, out.stderr)


class SingleFile(Base):
    """A signed single-file installer: whole, it installs; its payload
    repacked with a changed file (and its trailer made to match) or its
    trailer changed, it is refused and nothing is installed."""

    TRAILER = 40

    def make_run(self):
        keys = os.path.join(self.root, "keys")
        os.makedirs(keys)
        key = os.path.join(keys, "maker")
        made = subprocess.run([ARGS.bundler, "--new-key", "Single Maker", "-o", key],
                              capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(made.returncode, 0, made.stderr)
        out = os.path.join(self.root, "run", "Out")
        os.makedirs(os.path.dirname(out))
        made = subprocess.run(
            [ARGS.bundler, "--module", ARGS.module, "--background", ARGS.background, "-o", out,
             "--sign", key + ".key", "--single-file",
             "--kit-installer", os.path.join(ARGS.bundle, "installer"),
             "--kit-fc-bin", os.path.join(ARGS.bundle, "Resources", "fc.bin"),
             "--kit-resources", os.path.join(ARGS.bundle, "Resources"),
             "--kit-stub", ARGS.stub],
            capture_output=True, text=True, timeout=300)
        self.assertEqual(made.returncode, 0, made.stderr)
        return out + ".run", key + ".pub"

    def run_it(self, run, pub):
        return subprocess.run([run, "--unattended", "--for", "me", "--quiet",
                               "--require-signature", "--trusted-key", pub],
                              capture_output=True, text=True, timeout=TIMEOUT, env=self.env())

    def write_run(self, path, stub, payload, trailer_fix=True, payload_at=None):
        import hashlib
        import struct
        total = len(stub) + len(payload) + self.TRAILER
        # The checking script at the head states the file's length (20
        # characters, left-justified): a repacker states the new one.
        stated = b"-eq " + str(self.original_total).encode().ljust(20)
        if stated in stub:
            stub = stub.replace(stated, b"-eq " + str(total).encode().ljust(20))
        body = stub + payload
        head = b"ZVRUN001" + struct.pack(">QQ", payload_at or len(stub), total)
        digest = hashlib.md5(body + head).digest() if trailer_fix else b"\0" * 16
        with open(path, "wb") as f:
            f.write(body + head + digest)
        os.chmod(path, 0o755)

    def test_whole_payload_repacked_and_trailer(self):
        import struct
        run, pub = self.make_run()
        out = self.run_it(run, pub)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertTrue(self.installed())
        shutil.rmtree(os.path.join(self.root, "data"))
        with open(run, "rb") as f:
            data = f.read()
        payload_at, total = struct.unpack(">QQ", data[-self.TRAILER + 8:-16])
        self.assertEqual(total, len(data))
        self.original_total = total
        stub, payload = data[:payload_at], data[payload_at:-self.TRAILER]
        work = os.path.join(self.root, "repack")
        os.makedirs(os.path.join(work, "b"))
        with open(os.path.join(work, "payload"), "wb") as f:
            f.write(payload)
        subprocess.run([ARGS.zpack, "extract", os.path.join(work, "payload"), "-C",
                        os.path.join(work, "b")], check=True, capture_output=True)
        ui = os.path.join(work, "b", "Resources", "installer.ui")
        with open(ui, "a") as f:
            f.write("<!-- changed -->\n")
        subprocess.run([ARGS.zpack, "create", os.path.join(work, "new"),
                        os.path.join(work, "b", "installer"), os.path.join(work, "b", "Resources")],
                       check=True, capture_output=True)
        with open(os.path.join(work, "new"), "rb") as f:
            repacked = f.read()
        changed = os.path.join(self.root, "changed.run")
        self.write_run(changed, stub, repacked)
        out = self.run_it(changed, pub)
        self.assertEqual(out.returncode, 1, out.stderr)
        self.assertIn("Resources/installer.ui", out.stderr)
        self.assertIn("download the installer again", out.stderr)
        self.assertFalse(self.installed())
        # The trailer's digest no longer matching: refused by the stub.
        broken = os.path.join(self.root, "broken.run")
        self.write_run(broken, stub, payload, trailer_fix=False)
        out = self.run_it(broken, pub)
        self.assertNotEqual(out.returncode, 0, out.stderr)
        self.assertIn("damaged", out.stderr)
        self.assertFalse(self.installed())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--demo-key", required=True)
    parser.add_argument("--bundler", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--zpack", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--background", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
