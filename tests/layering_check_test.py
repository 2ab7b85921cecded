#!/usr/bin/python3
"""The layering check (layering_check.py) on a small tree of its own: a git
work tree holding one file for each case below, some breaking the layering
and some only looking as if they did.  The check must name exactly the files
that break it, each at its line, fail on them, pass on the rest alone, and
read only what git tracks."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layering_check.py")

# (path, content, finding): the finding is None, or the line and a piece of
# its message.
CASES = [
    # The host's headers outside pc/.
    ("viewer/a.cpp", "#include <cstdio>\n#include <unistd.h>\n", (2, "<unistd.h>, a POSIX header")),
    ("globe/b.h", "#pragma once\n#  include <SDL2/SDL.h>\n", (2, "<SDL2/SDL.h>, an SDL header")),
    ("tools/c.cpp", '#include "SDL_keyboard.h"\n', (1, '"SDL_keyboard.h", an SDL header')),
    ("lldata/d.cpp", "\n\n#include <sys/stat.h>\n", (3, "<sys/stat.h>, a POSIX header")),
    ("snap/e.cpp", "#include <csignal>\n", (1, "<csignal>, a POSIX header")),
    ("matrix/f.cpp", "#include <X11/Xlib.h>\n", (1, "a window system header")),
    ("pcx/g.cpp", "#include <termios.h>\n", (1, "<termios.h>")),  # pc/ itself only
    ("viewer/sub/h.hpp", "#include_next <poll.h>\n", (1, "<poll.h>")),
    ("tools/i.cpp", "#include <linux/fb.h>\n", (1, "a Linux or GNU C library header")),
    # Virtual functions in a system folder.
    ("viewer/j.h", "struct shape {\n    virtual ~shape();\n};\n", (2, '"virtual"')),
    ("globe/k.cpp", "struct d : base {\n    void f() const override;\n};\n", (2, '"override"')),
    ("matrix/l.cpp", "struct m final {\n};\n", (1, '"final"')),
    ("snap/m.cpp", "struct d : b { void f() noexcept final {} };\n", (1, '"final"')),
    # A digit separator opens no character literal that would hide the rest.
    ("lldata/n.cpp", "int n = 1'000;\nstruct s { virtual void f(); };\n", (2, '"virtual"')),
    # Allowed: the host's headers in pc/, tests/ and bench/; virtual functions
    # outside the system's folders.
    ("pc/o.cpp", "#include <SDL.h>\n#include <unistd.h>\n#include <signal.h>\n", None),
    ("tests/p.cpp", "#include <sys/wait.h>\nstruct f : testing::Test { void SetUp() override; };\n", None),
    ("bench/q.cpp", "#include <X11/Xlib.h>\n", None),
    ("tools/r.cpp", "struct sink { virtual void put(int) = 0; };\n", None),
    # Looks like a finding and is none.
    ("viewer/s.cpp", "// #include <unistd.h>\n/* virtual\n#include <fcntl.h> */\n", None),
    ("viewer/t.cpp", 'const char* s = "virtual #include <unistd.h>";\nchar c = \'"\';\n', None),
    ("viewer/u.cpp", 'const char* s = R"x(\n#include <unistd.h>\nvirtual )x";\n', None),
    ("viewer/v.cpp", "int override = 1, final = 2;\nint g(int final);\n", None),
    ("viewer/w.cpp", '#include "viewer/system.h"\n#include <cstring>\n#include <csetjmp>\n', None),
    ("viewer/x.md", "#include <unistd.h>\nvirtual\n", None),  # not C++
    # Circles of includes between modules: every include on one, with the
    # circle.  Two modules, a header and a source:
    ("ring/a.h", '#pragma once\n#include "ring/b.h"\n', (2, "circle of includes: ring/a -> ring/b -> ring/a")),
    ("ring/b.cpp", '#include "ring/a.h"\n', (1, "circle of includes: ring/b -> ring/a -> ring/b")),
    ("ring/b.h", "#pragma once\n", None),
    # Three, over two folders, the names found beside the file, from the top
    # and in a folder of their own ("one.h" is the one tracked file so named).
    ("loop/one.cpp", '#include "two.h"\n', (1, "loop/one -> loop/two -> side/three -> loop/one")),
    ("loop/two.h", '#include <vector>\n#include "side/three.h"\n', (2, "loop/two -> side/three -> loop/one")),
    ("side/three.cpp", '#include "three.h"\n#include "one.h"\n', (2, "side/three -> loop/one -> loop/two")),
    ("side/three.h", "#pragma once\n", None),
    ("loop/one.h", "#pragma once\n", None),
    # Looks like a circle and is none: a header and its source; a diamond; an
    # include in a comment; two tracked files of the name, so the include
    # names neither.
    ("flat/top.cpp", '#include "flat/top.h"\n#include "flat/left.h"\n#include "flat/right.h"\n', None),
    ("flat/top.h", '#include "flat/low.h"\n', None),
    ("flat/left.h", '#include "flat/low.h"\n', None),
    ("flat/right.h", '#include "low.h"\n', None),
    ("flat/low.cpp", '#include "flat/low.h"\n// #include "flat/top.h"\n#include "twin.h"\n', None),
    ("flat/low.h", '#include <cstdint>\n/* #include "flat/left.h" */\n', None),
    ("twin/twin.h", '#include "flat/low.h"\n', None),
    ("pair/twin.h", '#include "flat/low.h"\n', None),
]

# In the work tree but not in git: not the tree's (neither its header nor
# the circle it would close).
UNTRACKED = [("viewer/y.cpp", "#include <unistd.h>\n"), ("flat/low.inc", '#include "flat/top.h"\n')]


def run_check(tree):
    r = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def make_tree(root, cases, untracked=()):
    subprocess.run(["git", "init", "-q", root], check=True)
    for path, content, *_ in list(cases) + list(untracked):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(content)
    subprocess.run(["git", "-C", root, "add", "--"] + [c[0] for c in cases], check=True)


class LayeringCheck(unittest.TestCase):
    def test_names_each_file_that_breaks_the_layering_at_its_line(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, CASES, UNTRACKED)
            status, out = run_check(root)
        self.assertEqual(status, 1, out)
        findings = [line for line in out.splitlines() if not line.startswith("layering:")]
        for path, _, finding in CASES:
            mine = [f for f in findings if f.startswith(path + ":")]
            with self.subTest(path=path):
                if finding is None:
                    self.assertEqual(mine, [], out)
                else:
                    line, piece = finding
                    self.assertEqual(len(mine), 1, out)
                    self.assertTrue(mine[0].startswith(f"{path}:{line}: "), mine[0])
                    self.assertIn(piece, mine[0])
        for path, _ in UNTRACKED:
            self.assertFalse(any(f.startswith(path + ":") for f in findings), out)

    def test_passes_a_tree_that_keeps_the_layering(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, [c for c in CASES if c[2] is None], UNTRACKED)
            status, out = run_check(root)
        self.assertEqual(status, 0, out)

    def test_skips_a_folder_outside_git(self):
        with tempfile.TemporaryDirectory() as root:
            status, out = run_check(root)
        self.assertEqual(status, 77, out)
        self.assertIn("skipped: ", out)


if __name__ == "__main__":
    unittest.main()
