"""Shared fixtures: the built tool, the fixed inputs, and series read as the
tool reads them.

The environment names what the build made (ctest sets it):
NPGC_BINARY (the console tool), NPGC_LIBRARY_FIGURES (the library's figures
printed by tests/library_figures.cpp) and NPGC_SOURCE_DIR (the source tree).
"""

import os
import pathlib
import subprocess

import numpy as np
import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("NPGC_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"


def read_series(path):
    """The numbers of a file, as the tool reads them (whitespace-separated)."""
    return np.array([float(token) for token in pathlib.Path(path).read_text().split()])


def _program(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        pytest.skip(f"{variable} does not name a built program (run the tests through ctest)")
    return os.path.abspath(path)


@pytest.fixture(scope="session")
def tool():
    return _program("NPGC_BINARY")


@pytest.fixture(scope="session")
def library_figures():
    return _program("NPGC_LIBRARY_FIGURES")


@pytest.fixture(scope="session")
def fixed_inputs(tmp_path_factory):
    """The folder .ci/fixed-inputs.sh writes, and its cases (first, second,
    seed)."""
    folder = tmp_path_factory.mktemp("fixed-inputs")
    subprocess.run(["bash", str(SOURCE_DIR / ".ci" / "fixed-inputs.sh"), str(folder)], check=True)
    cases = [line.split() for line in (folder / "cases").read_text().splitlines() if line.strip()]
    return folder, cases


def run_tool(tool, folder, first, second, seed):
    """(exit status, result lines on standard error) of the tool on its dialogue."""
    done = subprocess.run([tool], input=f"{first}\n{second}\n{seed}\n", cwd=folder,
                          capture_output=True, text=True, timeout=600)
    return done.returncode, done.stderr.splitlines()


@pytest.fixture(scope="session")
def egg_chicken():
    return read_series(EXAMPLES / "egg.txt"), read_series(EXAMPLES / "chicken.txt")
