#!/usr/bin/env python3
"""check-deps.py: fails naming every command that the project's scripts run
and that no package of tools/install-deps.sh provides.

Commands are read from the shell scripts (words in command position), the
Python scripts (the first word of a subprocess call) and the C++ sources that
start programs (std::system, QProcess). Each command is looked up on this
machine: a command found nowhere, or provided by a package that is neither in
install-deps.sh, nor pulled in by one of its packages, nor part of every
Debian system (Essential or Priority: required), is reported.

Usage: tools/check-deps.py [--list]   (--list prints command -> package)
"""
import os
import re
import shlex
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT_DIRS = ["tools", "tests", "bench", "fuzz", "packaging", ".ci"]

SHELL_WORDS = set("""
if then else elif fi for while until do done case esac in function select time
! { } [[ ]] [ test echo printf read cd pwd exit return set unset export local
shift trap eval exec source . : true false wait kill type command hash break
continue declare typeset readonly let ulimit umask getopts alias jobs fg bg
mapfile readarray builtin pushd popd dirs shopt caller disown enable help
history logout suspend times
""".split())

# Words before a command that run the word after them.
PREFIXES = {"exec", "command", "nice", "ionice", "timeout", "env", "xargs",
            "sudo", "nohup", "stdbuf", "time", "!", "then", "do", "else",
            "elif", "if", "while", "until", "xvfb-run", "setsid", "chroot"}


def project_files(exts):
    for top in SCRIPT_DIRS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = [d for d in dirnames if not d.startswith("build")]
            for name in filenames:
                if name.endswith(exts) or (exts == (".sh",) and name == "run" and top == ".ci"):
                    yield os.path.join(dirpath, name)


def strip_heredocs(text):
    """Drops here-document bodies: they are data for a command, not commands."""
    out, lines, i = [], text.split("\n"), 0
    while i < len(lines):
        line = lines[i]
        out.append(line)
        m = re.search(r"<<-?\s*['\"]?(\w+)['\"]?", line)
        i += 1
        if m:
            end = m.group(1)
            while i < len(lines) and lines[i].strip() != end:
                i += 1
            i += 1
    return "\n".join(out)


def unquote(text):
    """The script's text with every quoted string replaced by Q and comments
    dropped, keeping the commands of $(...) inside double quotes."""
    out, i, n = [], 0, len(text)
    in_double = 0  # depth of $( ) inside double quotes that we are in
    stack = []     # what each open $( was inside: True for double quotes
    while i < n:
        c = text[i]
        if c == "\\" and i + 1 < n:
            out.append(" " if text[i + 1] == "\n" else "_")
            i += 2
            continue
        if c == "'":
            j = text.find("'", i + 1)
            i = n if j < 0 else j + 1
            out.append("Q")
            continue
        if c == "#" and (i == 0 or text[i - 1] in " \t\n;(|&"):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("$((", i):
            depth, j = 0, i + 1
            while j < n:
                depth += {"(": 1, ")": -1}.get(text[j], 0)
                j += 1
                if depth == 0:
                    break
            out.append("Q")
            i = j
            continue
        if text.startswith("$(", i):
            stack.append(False)
            out.append(" ; ")
            i += 2
            continue
        if c == ")" and stack:
            stack.pop()
            out.append(" ; $")  # what the substitution gives is a word, not a command
            i += 1
            continue
        if c == '"':
            # A double-quoted string: its text is data, its $( ) are commands.
            j = i + 1
            while j < n and text[j] != '"':
                if text[j] == "\\":
                    j += 2
                    continue
                if text.startswith("$((", j):
                    j += 3
                    continue
                if text.startswith("$(", j):
                    depth, k = 1, j + 2
                    while k < n and depth:
                        depth += {"(": 1, ")": -1}.get(text[k], 0)
                        k += 1
                    out.append(" ; " + unquote(text[j + 2:k - 1]) + " ; ")
                    j = k
                    continue
                j += 1
            out.append("Q")
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def shell_functions(paths):
    """The functions the scripts define; the libraries they source count too."""
    functions = set()
    for path in paths:
        text = open(path, encoding="utf-8", errors="replace").read()
        functions.update(re.findall(r"^\s*(?:function\s+)?([\w-]+)\s*\(\)", text, re.M))
    return functions


def shell_commands(path, functions):
    text = strip_heredocs(open(path, encoding="utf-8", errors="replace").read())
    found = set()
    for line in unquote(text).split("\n"):
        # A case pattern ("word)") starts the line; it is not a command.
        line = re.sub(r"^\s*\(?[\w*|.?\-Q\[\]]+\)", " ", line)
        line = re.sub(r"\b\w+=\([^)]*\)", " ", line)  # array assignments hold words
        for piece in re.split(r";;|\|\||&&|[|;&`(){}]", line):
            words = piece.split()
            if len(words) > 2 and words[0] == "command" and words[1] == "-v":
                words = words[2:]  # "command -v X" asks for X: X is run too
            while words and (re.match(r"^\w+=", words[0]) or words[0] in PREFIXES
                             or re.match(r"^\d+(\.\d+)?[smh]?$", words[0])
                             or words[0].startswith(("<", ">", "2>", "1>"))):
                if words[0] in PREFIXES and words[0] not in SHELL_WORDS:
                    found.add(words[0])
                words = words[1:]
            if not words:
                continue
            word = words[0]
            if (word in SHELL_WORDS or word == "Q" or word.startswith("-") or word in functions or "$" in word or "/" in word
                    or not re.match(r"^[A-Za-z][\w.+-]*$", word)):
                continue
            found.add(word)
    return found


def python_commands(path):
    text = open(path, encoding="utf-8").read()
    return set(re.findall(r"(?:subprocess\.\w+|check_output|check_call|run)\(\s*\[\s*[\"']([\w.+-]+)[\"']", text))


def cxx_commands():
    found = set()
    for top in ["src", "tests", "bench", "tools"]:
        for dirpath, _, filenames in os.walk(os.path.join(ROOT, top)):
            for name in filenames:
                if not name.endswith((".cpp", ".h")):
                    continue
                text = open(os.path.join(dirpath, name), encoding="utf-8", errors="replace").read()
                found.update(re.findall(r"std::system\(\s*\"([\w.+-]+)", text))
                found.update(re.findall(r"\.start\(\s*QStringLiteral\(\"([\w.+-]+)\"", text))
                found.update(re.findall(r"std::string\s+command\s*=\s*\"([\w.+-]+) ", text))
    return found


def listed_packages():
    text = open(os.path.join(ROOT, "tools", "install-deps.sh")).read()
    packages = set()
    for body in re.findall(r"^[A-Z_]+=\"([^\"]*)\"", text, re.M):
        packages.update(body.replace("\\\n", " ").split())
    return packages


def package_closure(packages):
    """The packages and everything they depend on (not their recommendations)."""
    out = subprocess.run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                          "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances",
                          *sorted(packages)], capture_output=True, text=True).stdout
    closure = set(packages)
    for line in out.split("\n"):
        m = re.match(r"^\s*(?:\|)?(?:Pre)?Depends:\s*<?([\w.+-]+)", line)
        if m:
            closure.add(m.group(1))
        elif line and not line.startswith(" "):
            closure.add(line.strip().strip("<>"))
    return {p.split(":")[0] for p in closure}


def base_packages():
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Essential} ${Priority}\n"],
                         capture_output=True, text=True).stdout
    base = set()
    for line in out.split("\n"):
        parts = line.split()
        if len(parts) == 3 and (parts[1] == "yes" or parts[2] == "required"):
            base.add(parts[0])
    return base


# Only the system's own folders: a program put in /usr/local by hand is exactly
# what a fresh machine lacks.
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


def package_of(command):
    path = shutil.which(command, path=SYSTEM_PATH)
    if not path:
        return None
    candidates = {path, os.path.realpath(path)}
    for p in list(candidates):
        candidates.add(re.sub(r"^/usr(/s?bin/)", r"\1", p))
        candidates.add(re.sub(r"^/(s?bin/)", r"/usr/\1", p))
    for candidate in candidates:
        r = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if r.returncode == 0:
            return r.stdout.split(":")[0].split(",")[0].strip()
        # Alternatives (/etc/alternatives/...) name a link, not a file of a package.
    target = os.path.realpath(path)
    r = subprocess.run(["dpkg-query", "-S", target], capture_output=True, text=True)
    return r.stdout.split(":")[0].strip() if r.returncode == 0 else "?"


def main():
    commands = {}
    scripts = list(project_files((".sh",)))
    functions = shell_functions(scripts)
    for path in scripts:
        for c in shell_commands(path, functions):
            commands.setdefault(c, os.path.relpath(path, ROOT))
    for path in project_files((".py",)):
        for c in python_commands(path):
            commands.setdefault(c, os.path.relpath(path, ROOT))
    for c in cxx_commands():
        commands.setdefault(c, "C++ sources")
    for c in ["cmake", "ninja", "ccache", "g++", "clang++", "pkg-config"]:
        commands.setdefault(c, "tools/build.sh and CMake")

    allowed = package_closure(listed_packages()) | base_packages()
    problems = []
    for command in sorted(commands):
        package = package_of(command)
        if "--list" in sys.argv:
            print(f"{command:24} {package or '-':24} {commands[command]}")
        if package is None:
            problems.append(f"{command} (run by {commands[command]}): no such command here, and no package of install-deps.sh provides it")
        elif package not in allowed:
            problems.append(f"{command} (run by {commands[command]}): package {package} is not installed by tools/install-deps.sh")
    for p in problems:
        print("check-deps: " + p, file=sys.stderr)
    if not problems:
        print(f"check-deps: {len(commands)} commands, every one provided by install-deps.sh's packages")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
