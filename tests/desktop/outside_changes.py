#!/usr/bin/python3
"""Drives the real program while other programs change its memo folder, as a user sees it.

    outside_changes.py <program file>

Run on an X server with a window manager and a session bus (under_window_manager.sh with
dbus-run-session). The program runs in a fresh folder; what it shows is read through AT-SPI, as a
screen reader reads it, and keys are pressed with xdotool. Shows that the list follows outside
creates, deletes and renames; that an outside rewrite of an unedited item shows at once; that an
outside rewrite of an edited item keeps both texts as items; and that a Syncthing conflict copy
opens as an item. Ends with 77 (skipped) without pyatspi or xdotool, with 1 at the first fault.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("python3-pyatspi is not installed", file=sys.stderr)
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible_tree import find_application  # noqa: E402

WAIT_SECONDS = 20
STEP_SECONDS = 3
OTHER_VERSION = r" \(別の版 \d{4}-\d\d-\d\d \d{4}\).*"
SETTINGS = ("[項目]\r\n項目名=alpha\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n色=clBlack\r\n"
            "Style=0\r\n[ﾌｫｰﾑ]\r\nBack=clNone\r\nLeft=201\r\nTop=169\r\nWidth=210\r\n"
            "Height=201\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n")


class Fault(Exception):
    pass


def wait_until(condition, what, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise Fault("in time: " + what)
        time.sleep(0.05)


def write_replacing(path, data):
    """Writes a new file beside the old one and renames it over, as many editors do."""
    temporary = os.path.join(os.path.dirname(path), ".writing.tmp")
    with open(temporary, "wb") as file:
        file.write(data)
    os.replace(temporary, path)


def press(*keys):
    """Presses the keys together as fingers do: down in order, up in reverse."""
    command = ["xdotool"]
    for key in keys:
        command += ["keydown", key]
    for key in reversed(keys):
        command += ["keyup", key]
    subprocess.run(command, check=True)


def check(condition, what, window):
    if not condition:
        raise Fault(what + ": " + window.describe())


class Window:
    def __init__(self, application):
        self.combo = self.memo = None
        self._find(application)
        if self.combo is None or self.memo is None:
            raise Fault("no list or memo in the accessible tree")

    def _find(self, node):
        role = node.getRole()
        if role == pyatspi.ROLE_COMBO_BOX:
            self.combo = node
        elif role == pyatspi.ROLE_TEXT and node.name == "メモ":
            self.memo = node
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                self._find(child)

    def entries(self):
        for index in range(self.combo.childCount):
            child = self.combo.getChildAtIndex(index)
            if child is not None and child.getRole() == pyatspi.ROLE_LIST:
                return [child.getChildAtIndex(i).name for i in range(child.childCount)]
        return []

    def shown(self):
        return self.combo.name

    def text(self):
        return self.memo.queryText().getText(0, -1)

    def describe(self):
        return "list %s, shown %r, memo %r" % (self.entries(), self.shown(), self.text())

    def step_to(self, name, key):
        """Steps through the list with Ctrl and the key until the item is shown."""
        # Nothing is selected in the list until the first step, which selects the entry of the
        # item shown and stays on it: a step that shows nothing new is pressed again.
        for _ in range(2 * len(self.entries()) + 2):
            if self.shown() == name:
                return
            before = self.shown()
            press("ctrl", key)
            try:
                wait_until(lambda: self.shown() != before, "a step from " + before, STEP_SECONDS)
            except Fault:
                pass
        if self.shown() != name:
            raise Fault("no step reaches %s: %s" % (name, self.describe()))


def run(window, memos):
    def path(name):
        return os.path.join(memos, name + ".txt")

    def read(name):
        with open(path(name), "rb") as file:
            return file.read()

    wait_until(lambda: window.entries() == ["alpha", "beta"], "the first listing")
    check(window.text() == "alpha\n", "the item of the settings is shown", window)
    window.memo.queryComponent().grabFocus()

    # The list follows creates, deletes and renames; the item shown stays.
    for what, change, expected in [
            ("create", lambda: write_replacing(path("gamma"), b"gamma\r\n"),
             ["alpha", "beta", "gamma"]),
            ("delete", lambda: os.remove(path("beta")), ["alpha", "gamma"]),
            ("rename", lambda: os.rename(path("gamma"), path("delta")), ["alpha", "delta"])]:
        change()
        wait_until(lambda: sorted(window.entries()) == expected,
                   "the list after an outside " + what + ": " + window.describe())
        check(window.shown() == "alpha" and window.text() == "alpha\n",
              "the item shown stays after an outside " + what, window)

    # An outside rewrite of the unedited item shows at once.
    write_replacing(path("alpha"), b"alpha rewritten\r\n")
    wait_until(lambda: window.text() == "alpha rewritten\n",
               "the rewritten text in the memo: " + window.describe())

    # An outside rewrite of an edited item: both texts are kept as items.
    window.memo.queryComponent().grabFocus()
    press("ctrl", "End")
    subprocess.run(["xdotool", "type", "--delay", "30", "mine"], check=True)
    wait_until(lambda: window.text() == "alpha rewritten\nmine", "the typed text")
    write_replacing(path("alpha"), b"theirs\r\n")
    window.step_to("delta", "Down")
    kept = []
    wait_until(lambda: kept.extend(e for e in window.entries()
                                   if re.fullmatch("alpha" + OTHER_VERSION, e)) or kept,
               "the other version kept as an item: " + window.describe())
    check(read("alpha") == b"alpha rewritten\r\nmine", "the user's text under the item", window)
    window.step_to(kept[0], "Up")
    check(window.text() == "theirs\n", "the kept item opens to the other text", window)

    # A Syncthing conflict copy opens as an item.
    write_replacing(os.path.join(memos, "delta.sync-conflict-20261215-223636-GJRGKOY.txt"),
                    b"conflicting\r\n")
    copies = []
    wait_until(lambda: copies.extend(e for e in window.entries()
                                     if re.fullmatch("delta" + OTHER_VERSION, e)) or copies,
               "the conflict copy listed as an item: " + window.describe())
    check(window.entries().count("delta") == 1, "one entry for the item itself", window)
    window.step_to(copies[0], "Down")
    check(window.text() == "conflicting\n", "the conflict copy opens to its text", window)
    window.step_to("delta", "Up")
    check(window.text() == "gamma\n",
          "the item itself opens to its own text", window)


def main():
    if shutil.which("xdotool") is None:
        print("xdotool is not installed", file=sys.stderr)
        return 77
    folder = tempfile.mkdtemp()
    program = None
    try:
        shutil.copy(sys.argv[1], os.path.join(folder, "penoka"))
        memos = os.path.join(folder, "Penmemo")
        os.mkdir(memos)
        for name in ("alpha", "beta"):
            with open(os.path.join(memos, name + ".txt"), "wb") as file:
                file.write(name.encode() + b"\r\n")
        with open(os.path.join(folder, "ペノカ.ini"), "wb") as file:
            file.write(SETTINGS.encode("cp932"))
        environment = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
                           XDG_STATE_HOME=os.path.join(folder, "state"),
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        os.mkdir(environment["XDG_RUNTIME_DIR"], 0o700)
        log = open(os.path.join(folder, "program.log"), "wb")
        program = subprocess.Popen([os.path.join(folder, "penoka")], env=environment,
                                   stdout=log, stderr=subprocess.STDOUT)
        application = find_application("penoka", 60)
        if application is None:
            raise Fault("the program is not on the accessibility bus")
        windows = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                  str(program.pid)], check=True, capture_output=True, text=True)
        subprocess.run(["xdotool", "windowactivate", "--sync", windows.stdout.split()[0]],
                       check=True)
        run(Window(application), memos)
        print("the program followed every outside change")
        return 0
    except Fault as fault:
        print("fault: " + str(fault), file=sys.stderr)
        return 1
    finally:
        if program is not None:
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
            with open(os.path.join(folder, "program.log"), "rb") as file:
                sys.stderr.write(file.read().decode(errors="replace"))
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
