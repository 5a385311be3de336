"""What a screen reader hears of the real tessaro, read through AT-SPI as Orca reads it.

Usage: atspi_screenreader.py TESSARO DRIVER_PLUGIN

Starts what a desktop would have (Xvfb, a private session bus, the accessibility bus through
at-spi-bus-launcher, which brings at-spi2-registryd), runs tessaro there with accessibility on and
the test driver plugin, which drops one file on the list and then leaves the window alone, and
then, with pyatspi, does what a blind user does:

- finds the main window: a frame titled テッサロ, and the status bar in it, as Orca's status-bar
  command looks for it;
- presses 音声変換 through its press action; FFmpeg converts an MP3 file fed through a FIFO and
  held part way: the status line reads the progress text, the row's status 変換中 with the same
  share, and each change of either is heard as a name change;
- lets the file end, hears the row become 変換完了, answers the completion box;
- presses 設定 and reads the names and labels of the settings inputs, the combo boxes' names
  with their values.

Every service it starts is stopped again, also on failure. Exits 77 (skipped) only when the
session bus or the accessibility bus cannot be had.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
DEADLINE = time.monotonic() + 240  # under CTest's limit, so that the services are stopped
PROGRESS = re.compile(r"^\d\d時間\d\d分\d\d秒までのファイルを変換完了(?: \((\d+)%(?:・残り [^)]*)?\))?$")

# The tone fed to FFmpeg, as an MP3 file (whose length FFmpeg reads even from a FIFO): at most
# this share of it before the test lets it go on.
SECONDS = 20
FED_BEFORE_HOLD = 0.6


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


LIBC = ctypes.CDLL("libc.so.6", use_errno=True)
PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36


def die_with_parent():
    # A test killed outright must not leave its X server and buses behind.
    LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Services:
    """The processes the test started, each in a process group of its own, with what they
    write in one log. Stopped in reverse order; what they started themselves (the launcher's
    bus and registry) falls to this process, which reaps it."""

    def __init__(self, log):
        LIBC.prctl(PR_SET_CHILD_SUBREAPER, 1)
        self.log = open(log, "w")
        self.started = []

    def start(self, args, bound_to_parent=True, **kwargs):
        """bound_to_parent: the process ends with this one, however it ends; only while this
        process has no other thread, since the child then runs Python before exec."""
        kwargs.setdefault("stdout", self.log)
        kwargs.setdefault("stderr", self.log)
        process = subprocess.Popen(args, start_new_session=True,
                                   preexec_fn=die_with_parent if bound_to_parent else None,
                                   **kwargs)
        self.started.append(process)
        return process

    def stop(self):
        for process in reversed(self.started):
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(process.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    process.wait(timeout=5)
                    break
                except subprocess.TimeoutExpired:
                    continue
        for process in self.started:
            process.wait()
        # Whatever is left of this process's children, ended and reaped.
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid == 0:
                for child in children_of(os.getpid()):
                    try:
                        os.kill(child, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                time.sleep(0.05)
        self.log.close()


def children_of(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
        return [int(child) for child in children.read().split()]


def read_line_from(fd, what):
    with os.fdopen(fd, "r") as stream:
        line = stream.readline().strip()
    if not line:
        raise Failure(what + " did not start")
    return line


def start_display(services):
    reader, writer = os.pipe()
    services.start(["Xvfb", "-displayfd", str(writer), "-screen", "0", "1024x768x24",
                    "-nolisten", "tcp"], pass_fds=[writer])
    os.close(writer)
    return ":" + read_line_from(reader, "Xvfb")


def start_buses(services, env):
    launcher = shutil.which("at-spi-bus-launcher", path="/usr/libexec:/usr/lib/at-spi2-core")
    if not launcher:
        raise Skip("no accessibility bus: at-spi-bus-launcher is not installed")
    reader, writer = os.pipe()
    try:
        services.start(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % writer],
                       pass_fds=[writer], env=env)
        os.close(writer)
        env["DBUS_SESSION_BUS_ADDRESS"] = read_line_from(reader, "the session bus")
    except (OSError, Failure) as error:
        raise Skip("no session bus: %s" % error)
    services.start([launcher, "--launch-immediately"], env=env)
    # Asked without starting it: the bus would otherwise start a launcher of its own.
    query = ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"]
    for _ in range(100):
        result = subprocess.run(query, env=env, capture_output=True, text=True)
        if result.stdout.split() == ["boolean", "true"]:
            return
        time.sleep(0.1)
    raise Skip("no accessibility bus: at-spi-bus-launcher did not bring it up")


def make_tone(path):
    ffmpeg = shutil.which("ffmpeg")
    check(ffmpeg, "ffmpeg is not installed")
    subprocess.run([ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=%d:sample_rate=8000" % SECONDS, "-ac", "1",
                    "-b:a", "32k", path], check=True)
    with open(path, "rb") as tone:
        return tone.read()


class Feeder(threading.Thread):
    """Feeds the file into the FIFO as FFmpeg reads it, a little at a time, a few times faster
    than it plays, until `hold` is set (or most of it is in); the rest once `go_on` is set."""

    def __init__(self, fifo, data):
        super().__init__(daemon=True)
        self.fifo = fifo
        self.data = data
        self.hold = threading.Event()
        self.go_on = threading.Event()
        self.error = None

    def run(self):
        limit = int(len(self.data) * FED_BEFORE_HOLD)
        piece = len(self.data) // SECONDS // 4  # a quarter of a second
        try:
            with open(self.fifo, "wb", buffering=0) as out:
                fed = 0
                while fed < limit and not self.hold.is_set():
                    out.write(self.data[fed:fed + piece])
                    fed += piece
                    time.sleep(0.05)
                self.go_on.wait(timeout=max(0, DEADLINE - time.monotonic()))
                out.write(self.data[fed:])
        except OSError as error:
            self.error = error


class Reader:
    """The screen reader's side: pyatspi, with its events pumped while it waits."""

    def __init__(self):
        import pyatspi  # only now: it connects to the buses of the environment
        from gi.repository import GLib
        self.atspi = pyatspi
        self.context = GLib.MainContext.default()
        self.heard = []  # (role, name), in the order heard
        pyatspi.Registry.registerEventListener(self.on_name_changed,
                                               "object:property-change:accessible-name")

    def on_name_changed(self, event):
        try:
            self.heard.append((event.source.getRole(), event.source.name))
        except Exception:  # the source may be gone already
            pass

    def pump(self):
        while self.context.pending():
            self.context.iteration(False)

    def wait_for(self, what, find, seconds=30, seen=None):
        """What find() returns once it is true; `seen` tells what there was instead."""
        end = min(DEADLINE, time.monotonic() + seconds)
        while time.monotonic() < end:
            self.pump()
            try:
                found = find()
            except Exception:  # objects come and go while a window is built
                found = None
            if found:
                return found
            time.sleep(0.05)
        raise Failure("waited in vain for %s%s" % (what, " (seen: %r)" % (seen(),) if seen else ""))

    def descendants(self, root, role=None, name=None):
        found = []
        for child in root:
            if child is None:
                continue
            if (role is None or child.getRole() == role) and (name is None or child.name == name):
                found.append(child)
            found.extend(self.descendants(child, role, name))
        return found

    def one(self, root, role, name):
        matches = self.descendants(root, role, name)
        return matches[0] if len(matches) == 1 else None

    @staticmethod
    def read(accessible):
        """Its name as the application tells it now, not as libatspi last kept it."""
        accessible.clearCache()
        return accessible.name

    def press(self, button):
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check("Press" in names, "%s: actions %s" % (button.name, names))
        action.doAction(names.index("Press"))

    def labelled_by(self, accessible):
        for relation in accessible.getRelationSet():
            if relation.getRelationType() == self.atspi.RELATION_LABELLED_BY:
                return [relation.getTarget(i).name for i in range(relation.getNTargets())]
        return []

    def heard_from(self, wanted):
        self.pump()
        return [name for role, name in self.heard if role == wanted]


def status_bar_of(frame, atspi):
    """As Orca's status-bar command looks for it: the frame's children from the last one,
    without going into tables."""
    for child in reversed(list(frame)):
        if child.getRole() == atspi.ROLE_STATUS_BAR:
            return child
        if child.getRole() not in (atspi.ROLE_TABLE, atspi.ROLE_TREE_TABLE, atspi.ROLE_TREE):
            found = status_bar_of(child, atspi)
            if found:
                return found
    return None


def stable(reader, accessible, seconds=1.5):
    """Its name once it has stayed the same for a while, else None."""
    first = reader.read(accessible)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        reader.pump()
        if reader.read(accessible) != first:
            return None
        time.sleep(0.1)
    return first


def hear_the_window(reader, app, feeder):
    atspi = reader.atspi
    frame = reader.wait_for("the main window", lambda: next(
        (w for w in app if w.getRole() == atspi.ROLE_FRAME), None))
    check(frame.name == "テッサロ", "main window: %r" % frame.name)
    status = status_bar_of(frame, atspi)
    check(status is not None, "no status bar under the main window")
    check(status.description == "変換状況", "status bar description: %r" % status.description)
    table = reader.one(frame, atspi.ROLE_TABLE, "変換リスト")
    check(table is not None, "no list named 変換リスト")
    reader.wait_for("the dropped file in the list", lambda: table.queryTable().nRows == 1)
    status_cell = table.queryTable().getAccessibleAt(0, 1)
    check(reader.read(status_cell) == "変換待ち", "waiting row: %r" % status_cell.name)

    reader.press(reader.one(frame, atspi.ROLE_PUSH_BUTTON, "音声変換"))
    reader.wait_for("a progress text with a share in the status line", lambda: (
        PROGRESS.match(reader.read(status)) and PROGRESS.match(status.name).group(1)),
        seen=lambda: (reader.read(status), reader.read(status_cell), reader.heard))
    # Held part way, the line stays at what the converter reached.
    feeder.hold.set()
    text = reader.wait_for("the status line to settle", lambda: stable(reader, status))
    match = PROGRESS.match(text)
    check(match and match.group(1), "status line during the run: %r" % text)
    check(reader.read(status_cell) == "変換中 %s%%" % match.group(1),
          "converting row %r beside the line %r" % (status_cell.name, text))
    heard_line = reader.heard_from(atspi.ROLE_STATUS_BAR)
    check(text in heard_line, "the line's text %r was not heard: %r" % (text, heard_line))

    feeder.go_on.set()
    box = reader.wait_for("the completion box", lambda: next(
        (w for w in app if reader.one(w, atspi.ROLE_LABEL, "変換が完了しました")), None), 60)
    check(reader.read(status_cell) == "変換完了", "converted row: %r" % status_cell.name)
    heard_cells = reader.heard_from(atspi.ROLE_TABLE_CELL)
    for wanted in ("変換中", "変換中 %s%%" % match.group(1), "変換完了"):
        check(wanted in heard_cells, "row change %r was not heard: %r" % (wanted, reader.heard))
    check(all(name.startswith("変換") for name in heard_cells), "cells heard: %r" % heard_cells)
    reader.press(reader.descendants(box, atspi.ROLE_PUSH_BUTTON)[0])

    config = reader.one(frame, atspi.ROLE_PUSH_BUTTON, "設定")
    reader.wait_for("設定 enabled after the run",
                    lambda: config.getState().contains(atspi.STATE_ENABLED))
    reader.press(config)
    dialog = reader.wait_for("the settings dialog", lambda: next(
        (w for w in app if w.getRole() == atspi.ROLE_DIALOG and w.name == "設定"), None))
    save_dir = reader.one(dialog, atspi.ROLE_TEXT, "保存先：")
    check(save_dir is not None, "no text box named 保存先：")
    check(reader.labelled_by(save_dir) == ["保存先："],
          "保存先： labelled by %r" % reader.labelled_by(save_dir))
    check(reader.one(dialog, atspi.ROLE_CHECK_BOX, "変換後に保存先を開く") is not None,
          "no check box named 変換後に保存先を開く")
    # A combo box says its caption and its value in its name, where Orca reads it.
    combos = reader.descendants(dialog, atspi.ROLE_COMBO_BOX)
    combo_names = sorted(reader.read(combo) for combo in combos)
    check(combo_names == sorted(["キャリア： docomo / SoftBank", "音質設定： [ 3GPP ]高音質",
                                 "同じ名前のファイルがあるとき： 別の名前で保存する"]),
          "combo boxes: %r" % combo_names)
    for name in ("音量をそろえる", "ボタンをキーボードでも操作する"):
        check(reader.one(dialog, atspi.ROLE_CHECK_BOX, name) is not None,
              "no check box named %s" % name)
    reader.press(reader.one(dialog, atspi.ROLE_PUSH_BUTTON, "キャンセル"))


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    tessaro, driver = sys.argv[1], sys.argv[2]
    tmp = tempfile.mkdtemp(prefix="tessaro-atspi-")
    services = Services(os.path.join(tmp, "services.log"))
    try:
        env = dict(os.environ)
        for folder in ("home/Documents/TESSARO", "out", "plugins/generic"):
            os.makedirs(os.path.join(tmp, folder))
        os.mkdir(os.path.join(tmp, "run"), 0o700)
        shutil.copy(driver, os.path.join(tmp, "plugins/generic"))
        with open(os.path.join(tmp, "home/Documents/TESSARO/config.ini"), "wb") as config:
            config.write(b"[CONF]\r\nCARRIER=0\r\nQUALITY=2\r\nSAVEDIR=%s/out/\r\nOPENDIR=0\r\n"
                         % tmp.encode())
        env.update(HOME=tmp + "/home", XDG_CONFIG_HOME=tmp + "/home/.config",
                   XDG_DATA_HOME=tmp + "/home/.local/share", XDG_CACHE_HOME=tmp + "/home/.cache",
                   XDG_RUNTIME_DIR=tmp + "/run")
        env["DISPLAY"] = start_display(services)
        start_buses(services, env)

        source = os.path.join(tmp, "tone.mp3")
        tone = make_tone(os.path.join(tmp, "made.mp3"))
        os.mkfifo(source)
        with open(os.path.join(tmp, "drop.script"), "w", encoding="utf-8") as script:
            script.write("timeout 200\nwait-main\ndrop %s\nhands-off\n" % source)
        app_env = dict(env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_PLUGIN_PATH=tmp + "/plugins",
                       QT_QPA_GENERIC_PLUGINS="tessarodriver",
                       TESSARO_DRIVER_SCRIPT=tmp + "/drop.script",
                       TESSARO_DRIVER_LOG=tmp + "/drop.log")
        # Listening before the program starts, as a screen reader does: Qt asks which events
        # are listened to when it joins the bus, and may miss a listener that comes just then.
        os.environ.update(env)
        reader = Reader()
        # It ends with the X server if this process is killed outright.
        with open(tmp + "/tessaro.err", "w") as errors:
            application = services.start([tessaro], bound_to_parent=False, env=app_env,
                                         stderr=errors)
        feeder = Feeder(source, tone)
        feeder.start()
        desktop = reader.atspi.Registry.getDesktop(0)
        app = reader.wait_for("tessaro on the accessibility bus", lambda: next(
            (a for a in desktop if a is not None and a.get_process_id() == application.pid), None))
        try:
            hear_the_window(reader, app, feeder)
        except Failure:
            if feeder.error:
                sys.stderr.write("feeding the FIFO: %s\n" % feeder.error)
            for log in ("drop.log", "tessaro.err", "services.log"):
                with open(os.path.join(tmp, log), encoding="utf-8", errors="replace") as text:
                    sys.stderr.write("--- %s\n%s" % (log, text.read()))
            raise
        check(feeder.error is None, "feeding the FIFO: %s" % feeder.error)
        check(application.poll() is None, "tessaro ended early")
        print("PASS")
        return 0
    except Skip as why:
        print("SKIP: " + str(why))
        return SKIP
    except Failure as why:
        print("FAIL: " + str(why), file=sys.stderr)
        return 1
    finally:
        services.stop()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
