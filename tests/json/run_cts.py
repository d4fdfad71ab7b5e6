#!/usr/bin/env python3
"""Runs halvo-query over the JSONPath Compliance Test Suite (RFC 9535).

Each case's selector is run on its document (given on standard input): a case marked
invalid_selector wants exit status 2; any other wants status 0 and the nodelist printed equal
to its result, or to one of its results where the suite allows several orders; with --paths
the same against result_paths / results_paths. Exit status 0 when every case passes, 1 when
some fail (each is listed), 77 (skipped, for CTest) when the suite's file is not there.
"""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

SKIP = 77


def run(program, args, document):
    p = subprocess.run([program, *args], input=document, capture_output=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def query_args(selector, scratch):
    """The query as an argument, or through a file where it holds a NUL, which no argument
    can carry (the program drops only a line ending at the file's end, which no such selector
    of the suite has)."""
    if "\0" not in selector:
        return ["--", selector]
    path = os.path.join(scratch, f"query-{abs(hash(selector))}")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(selector)
    return ["--from-file", path]


def check(program, case, scratch):
    """Returns None when the case passes, otherwise why not."""
    selector = case["selector"]
    query = query_args(selector, scratch)
    document = json.dumps(case.get("document"), ensure_ascii=True).encode()
    if case.get("invalid_selector"):
        status, out, err = run(program, query, b"null")
        if status != 2:
            return f"wanted exit status 2 (invalid), got {status}: {out!r} {err!r}"
        return None
    wanted = [case["result"]] if "result" in case else case["results"]
    status, out, err = run(program, query, document)
    if status != 0:
        return f"exit status {status}: {err.decode(errors='replace').strip()}"
    got = json.loads(out)
    if got not in wanted:
        return f"got {got!r}, wanted {' or '.join(map(repr, wanted))}"
    paths = [case["result_paths"]] if "result_paths" in case else case.get("results_paths")
    if paths is not None:
        status, out, err = run(program, ["--paths", *query], document)
        if status != 0:
            return f"--paths: exit status {status}: {err.decode(errors='replace').strip()}"
        got = json.loads(out)
        if got not in paths:
            return f"--paths: got {got!r}, wanted {' or '.join(map(repr, paths))}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the halvo-query program")
    parser.add_argument("--cts", required=True, help="the suite's cts.json")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    options = parser.parse_args()
    if not os.path.isfile(options.cts):
        print(f"skipped: no compliance test suite at {options.cts}")
        return SKIP
    with open(options.cts, encoding="utf-8") as f:
        cases = json.load(f)["tests"]
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(
        max_workers=options.jobs
    ) as pool:
        outcomes = list(pool.map(lambda c: check(options.program, c, scratch), cases))
    failed = 0
    for case, why in zip(cases, outcomes):
        if why is not None:
            failed += 1
            print(f"FAIL {case['name']}: selector {case['selector']!r}: {why}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
