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
on the workload itself. The peak memory of each side (kB, of its best run)
follows. The "compile" row compiles a generated 1,000,000-line script
(kvscript --compile against Lua's load of the same lines), written to a
temporary folder.
"""
import os
import resource
import subprocess
import sys
import tempfile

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
    ("sort", "insertion sort of 10,000 array elements"),
    ("objects", "10,000 objects with 4 fields, 20 passes"),
    ("numbers", "1,000,000 numbers appended to an array"),
    ("churn", "1,000,000 objects made and deleted"),
]
COMPILE_LINES = 1000000


def best_time(command):
    """Least processor time of five runs, the last output line, and the peak
    memory (kB) of the best run, read by /usr/bin/time: a child forked from
    this script would report this script's own size as its least."""
    best = None
    output = ""
    memory = 0
    child_time()
    for _ in range(5):
        proc = subprocess.Popen(["/usr/bin/time", "-f", "peak %M"] + command, cwd=HERE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        out, err = proc.communicate()
        if proc.returncode != 0:
            raise RuntimeError(f"{command} failed")
        peak = [int(line.split()[1]) for line in err.splitlines() if line.startswith("peak ")]
        output = out.strip().splitlines()[-1] if out.strip() else ""
        elapsed = child_time()
        if best is None or elapsed < best:
            best, memory = elapsed, peak[-1] if peak else 0
    return best, output, memory


_last_children = [0.0]


def child_time():
    """Processor time of the children waited for since the last call."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    total = usage.ru_utime + usage.ru_stime
    elapsed = total - _last_children[0]
    _last_children[0] = total
    return elapsed


def write_compile_sources(folder):
    script = os.path.join(folder, "big.cs")
    lua = os.path.join(folder, "big.lua")
    with open(script, "w") as out:
        for i in range(COMPILE_LINES):
            out.write(f"$v{i % 1000} = $v{(i + 1) % 1000} * {i} + {i % 7};\n")
    with open(lua, "w") as out:
        for i in range(COMPILE_LINES):
            out.write(f"v{i % 1000} = v{(i + 1) % 1000} * {i} + {i % 7}\n")
    loader = os.path.join(folder, "load.lua")
    with open(loader, "w") as out:
        out.write("local f = io.open(arg[1]):read('a')\nassert(load(f))\nprint('compiled')\n")
    return script, lua, loader


def row(label, script, lua, script_empty, lua_empty):
    script_time, script_out, script_mem = script
    lua_time, lua_out, lua_mem = lua
    net = max(script_time - script_empty, 0.0) / max(lua_time - lua_empty, 1e-6)
    print(f"{label:40} {script_time:9.3f} {lua_time:9.3f} {script_time / lua_time:7.2f} {net:7.2f}"
          f" {script_mem:9d} {lua_mem:9d}  {script_out} / {lua_out}")


def main():
    # The programs run from this folder: a path given from elsewhere is made whole first.
    default = os.path.join(ROOT, "build", "tools", "kvscript", "kvscript")
    runner = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else default
    script_empty, _, _ = best_time([runner, "empty.cs"])
    lua_empty, _, _ = best_time(["lua5.4", "empty.lua"])
    print(f"start-up: script {script_empty:.3f} s, lua {lua_empty:.3f} s")
    print(f"{'workload':40} {'script s':>9} {'lua s':>9} {'ratio':>7} {'net':>7} {'script kB':>9} {'lua kB':>9}"
          "  results")
    for name, label in WORKLOADS:
        row(label, best_time([runner, name + ".cs"]), best_time(["lua5.4", name + ".lua"]), script_empty,
            lua_empty)
    with tempfile.TemporaryDirectory() as folder:
        script, lua, loader = write_compile_sources(folder)
        row("compile 1,000,000 lines", best_time([runner, "--compile", os.path.join(folder, "big.dso"), script]),
            best_time(["lua5.4", loader, lua]), script_empty, lua_empty)


if __name__ == "__main__":
    main()
