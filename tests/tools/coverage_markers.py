#!/usr/bin/env python3
"""Holds the product code's unexecuted lines and branches to their markers.

Reads the coverage of the product code as lcov text (llvm-cov export
-format=lcov) and fails, listing them, on every line that no test executed
and every branch that no test took, unless the code marks it with the
reason no test reaches it, as a trailing comment:

    return false;  // not run: defensive
    #ifdef _WIN32  // not run: windows only

A marker covers its own line. On a line that opens a block, that is whose
code ends with "{", it covers the block up to the line that closes it; on
a preprocessor conditional (#if, #ifdef, #ifndef, #elif, #else) it covers
the lines up to the next #elif, #else or #endif of the same conditional.
A marker that covers nothing unexecuted any more fails too, so that the
markers keep telling the truth.

    coverage_markers.py SOURCE_DIR LCOV_FILE
"""
import os
import re
import sys

MARKER = re.compile(r"//\s*not run:\s*(\S.*)$")
CONDITIONAL_OPEN = re.compile(r"^\s*#\s*if(n?def)?\b")
CONDITIONAL_NEXT = re.compile(r"^\s*#\s*(elif|else)\b")
CONDITIONAL_CLOSE = re.compile(r"^\s*#\s*endif\b")


def code_of(line):
    """The line without its trailing // comment and string literals."""
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(\\.|[^'\\])*'", "''", line)
    cut = line.find("//")
    return (line if cut < 0 else line[:cut]).rstrip()


def block_end(lines, start):
    """The last line (0-based) of the block that opens at line `start`."""
    depth = 0
    for i in range(start, len(lines)):
        code = code_of(lines[i])
        depth += code.count("{") - code.count("}")
        if depth <= 0 and i > start:
            return i
    return len(lines) - 1


def conditional_end(lines, start):
    """The last line of the conditional part that starts at line `start`."""
    depth = 0
    for i in range(start + 1, len(lines)):
        if CONDITIONAL_OPEN.match(lines[i]):
            depth += 1
        elif CONDITIONAL_CLOSE.match(lines[i]):
            if depth == 0:
                return i
            depth -= 1
        elif CONDITIONAL_NEXT.match(lines[i]) and depth == 0:
            return i - 1
    return len(lines) - 1


def markers(lines):
    """Each marker as (first line, last line, reason), 1-based lines."""
    found = []
    for i, line in enumerate(lines):
        m = MARKER.search(line)
        if not m:
            continue
        if CONDITIONAL_OPEN.match(line) or CONDITIONAL_NEXT.match(line):
            last = conditional_end(lines, i)
        elif code_of(line).endswith("{"):
            last = block_end(lines, i)
        else:
            last = i
        found.append((i + 1, last + 1, m.group(1).strip()))
    return found


def read_lcov(path):
    """{file: (line counts, {line: [branch counts]})}.

    The line counts are the file's, every instantiation of a template
    merged. The branches come once per instantiation (lcov's block), in the
    same order in each: a branch counts as taken when any instantiation
    took it. "-" is a branch whose condition never ran; branches whose
    condition the compiler folded to a constant are not listed at all."""
    files = {}
    current = None
    with open(path) as f:
        for raw in f:
            raw = raw.strip()
            if raw.startswith("SF:"):
                current = files.setdefault(os.path.realpath(raw[3:]), ({}, {}, {}))
            elif raw.startswith("DA:") and current is not None:
                line, count = raw[3:].split(",")[:2]
                current[0][int(line)] = current[0].get(int(line), 0) + int(count)
            elif raw.startswith("BRDA:") and current is not None:
                line, block, _, taken = raw[5:].split(",")
                line = int(line)
                position = current[2].get((line, block), 0)
                current[2][(line, block)] = position + 1
                counts = current[1].setdefault(line, [])
                if position == len(counts):
                    counts.append(0)
                counts[position] += 0 if taken == "-" else int(taken)
    return {path: (lines, branches) for path, (lines, branches, _) in files.items()}


def main():
    source_dir, lcov = sys.argv[1], sys.argv[2]
    files = read_lcov(lcov)
    unmarked = []
    stale = []
    marked = 0
    lines_run = lines_all = branches_taken = branches_all = 0
    for path in sorted(files):
        counts, branches = files[path]
        lines_all += len(counts)
        lines_run += sum(1 for count in counts.values() if count)
        branches_all += sum(len(taken) for taken in branches.values())
        branches_taken += sum(1 for taken in branches.values() for t in taken if t)
        with open(path) as f:
            lines = f.read().split("\n")
        unexecuted = {}
        for line, count in counts.items():
            if count == 0:
                unexecuted[line] = "not executed"
        for line, taken in branches.items():
            missed = sum(1 for t in taken if not t)
            if missed and line not in unexecuted:
                unexecuted[line] = f"{missed} of {len(taken)} branches not taken"
        covered = set()
        for first, last, reason in markers(lines):
            span = range(first, last + 1)
            if not any(line in unexecuted for line in span) and any(line in counts for line in span):
                stale.append((path, first, reason))
            covered.update(span)
        name = os.path.relpath(path, source_dir)
        for line in sorted(unexecuted):
            if line in covered:
                marked += 1
            else:
                text = lines[line - 1].strip() if line <= len(lines) else ""
                unmarked.append(f"{name}:{line}: {unexecuted[line]}: {text}")
    # llvm-cov's report counts a function's branches in its best single
    # copy (a template instantiation, or the same code in another binary);
    # these count a branch as taken when any copy took it.
    print(f"coverage: {lines_run} of {lines_all} product lines executed "
          f"({100.0 * lines_run / max(lines_all, 1):.2f}%), {branches_taken} of {branches_all} branches "
          f"taken in some copy ({100.0 * branches_taken / max(branches_all, 1):.2f}%)")
    print(f"coverage: {marked} lines unexecuted or with a branch not taken, marked with their reason; "
          f"{len(unmarked)} unmarked")
    for entry in unmarked:
        print(f"  {entry}")
    for path, line, reason in stale:
        print(f"  {os.path.relpath(path, source_dir)}:{line}: marked 'not run: {reason}' but every line "
              "and branch it covers ran")
    if unmarked or stale:
        print("coverage: reach each line listed with a test, or mark it '// not run: REASON'")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
