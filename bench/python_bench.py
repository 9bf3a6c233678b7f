#!/usr/bin/python3
"""Times rankset.Multiset against the containers a Python user would pick
instead: sortedcontainers' SortedList (Debian's python3-sortedcontainers)
and a plain list kept sorted with the bisect module.

    /usr/bin/python3 bench/python_bench.py [--path DIR] [--rounds N]
        [--sizes "N ..."] [--queries Q] [--insort-max N] [--seed S]
        [--cpu N] [--out FILE]

--path is the folder holding the package rankset (a build tree's python/
folder, e.g. build/release/python); without it the module is imported from
PYTHONPATH. Defaults: 11 rounds, sizes 100000 and 1000000, 10^6 queries,
insort up to 100000 values, seed 1, pinned to the last processor this
process may run on, the tables to standard output.

Each round runs one fresh process per container and size, in turn, so that
no container inherits another's heap; each process builds its container,
times every op and prints its timings. For every size:

    add          N values uniform over +-10^9, one add() (insort) each, into
                 an empty container; insort only up to --insort-max values,
                 as each one moves half the list (O(n^2) in all)
    bisect_left  Q keys, one call each
    s[k]         Q indexes uniform over 0..N-1, one call each
    rank_many    the Q keys in one call; for the others, bisect_left in a
                 loop (a list comprehension). rankset.rank_many also from
                 an array('i') of the keys, which it reads in place
    count_many   Q keys, half of them stored values; for the others count()
                 (bisect_right - bisect_left for the list) in a loop
    kth_many     the Q indexes in one call; for the others s[k] in a loop
    add_many     the N values into an empty container in one call:
                 SortedList.update, and for the list extend() then sort()

The queries run on the container that `add` built (for the list beyond
--insort-max, sorted() of the values). Each single-call loop adds its
answers into a total, and every other op's answers are checksummed after
the clock stops; every container's checksum for an op must equal
rankset's, or the run stops before printing anything. The methods are
bound to local names before each loop, for every container alike.
"""

import argparse
import array
import bisect
import json
import os
import random
import statistics
import subprocess
import sys
import time
import zlib

CONTAINERS = ("rankset", "SortedList", "bisect")


def checksum(answers):
    """A checksum of a sequence of integers that depends on their order."""
    return zlib.crc32(array.array("q", answers).tobytes())


def make_data(size, queries, seed):
    r = random.Random(seed)
    values = [r.randint(-10**9, 10**9) for _ in range(size)]
    keys = [r.randint(-10**9, 10**9) for _ in range(queries)]
    count_keys = [values[r.randrange(size)] if i % 2 else r.randint(-10**9, 10**9) for i in range(queries)]
    indexes = [r.randrange(size) for _ in range(queries)]
    return values, keys, count_keys, indexes


def timed(results, op, calls, run, answers=None):
    """Times run() and records ns per call and the answers' checksum."""
    start = time.perf_counter_ns()
    out = run()
    ns = time.perf_counter_ns() - start
    if answers is not None:
        out = answers(out)
    results.append({"op": op, "calls": calls, "ns": ns / calls, "checksum": out})


def time_the_single_calls(results, s, values, keys, indexes):
    """add, bisect_left and s[k] of a container with those calls, the same
    loops for each; returns its bisect_left."""
    add = s.add

    def build():
        for x in values:
            add(x)
        return len(s)

    timed(results, "add", len(values), build)
    f = s.bisect_left
    timed(results, "bisect_left", len(keys), lambda: sum(f(x) for x in keys))
    g = s.__getitem__
    timed(results, "s[k]", len(indexes), lambda: sum(g(k) for k in indexes))
    return f


def child(container, size, queries, insort_max, seed):
    """Builds one container, times every op on it, prints JSON lines."""
    values, keys, count_keys, indexes = make_data(size, queries, seed)
    key_array = array.array("i", keys)
    results = []
    if container == "rankset":
        import rankset

        s = rankset.Multiset()
        f = time_the_single_calls(results, s, values, keys, indexes)
        timed(results, "rank_many", queries, lambda: s.rank_many(keys), checksum)
        timed(results, "rank_many (array)", queries, lambda: s.rank_many(key_array), checksum)
        timed(results, "count_many", queries, lambda: s.count_many(count_keys), checksum)
        timed(results, "kth_many", queries, lambda: s.kth_many(indexes), checksum)
        fresh = rankset.Multiset()
        timed(results, "add_many", size, lambda: fresh.add_many(values), lambda _: checksum(fresh.kth_many(indexes)))
    elif container == "SortedList":
        from sortedcontainers import SortedList

        s = SortedList()
        f = time_the_single_calls(results, s, values, keys, indexes)
        timed(results, "rank_many", queries, lambda: [f(x) for x in keys], checksum)
        c = s.count
        timed(results, "count_many", queries, lambda: [c(x) for x in count_keys], checksum)
        g = s.__getitem__
        timed(results, "kth_many", queries, lambda: [g(k) for k in indexes], checksum)
        fresh = SortedList()
        timed(results, "add_many", size, lambda: fresh.update(values), lambda _: checksum([fresh[k] for k in indexes]))
    else:
        left, right, insort = bisect.bisect_left, bisect.bisect_right, bisect.insort
        s = []
        if size <= insort_max:

            def build():
                for x in values:
                    insort(s, x)
                return len(s)

            timed(results, "add", size, build)
        else:
            s = sorted(values)
        timed(results, "bisect_left", queries, lambda: sum(left(s, x) for x in keys))
        g = s.__getitem__
        timed(results, "s[k]", queries, lambda: sum(g(k) for k in indexes))
        timed(results, "rank_many", queries, lambda: [left(s, x) for x in keys], checksum)
        timed(results, "count_many", queries, lambda: [right(s, x) - left(s, x) for x in count_keys], checksum)
        timed(results, "kth_many", queries, lambda: [g(k) for k in indexes], checksum)
        fresh = []

        def extend_and_sort():
            fresh.extend(values)
            fresh.sort()

        timed(results, "add_many", size, extend_and_sort, lambda _: checksum([fresh[k] for k in indexes]))
    for r in results:
        print(json.dumps(r))


def last_cpu():
    return max(os.sched_getaffinity(0))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--path", help="the folder holding the package rankset (else PYTHONPATH)")
    p.add_argument("--rounds", type=int, default=11)
    p.add_argument("--sizes", default="100000 1000000")
    p.add_argument("--queries", type=int, default=1000000)
    p.add_argument("--insort-max", type=int, default=100000)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--cpu", type=int, help="the processor to pin to (default: the last one allowed)")
    p.add_argument("--out", help="write the tables here rather than to standard output")
    p.add_argument("--child", choices=CONTAINERS, help=argparse.SUPPRESS)
    p.add_argument("--size", type=int, help=argparse.SUPPRESS)
    a = p.parse_args()

    if a.path:
        sys.path.insert(0, os.path.abspath(a.path))
    if a.child:
        if a.cpu is not None:
            os.sched_setaffinity(0, {a.cpu})
        child(a.child, a.size, a.queries, a.insort_max, a.seed)
        return 0

    sizes = [int(n) for n in a.sizes.split()]
    cpu = a.cpu if a.cpu is not None else last_cpu()
    env = dict(os.environ)
    if a.path:
        env["PYTHONPATH"] = os.path.abspath(a.path) + os.pathsep + env.get("PYTHONPATH", "")
    import rankset  # fails here, before any timing, when the module is not on the path

    module_file = rankset.__file__
    times = {}  # (size, container, op) -> [ns per call, one per round]
    sums = {}  # (size, op) -> {container: set of checksums}
    for r in range(1, a.rounds + 1):
        print(f"python_bench.py: round {r} of {a.rounds}", file=sys.stderr)
        for n in sizes:
            for c in CONTAINERS:
                cmd = [sys.executable, os.path.abspath(__file__), "--child", c, "--size", str(n),
                       "--queries", str(a.queries), "--insort-max", str(a.insort_max), "--seed", str(a.seed),
                       "--cpu", str(cpu)]
                out = subprocess.run(cmd, env=env, check=True, capture_output=True, text=True).stdout
                for line in out.splitlines():
                    rec = json.loads(line)
                    times.setdefault((n, c, rec["op"]), []).append(rec["ns"])
                    sums.setdefault((n, rec["op"]), {}).setdefault(c, set()).add(rec["checksum"])
    bad = False
    for (n, op), by in sorted(sums.items()):
        want = by.get("rankset", set())
        for c, got in by.items():
            if len(got) != 1 or got != want:
                print(f"python_bench.py: {c} {op} at {n} values: checksums {sorted(got)}, rankset's {sorted(want)}",
                      file=sys.stderr)
                bad = True
    if bad:
        print("python_bench.py: the containers disagree; no timings printed", file=sys.stderr)
        return 1

    def med(n, c, op):
        v = times.get((n, c, op))
        return statistics.median(v) if v else None

    def cell(v):
        return "-" if v is None else f"{v:.1f}"

    def ratio(x, y):
        return "-" if x is None or y is None else f"{x / y:.3f}"

    ops = ["add", "bisect_left", "s[k]", "rank_many", "rank_many (array)", "count_many", "kth_many", "add_many"]
    lines = [
        f"Made by `bench/python_bench.py` on {time.strftime('%Y-%m-%d', time.gmtime())}: {a.rounds} rounds, each "
        f"container a fresh process per size and round, pinned to processor {cpu}; seed {a.seed}, {a.queries} "
        f"queries per op. Python {sys.version.split()[0]}, rankset from `{module_file}`. Medians of ns per value "
        f"or query. The SortedList and list columns of the `*_many` rows are the loops named above.",
    ]
    for n in sizes:
        lines += ["", f"### {n} values", "",
                  "| op | rankset | SortedList | list + bisect | rankset ÷ SortedList | rankset ÷ list |",
                  "|---|---:|---:|---:|---:|---:|"]
        for op in ops:
            x, y, z = med(n, "rankset", op), med(n, "SortedList", op), med(n, "bisect", op)
            if op == "rank_many (array)":
                y, z = med(n, "SortedList", "rank_many"), med(n, "bisect", "rank_many")
            lines.append(f"| {op} | {cell(x)} | {cell(y)} | {cell(z)} | {ratio(x, y)} | {ratio(x, z)} |")
        lines += ["", "| op | container | median | fastest–slowest |", "|---|---|---:|---:|"]
        for c in CONTAINERS:
            for op in ops:
                v = times.get((n, c, op))
                if v:
                    lines.append(f"| {op} | {c} | {statistics.median(v):.1f} | {min(v):.1f}–{max(v):.1f} |")
    text = "\n".join(lines) + "\n"
    if a.out:
        with open(a.out, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
