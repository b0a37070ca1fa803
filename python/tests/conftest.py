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
    """The folder .ci/fixed-inputs.sh writes, and its cases: (first, second,
    seed, options), options the command line's words after the three (empty
    for a run of the dialogue)."""
    folder = tmp_path_factory.mktemp("fixed-inputs")
    subprocess.run(["bash", str(SOURCE_DIR / ".ci" / "fixed-inputs.sh"), str(folder)], check=True)
    cases = [(words[0], words[1], words[2], words[3:])
             for words in (line.split() for line in (folder / "cases").read_text().splitlines()) if words]
    return folder, cases


def run_tool(tool, folder, first, second, seed, options=()):
    """(exit status, result lines) of the tool: without options on its
    dialogue (the lines on standard error), with them as .ci/transcripts.sh
    runs a case, npgc --seed SEED --format lines OPTIONS FIRST SECOND (the
    lines on standard output)."""
    if options:
        done = subprocess.run([tool, "--seed", str(seed), "--format", "lines", *options, first, second],
                              stdin=subprocess.DEVNULL, cwd=folder, capture_output=True, text=True, timeout=600)
        return done.returncode, done.stdout.splitlines()
    done = subprocess.run([tool], input=f"{first}\n{second}\n{seed}\n", cwd=folder,
                          capture_output=True, text=True, timeout=600)
    return done.returncode, done.stderr.splitlines()


def module_options(words, folder):
    """The keyword arguments of npgc.scan for the command line's options of
    a fixed-input case: --max-lag 3 is max_lag=3, --null residual is
    null="residual" (a whole number as an int, another number as a float);
    each --condition FILE (repeatable) is a series read from FILE in folder,
    all of them in order as condition=[series...]."""
    options, conditions = {}, []
    for name, value in zip(words[::2], words[1::2]):
        assert name.startswith("--") and "=" not in name, f"a case's options are --name value pairs: {words}"
        if name == "--condition":
            conditions.append(read_series(pathlib.Path(folder) / value))
            continue
        for kind in (int, float, str):
            try:
                options[name[2:].replace("-", "_")] = kind(value)
                break
            except ValueError:
                continue
    assert len(words) == 2 * (len(options) + len(conditions)), f"a case's options are --name value pairs: {words}"
    if conditions:
        options["condition"] = conditions
    return options


@pytest.fixture(scope="session")
def egg_chicken():
    return read_series(EXAMPLES / "egg.txt"), read_series(EXAMPLES / "chicken.txt")
