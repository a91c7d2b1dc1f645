#!/usr/bin/env python3
"""Keeps the manual true to the programs.

    check_docs.py BIN_DIR DOCS_DIR [--keep DIR]

Generates the sample model tree, runs the five programs on it as the manual
describes (each program in its own copy of the working folder, named after
it: work-wellfluxv12, work-wellfluxv11, work-wellfluxv10 and work-flumerv3; rgen
in rgen/), keeps each console in console.txt of its folder, and then checks every
block of the manual that is marked with a check comment:

  <!-- check: file PATH -->
      the block below is written to PATH in the tree before the runs (an
      example input that other checks use);
  <!-- check: excerpt of PATH -->
      the block's lines stand in PATH, one after the other; a line "..."
      stands for any number of lines;
  <!-- check: run in FOLDER[, remove PATH][, edit FILE line N 'PATTERN' 'TEXT'][, status N] -->
      the block's first line is "$ " and a command (its program taken from
      BIN_DIR, also when named build/bin/PROGRAM); the command runs in a fresh
      copy of FOLDER of the tree (or in an empty folder outside the tree when
      FOLDER is "nowhere"), with PATH removed from the copy first and, for this
      run only, the first match of the regular expression PATTERN on line N of
      FILE of the tree replaced by TEXT (a broken input on purpose); its
      standard output and standard error together must hold the block's other
      lines (as an excerpt) and it must end with status N (0 when not given).

Lines are compared without their trailing blanks. Links between the pages
are checked too: a link to a section of a page (page.md#section) must name a
heading of that page. Exit status 0 when every check holds, 1 otherwise.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

CHECK = re.compile(r"^\s*<!--\s*check:\s*(.*?)\s*-->\s*$")
YEAR = "2010"
FACTOR = "0.7187758"


def fail(msg):
    print(msg, file=sys.stderr)


def blocks(path):
    """(line number, check text, block lines) for every marked block of a page."""
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        m = CHECK.match(lines[i])
        if not m:
            i += 1
            continue
        start = i + 1
        j = i + 1
        while j < len(lines) and not lines[j].lstrip().startswith("```"):
            j += 1
        k = j + 1
        while k < len(lines) and not lines[k].lstrip().startswith("```"):
            k += 1
        if j >= len(lines) or k >= len(lines):
            yield start, m.group(1), None
            return
        # a block inside a list item is indented as its fence is
        indent = len(lines[j]) - len(lines[j].lstrip())
        yield start, m.group(1), [l[indent:] for l in lines[j + 1:k]]
        i = k + 1


def holds(expected, actual):
    """True when the expected lines stand in the actual ones ("..." skips)."""
    exp = [l.rstrip() for l in expected]
    act = [l.rstrip() for l in actual]
    pieces, cur = [], []
    for l in exp:
        if l == "...":
            if cur:
                pieces.append(cur)
            cur = []
        else:
            cur.append(l)
    if cur:
        pieces.append(cur)
    pos = 0
    for p in pieces:
        n = len(p)
        found = -1
        for s in range(pos, len(act) - n + 1):
            if act[s:s + n] == p:
                found = s
                break
        if found < 0:
            return False, p
        pos = found + n
    return True, None


def slug(heading):
    """The anchor of a Markdown heading."""
    h = re.sub(r"[`*_\\]", "", heading.strip().lower())
    h = re.sub(r"[^a-z0-9 -]", "", h)
    return h.replace(" ", "-")


def check_links(pages, docs):
    """Problems with the links between pages; a page not (yet) there is only noted."""
    anchors = {}
    for page in pages:
        text = open(page, encoding="utf-8").read()
        anchors[os.path.basename(page)] = {slug(m) for m in re.findall(r"^#+\s+(.*)$", text, re.M)}
    problems = []
    for page in pages:
        name = os.path.basename(page)
        for n, line in enumerate(open(page, encoding="utf-8"), 1):
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                if re.match(r"[a-z]+:", target):
                    continue
                file, _, anchor = target.partition("#")
                file = file or name
                if "/" in file or not file.endswith(".md"):
                    continue
                if file not in anchors:
                    print("note: %s:%d links to %s, which is not in docs/ yet" % (name, n, file))
                    continue
                if anchor and anchor not in anchors[file]:
                    problems.append("docs/%s:%d: %s has no section '#%s'" % (name, n, file, anchor))
    return problems


EDIT = r"edit (\S+) line (\d+) '([^']*)' '([^']*)'"
EDIT_ANY = r"edit \S+ line \d+ '[^']*' '[^']*'"


def edit_line(tree, rel, line, pattern, text, saved):
    """Replaces the first match of pattern on a line of a file of the tree,
    keeping the file's content in saved; False when the line does not match."""
    path = os.path.join(tree, rel)
    with open(path, "rb") as f:
        content = f.read()
    saved.setdefault(path, content)
    lines = content.decode("utf-8").split("\n")
    if line < 1 or line > len(lines):
        return False
    changed = re.sub(pattern, text, lines[line - 1], count=1)
    if changed == lines[line - 1] and not re.search(pattern, lines[line - 1]):
        return False
    lines[line - 1] = changed
    with open(path, "wb") as f:
        f.write("\n".join(lines).encode("utf-8"))
    return True


def run(cmd, cwd, bin_dir):
    argv = list(cmd)
    # a program named as the build folder holds it, from the top of the clone
    if argv[0].startswith("build/bin/"):
        argv[0] = argv[0][len("build/bin/"):]
    prog = os.path.join(bin_dir, argv[0])
    if os.path.exists(prog):
        argv[0] = prog
    # The programs of the build come first on the PATH, for commands that a
    # recipe starts itself.
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    return p.returncode, p.stdout.decode("utf-8", "replace").split("\n")


def main():
    args = sys.argv[1:]
    keep = None
    if "--keep" in args:
        i = args.index("--keep")
        keep = args[i + 1]
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, docs = (os.path.abspath(a) for a in args)
    top = keep or tempfile.mkdtemp(prefix="docs-check-")
    if keep:
        shutil.rmtree(top, ignore_errors=True)
        os.makedirs(top)
    tree = os.path.join(top, "sample")
    subprocess.run([os.path.join(bin_dir, "generate_sample"), tree, "sample"], check=True,
                   stdout=subprocess.DEVNULL)

    pages = sorted(os.path.join(docs, f) for f in os.listdir(docs) if f.endswith(".md"))
    checks = []
    bad = 0
    for problem in check_links(pages, docs):
        fail(problem)
        bad += 1
    for page in pages:
        for line, what, block in blocks(page):
            where = "%s:%d" % (os.path.relpath(page, os.path.dirname(docs)), line)
            if block is None:
                fail("%s: check comment without a fenced block after it" % where)
                bad += 1
                continue
            checks.append((where, what, block))

    # Example inputs first, then the runs the manual describes.
    for where, what, block in checks:
        m = re.fullmatch(r"file (\S+)", what)
        if m:
            path = os.path.join(tree, m.group(1))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(block) + "\n")
    runs = [("work-wellfluxv12", ["wellfluxv12", YEAR, FACTOR]), ("work-wellfluxv11", ["wellfluxv11", YEAR, FACTOR]),
            ("work-wellfluxv10", ["wellfluxv10", YEAR, FACTOR]), ("work-flumerv3", ["flumerv3", YEAR])]
    for folder, cmd in runs:
        wd = os.path.join(tree, folder)
        shutil.copytree(os.path.join(tree, "work"), wd)
    pristine_rgen = os.path.join(top, "rgen-pristine")
    shutil.copytree(os.path.join(tree, "rgen"), pristine_rgen)
    runs.append(("rgen", ["rgen", "rgen.par"]))
    for folder, cmd in runs:
        wd = os.path.join(tree, folder)
        status, out = run(cmd, wd, bin_dir)
        with open(os.path.join(wd, "console.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(out))
        if status != 0:
            fail("%s in %s ended with status %d" % (" ".join(cmd), folder, status))
            bad += 1

    n = 0
    for where, what, block in checks:
        if what.startswith("file "):
            continue
        m = re.fullmatch(r"excerpt of (\S+)", what)
        if m:
            path = os.path.join(tree, m.group(1))
            if not os.path.exists(path):
                fail("%s: %s does not exist after the runs" % (where, m.group(1)))
                bad += 1
                continue
            actual = open(path, encoding="utf-8", errors="replace").read().split("\n")
            ok, piece = holds(block, actual)
            if not ok:
                fail("%s: these lines do not stand in %s:\n  %s" % (where, m.group(1), "\n  ".join(piece)))
                bad += 1
            continue
        m = re.fullmatch(r"run in (\S+)((?:, (?:remove \S+|%s))*)(?:, status (\d+))?" % EDIT_ANY, what)
        if not m or not block or not block[0].startswith("$ "):
            fail("%s: cannot understand the check '%s'" % (where, what))
            bad += 1
            continue
        n += 1
        folder, changes, want = m.group(1), m.group(2), int(m.group(3) or 0)
        if folder == "nowhere":
            wd = os.path.join(top, "nowhere-%d" % n)
            os.makedirs(wd)
        else:
            src = pristine_rgen if folder == "rgen" else os.path.join(tree, folder)
            wd = os.path.join(tree, "%s-check-%d" % (folder, n))
            shutil.copytree(src, wd)
        for r in re.findall(r", remove (\S+)", changes):
            target = os.path.join(wd, r)
            if os.path.isdir(target):
                shutil.rmtree(target)
            elif os.path.exists(target):
                os.remove(target)
        edits = re.findall(EDIT, changes)
        saved = {}
        try:
            for path, line, pattern, text in edits:
                if not edit_line(tree, path, int(line), pattern, text, saved):
                    fail("%s: '%s' does not match line %s of %s" % (where, pattern, line, path))
                    bad += 1
            status, out = run(shlex.split(block[0][2:]), wd, bin_dir)
        finally:
            for path, content in saved.items():
                with open(path, "wb") as f:
                    f.write(content)
        ok, piece = holds(block[1:], out)
        if status != want:
            fail("%s: '%s' ended with status %d, the manual says %d" % (where, block[0][2:], status, want))
            bad += 1
        if not ok:
            fail("%s: '%s' did not print these lines:\n  %s\nit printed:\n  %s" %
                 (where, block[0][2:], "\n  ".join(piece), "\n  ".join(out[-15:])))
            bad += 1

    if not keep:
        shutil.rmtree(top, ignore_errors=True)
    print("%d checked blocks in %d pages, %d failing" % (len(checks), len(pages), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
