"""examples/sliding_median.py, run as a user would: on a file of the
examples, on standard input with lines it must skip, and with a window it
must refuse; its medians against those of sorted windows."""

import os
import pathlib
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
SCRIPT = EXAMPLES / "sliding_median.py"


def run(*args, stdin=""):
    return subprocess.run([sys.executable, str(SCRIPT), *args], input=stdin, capture_output=True, text=True,
                          env=os.environ)


def lower_medians(numbers, window):
    medians = []
    for n in range(1, len(numbers) + 1):
        last = sorted(numbers[max(0, n - window):n])
        medians.append(last[(len(last) - 1) // 2])
    return medians


def test_the_values_example():
    out = run("--window", "3", str(EXAMPLES / "values.txt"))
    assert (out.returncode, out.stderr) == (0, "")
    assert out.stdout.split() == "42 17 17 17 15 15 15 16 16".split()


@pytest.mark.parametrize("window", [1, 2, 5, 64])
def test_medians_of_standard_input_skip_what_is_not_one_integer(window):
    numbers = [((i * 7919) % 1009 - 504) * (40000 if i % 7 == 0 else 1) for i in range(1, 200)]
    numbers += [-(2**31), 2**31 - 1, 2**31 - 1, 0]
    lines = []
    for i, x in enumerate(numbers):
        lines.append(f"  {x}\t" if i % 11 == 0 else str(x))
        lines.append(["", "n/a", "3.5", "12 13", "2147483648", "-2147483649"][i % 6])
    out = run("-w", str(window), stdin="\n".join(lines) + "\n")
    assert (out.returncode, out.stderr) == (0, "")
    assert [int(v) for v in out.stdout.split()] == lower_medians(numbers, window)


@pytest.mark.parametrize("window", ["0", "-1", "1073741823"])
def test_a_window_out_of_range_is_refused(window):
    out = run("-w", window)
    assert out.returncode == 2
    assert "the window must be from 1 to 1073741822 numbers" in out.stderr
