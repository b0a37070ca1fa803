"""The setuptools side of pyproject.toml: the extension npgc._core is built
by the project's CMake build (-DNPGC_PYTHON=ON) in <project>/build-python-pip
and copied into the wheel; the pure-Python files come from npgc/."""

import glob
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
PROJECT = HERE.parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = PROJECT / "build-python-pip"
        jobs = os.environ.get("NPGC_CI_JOBS", "4")
        subprocess.run(["cmake", "-S", str(PROJECT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DNPGC_PYTHON=ON", "-DNPGC_BUILD_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "npgc_python_core", "-j", jobs], check=True)
        built = glob.glob(str(build / "python" / "npgc" / "_core*"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made {built} for npgc._core")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(ext_modules=[Extension("npgc._core", sources=[])], cmdclass={"build_ext": CMakeBuild})
