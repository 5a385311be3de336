"""What Debian's Orca says of the real tessaro, unasked and on the combo boxes.

Usage: orca_speech.py TESSARO DRIVER_PLUGIN

Starts what a desktop would have (Xvfb, a private session bus and the accessibility bus, as
atspi_screenreader.py does), speech-dispatcher with its dummy output module, and Orca with its
debug log, where every line Orca speaks is written as "SPEECH OUTPUT: '...'". Then, with the
focus kept in the conversion list and no key pressed:

- presses 音声変換 through its press action on two dropped files: an MP3 tone fed to FFmpeg
  through a FIFO a little at a time, so that it converts for well over 10 s, and a file FFmpeg
  cannot read;
- waits for Orca to speak the run's start, a share while the tone converts, the tone's end, the
  other file's failure and the completion box.

Then it opens 設定 through the button's press action and, with keys sent to the X server, hears
the quality box's caption and value on focus, after Down and on Orca's where-am-I, and the
carrier box's after Tab and Down.

Every service it starts is stopped again, also on failure. Exits 77 (skipped) only when Orca (or
the buses it needs) cannot start at all.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_screenreader as desktop  # noqa: E402  the X server, the buses, the services

SKIP = desktop.SKIP
Skip = desktop.Skip
Failure = desktop.Failure
check = desktop.check
DEADLINE = time.monotonic() + 150

# The tone: its length, and how long feeding it to FFmpeg takes (the share moves all along).
TONE_SECONDS = 60
FEED_SECONDS = 24
# The spoken text in quotes, then the voice when it is not the default one.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(\{.*\})?\s*$")
PERCENT = re.compile(r"^(\d+) percent\.?$")


class Orca:
    """Orca's debug log, read as it grows: the lines it spoke, in order."""

    def __init__(self, log):
        self.log = log
        self.spoken = []
        self.offset = 0

    def read(self):
        try:
            with open(self.log, "rb") as text:
                text.seek(self.offset)
                data = text.read()
        except FileNotFoundError:
            return self.spoken
        end = data.rfind(b"\n") + 1
        self.offset += end
        for line in data[:end].decode("utf-8", "replace").splitlines():
            match = SPOKEN.search(line)
            if match:
                self.spoken.append(match.group(1).strip())
        return self.spoken

    def wait_for(self, what, test, seconds=30, since=0):
        """The first line spoken since `since` that passes test; waits for it."""
        end = min(DEADLINE, time.monotonic() + seconds)
        while time.monotonic() < end:
            for line in self.read()[since:]:
                if test(line):
                    return line
            time.sleep(0.1)
        raise Failure("Orca did not say %s; it said since: %r" % (what, self.read()[since:]))

    def said(self, what, seconds=30, since=0):
        return self.wait_for(repr(what), lambda line: what in line, seconds, since)

    def logged(self, what, seconds=30):
        """Waits for a text anywhere in the log, not only in what was spoken."""
        end = min(DEADLINE, time.monotonic() + seconds)
        while time.monotonic() < end:
            with open(self.log, "rb") as text:
                if what.encode() in text.read():
                    return
            time.sleep(0.1)
        raise Failure("not in Orca's log: %r" % what)

    def mark(self):
        return len(self.read())


def start_speech(services, env, tmp):
    """speech-dispatcher with only the dummy module, on a socket of the test's own."""
    program = shutil.which("speech-dispatcher")
    if not program:
        raise Skip("speech-dispatcher is not installed")
    config = os.path.join(tmp, "speechd")
    os.makedirs(config)
    with open(os.path.join(config, "speechd.conf"), "w") as conf:
        conf.write('LogLevel 3\nLogDir "%s"\nAddModule "dummy" "sd_dummy" ""\n'
                   'DefaultModule dummy\nAudioOutputMethod "libao"\n' % tmp)
    # No sound card: libao's null driver takes what the dummy module plays.
    with open(os.path.join(env["HOME"], ".libao"), "w") as libao:
        libao.write("default_driver=null\n")
    socket = os.path.join(tmp, "run", "speechd.sock")
    services.start([program, "--run-single", "--timeout", "0", "--config-dir", config,
                    "--communication-method", "unix_socket", "--socket-path", socket], env=env)
    env["SPEECHD_ADDRESS"] = "unix_socket:" + socket
    for _ in range(100):
        if os.path.exists(socket):
            return
        time.sleep(0.1)
    raise Failure("speech-dispatcher did not open its socket")


def copy_terminal(master, log):
    with open(log, "wb") as out:
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # every writer has gone
                return
            if not data:
                return
            out.write(data)
            out.flush()


def start_orca(services, env, tmp):
    program = shutil.which("orca")
    if not program:
        raise Skip("orca is not installed")
    prefs = os.path.join(tmp, "orca-prefs")
    os.makedirs(prefs)
    log = os.path.join(tmp, "orca-debug.out")
    # Orca writes its debug file through Python's buffer, which holds back what it said until
    # the buffer fills; to a terminal it writes each line at once. The test is that terminal.
    master, slave = os.openpty()
    tty.setraw(slave)
    copier = threading.Thread(target=copy_terminal, args=(master, log), daemon=True)
    copier.start()
    process = services.start([program, "--replace", "--user-prefs", prefs,
                              "--debug-file", os.ttyname(slave)], env=env)
    orca = Orca(log)
    # Ready once it has said so.
    end = min(DEADLINE, time.monotonic() + 40)
    while time.monotonic() < end:
        if process.poll() is not None:
            raise Skip("Orca ended at start (exit code %s); see its log %s"
                       % (process.returncode, log))
        try:
            with open(log, "rb") as text:
                if b"SPEECH OUTPUT: 'Screen reader on.'" in text.read():
                    return orca, process
        except FileNotFoundError:
            pass
        time.sleep(0.2)
    raise Skip("Orca did not come up within 40 s")


def make_files(tmp):
    ffmpeg = shutil.which("ffmpeg")
    check(ffmpeg, "ffmpeg is not installed")
    made = os.path.join(tmp, "made.mp3")
    subprocess.run([ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=%d:sample_rate=8000" % TONE_SECONDS, "-ac", "1",
                    "-b:a", "32k", made], check=True)
    with open(made, "rb") as tone:
        data = tone.read()
    source = os.path.join(tmp, "tone.mp3")
    os.mkfifo(source)
    broken = os.path.join(tmp, "broken.mp3")
    with open(broken, "wb") as out:
        out.write(b"not a sound file\n" * 64)
    return source, data, broken


def feed(fifo, data, errors):
    """The tone into the FIFO, evenly over FEED_SECONDS."""
    try:
        with open(fifo, "wb", buffering=0) as out:
            pieces = FEED_SECONDS * 10
            size = len(data) // pieces + 1
            for start in range(0, len(data), size):
                out.write(data[start:start + size])
                time.sleep(0.1)
    except OSError as error:
        errors.append(error)


def key(env, *keys):
    for name in keys:
        subprocess.run(["xdotool", "key", name], env=env, check=True)
        time.sleep(0.5)


def hear_a_run(reader, orca, app, env, feeder):
    atspi = reader.atspi
    frame = reader.wait_for("the main window", lambda: next(
        (w for w in app if w.getRole() == atspi.ROLE_FRAME), None))
    # Found once the window has been built; objects come and go until then.
    table = reader.wait_for("the list 変換リスト",
                            lambda: reader.one(frame, atspi.ROLE_TABLE, "変換リスト"))
    reader.wait_for("the two dropped files", lambda: table.queryTable().nRows == 2)
    # The focus into tessaro's window, as a window manager gives it; tessaro keeps it in the list.
    window = subprocess.run(["xdotool", "search", "--name", "テッサロ"], env=env,
                            capture_output=True, text=True).stdout.split()
    check(window, "xdotool does not find the window テッサロ")
    subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=env, check=True)
    # Orca follows it there: the window, then the list.
    orca.said("テッサロ frame")
    orca.logged("to [table | 変換リスト]")

    start = orca.mark()
    feeder.start()
    reader.press(reader.wait_for("音声変換", lambda: reader.one(frame, atspi.ROLE_PUSH_BUTTON,
                                                                 "音声変換")))
    orca.said("2件の変換を開始しました", since=start)
    # The tone converts first; its share is heard without a key press, before its end.
    share = orca.wait_for("a share while the tone converts",
                          lambda line: PERCENT.match(line) and 0 < int(PERCENT.match(line).group(1))
                          < 100, seconds=FEED_SECONDS + 10, since=start)
    shared_at = orca.mark()
    converted = orca.said("tone.mp3 変換完了 (1/2)", seconds=FEED_SECONDS + 20, since=start)
    check(orca.read().index(converted) >= shared_at, "the share %r came after the tone's end"
          % share)
    failed = orca.said("broken.mp3 変換失敗 (2/2)", since=start)
    box = orca.said("変換が完了しました", since=start)
    heard = orca.read()[start:]
    print("Heard during the run:")
    for line in heard:
        print("  SPEECH OUTPUT: %r" % line)
    check(heard.index(failed) < heard.index(box), "the last job's end came after the box")
    return frame


def hear_the_combo_boxes(reader, orca, app, env, frame):
    atspi = reader.atspi
    box = reader.wait_for("the completion box", lambda: next(
        (w for w in app if reader.one(w, atspi.ROLE_LABEL, "変換が完了しました")), None))
    reader.press(reader.descendants(box, atspi.ROLE_PUSH_BUTTON)[0])
    config = reader.wait_for("設定", lambda: reader.one(frame, atspi.ROLE_PUSH_BUTTON, "設定"))
    reader.wait_for("設定 enabled after the run",
                    lambda: config.getState().contains(atspi.STATE_ENABLED))

    start = orca.mark()
    reader.press(config)
    dialog = reader.wait_for("the settings dialog", lambda: next(
        (w for w in app if w.getRole() == atspi.ROLE_DIALOG and w.name == "設定"), None))
    # The focus starts on the quality box; config.ini chose its second entry.
    orca.said("音質設定： [ 3GPP ]高音質", since=start)
    mark = orca.mark()
    key(env, "Down")
    orca.said("音質設定： [ 3GPP ]標準音質", since=mark)
    mark = orca.mark()
    key(env, "KP_Enter")  # Orca's where-am-I
    orca.said("音質設定： [ 3GPP ]標準音質", since=mark)
    mark = orca.mark()
    key(env, "Tab", "Tab", "Tab")  # the folder, the check box, the carrier
    orca.said("キャリア： docomo / SoftBank", since=mark)
    mark = orca.mark()
    key(env, "Down")
    orca.said("キャリア： au", since=mark)
    heard = orca.read()[start:]
    print("Heard in the settings dialog:")
    for line in heard:
        print("  SPEECH OUTPUT: %r" % line)
    reader.press(reader.wait_for("キャンセル", lambda: reader.one(dialog, atspi.ROLE_PUSH_BUTTON,
                                                                 "キャンセル")))


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    tessaro, driver = sys.argv[1], sys.argv[2]
    if not shutil.which("xdotool"):
        print("FAIL: xdotool is not installed", file=sys.stderr)
        return 1
    tmp = tempfile.mkdtemp(prefix="tessaro-orca-")
    services = desktop.Services(os.path.join(tmp, "services.log"))
    orca = None
    try:
        env = dict(os.environ)
        for folder in ("home/Documents/TESSARO", "out", "plugins/generic"):
            os.makedirs(os.path.join(tmp, folder))
        os.mkdir(os.path.join(tmp, "run"), 0o700)
        shutil.copy(driver, os.path.join(tmp, "plugins/generic"))
        with open(os.path.join(tmp, "home/Documents/TESSARO/config.ini"), "wb") as config:
            config.write(b"[CONF]\r\nCARRIER=0\r\nQUALITY=2\r\nSAVEDIR=%s/out/\r\nOPENDIR=0\r\n"
                         % tmp.encode())
        # Orca's own words in English; tessaro's are Japanese whatever the locale.
        env.update(HOME=tmp + "/home", XDG_CONFIG_HOME=tmp + "/home/.config",
                   XDG_DATA_HOME=tmp + "/home/.local/share", XDG_CACHE_HOME=tmp + "/home/.cache",
                   XDG_RUNTIME_DIR=tmp + "/run", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   GTK_A11Y="none", NO_AT_BRIDGE="1")
        env["DISPLAY"] = desktop.start_display(services)
        desktop.start_buses(services, env)
        start_speech(services, env, tmp)
        orca, orca_process = start_orca(services, env, tmp)

        source, tone, broken = make_files(tmp)
        with open(os.path.join(tmp, "drop.script"), "w", encoding="utf-8") as script:
            script.write("timeout 140\nwait-main\ndrop %s\ndrop %s\nhands-off\n"
                         % (source, broken))
        app_env = dict(env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_PLUGIN_PATH=tmp + "/plugins",
                       QT_QPA_GENERIC_PLUGINS="tessarodriver",
                       TESSARO_DRIVER_SCRIPT=tmp + "/drop.script",
                       TESSARO_DRIVER_LOG=tmp + "/drop.log")
        os.environ.update(env)
        reader = desktop.Reader()
        with open(tmp + "/tessaro.err", "w") as errors:
            application = services.start([tessaro], bound_to_parent=False, env=app_env,
                                         stderr=errors)
        feed_errors = []
        feeder = threading.Thread(target=feed, args=(source, tone, feed_errors), daemon=True)
        registry = reader.atspi.Registry.getDesktop(0)
        app = reader.wait_for("tessaro on the accessibility bus", lambda: next(
            (a for a in registry if a is not None and a.get_process_id() == application.pid),
            None))
        try:
            frame = hear_a_run(reader, orca, app, env, feeder)
            hear_the_combo_boxes(reader, orca, app, env, frame)
        except Failure:
            if feed_errors:
                sys.stderr.write("feeding the FIFO: %s\n" % feed_errors[0])
            for log in ("drop.log", "tessaro.err", "services.log"):
                with open(os.path.join(tmp, log), encoding="utf-8", errors="replace") as text:
                    sys.stderr.write("--- %s\n%s" % (log, text.read()))
            raise
        check(orca_process.poll() is None, "Orca ended during the test")
        check(application.poll() is None, "tessaro ended early")
        print("PASS")
        return 0
    except Skip as why:
        print("SKIP: " + str(why))
        return SKIP
    except Failure as why:
        print("FAIL: " + str(why), file=sys.stderr)
        if orca:
            sys.stderr.write("--- Orca spoke:\n%s\n" % "\n".join(orca.read()))
        return 1
    finally:
        services.stop()
        if os.environ.get("TESSARO_KEEP_ORCA_LOG"):
            print("kept: " + tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
