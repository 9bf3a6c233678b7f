"""The install component `python`: installed into a scratch prefix, it holds
the package in RANKSET_PYTHON_INSTALL_DIR and the python3-rankset package's
copyright and changelog, nothing else, and a python3 that looks there alone
imports it and runs it."""

import importlib.machinery
import os
import pathlib
import subprocess
import sys

import pytest

NEEDED = ["CMAKE_COMMAND", "RANKSET_BUILD_DIR", "RANKSET_PYTHON_INSTALL_DIR"]


@pytest.fixture
def installed(tmp_path):
    if any(name not in os.environ for name in NEEDED):
        pytest.skip("CTest names the build tree and the install folder")
    subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["RANKSET_BUILD_DIR"], "--component", "python",
                    "--prefix", str(tmp_path)], check=True, capture_output=True)
    return tmp_path


def test_the_component_is_the_package_alone(installed):
    package = pathlib.Path(os.environ["RANKSET_PYTHON_INSTALL_DIR"]) / "rankset"
    extension = "_rankset" + importlib.machinery.EXTENSION_SUFFIXES[0]
    files = {p.relative_to(installed) for p in installed.rglob("*") if not p.is_dir()}
    docs = pathlib.Path("share/doc/python3-rankset")
    assert files == {package / name for name in ["__init__.py", "_rankset.pyi", "py.typed", extension]} | {
        docs / "copyright", docs / "changelog.gz"}


def test_the_installed_package_imports_and_runs(installed):
    folder = installed / os.environ["RANKSET_PYTHON_INSTALL_DIR"]
    code = "import rankset; s = rankset.Multiset([3, 1, 2]); print(rankset.__file__, list(s.kth_many([0, 2])))"
    # -S: none of the interpreter's own site folders, where another rankset may be.
    env = dict(os.environ, PYTHONPATH=str(folder))
    out = subprocess.run([sys.executable, "-S", "-c", code], check=True, capture_output=True, text=True, env=env)
    assert out.stdout == f"{folder / 'rankset' / '__init__.py'} [1, 3]\n"
