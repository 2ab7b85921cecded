#!/usr/bin/env python3
"""Compares the options a manual page lists under OPTIONS with the options the
program's own --help lists (its lines that begin with two blanks and a minus
sign), and prints both sets when they differ.
usage: man_options.py PAGE.1 PROGRAM"""
import re
import subprocess
import sys

OPTION = re.compile(r"^(-{1,2}[A-Za-z][\w-]*)")


def page_options(path):
    """The option words of the tags (the line after each .TP) in OPTIONS."""
    found, section, after_tp = set(), None, False
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
            continue
        if section != "OPTIONS":
            continue
        if line.startswith(".TP"):
            after_tp = True
            continue
        if after_tp:
            after_tp = False
            # .B/.BI/.BR tags: every word of the tag that is an option.
            words = line.split()[1:] if line.startswith(".") else line.split()
            for w in words:
                w = w.strip('"').replace("\\-", "-").rstrip(",")
                m = OPTION.match(w)
                if m:
                    found.add(m.group(1))
    return found


def help_options(program):
    out = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        sys.exit(f"{program} --help ended with status {out.returncode}")
    found = set()
    for line in out.stdout.splitlines():
        if line.startswith("  -"):
            tag = line.strip().split("  ")[0]
            for w in tag.replace(",", " ").split():
                m = OPTION.match(w)
                if m:
                    found.add(m.group(1))
    return found


def main():
    page, program = sys.argv[1], sys.argv[2]
    in_page, in_help = page_options(page), help_options(program)
    if not in_page:
        sys.exit(f"{page}: no options found under OPTIONS")
    if in_page != in_help:
        print(f"{page} lists:   {sorted(in_page)}")
        print(f"--help lists: {sorted(in_help)}")
        print(f"only in the page: {sorted(in_page - in_help)}; only in --help: {sorted(in_help - in_page)}")
        sys.exit(1)
    print(" ".join(sorted(in_page)))


if __name__ == "__main__":
    main()
