#!/usr/bin/python3
"""Fails when clang-tidy 14 says anything about the project's C++ sources.

    check_tidy.py --source DIR --build DIR [--jobs N]
                  [--bench-build DIR --cmake CMAKE [-- CMAKE_OPTION...]]

The sources are the *.cpp files of the build's compile_commands.json that
lie in the source tree: none under the build directory or a build/ folder of
the source tree, none of the *_autogen folders that Qt's moc fills. The
benchmarks are in no build that has tests, so with --bench-build the script
configures one of its own there (configuring is enough: clang-tidy needs the
compile commands, not the objects) and checks bench/*.cpp with it.

The checks are those of the tree's .clang-tidy files; any warning or error,
or a file clang-tidy cannot parse, fails.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

RUN_CLANG_TIDY = "run-clang-tidy-14"
CLANG_TIDY = "clang-tidy-14"
ANSI_ESCAPE = re.compile(r"\x1b\[[0-9;]*m")
DIAGNOSTIC = re.compile(r"^(.+?):(\d+):(\d+): (warning|error): (.*)$", re.MULTILINE)


def within(path, folder):
    return os.path.commonpath([path, folder]) == folder


def database_sources(build, source, only_under=None):
    """The names of the project's sources in `build`'s compile commands, as
    run-clang-tidy spells them; with `only_under`, those in that folder."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as database:
        entries = json.load(database)
    real_source = os.path.realpath(source)
    wanted = os.path.join(real_source, only_under) if only_under else real_source
    generated = [os.path.realpath(build), os.path.join(real_source, "build")]

    def ours(real):
        return (real.endswith(".cpp") and within(real, wanted)
                and not any(within(real, folder) for folder in generated)
                and not any(part.endswith("_autogen") for part in real.split(os.sep)))

    chosen = set()
    for entry in entries:
        name = entry["file"]
        if not os.path.isabs(name):
            name = os.path.normpath(os.path.join(entry["directory"], name))
        if ours(os.path.realpath(name)):
            chosen.add(name)
    return sorted(chosen)


def run_tidy(build, names, jobs):
    """run-clang-tidy's exit status and what it wrote, without colours."""
    command = [shutil.which(RUN_CLANG_TIDY), "-clang-tidy-binary", shutil.which(CLANG_TIDY), "-p", build,
               "-quiet", "-j", str(jobs)]
    command += ["^" + re.escape(name) + "$" for name in names]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    return result.returncode, ANSI_ESCAPE.sub("", result.stdout.decode("utf-8", "replace"))


def configure_bench(source, bench_build, cmake, options):
    command = [cmake, "-S", source, "-B", bench_build, "-DGROUPSIM_BENCH=ON", "-DGROUPSIM_TESTS=OFF",
               "-DGROUPSIM_PYTHON=OFF", "-DCMAKE_BUILD_TYPE=Release", *options]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    if result.returncode != 0:
        sys.stdout.write(result.stdout)
        raise RuntimeError("cannot configure the benchmarks' build in " + bench_build)


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--bench-build")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("cmake_options", nargs="*")
    args = parser.parse_args()
    source, build = os.path.abspath(args.source), os.path.abspath(args.build)

    for tool in (RUN_CLANG_TIDY, CLANG_TIDY):
        if not shutil.which(tool):
            print(f"tidy: {tool} not found (scripts/install-deps installs it)", file=sys.stderr)
            return 1
    started = time.monotonic()
    runs = [(build, database_sources(build, source))]
    if args.bench_build:
        bench_build = os.path.abspath(args.bench_build)
        configure_bench(source, bench_build, args.cmake, args.cmake_options)
        runs.append((bench_build, database_sources(bench_build, source, only_under="bench")))
        if not runs[-1][1]:
            print(f"tidy: no benchmark in the compile commands of {bench_build}", file=sys.stderr)
            return 1
    if not runs[0][1]:
        print(f"tidy: no source of {source} in {build}/compile_commands.json", file=sys.stderr)
        return 1

    failed = False
    diagnostics = set()
    checked = 0
    for database, names in runs:
        status, output = run_tidy(database, names, args.jobs)
        sys.stdout.write(output)
        failed = failed or status != 0
        diagnostics.update(DIAGNOSTIC.findall(output))
        checked += len(names)
    seconds = time.monotonic() - started
    if failed or diagnostics:
        print(f"tidy: {len(diagnostics)} diagnostics in {checked} files ({seconds:.0f} s):", file=sys.stderr)
        for path, line, column, kind, message in sorted(diagnostics):
            print(f"  {os.path.relpath(path, source)}:{line}:{column}: {kind}: {message}", file=sys.stderr)
        if not diagnostics:
            print("  clang-tidy failed without a diagnostic; its output is above", file=sys.stderr)
        return 1
    print(f"tidy: nothing to say about {checked} files ({seconds:.0f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
