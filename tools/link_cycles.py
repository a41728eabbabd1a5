#!/usr/bin/env python3
"""The link cycles among the runner's objects.

Each object's undefined symbols are resolved to the object that defines them (strong definitions
only: an inline function or template that every user carries as a weak copy ties nobody to
anybody), which makes a graph of objects; its strongly connected components are the link cycles.
Prints the objects, the number of cycles, the largest cycle's size and the floor and service
objects in it (the floor and the services as tools/check_layers.sh lists them), and every door
object that calls anything but the floor and its own door.

    link_cycles.py <build dir> [--members] [--budget N]

--members also lists the largest cycle's objects. --budget fails when the largest cycle has more
than N objects, naming its newest members (by the last commit that touched each file, files
changed and not committed first): a cycle that grew was most likely widened by one of them.
Exit 1 when a floor or service object is in the largest cycle or the budget is passed, 2 on bad
arguments.
"""
import os
import re
import subprocess
import sys

LIBRARIES = ("corvane_floor", "corvane_package", "corvane_context", "corvane_services", "corvane_core",
             "corvane_runner")
STRONG = set("TDBRG")  # text, data, bss, read-only, small data
NEWEST_SHOWN = 12


def layer_list(name):
    """A list of check_layers.sh (FLOOR, SERVICES, DOORS), so the two never disagree."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.sh")
    with open(script, encoding="utf-8") as f:
        match = re.search(r"^" + name + r"=\(([^)]*)\)", f.read(), re.M)
    return match.group(1).split() if match else []


def runner_objects(build):
    """{source path below src/: object file} for every object of the runner's libraries, as the
    build's archive rules list them (a folder may still hold objects of files moved away)."""
    objects = {}
    with open(os.path.join(build, "build.ninja"), encoding="utf-8") as f:
        for line in f:
            match = re.match(r"build (\S*lib(\S+)\.a): \S+ (.*)", line)
            if not match or match.group(2) not in LIBRARIES:
                continue
            for path in match.group(3).split():
                marker = ".dir/src/"
                if path.endswith(".o") and marker in path:
                    source = path[path.index(marker) + len(marker) : -len(".o")]
                    objects[source] = os.path.join(build, path)
    return objects


def symbols(objects):
    """{source: (strong definitions, undefined references)}, from one nm over every object (a
    process per object costs minutes on a busy machine)."""
    source_of = {path: source for source, path in objects.items()}
    out = subprocess.run(["nm", "-P", "-A", *objects.values()], check=True, capture_output=True, text=True).stdout
    table = {source: (set(), set()) for source in objects}
    for line in out.splitlines():
        path, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2 or path not in source_of:
            continue
        defined, undefined = table[source_of[path]]
        name, kind = fields[0], fields[1]
        if kind == "U":
            # A class's type information (_ZTI, and its name _ZTS) lives with its key function, but
            # what refers to it is a type check, not a call: clang's UBSan checks every member
            # access of a polymorphic class against it, and whether a build does depends on the
            # compiler. The class's own functions, which its users call, still make the tie.
            if not name.startswith(("_ZTI", "_ZTS")):
                undefined.add(name)
        elif kind in STRONG:
            defined.add(name)
    return table


def strongly_connected(graph):
    """Tarjan's components, iteratively (the graph is deep enough to exhaust the recursion limit)."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = 0
    for root in graph:
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, edges = work[-1]
            advanced = False
            for target in edges:
                if target not in index:
                    index[target] = low[target] = counter
                    counter += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(graph[target]))))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                components.append(sorted(component))
    return components


def newest(members):
    """The members (paths below src/) newest first, each with what made it new: "uncommitted", or
    the date, hash and subject of the last commit that touched it. One git log walks the history
    once; outside a repository the files' modification times stand in."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    wanted = {"src/" + m: m for m in members}
    order = []

    def git(*args):
        return subprocess.run(["git", "-C", root, *args], capture_output=True, text=True).stdout

    try:
        changed = git("status", "--porcelain", "--", "src").splitlines()
        for line in changed:
            path = line[3:].split(" -> ")[-1]
            if path in wanted and wanted[path] not in (m for m, _ in order):
                order.append((wanted[path], "uncommitted"))
        log = git("log", "--format=@%h %cs %<(60,trunc)%s", "--name-only", "--", "src")
    except OSError:
        log = ""
    seen = {m for m, _ in order}
    commit = ""
    for line in log.splitlines():
        if line.startswith("@"):
            commit = line[1:].rstrip()
        elif line in wanted and wanted[line] not in seen:
            seen.add(wanted[line])
            order.append((wanted[line], commit))
    rest = [m for m in members if m not in seen]
    rest.sort(key=lambda m: -os.path.getmtime(os.path.join(root, "src", m)) if os.path.exists(os.path.join(root, "src", m)) else 0)
    return order + [(m, "") for m in rest]


def main(argv):
    args = argv[1:]
    budget = None
    if "--budget" in args:
        at = args.index("--budget")
        try:
            budget = int(args[at + 1])
        except (IndexError, ValueError):
            budget = -1
        del args[at : at + 2]
    if not args or args[0].startswith("-") or budget == -1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    objects = runner_objects(args[0])
    if not objects:
        print(f"no runner objects under {args[0]}", file=sys.stderr)
        return 2
    table = symbols(objects)
    definitions = {}
    for source, (defined, _) in table.items():
        for name in defined:
            definitions.setdefault(name, source)
    graph = {
        source: {definitions[name] for name in undefined if definitions.get(name, source) != source}
        for source, (_, undefined) in table.items()
    }
    cycles = [c for c in strongly_connected(graph) if len(c) > 1]
    largest = max(cycles, key=len, default=[])
    floor = tuple(layer_list("FLOOR"))
    below = floor + tuple(layer_list("SERVICES"))
    below_in_largest = [m for m in largest if m.startswith(below)]
    print(f"objects: {len(objects)}")
    print(f"cycles: {len(cycles)} (sizes {sorted((len(c) for c in cycles), reverse=True)})")
    print(f"largest cycle: {len(largest)} objects")
    print(f"floor and service objects in it: {len(below_in_largest)}" + "".join(f"\n  {m}" for m in below_in_largest))
    for door in layer_list("DOORS"):
        own = door + "/"
        for source in sorted(s for s in graph if s.startswith(own)):
            above = sorted(t for t in graph[source] if not t.startswith((own,) + floor))
            if above:
                print(f"door {source} calls up into: {', '.join(above)}")
    if "--members" in args:
        print("members:" + "".join(f"\n  {m}" for m in largest))
    over = budget is not None and len(largest) > budget
    if over:
        print(f"the largest cycle has {len(largest)} objects, over its budget of {budget}; its newest members:")
        for member, why in newest(largest)[:NEWEST_SHOWN]:
            print(f"  {member}" + (f"  ({why})" if why else ""))
    return 1 if below_in_largest or over else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
