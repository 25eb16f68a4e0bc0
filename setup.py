"""Builds the package groupsim with CMake, for pip install . --no-build-isolation."""

import os
import pathlib
import re
import shutil
import subprocess

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = pathlib.Path(__file__).resolve().parent
# One version for the programs and the package: the project's, in CMakeLists.txt.
VERSION = re.search(r"project\(groupsim VERSION ([0-9.]+)", (SOURCE_DIR / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    """Builds the module, and the picture library that it loads for the pictures, with the project's CMake."""

    def build_extension(self, ext):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        with_pictures = os.environ.get("GROUPSIM_UI", "ON")
        subprocess.run(
            ["cmake", "-S", str(SOURCE_DIR), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
             "-DGROUPSIM_TESTS=OFF", "-DGROUPSIM_PYTHON=ON", f"-DGROUPSIM_UI={with_pictures}"],
            check=True,
        )
        targets = ["_groupsim"] + (["groupsim-pictures"] if with_pictures == "ON" else [])
        subprocess.run(
            ["cmake", "--build", str(build_dir), "--target", *targets, "-j", str(os.cpu_count() or 1)], check=True
        )
        module = pathlib.Path(self.get_ext_fullpath(ext.name))
        module.parent.mkdir(parents=True, exist_ok=True)
        built = build_dir / "python" / "groupsim"
        shutil.copy2(next(built.glob("_groupsim*.so")), module)
        # The stubs are the build's, written from the model options' table.
        shutil.copy2(built / "__init__.pyi", module.parent / "__init__.pyi")
        # The module looks for the picture library beside itself first.
        if with_pictures == "ON":
            shutil.copy2(build_dir / "libgroupsim-pictures.so", module.parent / "libgroupsim-pictures.so")


setup(
    version=VERSION,
    packages=["groupsim"],
    package_dir={"groupsim": "python/groupsim"},
    package_data={"groupsim": ["py.typed"]},
    ext_modules=[Extension("groupsim._groupsim", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
