#!/usr/bin/env python3
"""Lists every recursion of the engine from GCC's call graph and checks it against a table.

GCC writes one call-graph file per unit with -fcallgraph-info=su (X.cpp.ci beside X.cpp.o): the functions
the unit defines with their frame sizes, and their calls. A call through a vtable or a pointer shows as
__indirect_call with the place in the source where the call names its callee; every function of that name
that may sit in a vtable (every override) is taken as a target, so the graph has more edges than the
program, never fewer. Each strongly connected component that loops is a recursion; each must have a row in
the table naming its bound. A recursion with no row fails, as does a row matching no recursion.

From the rows comes the native stack bound: a recursion with a depth limit costs its deepest level (every
frame of the component, once) times the limit, one with a door at each level or a bound in the structure
costs its level times the few levels it may take between two doors, and the walks that may nest add up. A
call row says a call takes fewer levels of the recursion it enters than its bound (a search asked for one
level); past its first level, a recursion's level starts where an indirect call lands. A row joining
recursions of other bounds may name its parts: each part's levels cost that part's deepest level (from
where its functions start), its first level and the levels no part names the row's costliest. The bound
must stay under the margin in MemorySafety.h.

One table serves the sanitized tests' build (CI's) and a Release build: a row that only one build's graph
has says so (build <name>), and is neither matched nor stale in the other's check (--build). A Release
build inlines: a delete inlined from another function no longer tells the type it deletes, so it is
resolved through the sanitized build's graph (--uninlined).
"""

import argparse
import collections
import functools
import glob
import os
import re
import subprocess
import sys
import time

NODE = re.compile(r'^node: \{ title: "([^"]*)" label: "((?:[^"\\]|\\.)*)"(.*)\}$')
EDGE = re.compile(r'^edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"(?: label: "([^"]*)")? \}$')
FRAME = re.compile(r'(\d+) bytes \(([a-z,]+)\)')
INDIRECT = "__indirect_call"
THUNK = re.compile(r"^(?:non-)?virtual thunk to ")
DELETING = re.compile(r"(?<=[0-9A-Za-z_])D0(?=[EI])")


class Function:
    __slots__ = ("id", "label", "frame", "dynamic", "defined", "virtual", "name", "file")

    def __init__(self, fid):
        self.id = fid
        self.label = ""
        self.frame = 0
        self.dynamic = False
        self.defined = False
        self.virtual = False
        self.name = ""
        self.file = ""


def local_symbol(mangled):
    """Whether a symbol has internal linkage, so that each unit's copy is a function of its own."""
    return mangled.startswith(("_ZL", "_ZZL")) or "_GLOBAL__N_" in mangled or not mangled.startswith("_Z")


# Constructors and destructors come in variants that alias each other (C1/C2, D1/D2): one node each.
VARIANT = re.compile(r"(?<=[0-9A-Za-z_])([CD])[12](?=[EI])")


@functools.lru_cache(maxsize=None)
def node_id(title):
    unit, sep, mangled = title.rpartition(":")
    if not sep:
        mangled = title
    # A position-independent unit calls its own public functions through a local alias of each.
    if mangled.endswith(".localalias"):
        mangled = mangled[: -len(".localalias")]
    mangled = VARIANT.sub(r"\1*", mangled)
    return title.rpartition(":")[0] + ":" + mangled if sep and local_symbol(mangled) else mangled


def read_graph(files):
    functions = {}
    calls = collections.defaultdict(set)  # caller -> {(callee, place)}
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("edge:"):
                    # edge: { sourcename: "a" targetname: "b" label: "place" }
                    parts = line.split('"')
                    target = parts[3]
                    if target.startswith(("__asan", "__ubsan", "__sanitizer")):
                        continue
                    target = INDIRECT if target == INDIRECT else node_id(target)
                    calls[node_id(parts[1])].add((target, parts[5] if len(parts) > 6 else ""))
                elif line.startswith("node:"):
                    m = NODE.match(line.rstrip("\n"))
                    if not m or m.group(1) == INDIRECT or m.group(1).startswith(("__asan", "__ubsan")):
                        continue
                    fid = node_id(m.group(1))
                    fn = functions.get(fid) or functions.setdefault(fid, Function(fid))
                    frame = FRAME.search(m.group(2))
                    if frame:
                        fn.defined = True
                        fn.frame = max(fn.frame, int(frame.group(1)))
                        fn.dynamic = fn.dynamic or "dynamic" in frame.group(2) and "bounded" not in frame.group(2)
                    lines = m.group(2).split("\\n")
                    label = lines[0]
                    if not fn.label or frame:
                        fn.label = label
                    if frame and len(lines) > 1:
                        fn.file = lines[1].rsplit(":", 2)[0]
                    # A label GCC cut short (it drops what comes before a "...") may hide a "virtual", and a
                    # template's member is labelled without it: a deleting destructor (D0) is virtual.
                    if label.startswith("virtual ") or not re.match(r"^[\w~]", label) or "(" not in label \
                            or DELETING.search(m.group(1)):
                        fn.virtual = True
    return functions, calls


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
    return dict(zip(names, out.stdout.split("\n")))


@functools.lru_cache(maxsize=None)
def member_name(demangled):
    """The unqualified name of a demangled function: "a::B::Update(int) const" gives "Update", a
    destructor gives "~"."""
    s = demangled
    # Drop the parameter list: the last balanced (...) that is followed only by qualifiers.
    depth = 0
    end = len(s)
    for i in range(len(s) - 1, -1, -1):
        c = s[i]
        if c == ")":
            depth += 1
        elif c == "(":
            depth -= 1
            if depth == 0:
                end = i
                break
    s = s[:end]
    # Drop template arguments at the end of the name.
    if s.endswith(">") and not s.endswith("operator>") and not s.endswith("operator>>"):
        depth = 0
        for i in range(len(s) - 1, -1, -1):
            if s[i] == ">":
                depth += 1
            elif s[i] == "<":
                depth -= 1
                if depth == 0:
                    s = s[:i]
                    break
    depth = 0
    start = 0
    for i, c in enumerate(s):
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif c == ":" and depth == 0 and i + 1 < len(s) and s[i + 1] == ":":
            start = i + 2
    name = s[start:].strip()
    if name.startswith("~"):
        return "~"
    if name.startswith("{lambda"):
        return "{lambda}"
    return name.split(" ")[-1] if not name.startswith("operator") else name


class Sources:
    """The engine's source lines, found from the paths GCC wrote (relative through a compiler cache, or
    from another checkout): the part from src/ on is read below the given root."""

    def __init__(self, root):
        self.root = root
        self.files = {}

    def path(self, name):
        i = name.rfind("src/")
        if i >= 0 and (i == 0 or name[i - 1] == "/"):
            local = os.path.join(self.root, name[i:])
            if os.path.exists(local):
                return local
        return name if os.path.isabs(name) and os.path.exists(name) else os.path.join(self.root, name)

    def line(self, name, number):
        lines = self.files.get(name)
        if lines is None:
            try:
                with open(self.path(name), encoding="utf-8", errors="replace") as f:
                    lines = f.read().split("\n")
            except OSError:
                lines = []
            self.files[name] = lines
        return lines[number - 1] if 0 < number <= len(lines) else None


IDENT = re.compile(r"[A-Za-z_~][A-Za-z_0-9]*$")


def callee_name(sources, place):
    """The name the source gives the callee of an indirect call at file:line:col: the name just before
    the column (a member call points at its "("), or "~" for a delete."""
    m = re.match(r"^(.*):(\d+):(\d+)$", place)
    if not m:
        return None
    text = sources.line(m.group(1), int(m.group(2)))
    if text is None:
        return None
    col = int(m.group(3)) - 1
    before = text[:col].rstrip()
    ident = IDENT.search(before)
    if ident and ident.group(0) == "delete":
        return "~"
    if ident and ident.group(0).startswith("~"):
        return "~"
    # "p->~T()" and "(*f)(...)": look at the name itself.
    at = re.match(r"[A-Za-z_~][A-Za-z_0-9]*", text[col:])
    if at and at.group(0) == "delete":
        return "~"
    if before.endswith(">") or before.endswith(")"):
        # A template member call (x->Get<T>(...)) or a call of a call's result: the name before it.
        inner = re.search(r"([A-Za-z_][A-Za-z_0-9]*)\s*(?:<[^()]*>)?\s*\($", text[:col] + "(")
        return inner.group(1) if inner else None
    return ident.group(0) if ident else None


def without_parameters(name):
    """A demangled name up to its parameter list, whose "(" is the first outside template arguments
    ("B<(E)2>::~B()" gives "B<(E)2>::~B")."""
    depth = 0
    for i, c in enumerate(name):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0 and not name[:i].endswith("operator"):
            return name[:i]
    return name


@functools.lru_cache(maxsize=None)
def class_of(name):
    """The class a demangled member's name belongs to: "a::B<int>::~B()" gives "a::B<int>"."""
    depth = 0
    cut = -1
    head = without_parameters(name)
    for i, c in enumerate(head):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == ":" and depth == 0 and head[i + 1: i + 2] == ":":
            cut = i
    return head[:cut] if cut > 0 else ""


@functools.lru_cache(maxsize=None)
def bare(cls):
    """A class's name without its namespaces or template arguments."""
    depth = 0
    out = ""
    for c in cls:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0:
            out += c
    return out.rpartition("::")[2]


class Destructors:
    """Which virtual destructors a delete of a pointer to a class may reach: those of the classes built on
    it. A class's destructor calls its bases' (and its members') directly, so those calls give every
    class built on another, and some more (a class holding one as a member): more is safe."""

    def __init__(self, functions, calls, virtual):
        self.all = set(virtual)
        self.by_class = collections.defaultdict(set)
        for f in virtual:
            self.by_class[bare(class_of(functions[f].name))].add(f)
        above = collections.defaultdict(set)  # a class -> the classes whose destructors call its own
        for caller, out in calls.items():
            fn = functions.get(caller)
            if not fn or member_name(fn.name) != "~":
                continue
            for callee, _ in out:
                g = functions.get(callee)
                if g and member_name(g.name) == "~":
                    above[bare(class_of(g.name))].add(bare(class_of(fn.name)))
        self.above = above
        self.memo = {}

    def reaching(self, cls):
        """The destructors a delete of a pointer to cls may reach. A class named by the compiler's own
        signatures (SIGNED) is a class: where neither it nor anything built on it has a destructor in the
        graph, it reaches none of them."""
        if not cls:
            return self.all
        signed = cls.startswith(SIGNED)
        cls = cls[len(SIGNED):] if signed else cls
        if signed and cls not in self.by_class and cls not in self.above:
            return set()
        if cls not in self.memo:
            seen = {cls}
            work = [cls]
            while work:
                for c in self.above.get(work.pop(), ()):
                    if c not in seen:
                        seen.add(c)
                        work.append(c)
            found = set()
            for c in seen:
                found |= self.by_class.get(c, set())
            # A class whose destructor is in the graph only as called by those built on it (a library's
            # own, std::thread::_State) reaches theirs; a name read from the text that is neither (an
            # alias): every one.
            self.memo[cls] = found if cls in self.by_class or cls in self.above else self.all
        return self.memo[cls]


# Marks a class named by a demangled signature, not read from the source text.
SIGNED = "="
TEMPLATE_PARAMETER = re.compile(r"^_?[A-Z][A-Za-z]{0,3}$")

POINTER = r"([A-Za-z_][A-Za-z_0-9]*)\s*(?:<[^;()]*>)?\s*(?:const\s*)?\*\s*(?:const\s+)?"


def template_argument(name):
    """The first template argument of a function's or a class's own name: "f<a::B>(void*)" gives "a::B"."""
    head = without_parameters(name)
    if not head.endswith(">"):
        return ""
    depth = 0
    for i in range(len(head) - 1, -1, -1):
        if head[i] == ">":
            depth += 1
        elif head[i] == "<":
            depth -= 1
            if depth == 0:
                inner = head[i + 1: -1]
                level = 0
                for j, c in enumerate(inner):
                    level += c == "<"
                    level -= c == ">"
                    if c == "," and level == 0:
                        return inner[:j].strip()
                return inner.strip()
    return ""


def enclosing_class(sources, path, number):
    """The class whose body holds line number of path, as far as its indentation tells: the nearest
    "class X" or "struct X" above it standing further left; "" where none does."""
    text = sources.line(path, number) or ""
    indent = len(text) - len(text.lstrip())
    for n in range(number - 1, 0, -1):
        line = sources.line(path, n) or ""
        m = re.match(r"(\s*)(?:template\s*<.*>\s*)?(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)(?!\s*;)", line)
        if m and len(m.group(1)) < indent:
            return m.group(2)
    return ""


def deleted_type(sources, place, caller, known=()):
    """The class a delete at file:line:col deletes, by its static type, as far as the text tells it:
    "delete this" in a member (or in a class of another file, inlined into the caller), a cast (of a
    template's argument: the caller's), a pointer parameter of the caller, a template's argument, or the
    declaration of the name deleted in the caller's file or its header; "" where none does. A type that is
    no class in known (a template's parameter) gives way to the caller's own."""
    m = re.match(r"^(.*):(\d+):(\d+)$", place)
    if not m or caller is None:
        return ""
    path, number, col = m.group(1), int(m.group(2)), int(m.group(3)) - 1
    text = sources.line(path, number) or ""
    # The place is the delete's operand, or the delete itself.
    operand = re.sub(r"^delete\b\s*(?:\[\s*\]\s*)?", "", text[col:])
    word = re.match(r"[A-Za-z_][A-Za-z_0-9]*", operand)
    cast = re.match(r"(?:static_cast|reinterpret_cast)<\s*(?:const\s+)?([\w:]+)\s*\*", operand)
    # A template's parameter (T, _Tp, _Ptr) stands for the caller's template argument: the function's own
    # (DestroyAs<X>, __shared_count<X*>), else its class's (default_delete<X>, _Sp_counted_ptr<X*>).
    argument = template_argument(caller.name) or template_argument(class_of(caller.name))
    argument = bare(re.sub(r"\bconst\b|[*&\s]", "", argument)) if argument else ""
    # An explicit destructor call ("p->~T()"): the place is its "(" or its name.
    explicit = re.search(r"~\s*([A-Za-z_]\w*)\s*$", text[:col]) or re.match(r"~\s*([A-Za-z_]\w*)", operand)
    if explicit:
        found = explicit.group(1)
        return SIGNED + argument if found not in known and argument else found
    if cast:
        found = bare(cast.group(1))
        return SIGNED + argument if found not in known and argument else found
    if word and word.group(0) == "this":
        if caller.file and path != caller.file:
            return enclosing_class(sources, path, number) or SIGNED + bare(class_of(caller.name))
        return SIGNED + bare(class_of(caller.name))
    # A template that deletes its argument: default_delete<T>, _Sp_counted_ptr<T*>, a T* parameter.
    params = caller.name[caller.name.find("(") + 1: caller.name.rfind(")")] if "(" in caller.name else ""
    ptrs = re.findall(r"([\w:]+(?:<[^()]*?>)?)\s*\*", params)
    if len(ptrs) == 1 and not word:
        return SIGNED + bare(ptrs[0])
    if word:
        name = word.group(0)
        # The declaration of the name, in the caller's file or in the header beside it.
        stem, _, _ = sources.path(path).rpartition(".")
        for candidate in (path, stem + ".h"):
            lines = sources.files.get(candidate)
            if lines is None:
                sources.line(candidate, 1)
                lines = sources.files.get(candidate) or []
            for line in lines:
                d = re.search(POINTER + r"\b" + re.escape(name) + r"\b", line)
                if d and d.group(1) not in ("return", "delete", "const"):
                    found = bare(d.group(1))
                    if found in known:
                        return found
                    # Declared as a template's parameter (T, _Tp, _Up): the instance's own type.
                    parameter = TEMPLATE_PARAMETER.match(found)
                    if len(ptrs) == 1:
                        return (SIGNED if parameter else "") + bare(ptrs[0])
                    return SIGNED + argument if argument and parameter else argument or found
        if len(ptrs) == 1:
            return bare(ptrs[0])
    return SIGNED + argument if argument else ""


def build(functions, calls, sources, uninlined=None):
    """The call graph with every indirect call resolved ({caller: {callee}}), the graph of direct calls
    alone, and the indirect calls that name no function (calls through a data pointer: the engine's
    kernels and callbacks). A delete inlined from another function is resolved through uninlined (an
    Uninlined) when given. Each delete's targets are kept in build.deletes: {(caller, place): targets}."""
    real = {f.id: re.sub(r"([CD])\*", r"\g<1>1", f.id.rpartition(":")[2]) for f in functions.values()}
    shown = demangle(sorted(set(real.values())))
    by_member = collections.defaultdict(list)
    for fn in functions.values():
        # An optimizer's copy of a function (.isra, .constprop, .part) is named as the function.
        fn.name = re.sub(r" \[clone [^\]]*\]", "", shown.get(real[fn.id], fn.id))
        if fn.defined and fn.virtual:
            by_member[member_name(fn.name)].append(fn.id)
    # A std::function's call reaches one of its handlers' _M_invoke.
    invokers = [f.id for f in functions.values() if f.defined and member_name(f.name) == "_M_invoke"]
    destructors = Destructors(functions, calls, by_member["~"])
    build.destructors = destructors
    # A build that inlines loses the calls between destructors that tell which class is built on which:
    # the other build's tell it, for the destructors this build has.
    hierarchy = uninlined.destructors if uninlined else destructors
    own = (lambda found: {f for f in found if f in functions and functions[f].defined}) if uninlined else None
    graph = {}
    direct = {}
    unnamed = []
    for caller, out in calls.items():
        targets = set()
        for callee, place in out:
            if callee != INDIRECT:
                targets.add(callee)
                continue
            name = callee_name(sources, place)
            if name == "_M_invoker":
                targets.update(invokers)
            elif name == "~":
                found = uninlined.deletes(caller, place) if uninlined else None
                if found is None:
                    found = hierarchy.reaching(
                        deleted_type(sources, place, functions.get(caller), hierarchy.by_class))
                    found = own(found) if own else found
                build.deletes[(caller, place)] = found
                targets.update(found)
            elif name in by_member:
                targets.update(by_member[name])
            else:
                unnamed.append((place, name))
        graph[caller] = targets
        direct[caller] = {callee for callee, _ in out if callee != INDIRECT}
    return graph, direct, unnamed


build.deletes = {}

# An optimizer's copy of a function keeps its name with a suffix.
CLONE = re.compile(r"(?:\.(?:constprop|isra|part|cold|localalias)(?:\.\d+)?)+$")
HEADER = re.compile(r"\.(?:h|hh|hpp|tcc|inl)$|/include/c\+\+/[^.]*$")


class Uninlined:
    """A build that inlines (Release) loses the type a delete names where the delete was inlined from
    another function: a unique_ptr's, a shared pointer's or an intrusive pointer's release inside the
    function that holds the pointer. Such a delete is resolved through a build of the same code that
    inlines nothing (the sanitized tests' build, -O0): it reaches the destructors the same delete reaches
    there in the functions the caller may have inlined, which are its own and those of headers and of its
    own file that it calls directly, and theirs. A caller that build lacks is resolved by the text."""

    def __init__(self, folder, sources):
        files, _ = unit_files(folder)
        self.functions, calls = read_graph(files)
        build.deletes = {}
        _, self.direct, _ = build(self.functions, calls, sources)
        self.destructors = build.destructors
        self.places = collections.defaultdict(set)  # (function, place) of the other build -> targets
        for (caller, place), targets in build.deletes.items():
            self.places[(caller, place)] |= targets
        build.deletes = {}
        self.closure = {}
        self.own_functions = None

    def inlinable(self, caller, callee):
        g = self.functions.get(callee)
        f = self.functions.get(caller)
        return g is not None and g.file and (HEADER.search(g.file) or f is not None and g.file == f.file)

    def reach(self, caller):
        if caller not in self.closure:
            seen = {caller}
            work = [caller]
            while work:
                f = work.pop()
                for g in self.direct.get(f, ()):
                    if g not in seen and self.inlinable(caller, g):
                        seen.add(g)
                        work.append(g)
            self.closure[caller] = seen
        return self.closure[caller]

    def deletes(self, caller, place):
        """The targets of a delete at place in caller, or None where the text decides: a caller the other
        build lacks, or one whose inlined functions make no delete there."""
        unit, sep, mangled = caller.rpartition(":")
        key = unit + sep + CLONE.sub("", mangled)
        if key not in self.functions:
            return None
        found = set()
        hit = False
        for f in self.reach(key):
            targets = self.places.get((f, place))
            if targets is not None:
                hit = True
                found |= targets
        if not hit:
            return None
        return {t for t in found if t in self.own_functions and self.own_functions[t].defined}


def components(graph):
    """Tarjan's strongly connected components, without recursion, callees' before their callers'."""
    index = {}
    low = {}
    on = set()
    stack = []
    found = []
    counter = 0
    for root in list(graph):
        if root in index:
            continue
        work = [(root, iter(graph.get(root, ())))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on.add(root)
        while work:
            v, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter
                    counter += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(graph.get(w, ()))))
                    advanced = True
                    break
                if w in on:
                    low[v] = min(low[v], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                part = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    part.append(w)
                    if w == v:
                        break
                found.append(sorted(part))
    return found


def loops(graph, part):
    return len(part) > 1 or part[0] in graph.get(part[0], ())


# The table: rows separated by blank lines; '#' starts a comment line.
#   recursion <the row's name>
#   bound door <where>                   a door at each level (the native stack check)
#   bound depth <N> <where>              a depth limit and where it is enforced
#   bound structure <N> <why>            the structure itself holds it within N levels
#   function <demangled name>            one line per function; "..." stands for any text
#   size <n>                             a large recursion: named by some of its functions and its size
#   levels <n> <why>                     the levels it takes, where it joins recursions of other bounds
#   part <n> <function> [| <function>]   n of those levels are one recursion's of its own, starting at the
#                                        functions named: each priced at that part's deepest level, the
#                                        levels no part names at the row's costliest
# or a call into a recursion that takes fewer levels from its caller than the recursion's own bound:
#   call <caller> -> <callee>            one or more calls, each side a demangled name, "..." as above
#   levels <n> <why>                     the levels the callee's recursion takes from there, and why
# Such a call is counted at that many levels of the callee's recursion wherever it is made, also inside
# each level of a recursion around it; a call row that matches no call into a recursion fails.
#   build <name>                         the one build whose graph has the row (sanitized or release)
#   size <n> <build>                     that build's size, where inlining changes it
#   inlinable <demangled name>           a function a build may inline away: named, but not required
# A row matches every recursion whose functions are all named by its lines, each function line naming one
# or more (with a size: each line naming one, and that many functions). A thunk is named as the function
# it enters.
class Row:
    def __init__(self, where):
        self.where = where
        self.name = ""
        self.kind = ""
        self.depth = 0
        self.place = ""
        self.functions = []
        self.patterns = []
        self.size = 0
        self.levels = 0
        self.parts = []  # [(levels, [patterns], text)]
        self.callee = None  # a call row: its caller's pattern is patterns[0]
        self.build = ""  # the one build whose graph has it; empty: every build's
        self.sizes = {}  # a build's own size, where inlining changes it
        self.optional = []  # functions a build may inline away

    def matches(self, names, build):
        size = self.sizes.get(build, self.size)
        # A thunk (a base's entry into an override) is named as the function it enters.
        names = [THUNK.sub("", n) for n in names]
        if size:
            # A large one named by some of its functions and its size.
            return len(names) == size and all(any(p.fullmatch(n) for n in names) for p in self.patterns)
        hit = [False] * len(self.patterns)
        for n in names:
            found = any(p.fullmatch(n) for p in self.optional)
            for i, p in enumerate(self.patterns):
                if p.fullmatch(n):
                    hit[i] = found = True
            if not found:
                return False
        return all(hit)


def pattern(text):
    return re.compile(".*".join(re.escape(piece) for piece in text.split("...")), re.S)


def read_table(path):
    rows = []
    row = None
    errors = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                row = None
                continue
            key, _, rest = line.partition(" ")
            rest = rest.strip()
            if key == "recursion":
                row = Row("%s:%d" % (os.path.basename(path), number))
                row.name = rest
                rows.append(row)
                continue
            if key == "call":
                caller, arrow, callee = rest.partition(" -> ")
                row = Row("%s:%d" % (os.path.basename(path), number))
                row.name = rest
                row.kind = "call"
                rows.append(row)
                if not arrow or not caller.strip() or not callee.strip():
                    errors.append("%s:%d: a call row names <caller> -> <callee>" % (path, number))
                    continue
                row.functions = [caller.strip(), callee.strip()]
                row.patterns = [pattern(caller.strip())]
                row.callee = pattern(callee.strip())
                continue
            if row is None:
                errors.append("%s:%d: a line outside a row" % (path, number))
                continue
            if key == "bound":
                kind, _, what = rest.partition(" ")
                row.kind = kind
                if kind == "door":
                    row.place = what
                elif kind in ("depth", "structure"):
                    number_text, _, row.place = what.partition(" ")
                    if not number_text.isdigit():
                        errors.append("%s:%d: a bound needs its number of levels" % (path, number))
                    else:
                        row.depth = int(number_text)
                else:
                    errors.append("%s:%d: a bound is door, depth or structure" % (path, number))
            elif key == "levels" and rest.split(" ")[0].isdigit():
                row.levels = int(rest.split(" ")[0])
                row.place = rest.partition(" ")[2].strip() if row.kind == "call" else row.place
            elif key == "size" and rest.partition(" ")[0].isdigit() and rest.partition(" ")[2] in BUILDS + ("",):
                count, _, build = rest.partition(" ")
                if build:
                    row.sizes[build] = int(count)
                else:
                    row.size = int(count)
            elif key == "inlinable":
                row.functions.append(rest)
                row.optional.append(pattern(rest))
            elif key == "build":
                if rest in BUILDS:
                    row.build = rest
                else:
                    errors.append("%s:%d: a build is one of %s" % (path, number, ", ".join(BUILDS)))
            elif key == "part":
                count, _, names = rest.partition(" ")
                names = [n.strip() for n in names.split(" | ") if n.strip()]
                if not count.isdigit() or not names:
                    errors.append("%s:%d: a part needs its levels and its functions" % (path, number))
                else:
                    row.parts.append((int(count), [pattern(n) for n in names], names))
            elif key == "function":
                row.functions.append(rest)
                row.patterns.append(pattern(rest))
            else:
                errors.append("%s:%d: unknown line %r" % (path, number, key))
    for r in rows:
        if r.kind == "call" and (not r.levels or not r.place):
            errors.append("%s: call %r needs its levels and why" % (r.where, r.name))
        elif not r.kind or not r.place or not r.patterns:
            errors.append("%s: recursion %r needs a bound, where it holds, and its functions" % (r.where, r.name))
        elif r.parts and sum(n for n, _, _ in r.parts) > (r.levels or r.depth or DOOR_LEVELS):
            errors.append("%s: recursion %r: its parts take more levels than it has" % (r.where, r.name))
    return rows, errors


# The builds a table serves: a row may be for one of them only ("build <name>").
BUILDS = ("sanitized", "release")

LUA_LEVELS = 225  # Lua's nested C calls, 200, and 25 more inside an error handler

# Levels of a walk with a door that one stretch between two doors holds: the one it passed the door at and
# the one that refuses.
DOOR_LEVELS = 2


def limited_calls(functions, graph, recursions, rows):
    """The calls the call rows name, each into a recursion: {(caller, callee): row}; and the rows that
    name none."""
    looping = set()
    for part in recursions:
        looping.update(part)
    name = lambda f: functions[f].name if f in functions else f
    limited = {}
    stale = []
    for r in rows:
        if r.kind != "call":
            continue
        found = 0
        for caller, callees in graph.items():
            if not r.patterns[0].fullmatch(name(caller)):
                continue
            for callee in callees:
                if callee in looping and r.callee.fullmatch(name(callee)):
                    limited[(caller, callee)] = r
                    found += 1
        if not found:
            stale.append(r)
    return limited, stale


def check(functions, recursions, rows, build="sanitized"):
    """Matches each recursion to its row: ([(row, part)], messages, failed)."""
    messages = []
    failed = False
    matches = []
    used = set()
    rows = [r for r in rows if r.kind != "call"]
    for part in recursions:
        names = [functions[f].name if f in functions else f for f in part]
        found = [r for r in rows if r.matches(names, build)]
        if not found:
            failed = True
            messages.append("a recursion with no row in the table:")
            messages.append("recursion ?")
            messages.append("bound ?")
            messages += ["function " + n for n in sorted(names)]
            messages.append("")
            continue
        if len(found) > 1:
            failed = True
            messages.append("rows %s all match one recursion (%s)" % (
                ", ".join(r.name for r in found), names[0]))
        used.add(id(found[0]))
        matches.append((found[0], part))
    for r in rows:
        if id(r) not in used:
            failed = True
            messages.append("%s: row %r matches no recursion of this build: the code changed; drop or "
                            "update the row" % (r.where, r.name))
    return matches, messages, failed


def check_calls(functions, graph, recursions, rows):
    """The calls the call rows name ({(caller, callee): row}), messages, failed."""
    limited, stale = limited_calls(functions, graph, recursions, rows)
    messages = ["%s: call row %r matches no call into a recursion of this build: the code changed; drop or "
                "update the row" % (r.where, r.name) for r in stale]
    return limited, messages, bool(stale)


def unnamed_parts(costs, matches):
    """A message for each part of a row that names no function of its recursion."""
    return ["%s: row %r: part %r names no function of its recursion: the code changed; update the part" % (
        r.where, r.name, " | ".join(text)) for r, p in matches for n, c, text in costs.part_levels(p) if c is None]


def recursions_of(graph, direct):
    """The recursions to list: each loop of direct calls, and each loop through indirect calls (its
    inner loops of direct calls listed on their own). Callees' before their callers'."""
    inner = [p for p in components(direct) if loops(direct, p)]
    known = {frozenset(p) for p in inner}
    outer = [p for p in components(graph) if loops(graph, p) and frozenset(p) not in known]
    return inner, outer


class Costs:
    """What a recursion costs on the stack: its level times its levels (a door: two levels)."""

    def __init__(self, functions, direct, inner, matches, limited=None):
        self.functions = functions
        self.direct = direct
        self.limited = limited or {}
        self.row = {frozenset(p): r for r, p in matches}
        self.inner_of = {}
        self.inner = {frozenset(p) for p in inner}
        self._levels = {}
        self._loop_levels = {}
        self._longest = {}  # a loop -> {function: the longest path of direct calls from it, inside the loop}
        for p in inner:
            for f in p:
                self.inner_of[f] = p

    def frame(self, f):
        return self.functions[f].frame if f in self.functions else 0

    def levels(self, part):
        r = self.row.get(frozenset(part))
        if r is None:
            return 1
        if r.levels:
            return r.levels
        return DOOR_LEVELS if r.kind == "door" else r.depth

    def level(self, part):
        """One level of a loop of direct calls takes each of its functions once at most; one of a loop
        through indirect calls, the longest path of direct calls inside it (its inner loops at their
        whole cost), which an indirect call then closes."""
        key = frozenset(part)
        if key in self._levels:
            return self._levels[key]
        part = sorted(part)
        loop_cost = None
        if key in self.inner or len(part) == 1:
            cost = sum(self.frame(f) for f in part)
        else:
            members = set(part)
            # The direct calls inside the loop, inner loops taken as one node each.
            node = {f: frozenset(self.inner_of[f]) if f in self.inner_of else frozenset([f]) for f in part}
            weight = {}
            # An inner loop a part of the row names is that part's, and one the row itself describes (an
            # optimizer's copy of the function calling itself) is the row's: its levels are among the
            # row's, so a level of the row takes one of its levels, not all of them.
            row = self.row.get(key)
            named = [p for _, patterns, _ in (row.parts if row else []) for p in patterns]
            name = lambda g: self.functions[g].name if g in self.functions else g
            for f in part:
                n = node[f]
                if n not in weight:
                    looped = len(n) > 1 or f in self.direct.get(f, ())
                    if looped and (row is not None and self.row.get(n) is row or
                                   any(p.fullmatch(name(g)) for g in n for p in named)):
                        weight[n] = self.level(sorted(n))
                    else:
                        weight[n] = self.whole(sorted(n)) if looped else self.frame(f)
            edges = collections.defaultdict(set)
            entered = {}  # a call row's callee node, entered for its levels: its variant node
            for f in part:
                for g in self.direct.get(f, ()):
                    if g in members and node[g] != node[f]:
                        r = self.limited.get((f, g))
                        if r is None or len(node[g]) == 1 and g not in self.direct.get(g, ()):
                            edges[node[f]].add(node[g])
                            continue
                        variant = (node[g], r.levels)
                        if variant not in entered:
                            entered[variant] = self.level(sorted(node[g])) * min(r.levels,
                                                                                 self.levels(sorted(node[g])))
                        edges[node[f]].add(variant)
            for variant, cost in entered.items():
                weight[variant] = cost
                edges[variant] = edges[variant[0]]
            longest = {}
            order = list(weight)
            # Longest path in a DAG, without recursion: repeat until settled, callees first.
            state = {}
            for start in order:
                if start in longest:
                    continue
                stack = [start]
                while stack:
                    n = stack[-1]
                    if n in longest:
                        stack.pop()
                        continue
                    pending = [m for m in edges[n] if m not in longest]
                    if pending and state.get(n) != "open":
                        state[n] = "open"
                        stack.extend(pending)
                        continue
                    longest[n] = weight[n] + max((longest.get(m, 0) for m in edges[n]), default=0)
                    stack.pop()
            cost = max(longest.values(), default=0)
            # Past its first level, each level starts where an indirect call lands: a virtual function or
            # a std::function's handler. The first may start anywhere the loop is called from outside.
            starts = {node[f] for f in part if self.entered(f)}
            loop_cost = max((longest[n] for n in starts), default=cost)
            self._longest[key] = {f: longest[node[f]] for f in part}
        self._levels[key] = cost
        self._loop_levels[key] = cost if loop_cost is None else loop_cost
        return cost

    def entered(self, f):
        fn = self.functions.get(f)
        return fn is None or fn.virtual or member_name(fn.name) == "_M_invoke"

    def part_levels(self, part):
        """A row's parts in a loop: [(levels, the part's deepest level, text)]; a part naming no function
        of the loop has None for its level."""
        r = self.row.get(frozenset(part))
        if r is None or not r.parts:
            return []
        self.level(part)
        longest = self._longest.get(frozenset(part)) or {f: self.level(part) for f in part}
        name = lambda f: self.functions[f].name if f in self.functions else f
        out = []
        for count, patterns, text in r.parts:
            found = [longest[f] for f in part if any(p.fullmatch(name(f)) for p in patterns)]
            out.append((count, max(found) if found else None, text))
        return out

    def whole(self, part):
        first = self.level(part)
        loop = self._loop_levels[frozenset(part)]
        levels = self.levels(part)
        parts = [(n, c) for n, c, _ in self.part_levels(part) if c is not None]
        if not parts:
            return first + loop * max(levels - 1, 0)
        # The first level may start anywhere: it stays at the costliest, and so do the levels no part names.
        rest = levels - sum(n for n, _ in parts)
        own = sum(n * c for n, c in parts)
        if rest >= 1:
            return first + loop * (rest - 1) + own
        return first + own - min(c for _, c in parts)


def stack_bound(functions, graph, direct, inner, matches, limited=None):
    """The deepest native stack of one stretch between two doors: the longest path through the call graph
    where a recursion costs its level times its levels, and a stretch ends on entering a walk with a door
    (one level of it). Returns (bytes, the path's steps)."""
    costs = Costs(functions, direct, inner, matches, limited)
    parts = components(graph)
    part_of = {}
    for p in parts:
        for f in p:
            part_of[f] = p
    whole = {}  # id(part) -> (bytes, steps): from its entry on
    entry = {}  # id(part) -> (bytes, steps): a stretch entering it from above
    rest = {}  # id(part) -> (level, bytes below it, steps below it, label)
    for p in parts:  # callees first
        r = costs.row.get(frozenset(p))
        if loops(graph, p):
            level = costs.level(p)
            own = costs.whole(p)
        else:
            level = own = costs.frame(p[0])
        below = (0, [])
        members = set(p)
        for f in p:
            for g in graph.get(f, ()):
                q = part_of.get(g)
                if q is None or g in members:
                    continue
                d = entry[id(q)]
                r_call = costs.limited.get((f, g))
                if r_call is not None and loops(graph, q):
                    level_q, deeper, steps, name_q = rest[id(q)]
                    taken = level_q * min(r_call.levels, costs.levels(q))
                    if taken + deeper < d[0]:
                        d = (taken + deeper, ["%s (%d levels from a call, %d)" % (name_q, r_call.levels, taken)]
                             + steps)
                if d[0] > below[0]:
                    below = d
        label = r.name if r else (functions[p[0]].name if p[0] in functions else p[0])
        if len(p) > 1 and not r:
            label += " and %d more" % (len(p) - 1)
        priced = "".join(", %d levels x %d" % (n, c) for n, c, _ in costs.part_levels(p) if c is not None)
        if priced:
            label += " (the rest x %d%s)" % (costs.level(p), priced)
        whole[id(p)] = (own + below[0], ["%s (%d)" % (label, own)] + below[1])
        rest[id(p)] = (level, below[0], below[1], label)
        if r is not None and r.kind == "door" and not r.levels:
            entry[id(p)] = (level, ["%s (one level, %d)" % (r.name, level)])
        else:
            entry[id(p)] = whole[id(p)]
    return max(whole.values(), key=lambda d: d[0], default=(0, []))


def read_constant(header, name):
    """A byte count MemorySafety.h states as "name = std::size_t(a) << b" or "name = n"."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    m = re.search(name + r"\s*=\s*std::size_t\((\d+)\)\s*<<\s*(\d+)", text)
    if m:
        return int(m.group(1)) << int(m.group(2))
    return int(re.search(name + r"\s*=\s*(\d+)", text).group(1))


def unit_files(folder):
    """The call-graph files under folder, and the objects of a target that writes them that have none."""
    files = []
    missing = []
    for top, _, names in os.walk(folder):
        files += [os.path.join(top, n) for n in names if n.endswith(".ci")]
        missing += [os.path.join(top, n) for n in names if n.endswith(".o") and n[:-2] + ".ci" not in names]
    writers = {f.split(".dir" + os.sep)[0] for f in files if ".dir" + os.sep in f}
    return sorted(files), [o for o in missing if o.split(".dir" + os.sep)[0] in writers]


def main(argv):
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n")[0],
        epilog="A Release build (configured with -DCMAKE_BUILD_TYPE=Release -DKO_CALLGRAPH=ON, the game built) "
        "beside the sanitized tests' build: --objects build-rel/CMakeFiles --build release --uninlined "
        "build-tests/CMakeFiles, with the same --source, --table and --margin.")
    parser.add_argument("--objects", required=True, help="a folder searched for *.ci files")
    parser.add_argument("--source", required=True, help="the source tree's root")
    parser.add_argument("--table", required=True)
    parser.add_argument("--margin", help="MemorySafety.h: the stack bound is worked out and must stay below "
                        "its margin")
    parser.add_argument("--enforce-margin", action="store_true",
                        help="fail when the stack bound passes the margin (otherwise it is only said)")
    parser.add_argument("--build", choices=BUILDS, default="sanitized",
                        help="the build whose graph is read: rows tagged for another build are left out (a "
                        "Release build: --build release, with --uninlined)")
    parser.add_argument("--uninlined", help="for a build that inlines (Release): a folder searched for the "
                        "*.ci files of a build of the same code that does not (the sanitized tests' build), "
                        "through which a delete inlined from another function is resolved")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args(argv)
    started = time.time()

    files, missing = unit_files(args.objects)
    if not files:
        print("no call-graph files (*.ci) under %s: build with KO_CALLGRAPH on" % args.objects)
        return 1
    if missing:
        print("objects without their call-graph file (a compiler cache drops it: see keep-callgraph.sh):")
        for o in missing[:10]:
            print("  " + o)
        return 1

    functions, calls = read_graph(files)
    sources = Sources(args.source)
    uninlined = None
    if args.uninlined:
        uninlined = Uninlined(args.uninlined, sources)
        uninlined.own_functions = functions
    graph, direct, unnamed = build(functions, calls, sources, uninlined)
    inner, outer = recursions_of(graph, direct)
    recursions = inner + outer
    rows, errors = read_table(args.table)
    if errors:
        print("\n".join(errors))
        return 1
    rows = [r for r in rows if r.build in ("", args.build)]
    matches, messages, failed = check(functions, recursions, rows, args.build)
    limited, call_messages, call_failed = check_calls(functions, graph, recursions, rows)
    messages += call_messages
    failed = failed or call_failed
    part_messages = unnamed_parts(Costs(functions, direct, inner, matches, limited), matches)
    messages += part_messages
    failed = failed or bool(part_messages)

    calls = sum(r.kind == "call" for r in rows)
    print("%d units, %d functions, %d recursions, %d rows%s" % (
        len(files), len(functions), len(recursions), len(rows) - calls, ", %d call rows" % calls if calls else ""))
    if args.verbose:
        for place, name in sorted(set(unnamed)):
            print("  a call through a data pointer at %s (%s)" % (place, name))
        costs = Costs(functions, direct, inner, matches, limited)
        for r, part in matches:
            print("  %-40s %-9s %5d levels x %6d bytes  %s" % (
                r.name, r.kind, costs.levels(part), costs.level(part),
                functions[part[0]].name if part[0] in functions else part[0]))
    print("%d indirect calls name no function (through data pointers: kernels, callbacks)" % len(set(unnamed)))
    dynamic = sorted(f.name for f in functions.values() if f.dynamic)
    if dynamic:
        failed = True
        messages.append("functions whose frame has no bound (alloca, arrays sized at run time):")
        messages += ["  " + n for n in dynamic]
    if args.margin:
        deepest, path = stack_bound(functions, graph, direct, inner, matches, limited)
        level = read_constant(args.margin, "LuaCallLevel")
        margin = read_constant(args.margin, "NativeStackMargin")
        chain = LUA_LEVELS * level
        bound = chain + deepest
        print("native stack bound between two doors:")
        print("  Lua's nested C calls: %d levels x %d bytes = %d bytes" % (LUA_LEVELS, level, chain))
        print("  the deepest native path: %d bytes:" % deepest)
        for step in path:
            if "(0)" not in step:
                print("    " + step)
        print("  the bound: %d bytes (%.2f MiB); the margin: %d bytes (%.2f MiB)" % (
            bound, bound / 1048576.0, margin, margin / 1048576.0))
        if bound >= margin:
            messages.append("the native stack bound passes the margin")
            failed = failed or args.enforce_margin
    if messages:
        print("\n".join(messages))
    print("%s in %.1f s" % ("failed" if failed else "passed", time.time() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
