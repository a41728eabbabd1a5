#!/usr/bin/python3
"""Finds expressions whose operands C++ may evaluate in any order and of which two or more have an
effect a game or a file can see.

    tools/eval_order.py BUILD_DIR [--all] [FILE...]

BUILD_DIR holds compile_commands.json (any tree of ours). Without FILE every engine source under
src/ is read. Reported, one line each, as file:line: [kind] names:

  args    two operands each read a built-in's arguments (a call given the handler's `args`): the
          first bad argument must be the one reported, so these are read in order.
  effect  two operands each call something on the list below (stream, buffer and cursor reads,
          random draws, console writes, instance and id creation).
  member  (--all only) two operands each call a non-const member function, or a function taking a
          non-const pointer or reference: a wide net to read by eye, most of it harmless.

Unsequenced places: the arguments of a call or of a parenthesised construction, and the operands
of + - * / % & | ^ and the comparisons. Braced lists, && || , ?: << >> [] and assignments are
sequenced and not reported. A lambda's body runs later and does not count where it is written.

Needs Debian's python3-clang-14 (libclang); run it with /usr/bin/python3. Exit status 1 when
anything is reported.
"""
import json
import multiprocessing
import os
import re
import shlex
import sys

import clang.cindex as ci

ci.Config.set_library_file("/usr/lib/llvm-14/lib/libclang.so.1")
RESOURCE_DIR = "/usr/lib/llvm-14/lib/clang/14.0.6"

K = ci.CursorKind

# Callees with an effect a game can see when two of them meet in one expression.
EFFECT_NAMES = re.compile(
    r"^(\w*Read\w*|\w*Write\w*|Peek\w*|Next\w*|Pop\w*|Take\w*|Fetch\w*|Get(Byte|Char|U?Int\d*|Float|Double|String|Line|Token)\w*"
    r"|\w*Random\w*|rand|random|irandom\w*|choose|YY_?Rand\w*|Rand\w*"
    r"|F?_?JS_\w*|\w*To(Number|String|Primitive|Int32|Uint32|Int64|Object|Real|Ptr|Bool|Hash)\w*|\w*Call\w*|Code_Execute\w*|Script_Perform\w*|Execute\w*|Perform\w*|Invoke\w*"
    r"|Output|Print\w*|printf|fprintf|puts|Log\w*|Debug_\w*|\w*Console\w*"
    r"|\w*_Create\w*|Create\w*|New\w*|Alloc\w*|Instance_\w*|\w*_NewId|\w*Add)$")

UNSEQUENCED_BINARY = {"+", "-", "*", "/", "%", "&", "|", "^", "<", ">", "<=", ">=", "==", "!=", "<=>"}

SRC_ROOT = None


def binary_operator(cursor):
    """The spelling of a binary operator cursor's operator, from its tokens between the operands."""
    children = list(cursor.get_children())
    if len(children) != 2:
        return None
    left_end = children[0].extent.end.offset
    right_start = children[1].extent.start.offset
    for token in cursor.get_tokens():
        offset = token.extent.start.offset
        if left_end <= offset < right_start and token.kind == ci.TokenKind.PUNCTUATION:
            return token.spelling
    return None


def operator_call_spelling(cursor):
    ref = cursor.referenced
    if ref is not None and ref.spelling.startswith("operator"):
        return ref.spelling[len("operator"):].strip()
    return None


class Effects:
    """What one operand reaches: argument reads, listed effects, non-const member calls."""

    def __init__(self):
        self.args = []
        self.effects = []
        self.members = []


def is_args_ref(cursor):
    if cursor.kind != K.DECL_REF_EXPR or cursor.spelling != "args":
        return False
    ref = cursor.referenced
    return ref is not None and ref.kind == K.PARM_DECL


def mentions_args(cursor):
    if is_args_ref(cursor):
        return True
    if cursor.kind == K.LAMBDA_EXPR:
        return False
    return any(mentions_args(c) for c in cursor.get_children())


def mutable_parameter(parameter):
    """A parameter through which the callee can change what it is given."""
    t = parameter.type.get_canonical()
    if t.kind in (ci.TypeKind.LVALUEREFERENCE, ci.TypeKind.POINTER):
        pointee = t.get_pointee()
        return not pointee.is_const_qualified() and pointee.kind != ci.TypeKind.FUNCTIONPROTO
    return False


def collect(cursor, found):
    if cursor.kind == K.LAMBDA_EXPR:
        return
    if cursor.kind == K.CALL_EXPR:
        ref = cursor.referenced
        name = ref.spelling if ref is not None else cursor.spelling
        arguments = list(cursor.get_arguments())
        if any(mentions_args(a) for a in arguments):
            found.args.append(name)
        elif name and EFFECT_NAMES.match(name):
            found.effects.append(name)
        elif ref is not None and ref.kind == K.CXX_METHOD and not ref.is_const_method() and not ref.is_static_method():
            found.members.append(name)
        elif ref is not None and ref.kind == K.FUNCTION_DECL and any(mutable_parameter(p) for p in ref.get_arguments()):
            found.members.append(name)
    for child in cursor.get_children():
        collect(child, found)


def operands(cursor):
    """The operands evaluated in no fixed order, or None where the cursor sequences them."""
    kind = cursor.kind
    if kind == K.CALL_EXPR:
        ref = cursor.referenced
        op = operator_call_spelling(cursor)
        children = list(cursor.get_children())
        if op is not None:
            if op in UNSEQUENCED_BINARY and len(children) == 3:
                return children[1:]  # the callee, then the two operands
            return None
        if ref is not None and ref.kind == K.CONSTRUCTOR:
            # A braced construction evaluates its list in order; a parenthesised one does not.
            tokens = list(cursor.get_tokens())
            if tokens and any(t.spelling == "{" for t in tokens[:3]) and not any(t.spelling == "(" for t in tokens[:2]):
                return None
        return list(cursor.get_arguments())
    if kind == K.BINARY_OPERATOR:
        if binary_operator(cursor) in UNSEQUENCED_BINARY:
            return list(cursor.get_children())
    return None


def under_src(cursor):
    f = cursor.location.file
    return f is not None and f.name.startswith(SRC_ROOT)


def walk(cursor, report, show_members):
    if cursor.location.file is not None and not under_src(cursor):
        return
    parts = operands(cursor)
    if parts and len(parts) >= 2:
        found = []
        for p in parts:
            e = Effects()
            collect(p, e)
            found.append(e)
        kind = None
        names = None
        with_args = [e for e in found if e.args]
        with_effects = [e for e in found if e.args or e.effects]
        with_members = [e for e in found if e.args or e.effects or e.members]
        if len(with_args) >= 2:
            kind, names = "args", [n for e in with_args for n in e.args]
        elif len(with_effects) >= 2:
            kind, names = "effect", [n for e in with_effects for n in e.args + e.effects]
        elif show_members and len(with_members) >= 2:
            kind, names = "member", [n for e in with_members for n in e.args + e.effects + e.members]
        if kind is not None:
            loc = cursor.location
            report.add((os.path.relpath(loc.file.name, os.path.dirname(SRC_ROOT)), loc.line, kind,
                        ",".join(dict.fromkeys(names))))
    for child in cursor.get_children():
        walk(child, report, show_members)


def precompiled_list(path):
    """The standard headers a precompiled header's list names, to be included as they are: clang
    would take the compiled header beside the list, built with other options, and refuse the file."""
    out = []
    for header in re.findall(r"#include <([^>]+)>", open(path).read()):
        out += ["-include", header]
    return out


def compile_args(entry):
    words = shlex.split(entry["command"])[1:]
    out = []
    i = 0
    while i < len(words):
        w = words[i]
        if w in ("-o", "-c"):
            i += 2
            continue
        if w == "-Xclang" and i + 1 < len(words) and words[i + 1] in ("-include-pch", "-include"):
            if words[i + 1] == "-include":
                out += precompiled_list(words[i + 3])
            i += 4
            continue
        if w == "-include" and words[i + 1].endswith("cmake_pch.hxx"):
            out += precompiled_list(words[i + 1])
            i += 2
            continue
        if w.startswith("-fsanitize") or w.startswith("-Wno-error") or w in ("-Werror", "-Winvalid-pch", "-fpch-instantiate-templates"):
            i += 1
            continue
        out.append(w)
        i += 1
    return out + ["-resource-dir=" + RESOURCE_DIR, "-Wno-everything"]


def scan(entry_and_members):
    entry, show_members = entry_and_members
    index = ci.Index.create()
    os.chdir(entry["directory"])
    try:
        tu = index.parse(entry["file"], args=compile_args(entry))
    except ci.TranslationUnitLoadError as error:
        return entry["file"], set(), [str(error)]
    errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    report = set()
    if errors:
        return entry["file"], report, [str(d) for d in errors[:3]]
    for c in tu.cursor.get_children():
        walk(c, report, show_members)
    return entry["file"], report, []


def main():
    global SRC_ROOT
    argv = sys.argv[1:]
    show_members = "--all" in argv
    argv = [a for a in argv if a != "--all"]
    if not argv:
        print(__doc__)
        return 2
    build = os.path.abspath(argv[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    SRC_ROOT = os.path.join(root, "src")
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    wanted = {os.path.abspath(f) for f in argv[1:]}
    todo = []
    seen = set()
    for e in entries:
        f = e["file"]
        if not f.startswith(SRC_ROOT) or not f.endswith(".cpp") or f in seen:
            continue
        if wanted and f not in wanted:
            continue
        seen.add(f)
        todo.append((e, show_members))
    results = set()
    failed = False
    with multiprocessing.Pool() as pool:
        for f, report, errors in pool.imap_unordered(scan, todo):
            if errors:
                failed = True
                print(f"{f}: not parsed: {errors[0]}", file=sys.stderr)
            results |= report
    for path, line, kind, names in sorted(results):
        print(f"{path}:{line}: [{kind}] {names}")
    return 1 if results or failed else 0


if __name__ == "__main__":
    sys.exit(main())
