#!/usr/bin/env python3
"""Runs every command of the README as the README means it, so that the
README stays true: each line of its code blocks (fenced or indented, a
line ending in a backslash or an indented line joined to the one before, a
trailing # comment left out) and each command line of the tree's programs
that its text gives in backticks.

The commands run in the README's order in a scratch copy of the tree (its
build/ holds the build's programs, tools and benchmarks), from the copy's
top, with build/ and build/tools/ first on PATH, as the README says for
commands run from the tree; what one command makes is there for the next.
A command that opens a window runs in the X server DISPLAY names and is
ended with its quit key once its picture shows; one that draws in a
terminal runs in a tmux pane of 80x24; the others run to their end.  Each
must end with status 0 and leave what its row of the table says: pictures
that are pictures of the size given, files, and files byte for byte the
committed ones where the README says that the committed ones are made by
it (those are removed from the copy first, so that the command makes them).

A command that cannot run inside the suite has its reason in the table.
The test fails when the README shows a command that the table does not
name, and when the table names one that the README no longer shows.

usage: readme_commands.py SOURCE_DIR BUILD_DIR
"""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops, ImageGrab

TIMEOUT = 120    # seconds for any one command, its window or its terminal
SETTLE = 0.5     # a window's picture is the same for this long
STEP = 0.05      # between polls

PROGRAMS = ("orbview", "vgasnap", "vgademo", "ogr2glo", "coast2glo", "csv2lbl", "hershey2stroke")
TREE_FOLDERS = ("build/", "scripts/", "tools/", "bench/", "tests/")

# How a command runs (HOW):
WINDOW = "window"      # opens a window: "window" is the start of its title
TERMINAL = "terminal"  # draws in the terminal it was started from
ENDS = "ends"          # runs to its end
NOT_RUN = "not run"    # "why" says why
# "as": the command run in its place, with "why"; "needs": a program
# without which it is reported not run; "made": what it must leave, each
# (KIND, PATH[, ...]) with KIND
#   png/gif  PATH (a glob) is a picture of that format, of SIZE (w, h), and
#            with COUNT files of the glob (gif: COUNT frames)
#   file     PATH is a file that is not empty
#   same     PATH (a file or a folder) is byte for byte the source tree's
#            (removed from the copy before the command runs)
#   prints   the command's standard output is not empty
SAMPLE_STEPS = {"track": 12, "dorian": 64}
DORIAN_OUTPUTS = [("same", "samples/dorian")] + [
    ("same", "samples/dorian." + e) for e in ("lst", "msg", "lbl", "times")]
TABLE = {
    "build/orbview -m native -size 800x600 -png docs/orbview-world.png -lat 40 -long -30 -alt 420"
    " -sea blue -land green -grid 30 -declutter -lbl samples/cities.lbl samples/world.tiles":
        {"how": ENDS, "made": [("same", "docs/orbview-world.png")]},
    "scripts/run-orbview": {"how": WINDOW, "window": "orbview", "run-orbview": True},
    "scripts/run-tests": {"how": NOT_RUN, "why": "the whole suite, of which this test is a part"},
    "scripts/fuzz TARGET MINUTES": {
        "how": NOT_RUN, "why": "fuzzes for minutes; the suite runs every target for a few seconds"},
    "scripts/run-orbview -lat 50 -long 10 -alt 300 samples/world":
        {"how": WINDOW, "window": "orbview", "run-orbview": True},
    "cmake --install build --prefix /usr/local": {
        "how": ENDS, "as": "cmake --install build --prefix {work}/stage",
        "why": "into a staging folder, as the README allows: the suite installs nothing",
        "made": [("file", "{work}/stage/bin/" + p) for p in ("orbview", "vgasnap", "vgademo", "ogr2glo")]
        + [("file", "{work}/stage/share/orbview/samples/world.tiles"),
           ("file", "{work}/stage/share/man/man1/orbview.1"),
           ("file", "{work}/stage/share/applications/orbview.desktop")]},
    "dpkg-buildpackage -us -uc -b": {
        "how": NOT_RUN, "why": "builds the whole tree again (minutes); the test install_package "
        "builds the package from a copy of the tree, unpacks it and runs it"},
    "sudo apt install ../orbview_*.deb": {
        "how": NOT_RUN, "why": "installs into the system; install_package unpacks the package into a "
        "scratch folder instead"},
    "orbview --help": {"how": ENDS, "made": [("prints",)]},
    "vgasnap --help": {"how": ENDS, "made": [("prints",)]},
    "orbview -m native samples/world": {"how": WINDOW, "window": "orbview"},
    "orbview -m native -size 3840x2160 -png world4k.png samples/world":
        {"how": ENDS, "made": [("png", "world4k.png", (3840, 2160), 1)]},
    "orbview -sea blue -land green -grid 30 -declutter -lbl samples/cities.lbl samples/world":
        {"how": WINDOW, "window": "orbview"},
    "orbview &": {"how": NOT_RUN, "why": "the text names the shell's start in the background"},
    "orbview -tty samples/world": {"how": TERMINAL},
    "orbview -png europe.png -lat 50 -long 10 -alt 300 samples/world":
        {"how": ENDS, "made": [("png", "europe.png", (640, 480), 1)]},
    "mkdir -p frames": {"how": ENDS},
    "orbview -png frames/step%02d.png -gf samples/track.lst -msg samples/track.msg":
        {"how": ENDS, "made": [("png", "frames/step[0-9][0-9].png", (640, 480), SAMPLE_STEPS["track"])]},
    'orbview -gif track.gif -delay 200 -keys "PgUp PgUp Alt+T" -gf samples/track.lst':
        {"how": ENDS, "made": [("gif", "track.gif", (640, 480), SAMPLE_STEPS["track"])]},
    "orbview -lat 57 -long -6 -alt 105 samples/world.tiles": {"how": WINDOW, "window": "orbview"},
    "orbview -lat 55 -long -4 -alt 120 samples/britain": {"how": WINDOW, "window": "orbview"},
    "orbview -lbl samples/cities.lbl samples/world": {"how": WINDOW, "window": "orbview"},
    "orbview -lat 28 -long -68 -alt 300 -base samples/world.tiles -gf samples/dorian.lst"
    " -msg samples/dorian.msg -lbl samples/dorian.lbl": {"how": WINDOW, "window": "orbview"},
    "ogr2glo -tiles": {"how": NOT_RUN, "why": "the text names an option"},
    "orbview -land": {"how": NOT_RUN, "why": "the text names an option"},
    "tools/make-world-tiles.sh f world-full && orbview world-full.tiles": {
        "how": WINDOW, "window": "orbview", "needs": "gmt",
        "as": "tools/make-world-tiles.sh c world-full && orbview world-full.tiles",
        "why": "at the crude resolution: the full one takes about 20 s and writes 110 MB; "
        "the script's steps are the same", "made": [("file", "world-full.tiles")]},
    "csv2lbl -d FILE.lbl": {
        "how": ENDS, "as": "csv2lbl -d samples/cities.lbl", "why": "on the sample labels",
        "made": [("prints",)]},
    "tools/make-world-tiles.sh i samples/world build/tools/ogr2glo 1": {
        "how": ENDS, "needs": "gmt 6.4.0",
        "made": [("same", "samples/world.tiles"), ("same", "samples/world")]},
    "ogr2glo -tiles -j -o samples/world -fill yes -c lightgreen land.gmt -c cyan lakes.gmt"
    " -fill auto -c lightgray borders.gmt -c blue rivers.gmt": {
        "how": NOT_RUN, "why": "what tools/make-world-tiles.sh runs on the four files it writes in a "
        "scratch folder of its own; the script is run, with samples/world made again"},
    "ogr2glo -o samples/dorian/ -time ISO_TIME -steps 64 -mode growing -colour-field"
    ' "category=-1:lightblue,0:lightcyan,1:yellow,2:brown,3:lightred,4:red,5:lightmagenta"'
    ' -label-field "{name} cat {category}" -label-height 200 -label-colour white'
    ' -caption "Hurricane Dorian, 2019" samples/dorian.csv': {"how": ENDS, "made": DORIAN_OUTPUTS},
    "build/vgasnap build/vgademo": {"how": WINDOW, "window": "vgasnap"},
    # The folders of the tree, a block of its own.
    "viewer/ globe/ matrix/ lldata/ orbview": {
        "how": NOT_RUN, "why": "the tree's layout (the whole block)", "whole block": True},
}


# ---- the README's commands

def strip_comment(line):
    """line without a # comment that stands outside quotes."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            quote = None if c == quote else quote
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1].isspace()):
            return line[:i].rstrip()
    return line


def logical_lines(block):
    """A code block's commands, blanks collapsed."""
    out, joined, indent0 = [], False, None
    for raw in block:
        if not raw.strip():
            joined = False
            continue
        indent = len(raw) - len(raw.lstrip())
        indent0 = indent if indent0 is None else indent0
        text = strip_comment(raw.strip())
        more = text.endswith("\\")
        text = text[:-1].rstrip() if more else text
        if out and (joined or indent > indent0):
            out[-1] += " " + text
        elif text:
            out.append(text)
        joined = more
    return [" ".join(c.split()) for c in out if c.strip()]


def command_span(text):
    """A span of text in backticks that is a command: a program of the tree
    (by name or by its path in the tree) with arguments."""
    words = text.split()
    return len(words) > 1 and (words[0] in PROGRAMS or words[0].startswith(TREE_FOLDERS))


def readme_commands(path):
    """(command, block) in the README's order: block numbers the code block
    it stands in, None for a span of text."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found, paragraph, blocks, i = [], [], 0, 0

    def flush():
        for m in re.finditer(r"`([^`]+)`", " ".join(paragraph)):
            span = " ".join(m.group(1).split())
            if command_span(span):
                found.append((span, None))
        paragraph.clear()

    while i < len(lines):
        line = lines[i]
        block = []
        if line.lstrip().startswith("```"):
            i += 1
            while i < len(lines) and not lines[i].lstrip().startswith("```"):
                block.append(lines[i])
                i += 1
            i += 1
        elif line.startswith("    ") and (i == 0 or not lines[i - 1].strip()):
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                block.append(lines[i])
                i += 1
        elif line.strip():
            paragraph.append(line)
            i += 1
            continue
        else:
            i += 1
        flush()
        if block:
            blocks += 1
            found.extend((c, blocks) for c in logical_lines(block))
    flush()
    return found


def synopsis(command):
    """A usage line: its arguments in square brackets."""
    return " [" in command


# ---- running them

def fail(what):
    print(f"FAIL: {what}", file=sys.stderr)
    sys.exit(1)


def scratch_copy(src, build, work):
    """The tree as a user has it, with build/ holding the build's own files."""
    tree = os.path.join(work, "tree")
    def ignore(folder, names):  # the top's own builds and history
        if os.path.realpath(folder) != src:
            return []
        return [n for n in names if n == ".git" or n.startswith(("build", "obj-"))]

    shutil.copytree(src, tree, ignore=ignore, symlinks=True)
    os.mkdir(os.path.join(tree, "build"))
    for name in os.listdir(build):
        os.symlink(os.path.join(build, name), os.path.join(tree, "build", name))
    return tree


def run_orbview_stubs(work, tree):
    """scripts/run-orbview's set-up runs as it is, but installs nothing (a
    package it would install ends it), and its build is the suite's own:
    a whole build takes minutes."""
    stubs = os.path.join(work, "stubs")
    os.mkdir(stubs)
    cmake = shutil.which("cmake")
    scripts = {
        "cmake": f"""#!/bin/sh
case "$*" in
  "-S {tree} -B {tree}/build" | "--build {tree}/build "*) exit 0 ;;
esac
exec {cmake} "$@"
""",
        "apt-get": "#!/bin/sh\necho \"readme_commands: the set-up would install packages\" >&2\nexit 1\n",
        "sudo": "#!/bin/sh\nexec \"$@\"\n",
    }
    for name, text in scripts.items():
        with open(os.path.join(stubs, name), "w") as f:
            f.write(text)
        os.chmod(os.path.join(stubs, name), 0o755)
    return stubs


def start(command, tree, env, out):
    return subprocess.Popen(["bash", "-c", command], cwd=tree, env=env, stdin=subprocess.DEVNULL,
                            stdout=out, stderr=subprocess.STDOUT, start_new_session=True)


def stop(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


def shown(text):
    return open(text, errors="replace").read()[-3000:]


def xdotool(*args):
    try:
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(args, 1, "", "xdotool did not answer")


def window_picture(wid):
    g = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", wid).stdout.split())
    x, y, w, h = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=os.environ["DISPLAY"]).convert("RGB")


def run_window(command, title, tree, env, log):
    """Waits for the window, for a picture in it that has settled, types the
    quit key and waits for the end."""
    with open(log, "w") as out:
        proc = start(command, tree, env, out)
    try:
        end, wid = time.monotonic() + TIMEOUT, None
        while not wid:
            if proc.poll() is not None:
                return proc.returncode, "ended before its window showed"
            if time.monotonic() > end:
                return None, "no window showed"
            found = xdotool("search", "--onlyvisible", "--name", "^" + title).stdout.split()
            wid = found[0] if found else None
            time.sleep(STEP)
        last, since = None, time.monotonic()
        while True:
            if proc.poll() is not None:
                return proc.returncode, "ended before it was told to"
            if time.monotonic() > end:
                return None, "its picture did not settle"
            try:
                now = window_picture(wid)
            except (OSError, ValueError, KeyError):
                now = None
            if now is None or last is None or now.size != last.size or ImageChops.difference(now, last).getbbox():
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= SETTLE and now.getbbox():
                break
            time.sleep(STEP)
        xdotool("windowfocus", "--sync", wid)
        xdotool("key", "--clearmodifiers", "Escape")
        try:
            status = proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return None, "did not end after Escape"
        # the key may have closed the window before the server let it go
        xdotool("keyup", "Escape")
        return status, "quit with Escape"
    finally:
        stop(proc)


def run_terminal(command, tree, env, work, log):
    """In a tmux pane of 80x24: waits for the picture, types Escape."""
    sock = os.path.join(work, "tmux")
    status_file = os.path.join(work, "terminal-status")
    tmux = ["tmux", "-S", sock]
    subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24", "-c", tree,
                           f"{command} 2>{log}; echo $? >{status_file}"], env=env, check=True)
    try:
        end = time.monotonic() + TIMEOUT
        screen = ""
        while len(set(screen) - set(" \n")) < 100:
            if os.path.exists(status_file):
                return int(open(status_file).read() or 1), "ended before its picture showed"
            if time.monotonic() > end:
                return None, "no picture in the terminal"
            screen = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout
            time.sleep(STEP)
        subprocess.run(tmux + ["send-keys", "Escape"], check=True)
        while not os.path.exists(status_file) or not open(status_file).read().strip():
            if time.monotonic() > end:
                return None, "did not end after Escape"
            time.sleep(STEP)
        return int(open(status_file).read()), "quit with Escape"
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)


def check_made(made, tree, src, work, log):
    """What a command has left, as its row says; '' when all is there."""
    for kind, *args in made:
        if kind == "prints":
            if not open(log).read().strip():
                return "printed nothing"
            continue
        path = args[0].replace("{work}", work)
        full = os.path.join(tree, path)
        if kind == "file" and not (os.path.isfile(full) and os.path.getsize(full) > 0):
            return f"left no {path}"
        if kind == "same":
            was = os.path.join(src, path)
            diff = subprocess.run(["diff", "-rq", was, full], capture_output=True, text=True)
            if diff.returncode != 0:
                return f"{path} is not the committed one: {diff.stdout[:500]}{diff.stderr[:500]}"
        if kind in ("png", "gif"):
            size, count = args[1], args[2]
            files = sorted(glob.glob(full))
            if kind == "png" and len(files) != count:
                return f"{path}: {len(files)} files, not {count}"
            for name in files or [full]:
                try:
                    with Image.open(name) as img:
                        img.load()
                        frames = getattr(img, "n_frames", 1)
                        got = (img.format, img.size)
                except OSError as e:
                    return f"{name} is not a picture: {e}"
                if got != (kind.upper(), size):
                    return f"{name} is a {got[0]} of {got[1]}, not a {kind.upper()} of {size}"
                if kind == "gif" and frames != count:
                    return f"{name} has {frames} frames, not {count}"
    return ""


def missing_need(need):
    """Why a command's outside program is not here, or ''."""
    if not need:
        return ""
    name, *version = need.split()
    if not shutil.which(name):
        return f"no {name} here"
    if version:
        got = subprocess.run([name, "--version"], capture_output=True, text=True).stdout.strip()
        if got != version[0]:
            return f"{name} {got}, not {version[0]}: it makes other bytes"
    return ""


def main(src, build):
    src, build = os.path.realpath(src), os.path.realpath(build)
    found = readme_commands(os.path.join(src, "README.md"))
    problems = []
    named = set()
    whole_blocks = {}
    for command, block in found:
        if command in TABLE:
            named.add(command)
            if TABLE[command].get("whole block"):
                whole_blocks[block] = command
    for command, block in found:
        if command not in TABLE and not synopsis(command) and block not in whole_blocks:
            problems.append(f"the README shows a command the test neither runs nor names: {command}")
    for command in TABLE:
        if command not in named:
            problems.append(f"the table names a command the README no longer shows: {command}")
    if problems:
        fail("\n".join(problems))

    work = os.path.realpath(tempfile.mkdtemp(prefix="readme-"))
    try:
        tree = scratch_copy(src, build, work)
        env = dict(os.environ)
        env["PATH"] = f"{tree}/build:{tree}/build/tools:" + env["PATH"]
        stubbed = dict(env)
        stubbed["PATH"] = run_orbview_stubs(work, tree) + ":" + env["PATH"]
        failures = []
        for n, (command, block) in enumerate(found):
            row = TABLE.get(command)
            if row is None:
                print(f"not run (a usage line or the layout): {command}")
                continue
            how, why = row["how"], row.get("why", "")
            if how == NOT_RUN:
                print(f"not run ({why}): {command}")
                continue
            lacking = missing_need(row.get("needs"))
            if lacking:
                print(f"not run ({lacking}): {command}")
                continue
            run = row.get("as", command).replace("{work}", work)
            for kind, *args in row.get("made", []):
                if kind == "same":
                    target = os.path.join(tree, args[0])
                    shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)
            log = os.path.join(work, f"command{n}.log")
            if how == WINDOW:
                status, what = run_window(run, row["window"], tree, stubbed if row.get("run-orbview") else env, log)
            elif how == TERMINAL:
                if not shutil.which("tmux"):
                    print(f"not run (no tmux here): {command}")
                    continue
                status, what = run_terminal(run, tree, env, work, log)
            else:
                with open(log, "w") as out:
                    proc = start(run, tree, env, out)
                try:
                    status, what = proc.wait(timeout=600), "ran to its end"
                except subprocess.TimeoutExpired:
                    status, what = None, "did not end"
                finally:
                    stop(proc)
            said = shown(log) if os.path.exists(log) else ""
            if row.get("run-orbview") and "would install packages" in said:
                print(f"not run (its set-up would install packages here): {command}")
                continue
            trouble = ""
            if status != 0:
                trouble = f"{what}, status {status}"
            else:
                trouble = check_made(row.get("made", []), tree, src, work, log)
            if trouble:
                failures.append(f"{run}: {trouble}\n{said}")
                print(f"FAILED ({trouble}): {run}")
            else:
                print(f"ok ({what}{', as ' + run + ': ' + why if 'as' in row else ''}): {command}")
        if failures:
            fail("\n".join(failures))
        print("readme_commands: every command ran as the README says")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: readme_commands.py SOURCE_DIR BUILD_DIR")
    main(sys.argv[1], sys.argv[2])
