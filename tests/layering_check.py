#!/usr/bin/python3
"""The layering of the tree, checked over the files git tracks:

  - only pc/ includes the host's headers: SDL, the window system's, POSIX's
    and the C library's own beyond ISO C (tests/ and bench/, which drive
    terminals, children and X servers from outside, may too);
  - the system's folders (viewer/ globe/ matrix/ lldata/ snap/) define no
    class or struct with virtual functions: no "virtual", and no "override"
    or "final" where they would name one;
  - no circle of includes between modules, anywhere in the tree.  A module
    is a file's path without its ending (a header and its source are one),
    and a module uses another when one of its files includes one of the
    other's with #include "...": the name beside the including file, from
    the tree's top, or else the one tracked file of that name (a folder
    that a target adds to the include path).  Modules that use each other,
    directly or through others, are a circle: each include that closes one
    is a finding, with the shortest circle it lies on.

Comments, strings and character literals are read as such, so a header or a
keyword named in them does not count.  Each finding is one line
"PATH:LINE: ..."; the status is 0 when there is none, 1 when there are, and
77 (skipped) when the folder is not a git work tree.

usage: layering_check.py [TREE]   (the tree this script lies in by default)"""
import os
import re
import subprocess
import sys

# Where the host's headers may be included: the machine, and the code that
# tests or measures the programs from outside.
HOST_FOLDERS = ("pc/", "tests/", "bench/")
# Where no class has virtual functions.
SYSTEM_FOLDERS = ("viewer/", "globe/", "matrix/", "lldata/", "snap/")
SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc", ".ipp")

# Headers by what they belong to: a name ending in "/" stands for a folder
# of headers.
HOST_HEADERS = {
    "an SDL header": ["SDL.h", "SDL2/", "SDL3/", "SDL_*"],
    "a window system header": ["X11/", "xcb/", "GL/", "EGL/", "GLES2/", "wayland-*", "dbus/"],
    "a POSIX header": [
        "aio.h", "arpa/", "cpio.h", "dirent.h", "dlfcn.h", "fcntl.h", "fmtmsg.h", "fnmatch.h",
        "ftw.h", "glob.h", "grp.h", "iconv.h", "langinfo.h", "libgen.h", "monetary.h",
        "mqueue.h", "ndbm.h", "net/", "netdb.h", "netinet/", "nl_types.h", "poll.h",
        "pthread.h", "pwd.h", "regex.h", "sched.h", "search.h", "semaphore.h", "spawn.h",
        "strings.h", "stropts.h", "sys/", "syslog.h", "tar.h", "termios.h", "trace.h",
        "ulimit.h", "unistd.h", "utime.h", "utmpx.h", "wordexp.h",
        # Signals are the host's business too, in C's spelling or C++'s.
        "signal.h", "csignal",
    ],
    "a Linux or GNU C library header": [
        "linux/", "asm/", "asm-generic/", "bits/", "gnu/", "alloca.h", "byteswap.h", "crypt.h",
        "elf.h", "endian.h", "err.h", "error.h", "execinfo.h", "features.h", "getopt.h",
        "ifaddrs.h", "link.h", "malloc.h", "mntent.h", "paths.h", "pty.h", "shadow.h",
        "sgtty.h", "sysexits.h", "termio.h", "ucontext.h", "utmp.h", "wait.h",
    ],
}

# A directive is looked for where strings are blanked (a raw string may hold
# a line that looks like one), its header read where they are kept.
DIRECTIVE = re.compile(r"^[ \t]*#[ \t]*(?:include|include_next|import)\b", re.M)
INCLUDE = re.compile(r'[ \t]*#[ \t]*(?:include|include_next|import)[ \t]*([<"])([^>"\n]*)[>"]')
# After these, "override" and "final" are the specifiers of a member function.
BEFORE_SPECIFIER = re.compile(r"(\)|\bconst|\bvolatile|\bnoexcept|&)\s*$")
# After these, "final" closes a class to further derivation.
BEFORE_FINAL_CLASS = re.compile(r"\b(class|struct)\s+[A-Za-z_][A-Za-z0-9_:]*\s*$")


def header_kind(name):
    """What the header belongs to, or None for a header of the C++ or ISO C
    library or of the tree."""
    for kind, names in HOST_HEADERS.items():
        for n in names:
            if n.endswith("/") and name.startswith(n):
                return kind
            if n.endswith("*") and name.startswith(n[:-1]):
                return kind
            if name == n:
                return kind
    return None


def strip(text):
    """Two copies of text with every comment turned into blanks, the line
    ends kept: the first keeps the string literals, the second blanks them
    and the character literals too (the ' of a digit separator, as in 1'000,
    begins none)."""
    code, bare = [], []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i) or text.startswith("/*", i):
            if c == "/" and text[i + 1] == "/":
                j = i
                while j < n and text[j] != "\n":  # a backslash at the end goes on
                    j += 2 if text.startswith("\\\n", j) else 1
            else:
                j = text.find("*/", i + 2)
                j = n if j < 0 else j + 2
            blank = re.sub(r"[^\n]", " ", text[i:j])
            code.append(blank)
            bare.append(blank)
            i = j
            continue
        if c in "\"'":
            before = text[max(0, i - 64):i]
            if c == "'" and re.search(r"(?<![A-Za-z0-9_.])[0-9][0-9A-Za-z_.']*$", before):
                code.append(c)
                bare.append(c)
                i += 1
                continue
            j = -1
            if c == '"' and re.search(r"(?<![A-Za-z0-9_])(?:u8|[LuU])?R$", before):
                m = re.match(r'"([^()\\ \t\n]{0,16})\(', text[i:])
                if m:
                    close = text.find(")" + m.group(1) + '"', i + m.end())
                    j = n if close < 0 else close + len(m.group(1)) + 2
            if j < 0:
                j = i + 1
                while j < n and text[j] != c and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                j = min(j + 1, n)
            code.append(text[i:j])
            bare.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        j = i + 1
        while j < n and text[j] not in "/\"'":
            j += 1
        code.append(text[i:j])
        bare.append(text[i:j])
        i = j
    return "".join(code), "".join(bare)


def line_of(text, at):
    return text.count("\n", 0, at) + 1


def check_file(path, text):
    """The findings of one file, each (line, message)."""
    found = []
    code, bare = strip(text)
    if not path.startswith(HOST_FOLDERS):
        for d in DIRECTIVE.finditer(bare):
            m = INCLUDE.match(code, d.start())
            if not m:
                continue  # a header named by a macro
            kind = header_kind(m.group(2).strip())
            if kind:
                shown = m.group(1) + m.group(2) + (">" if m.group(1) == "<" else '"')
                found.append((line_of(code, m.start(2)),
                              f"includes {shown}, {kind}: only pc/ includes the host's headers"))
    if path.startswith(SYSTEM_FOLDERS):
        for m in re.finditer(r"\b(virtual|override|final)\b", bare):
            word, before = m.group(1), bare[max(0, m.start() - 200):m.start()]
            if (word == "virtual" or BEFORE_SPECIFIER.search(before)
                    or (word == "final" and BEFORE_FINAL_CLASS.search(before))):
                found.append((line_of(bare, m.start()),
                              f'"{word}": a system folder defines no class with virtual functions'))
    return found


def module_of(path):
    return os.path.splitext(path)[0]


def resolve(includer, name, tracked, by_basename):
    """The tracked file that #include "name" in includer names, or None for
    a header of a library."""
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if beside in tracked:
        return beside
    top = os.path.normpath(name)
    if top in tracked:
        return top
    same = by_basename.get(os.path.basename(name), [])
    return same[0] if len(same) == 1 else None


def shortest_path(edges, start, goal, within):
    """The modules from start to goal along edges, inside within: a list
    that begins with start and ends with goal."""
    came = {start: None}
    queue = [start]
    for m in queue:
        if m == goal:
            break
        for n in sorted(edges.get(m, ())):
            if n in within and n not in came:
                came[n] = m
                queue.append(n)
    path, m = [], goal
    while m is not None:
        path.append(m)
        m = came[m]
    return path[::-1]


def circle_findings(texts):
    """The includes that close a circle between modules, each (path, line,
    message), over texts: every tracked source file's path and text."""
    tracked = set(texts)
    by_basename = {}
    for p in sorted(tracked):
        by_basename.setdefault(os.path.basename(p), []).append(p)
    edges, lines = {}, {}  # module -> modules it uses; (module, module) -> [(path, line, shown)]
    for p, text in texts.items():
        code, bare = strip(text)
        for d in DIRECTIVE.finditer(bare):
            m = INCLUDE.match(code, d.start())
            if not m or m.group(1) != '"':
                continue
            target = resolve(p, m.group(2).strip(), tracked, by_basename)
            a, b = module_of(p), module_of(target) if target else None
            if b is None or a == b:
                continue
            edges.setdefault(a, set()).add(b)
            lines.setdefault((a, b), []).append((p, line_of(code, m.start(2)), m.group(2)))
    # The strongly connected sets of modules (Tarjan's, without recursion).
    index, low, stack, on_stack, sets = {}, {}, [], set(), []
    for root in sorted(edges):
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, ()))))]
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        while work:
            v, rest = work[-1]
            w = next(rest, None)
            if w is not None:
                if w not in index:
                    index[w] = low[w] = len(index)
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(edges.get(w, ())))))
                elif w in on_stack:
                    low[v] = min(low[v], index[w])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                members = set()
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    members.add(w)
                    if w == v:
                        break
                if len(members) > 1:
                    sets.append(members)
    found = []
    for members in sets:
        for a in sorted(members):
            for b in sorted(edges[a] & members):
                circle = " -> ".join([a] + shortest_path(edges, b, a, members))
                for p, line, shown in lines[(a, b)]:
                    found.append((p, line, f'includes "{shown}", on a circle of includes: {circle}'))
    return found


def main(argv):
    tree = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    listing = subprocess.run(["git", "-C", tree, "ls-files", "-z"], capture_output=True)
    if listing.returncode != 0:
        print(f"skipped: {tree} is not a git work tree")
        return 77
    paths = [p for p in listing.stdout.decode("utf-8", "replace").split("\0")
             if p.endswith(SOURCE_ENDINGS)]
    texts = {}
    for p in sorted(paths):
        try:
            with open(os.path.join(tree, p), encoding="utf-8", errors="replace") as f:
                texts[p] = f.read()
        except FileNotFoundError:
            continue  # removed from the work tree, not yet from git
    found = [(p, line, msg) for p, text in texts.items() for line, msg in check_file(p, text)]
    found += circle_findings(texts)
    findings = [f"{p}:{line}: {msg}" for p, line, msg in sorted(found)]
    for f in findings:
        print(f)
    if findings:
        print(f"layering: {len(findings)} findings in {len(texts)} files")
        return 1
    print(f"layering: {len(texts)} files, no host header outside pc/, no virtual functions in the system,"
          " no circle of includes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
