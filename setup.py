# The extension module terravel._core, compiled from the same C++ sources as
# the window, with the same floating-point flags: no fused multiply-adds and
# no value-changing optimisations, so the results are the same bits.
# The package's metadata is in pyproject.toml.
from glob import glob
import platform

import numpy
from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

FLAGS = ["-O2", "-ffp-contract=off", "-fno-fast-math"]

# The row engine's lanes with AVX2 and AVX-512 (x86-64 only; chosen at run
# time), each file with its own instruction set, as physics/CMakeLists.txt
# compiles them. Never -mfma.
WIDE_LANES = {"physics/lanes_x4.cpp": ["-mavx2", "-mno-fma"],
              "physics/lanes_x8.cpp": ["-mavx512f", "-mno-fma"]}
X86_64 = platform.machine().lower() in ("x86_64", "amd64")


class BuildWithLanes(build_ext):
    """build_ext that compiles the wide lanes with their own flags."""

    def build_extension(self, ext):
        if X86_64:
            objects = []
            for source, flags in WIDE_LANES.items():
                objects += self.compiler.compile(
                    [source], output_dir=self.build_temp, include_dirs=ext.include_dirs,
                    extra_postargs=["-std=c++20", "-fPIC"] + FLAGS + flags)
            ext.extra_objects = list(ext.extra_objects or []) + objects
        super().build_extension(ext)


core = Pybind11Extension(
    "terravel._core",
    ["python/src/module.cpp", *sorted(set(glob("physics/*.cpp")) - set(WIDE_LANES)),
     *sorted(glob("calculator/*.cpp")), *sorted(glob("table/*.cpp"))],
    include_dirs=["physics/include", "physics/internal", "calculator", "table",
                  numpy.get_include()],
    cxx_std=20,
    extra_compile_args=FLAGS,
)

setup(
    ext_modules=[core],
    cmdclass={"build_ext": BuildWithLanes},
    # Out of the way of CMake's build folders.
    options={"build": {"build_base": "build/setuptools"},
             "egg_info": {"egg_base": "build/setuptools"}},
)
