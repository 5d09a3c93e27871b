#!/usr/bin/env python3
"""Runs every example of the README in order, as a reader would from the source folder after make build, and
compares what each prints (standard output and standard error, in order) with the lines shown under it.

An example is a line starting "$ " in a ``` block; the lines after it, up to the next "$ " line or the block's
end, are what it prints. The commands run in a copy of the examples folder with build/bin pointing at the built
programs, so the source folder is left alone.

usage: readme_examples.py README.md BIN_FOLDER EXAMPLES_FOLDER [--print]
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    readme, bin_folder, examples_folder = sys.argv[1:4]
    printing = "--print" in sys.argv[4:]
    cases = []
    inside = False
    current = None
    for number, line in enumerate(open(readme, encoding="utf-8").read().split("\n"), 1):
        if line.startswith("```"):
            inside = not inside
            current = None
            continue
        if not inside:
            continue
        if line.startswith("$ "):
            current = (number, line[2:], [])
            cases.append(current)
        elif current is not None:
            current[2].append(line)
    if not cases:
        print("no examples found in " + readme)
        return 1

    failures = 0
    with tempfile.TemporaryDirectory(prefix="tessoval-readme-") as work:
        shutil.copytree(examples_folder, os.path.join(work, "examples"))
        os.makedirs(os.path.join(work, "build"))
        os.symlink(os.path.abspath(bin_folder), os.path.join(work, "build", "bin"))
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8")
        environment.setdefault("XDG_RUNTIME_DIR", work)
        for number, command, expected in cases:
            run = subprocess.run(["bash", "-c", command], cwd=work, env=environment, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=300)
            printed = run.stdout.decode("utf-8", "replace").split("\n")
            if printed and printed[-1] == "":
                printed.pop()
            if printing:
                print("$ " + command)
                print("\n".join(printed))
                continue
            if run.returncode != 0 or printed != expected:
                failures += 1
                print("README.md:%d: $ %s\n  exit code %d\n  printed:\n    %s\n  shown:\n    %s"
                      % (number, command, run.returncode, "\n    ".join(printed), "\n    ".join(expected)))
    if not printing:
        print("%d examples run, %d differ from the README" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
