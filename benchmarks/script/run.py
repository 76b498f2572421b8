#!/usr/bin/env python3
"""Times the script interpreter against Lua 5.4 on the same workloads and
prints each time ratio (script / Lua). Not a test: run it by hand after a
release build.

    benchmarks/script/run.py [path/to/kvscript]   (default build/tools/kvscript/kvscript)

Each program is run five times; the least processor time (user and system, of
the whole process, start-up included on both sides) counts, which a busy
machine disturbs less than wall time.

The "net" ratio takes off each side's time for an empty program (empty.cs /
empty.lua, also best of five), which leaves the time the interpreters spend
on the workload itself.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WORKLOADS = [
    ("fib", "recursive fib(27)"),
    ("loop", "10,000,000-step integer loop"),
    ("strings", "100,000-piece string"),
    ("appends", "200,000 appends of a number and a comma"),
    ("methods", "1,000,000 method calls"),
    ("fields", "field reads and writes, 1,000 objects"),
    ("switch", "switch$ over strings, 1,000,000 steps"),
]


def best_time(command):
    best = None
    output = ""
    for _ in range(5):
        proc = subprocess.Popen(command, cwd=HERE, stdout=subprocess.PIPE, text=True)
        out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        if status != 0:
            raise RuntimeError(f"{command} failed")
        elapsed = usage.ru_utime + usage.ru_stime
        output = out.strip().splitlines()[-1] if out.strip() else ""
        best = elapsed if best is None else min(best, elapsed)
    return best, output


def main():
    runner = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "kvscript", "kvscript")
    script_empty, _ = best_time([runner, "empty.cs"])
    lua_empty, _ = best_time(["lua5.4", "empty.lua"])
    print(f"start-up: script {script_empty:.3f} s, lua {lua_empty:.3f} s")
    print(f"{'workload':40} {'script s':>9} {'lua s':>9} {'ratio':>7} {'net':>7}  results")
    for name, label in WORKLOADS:
        script_time, script_out = best_time([runner, name + ".cs"])
        lua_time, lua_out = best_time(["lua5.4", name + ".lua"])
        net = max(script_time - script_empty, 0.0) / max(lua_time - lua_empty, 1e-6)
        print(f"{label:40} {script_time:9.3f} {lua_time:9.3f} {script_time / lua_time:7.2f} {net:7.2f}"
              f"  {script_out} / {lua_out}")


if __name__ == "__main__":
    main()
