#!/usr/bin/env python3
"""The median of a sliding window, with rankset.

After each number read, prints the lower median of the last WINDOW numbers
(of all of them while fewer have been read): the middle one of an odd
count, the lower of the two middle ones of an even count.

    python3 examples/sliding_median.py --window 3 examples/values.txt
    seq 10 | python3 examples/sliding_median.py -w 4

Reads one integer a line from the files named, or from standard input
("-" or no file); a line that is not one 32-bit integer is skipped.
"""

import argparse
import collections
import fileinput
import sys

import rankset


def sliding_medians(numbers, window):
    """Yields the lower median of the last `window` numbers after each."""
    store = rankset.Multiset(capacity=window)
    last = collections.deque()
    for x in numbers:
        if len(last) == window:
            store.remove(last.popleft())
        store.add(x)
        last.append(x)
        yield store[(len(store) - 1) // 2]


def integers(lines):
    """The lines that hold one 32-bit integer, as ints."""
    for line in lines:
        try:
            x = int(line)
        except ValueError:
            continue
        if -(2**31) <= x < 2**31:
            yield x


def main():
    parser = argparse.ArgumentParser(description="The lower median of the last WINDOW numbers, after each one read.")
    parser.add_argument("-w", "--window", type=int, default=5, help="how many numbers the median is of (default: 5)")
    parser.add_argument("files", nargs="*", metavar="FILE", help="files of numbers, one a line (default: standard input)")
    args = parser.parse_args()
    if not 1 <= args.window <= 1073741822:
        parser.error("the window must be from 1 to 1073741822 numbers")
    with fileinput.input(args.files) as lines:
        for median in sliding_medians(integers(lines), args.window):
            print(median)
    return 0


if __name__ == "__main__":
    sys.exit(main())
