#!/usr/bin/env python3
"""Runs what the docs show, so that the next change that makes a doc wrong fails a test.

- Every command line `panelhost ...` (with or without a build path) in an indented or fenced block
  of README.md and docs/*.md: run against this build in a scratch folder. `serve` lines start the
  server on a free port, must still run after a moment and stop cleanly on SIGINT. Synopsis lines
  (FILE, MODULE, [options]) are skipped.
- The console session (`$ ... console` followed by commands and answers): the answers must match.
- Every concrete `{"cmd": ...}` example in inline code: answered with "ok": true by a fresh
  console of the default panel (templates with placeholders such as T or N are not JSON and are
  skipped; the few that need another state are listed below with the reason).
- Every scenario file named in the docs exists and passes.
- Every option of an option table (| `--name VALUE` |) is in the --help of panelhost or its
  sub-commands, as written; no --help names a value twice (CLI11's SOURCE:SOURCE).

Usage: docs_commands.py PANELHOST SOURCE_DIR
"""
import json
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

PANELHOST, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
DOCS = [os.path.join(SOURCE, "README.md")] + sorted(
    os.path.join(SOURCE, "docs", f) for f in os.listdir(os.path.join(SOURCE, "docs")) if f.endswith(".md"))

# Examples that are right but need a state a fresh default panel does not have: the commands that
# set it up, or None to skip the example with the reason.
NEEDS_STATE = {
    '{"cmd":"replay"': (None, "acts on a recorded flight (--source replay:FILE); replay tests run it"),
    '{"cmd":"state","instance":"Q4D"': (['{"cmd":"window","id":10101,"shown":true}'],
                                        "the flight computer's window is hidden at start"),
}

failures = []
ran = 0


def fail(where, what):
    failures.append(f"{where}: {what}")


def code_lines(text):
    """(line number, text) of indented (4+ spaces) and fenced code lines."""
    fenced = False
    for n, line in enumerate(text.split("\n"), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced or re.match(r"^( {4,}|\t)", line):
            yield n, line.strip()


def command_line(line):
    """The panelhost command of a code line, or None."""
    line = re.sub(r"^\$ ", "", line)
    line = re.sub(r"\s+#.*$", "", line)
    m = re.match(r"^(?:build/[a-z-]+/host/)?panelhost(\s.*)?$", line)
    return m.group(1).strip() if m and m.group(1) else None if not m else ""


def is_synopsis(args):
    return re.search(r"\[options\]|\.\.\.|\b(FILE|MODULE|ID|NAME|ROOT)\b|\[--", args) is not None


def run(args, stdin="", cwd=None, timeout=120):
    try:
        return subprocess.run([PANELHOST] + args, input=stdin, capture_output=True, text=True,
                              cwd=cwd, timeout=timeout)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(args, -1, "", f"no end within {timeout} s")


def check_serve(where, args, scratch):
    # A free port, and a FlightGear link on a free port too: other runs may hold the defaults.
    args = [a for a in args]
    if "--port" in args:
        args[args.index("--port") + 1] = "0"
    else:
        args += ["--port", "0"]
    if "flightgear" in args:
        args = ["--fg-in", "127.0.0.1:0"] + args
    if "--root" not in args:
        args = ["--root", os.path.join(scratch, "root")] + args
    p = subprocess.Popen([PANELHOST] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, cwd=scratch)
    time.sleep(1.5)
    if p.poll() is not None:
        out, err = p.communicate()
        return fail(where, f"serve ended at once ({p.returncode}): {err.strip()[:300]}")
    p.send_signal(signal.SIGINT)
    try:
        out, err = p.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        p.kill()
        return fail(where, "serve did not stop on SIGINT")
    if p.returncode != 0:
        fail(where, f"serve stopped with status {p.returncode}: {err.strip()[:300]}")


def check_command(where, args_text, following, scratch):
    global ran
    args_text = args_text.replace("~/", scratch + "/").replace("/tmp/sim", os.path.join(scratch, "sim"))
    args = shlex.split(args_text)
    ran += 1
    if "serve" in args:
        return check_serve(where, args, scratch)
    if "console" in args:
        # The session that follows: commands, each followed by the answer the doc shows.
        inputs = [l for l in following if l.startswith('{"cmd"')]
        result = run(args, "\n".join(inputs) + "\n", cwd=scratch)
        answers = result.stdout.strip().split("\n")
        expected = [l for l in following if not l.startswith('{"cmd"')]
        if result.returncode != 0 or len(answers) != len(inputs):
            return fail(where, f"console: status {result.returncode}, {result.stderr.strip()[:300]}")
        for command, shown, answer in zip(inputs, expected, answers):
            if json.loads(shown) != json.loads(answer):
                fail(where, f"{command} is answered {answer}, the doc shows {shown}")
        return
    if "render" in args and "--out" in args:
        out = args.index("--out") + 1
        args[out] = os.path.join(scratch, os.path.basename(args[out]))
    # `> FILE`: the output goes to FILE in the scratch folder, where the lines after it find it.
    into = None
    if ">" in args:
        into = os.path.join(scratch, os.path.basename(args[args.index(">") + 1]))
        args = args[:args.index(">")]
    # Paths in the docs are relative to the source folder; anything else runs in the scratch one.
    result = run(args, cwd=SOURCE if "run" in args else scratch)
    if result.returncode != 0:
        fail(where, f"exit status {result.returncode}: {result.stderr.strip()[:300]}")
    elif into:
        with open(into, "w") as f:
            f.write(result.stdout)


def check_blocks(path, text, scratch):
    lines = list(code_lines(text))
    for i, (n, line) in enumerate(lines):
        args = command_line(line)
        if args is None:
            continue
        where = f"{os.path.relpath(path, SOURCE)}:{n}"
        if is_synopsis(args) or args == "":
            continue
        # The lines of the same block that follow (a console session's commands and answers).
        following = []
        for m, later in lines[i + 1:]:
            if m != n + 1 + len(following) or command_line(later) is not None:
                break
            following.append(later)
        check_command(where, args, following, scratch)


def check_examples(path, text):
    global ran
    for m in re.finditer(r"`(\{\"cmd\":[^`]*\})`", text):
        example = re.sub(r"\s+", " ", m.group(1))
        try:
            command = json.loads(example)
        except ValueError:
            continue  # a template: T, N, ID... stand for values
        where = f"{os.path.relpath(path, SOURCE)}:{text.count(chr(10), 0, m.start()) + 1}"
        if command.get("cmd") == "render" and "scale" in command:
            # Drawn at scale 1: the flight computer at 16 takes 40 s in a debug build, and the
            # render tests check the scales.
            command["scale"] = 1
        compact = json.dumps(command, separators=(",", ":"))
        before = []
        for prefix, (setup, _) in NEEDS_STATE.items():
            if compact.startswith(prefix):
                before = setup
        if before is None:
            continue
        ran += 1
        with tempfile.TemporaryDirectory(prefix="docs-example-") as root:
            result = run(["--root", root, "console"], "\n".join(before + [compact]) + "\n")
        answer = json.loads(result.stdout.strip().split("\n")[-1]) if result.stdout.strip() else {}
        if not answer.get("ok"):
            fail(where, f"{example} is answered {result.stdout.strip()[:300]}")


def check_scenarios(path, text):
    global ran
    for name in sorted(set(re.findall(r"tests/[\w/.-]+\.scn", text))):
        where = f"{os.path.relpath(path, SOURCE)}: {name}"
        if not os.path.exists(os.path.join(SOURCE, name)):
            fail(where, "no such scenario file")
            continue
        ran += 1
        result = run(["run", name], cwd=SOURCE)
        if result.returncode != 0:
            fail(where, f"does not pass: {result.stdout.strip()[:300]}")


def check_options(texts):
    global ran
    helps = ""
    for sub in ([], ["serve"], ["render"], ["run"], ["console"], ["inspect"]):
        result = run(sub + ["--help"])
        helps += result.stdout
        for doubled in re.findall(r"--[a-z-]+ (\S+):\1\b", result.stdout):
            fail(f"panelhost {' '.join(sub)} --help", f"names a value twice: {doubled}:{doubled}")
    for path, text in texts:
        for m in re.finditer(r"^\| `(--[a-z-]+)( [^`]+)?`", text, re.M):
            ran += 1
            # A value in capitals names the value as --help does; a lower-case one is a literal
            # (`--source flightgear`) and only the option's name is looked for.
            shown = m.group(1) + (m.group(2) or "")
            wanted = shown if m.group(2) is None or m.group(2) != m.group(2).lower() else m.group(1)
            if not re.search(r"^\s+" + re.escape(wanted) + r"(\s|$)", helps, re.M):
                n = text.count("\n", 0, m.start()) + 1
                fail(f"{os.path.relpath(path, SOURCE)}:{n}", f"{shown} is not in any --help")


def main():
    texts = [(p, open(p, encoding="utf-8").read()) for p in DOCS]
    with tempfile.TemporaryDirectory(prefix="docs-commands-") as scratch:
        for path, text in texts:
            check_blocks(path, text, scratch)
            check_examples(path, text)
            check_scenarios(path, text)
        check_options(texts)
    for f in failures:
        print(f)
    print(f"{ran} doc commands and examples run, {len(failures)} wrong")
    return 1 if failures else 0


sys.exit(main())
