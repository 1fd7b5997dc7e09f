#!/usr/bin/env python3
"""The recursion check's self-test: a fixture with a function calling itself and one recursing through a
virtual call is compiled with GCC's call graph; the check fails naming each while the table lacks its row,
fails on a row that matches no recursion, and passes once the rows are there; a margin below the stack
bound fails it; a row for one build is stale, or missing, only in that build's check, as is a size for
one build; a function a build may inline away need not be there, but a row needs one that must. A second fixture nests a list's search in each level of a chain of parts: a call row that
takes one level of the search from there brings the bound under a margin it passes without, and a call
row that names no call into a recursion fails. A third joins a walk of large levels and one of small levels
in one recursion: with each part's levels priced at that part's own level its bound stays under a margin
it passes when every level is priced at the costliest, and a part naming no function of it fails."""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WALK = "recursion a list's walk\nbound structure 8 the fixture's lists are short\nfunction Walk(Node const*)\n"
FRAME = "recursion a frame's area\nbound depth 4 Frame's maker\nfunction Frame::Area() const\n"
STALE = "recursion gone\nbound door Gone\nfunction Gone(...)\n"
SEEK = "recursion a list's seek\nbound structure 8 the fixture's lists are short\nfunction Seek(Node const*, Part const*)\n"
CHAIN = ("recursion a chain of parts\nbound depth 4 the chain's maker\nfunction Chain::Span() const\n"
         "function Seek(Node const*, Part const*)\n")
SHOWN = "recursion a shown item's load\nbound depth 40 the fixture's maker\nfunction ...::Load(int) const\n"
CLIPS = "part 38 Clip::Load(int) const\n"
ONCE = "call Chain::Span() const -> Seek(...)\nlevels 1 a part seeks down its own list, which calls back no part\n"


def compile_fixture(compiler, name, objects):
    subprocess.run([compiler, "-std=c++17", "-O0", "-fPIC", "-fcallgraph-info=su", "-c",
                    os.path.join(HERE, "fixture", name), "-o", os.path.join(objects, name + ".o")], check=True)


def deepest(output):
    line = [l for l in output.split("\n") if "the deepest native path" in l]
    return int(line[0].split()[4]) if line else None


def run(objects, table_text, margin=None, build=None):
    table = os.path.join(objects, "table.txt")
    with open(table, "w") as f:
        f.write(table_text)
    command = [sys.executable, os.path.join(HERE, "recursions.py"), "--objects", objects, "--source", HERE,
               "--table", table]
    if margin is not None:
        header = os.path.join(objects, "Margin.h")
        with open(header, "w") as f:
            f.write("constexpr std::size_t NativeStackMargin = std::size_t(%d) << 0;\n"
                    "constexpr std::size_t LuaCallLevel = 0;\n" % margin)
        command += ["--margin", header, "--enforce-margin"]
    if build:
        command += ["--build", build]
    done = subprocess.run(command, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compiler", default="g++")
    args = parser.parse_args()
    failures = []

    def expect(what, ok, output):
        if not ok:
            failures.append("%s\n%s" % (what, output))

    def expect_cases(objects, cases):
        for case in cases:
            table, margin, passes, texts = case[:4]
            build = case[4] if len(case) > 4 else None
            status, output = run(objects, table, margin, build)
            what = "table %r, margin %r, build %r" % (table.split("\n")[0::4], margin, build)
            expect(what + ": " + ("passes" if passes else "fails"), (status == 0) == passes, output)
            for text in texts:
                expect(what + ": says " + text, text in output, output)

    with tempfile.TemporaryDirectory() as objects:
        compile_fixture(args.compiler, "Recursions.cpp", objects)
        cases = [
            # table, margin, passes, texts the output must hold
            ("", None, False, ["function Walk(Node const*)", "function Frame::Area() const"]),
            (WALK, None, False, ["function Frame::Area() const"]),
            (FRAME, None, False, ["function Walk(Node const*)"]),
            (WALK + "\n" + FRAME, None, True, ["2 recursions, 2 rows"]),
            (WALK + "\n" + FRAME + "\n" + STALE, None, False, ["row 'gone' matches no recursion"]),
            # A large one named by some of its functions and its size: the size must hold.
            (WALK + "\n" + FRAME.replace("function", "size 1\nfunction"), None, True, ["2 rows"]),
            (WALK + "\n" + FRAME.replace("function", "size 2\nfunction"), None, False, ["Frame::Area"]),
            (WALK + "\n" + FRAME, 1 << 20, True, ["the bound:"]),
            (WALK + "\n" + FRAME, 64, False, ["the native stack bound passes the margin"]),
            # A row for one build only: stale only in that build's check, and no row for another build.
            (WALK + "\n" + FRAME + "\n" + STALE + "build release\n", None, True, ["2 recursions, 2 rows"]),
            (WALK + "\n" + FRAME + "\n" + STALE + "build release\n", None, False, ["row 'gone' matches no"],
             "release"),
            (WALK + "\n" + FRAME + "build release\n", None, False, ["function Frame::Area() const"]),
            (WALK + "\n" + FRAME + "build release\n", None, True, ["2 rows"], "release"),
            (WALK + "\n" + FRAME + "build debug\n", None, False, ["a build is one of"]),
            # A size of one build's own, and a function a build may inline away.
            (WALK + "\n" + FRAME.replace("function", "size 2 release\nfunction"), None, True, ["2 rows"]),
            (WALK + "\n" + FRAME.replace("function", "size 2 release\nfunction"), None, False, ["Frame::Area"],
             "release"),
            (WALK + "\n" + FRAME + "inlinable Frame::Gone() const\n", None, True, ["2 rows"]),
            # A row needs a function it must hold.
            (WALK + "\n" + FRAME.replace("function", "inlinable"), None, False, ["needs a bound, where it holds"]),
        ]
        expect_cases(objects, cases)
        # The walk's bound counts its levels: 8 levels of Walk's frame at least.
        status, output = run(objects, WALK + "\n" + FRAME, 1 << 20)
        line = [l for l in output.split("\n") if "the deepest native path" in l]
        expect("the bound counts the walk's levels", line and int(line[0].split()[4]) >= 8 * 16, output)

    with tempfile.TemporaryDirectory() as objects:
        compile_fixture(args.compiler, "Levels.cpp", objects)
        rows = SEEK + "\n" + CHAIN
        status, output = run(objects, rows, 1 << 30)
        nested = deepest(output)
        expect("the chain's rows pass", status == 0 and nested, output)
        status, output = run(objects, rows + "\n" + ONCE, 1 << 30)
        once = deepest(output)
        expect("the call row passes and is counted", status == 0 and "1 call rows" in output and once, output)
        if nested and once:
            # The search is still counted once along the path, but no more in each level of the chain.
            expect("the call row takes the search out of each level", 8 * 16 <= once < nested, output)
            cases = [
                # table, margin, passes, texts the output must hold
                (rows, nested, False, ["the native stack bound passes the margin"]),
                (rows + "\n" + ONCE, nested, True, ["the bound:"]),
                (rows + "\n" + ONCE.replace("Chain::Span", "Chain::Gone"), nested, False,
                 ["matches no call into a recursion"]),
                # A call that enters no recursion is no call row's.
                (rows + "\n" + ONCE.replace("Seek(...)", "Length(...)").replace("Chain::Span() const", "..."),
                 nested, False, ["matches no call into a recursion"]),
                (rows + "\n" + ONCE.replace("levels 1 a part", "levels a part"), nested, False,
                 ["needs its levels and why"]),
            ]
            expect_cases(objects, cases)

    with tempfile.TemporaryDirectory() as objects:
        compile_fixture(args.compiler, "Parts.cpp", objects)
        # 40 levels of a panel's 4 KiB are over the margin; 2 of them and 38 of a clip's few bytes are not.
        margin = 40 * 1024
        cases = [
            # table, margin, passes, texts the output must hold
            (SHOWN, margin, False, ["the native stack bound passes the margin"]),
            (SHOWN + CLIPS, margin, True, ["38 levels x", "the bound:"]),
            # A part naming a function the recursion lacks.
            (SHOWN + CLIPS.replace("Clip::", "Gone::"), 1 << 30, False, ["part 'Gone::Load(int) const' names no"]),
            (SHOWN + "part 41 Clip::Load(int) const\n", 1 << 30, False, ["its parts take more levels"]),
            (SHOWN + "part Clip::Load(int) const\n", 1 << 30, False, ["a part needs its levels"]),
        ]
        expect_cases(objects, cases)

    for f in failures:
        print("FAILED: " + f)
    print("%d cases failed" % len(failures) if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
