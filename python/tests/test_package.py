"""The package's version and its documentation."""

import re
import tomllib

import npgc

from conftest import SOURCE_DIR


def test_version_is_the_librarys_and_pyprojects():
    assert re.fullmatch(r"\d+\.\d+\.\d+", npgc.__version__)
    project = tomllib.loads((SOURCE_DIR / "python" / "pyproject.toml").read_text())["project"]
    assert project["version"] == npgc.__version__
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text()
    assert re.search(r"project\(npgc VERSION (\S+)", cmake).group(1) == npgc.__version__


def test_help_documents_every_argument_with_its_range():
    doc = npgc.scan.__doc__
    for name in ("x, y:", "seed:", "replicates:", "max_lag:", "epsilon:", "restart_probability:", "threads:",
                 "stop_after:", "drop_missing:", "progress:"):
        assert name in doc, name
    for words in (f"{npgc.REPLICATES_MIN}..{npgc.REPLICATES_MAX}", f"{npgc.MAX_LAG_MIN}..{npgc.MAX_LAG_MAX}",
                  f"1..{npgc.THREADS_MAX}", str(npgc.SERIES_LENGTH_MAX), "1 / (V + 1)", "NPGC_THREADS",
                  '"x -> y"', '"y -> x"', "(0, 1]"):
        assert words in doc, words

