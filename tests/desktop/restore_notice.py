#!/usr/bin/python3
"""The text given back after a crash is told without taking the keyboard.

    restore_notice.py <program file>

Run on an X server with a window manager (under_window_manager.sh). The real program, in a fresh
folder, gets typed text that it has not saved yet; it is killed (SIGKILL) once its recovery
journal holds the text, and started again. The words typed right after the new start go into the
memo, and the close saves them: no box took them, nor the space between them. Ends with 77
(skipped) without xdotool, with 1 at the first fault.
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT_SECONDS = 30
SETTINGS = ("[項目]\r\n項目名=alpha\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n色=clBlack\r\n"
            "Style=0\r\n[ﾌｫｰﾑ]\r\nBack=clNone\r\nLeft=201\r\nTop=169\r\nWidth=210\r\n"
            "Height=201\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n")


class Fault(Exception):
    pass


def wait_until(condition, what):
    deadline = time.monotonic() + WAIT_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            raise Fault("in time: " + what)
        time.sleep(0.05)


def start(folder, environment, log):
    """Starts the program and waits until its window is shown."""
    program = subprocess.Popen([os.path.join(folder, "penoka")], env=environment,
                               stdout=log, stderr=subprocess.STDOUT)
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(program.pid)],
                   check=True, capture_output=True, timeout=WAIT_SECONDS)
    return program


def focus():
    """The window that has the keyboard's focus, and the process it belongs to."""
    window = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True)
    pid = subprocess.run(["xdotool", "getwindowpid", window.stdout.strip()], capture_output=True,
                         text=True)
    return window.stdout.strip(), pid.stdout.strip()


def wait_for_steady_focus(program):
    """Waits until a window of the program has had the focus for half a second on end, as the
    window manager gives it to what the program shows (its window, or anything it puts before
    it): the user's keys go there."""
    steady = []

    def settled():
        now = focus()
        if steady and steady[-1] != now:
            steady.clear()
        steady.append(now)
        return now[1] == str(program.pid) and len(steady) >= 10

    wait_until(settled, "the focus in a window of the program")


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def run(folder, environment, log):
    item = os.path.join(folder, "Penmemo", "alpha.txt")
    journals = os.path.join(environment["XDG_STATE_HOME"], "penoka", "*.journal")

    program = start(folder, environment, log)
    wait_for_steady_focus(program)
    subprocess.run(["xdotool", "key", "ctrl+End"], check=True)
    type_text(" kept")
    # The journal holds the last key typed before the crash: its edit, in UTF-16, holds the
    # character before it too.
    wait_until(lambda: any("pt".encode("utf-16-le") in read(path)
                           for path in glob.glob(journals)),
               "the typed text in the recovery journal")
    program.send_signal(signal.SIGKILL)
    program.wait()
    if read(item) != b"alpha\r\n":
        raise Fault("the item file was written before the crash: %r" % read(item))

    program = start(folder, environment, log)
    # The program has told of the text it gave back, and what it shows has the focus.
    wait_until(lambda: "元に戻しました".encode() in read(log.name), "the notice")
    wait_for_steady_focus(program)
    subprocess.run(["xdotool", "key", "ctrl+End"], check=True)
    type_text(" first words")
    # The close sequence saves the memo.
    program.terminate()
    program.wait(WAIT_SECONDS)
    saved = read(item)
    if saved != b"alpha\r\n kept first words":
        raise Fault("the item after the new start and the close: %r" % saved)


def main():
    if shutil.which("xdotool") is None:
        print("xdotool is not installed", file=sys.stderr)
        return 77
    folder = tempfile.mkdtemp()
    log = None
    try:
        shutil.copy(sys.argv[1], os.path.join(folder, "penoka"))
        os.mkdir(os.path.join(folder, "Penmemo"))
        with open(os.path.join(folder, "Penmemo", "alpha.txt"), "wb") as file:
            file.write(b"alpha\r\n")
        with open(os.path.join(folder, "ペノカ.ini"), "wb") as file:
            file.write(SETTINGS.encode("cp932"))
        environment = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
                           XDG_STATE_HOME=os.path.join(folder, "state"))
        os.mkdir(environment["XDG_RUNTIME_DIR"], 0o700)
        log = open(os.path.join(folder, "program.log"), "wb")
        run(folder, environment, log)
        print("the words typed after the new start reached the memo")
        return 0
    except (Fault, subprocess.SubprocessError) as fault:
        print("fault: " + str(fault), file=sys.stderr)
        return 1
    finally:
        if log is not None:
            log.close()
            with open(os.path.join(folder, "program.log"), "rb") as file:
                sys.stderr.write(file.read().decode(errors="replace"))
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
