"""The build of the package qkgpio.

Its version is the project's one version: the first line of the file
VERSION at the top of the project's tree, beside this directory, read at
build time and written into the built package as qkgpio/_built_version.py.
The metadata stands here rather than in pyproject.toml's [project] table,
which the setuptools of Debian 11 and of Yocto kirkstone do not read.
"""

from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
VERSION_FILE = HERE.parent / "VERSION"


def project_version() -> str:
    """The first line of the project's file VERSION."""
    try:
        text = VERSION_FILE.read_text(encoding="ascii")
    except FileNotFoundError:
        raise SystemExit(f"qkgpio: no file VERSION in {HERE.parent}: build "
                         "the package in the project's tree") from None
    version = text.split("\n", 1)[0].strip()
    if not version:
        raise SystemExit(f"qkgpio: {VERSION_FILE} has no version")
    return version


VERSION = project_version()


class BuildWithVersion(build_py):
    """build_py that also writes the version into the built package."""

    def run(self) -> None:
        super().run()
        target = Path(self.build_lib) / "qkgpio" / "_built_version.py"
        target.write_text(f"VERSION = {VERSION!r}\n", encoding="ascii")


setup(
    name="qkgpio",
    version=VERSION,
    description="Claim and drive GPIO lines through QkGpio's /dev/qk_gpio",
    long_description=(
        "A client of the QkGpio kernel module in pure Python on the "
        "standard library: claims of GPIO lines that outlive the process, "
        "line reads and writes, the amplifier's pulse train, the claims "
        "listing and its events."),
    license="GPL-2.0-only",
    classifiers=[
        "Operating System :: POSIX :: Linux",
        "Programming Language :: Python :: 3",
        "Topic :: System :: Hardware",
    ],
    python_requires=">=3.9",
    packages=["qkgpio"],
    package_data={"qkgpio": ["py.typed"]},
    cmdclass={"build_py": BuildWithVersion},
    zip_safe=True,
)
