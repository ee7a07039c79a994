#!/usr/bin/env python3
"""Checks every line of a file as one run's JSON record and prints a summary
line per record: status exit_status stage code control_file #diagnostics
outputs(joined by |) sample_sizes. Exits 1 naming the first fault."""
import json
import sys

FIELDS = {"status", "exit_status", "stage", "code", "message", "control_file",
          "diagnostics", "outputs", "sample_sizes"}


def fail(n, why):
    print(f"record {n}: {why}")
    sys.exit(1)


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    if not data.endswith(b"\n"):
        fail(0, "standard output does not end with a line feed")
    for n, raw in enumerate(data.decode("utf-8").split("\n")[:-1], 1):
        r = json.loads(raw)
        if not isinstance(r, dict) or set(r) != FIELDS:
            fail(n, f"fields {sorted(r)}")
        ok = r["status"] == "ok"
        if r["status"] not in ("ok", "error"):
            fail(n, "status")
        if r["exit_status"] != (0 if ok else 1):
            fail(n, "exit_status")
        if ok:
            if r["stage"] is not None or r["code"] is not None or r["message"] is not None:
                fail(n, "a success with a stage, code or message")
        else:
            if r["stage"] not in ("options", "control", "simulation", "internal"):
                fail(n, "stage")
            if r["code"] is not None and not (isinstance(r["code"], int) and r["code"] > 0):
                fail(n, "code")
            if not isinstance(r["message"], str) or not r["message"]:
                fail(n, "message")
        if r["control_file"] is not None and not isinstance(r["control_file"], str):
            fail(n, "control_file")
        for d in r["diagnostics"]:
            if set(d) != {"file", "line", "severity", "message"}:
                fail(n, f"diagnostic fields {sorted(d)}")
            if d["file"] is not None and not isinstance(d["file"], str):
                fail(n, "diagnostic file")
            if d["line"] is not None and not (isinstance(d["line"], int) and d["line"] > 0):
                fail(n, "diagnostic line")
            if d["severity"] not in ("error", "warning") or not isinstance(d["message"], str):
                fail(n, "diagnostic severity or message")
        if not all(isinstance(o, str) for o in r["outputs"]):
            fail(n, "outputs")
        s = r["sample_sizes"]
        if s is not None and not (isinstance(s, list) and len(s) == 2 and all(isinstance(v, int) for v in s)):
            fail(n, "sample_sizes")
        print(r["status"], r["exit_status"], r["stage"], r["code"], r["control_file"], len(r["diagnostics"]),
              "|".join(r["outputs"]) or "-", "x".join(map(str, s)) if s else "-")


main()
