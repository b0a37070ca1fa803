"""cmake --install --component python --prefix P puts the package under P
(P/lib/python3/dist-packages/npgc), from where it imports and gives the
tool's lines. Run through ctest, which names the build (NPGC_BUILD_DIR)."""

import os
import pathlib
import subprocess
import sys

import pytest

from conftest import EXAMPLES, SOURCE_DIR


def test_install_with_a_prefix_puts_the_package_under_it(tmp_path, tool):
    cmake, build = os.environ.get("NPGC_CMAKE"), os.environ.get("NPGC_BUILD_DIR")
    if not cmake or not build:
        pytest.skip("NPGC_CMAKE and NPGC_BUILD_DIR do not name the build (run the tests through ctest)")
    if os.environ.get("NPGC_PYTHON_INSTALL_DIR"):
        pytest.skip("this build installs the package into NPGC_PYTHON_INSTALL_DIR, whatever the prefix")
    prefix = tmp_path / "prefix"
    environment = {k: v for k, v in os.environ.items() if k not in ("DESTDIR", "PYTHONPATH")}
    subprocess.run([cmake, "--install", build, "--component", "python", "--prefix", str(prefix)],
                   check=True, capture_output=True, env=environment)
    site = prefix / "lib" / "python3" / "dist-packages"
    assert sorted(p.name for p in (site / "npgc").iterdir() if p.suffix == ".py") == sorted(
        p.name for p in (SOURCE_DIR / "python" / "npgc").glob("*.py"))
    installed = [p for p in prefix.rglob("*") if p.is_file()]
    assert all(site in p.parents for p in installed)
    done = subprocess.run([sys.executable, str(SOURCE_DIR / "python" / "tests" / "check_import.py"), str(site), tool,
                           str(EXAMPLES)], cwd=tmp_path, capture_output=True, text=True,
                          env=dict(environment, PYTHONPATH=str(site), PYTHONDONTWRITEBYTECODE="1"))
    assert done.returncode == 0, done.stderr
    assert str(site / "npgc") in done.stdout
