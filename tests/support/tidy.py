#!/usr/bin/env python3
"""tidy.py SOURCE_DIR BUILD_DIR

clang-tidy (with the repository's .clang-tidy) over every source of SOURCE_DIR that the build
in BUILD_DIR compiles, a process per core (at most TIDY_JOBS, where that is set); fails if it
finds anything in any of them.

A file that clang-tidy passed is not checked again while nothing it is checked from has
changed: clang-tidy's version, .clang-tidy, the file's compile commands and the file as the
compiler's preprocessor gives it (every header it includes, with their paths, in place). That
is all clang-tidy reads, so its verdict would be the same. A pass is kept as an empty file,
named by the digest of those, in BUILD_DIR/tidy-passed/; a finding is never kept, so a file
with one is checked every time. A new build folder checks every file.
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys


def main():
    source, build = (os.path.realpath(path) for path in sys.argv[1:3])
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
        entries = json.load(commands)
    # Only what this platform compiles: the Windows console is compiled on Windows. A file
    # compiled twice (a program's main in its tests, renamed) is checked under both commands.
    commands_of = {}
    for entry in entries:
        if entry["file"].startswith(source + os.sep):
            commands_of.setdefault(entry["file"], []).append(entry)
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True,
                             check=True).stdout
    with open(os.path.join(source, ".clang-tidy"), encoding="utf-8") as config:
        settings = config.read()
    passed = os.path.join(build, "tidy-passed")
    os.makedirs(passed, exist_ok=True)

    def words_of(entry):
        return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])

    # The entry's command with -E in place of -c and -o: the translation unit clang-tidy reads.
    def preprocessed(entry):
        words, skip = [], False
        for word in words_of(entry):
            if skip or word == "-c":
                skip = False
                continue
            if word == "-o":
                skip = True
                continue
            words.append(word)
        words.insert(1, "-E")
        run = subprocess.run(words, cwd=entry["directory"], capture_output=True, check=False)
        return run.stdout if run.returncode == 0 else None

    def check(file):
        digest = hashlib.sha256((version + settings).encode())
        known = True
        for entry in commands_of[file]:
            digest.update(" ".join(words_of(entry)).encode() + b"\0")
            text = preprocessed(entry)
            known = known and text is not None
            digest.update(text or b"")
        mark = os.path.join(passed, digest.hexdigest())
        if known and os.path.exists(mark):
            return file, 0, "", "passed before, unchanged since"
        run = subprocess.run(["clang-tidy", "--quiet", "-p", build, file], capture_output=True,
                             text=True, check=False)
        if run.returncode == 0 and known:
            with open(mark, "w", encoding="utf-8"):
                pass
        return file, run.returncode, run.stdout + run.stderr, ""

    jobs = len(os.sched_getaffinity(0))
    jobs = min(jobs, int(os.environ.get("TIDY_JOBS") or jobs))
    print(f"tidy: {len(commands_of)} files, {jobs} at a time", flush=True)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        # Each file is named as it is done, so a long run is seen to go on.
        done = [pool.submit(check, file) for file in sorted(commands_of)]
        for future in concurrent.futures.as_completed(done):
            file, status, output, note = future.result()
            name = os.path.relpath(file, source)
            if status != 0:
                failed.append(name)
                print(output, end="", flush=True)
            else:
                print(f"tidy: {name}" + (f" ({note})" if note else ""), flush=True)
    if failed:
        print(f"tidy: findings in {', '.join(failed)}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
