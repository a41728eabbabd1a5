#!/usr/bin/env python3
"""The link cycles among the runner's objects.

Each object's undefined symbols are resolved to the object that defines them (strong definitions
only: an inline function or template that every user carries as a weak copy ties nobody to
anybody), which makes a graph of objects; its strongly connected components are the link cycles.
Prints the objects, the number of cycles, the largest cycle's size and the floor objects in it
(the floor as tools/check_layers.sh lists it), and every door object that calls anything but the
floor and its own door.

    link_cycles.py <build dir> [--members]

--members also lists the largest cycle's objects. Exit 1 when a floor object is in the largest
cycle, 2 on bad arguments.
"""
import os
import re
import subprocess
import sys

LIBRARIES = ("corvane_floor", "corvane_package", "corvane_context", "corvane_core", "corvane_runner")
STRONG = set("TDBRG")  # text, data, bss, read-only, small data


def layer_list(name):
    """A list of check_layers.sh (FLOOR, DOORS), so the two never disagree."""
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


def symbols(path):
    """(strong definitions, undefined references) of one object."""
    out = subprocess.run(["nm", "-P", path], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in STRONG:
            defined.add(name)
    return defined, undefined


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


def main(argv):
    if len(argv) < 2 or argv[1].startswith("-"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    objects = runner_objects(argv[1])
    if not objects:
        print(f"no runner objects under {argv[1]}", file=sys.stderr)
        return 2
    definitions, references = {}, {}
    for source, path in objects.items():
        defined, undefined = symbols(path)
        references[source] = undefined
        for name in defined:
            definitions.setdefault(name, source)
    graph = {
        source: {definitions[name] for name in undefined if definitions.get(name, source) != source}
        for source, undefined in references.items()
    }
    cycles = [c for c in strongly_connected(graph) if len(c) > 1]
    largest = max(cycles, key=len, default=[])
    floor = tuple(layer_list("FLOOR"))
    floor_in_largest = [m for m in largest if m.startswith(floor)]
    print(f"objects: {len(objects)}")
    print(f"cycles: {len(cycles)} (sizes {sorted((len(c) for c in cycles), reverse=True)})")
    print(f"largest cycle: {len(largest)} objects")
    print(f"floor objects in it: {len(floor_in_largest)}" + "".join(f"\n  {m}" for m in floor_in_largest))
    for door in layer_list("DOORS"):
        own = door + "/"
        for source in sorted(s for s in graph if s.startswith(own)):
            above = sorted(t for t in graph[source] if not t.startswith((own,) + floor))
            if above:
                print(f"door {source} calls up into: {', '.join(above)}")
    if "--members" in argv:
        print("members:" + "".join(f"\n  {m}" for m in largest))
    return 1 if floor_in_largest else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
