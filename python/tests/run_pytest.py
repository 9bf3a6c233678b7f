"""Runs pytest on the files given, for CTest.

Usage: run_pytest.py [--needs MODULE]... FILE...

Exits 77, which CTest counts as a skip, when pytest or a module named by
--needs cannot be imported; otherwise with pytest's status. pytest writes no
cache, so that a run leaves the source tree as it was.
"""

import importlib
import sys


def main(argv):
    needs = ["pytest"]
    files = []
    args = iter(argv)
    for arg in args:
        if arg == "--needs":
            needs.append(next(args))
        else:
            files.append(arg)
    for module in needs:
        try:
            importlib.import_module(module)
        except ImportError:
            print(f"run_pytest: skipped: {module} is not installed (Debian: python3-{module})")
            return 77
    import pytest

    return pytest.main(["-q", "-p", "no:cacheprovider", "-W", "error", *files])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
