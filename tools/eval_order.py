#!/usr/bin/python3
"""Finds expressions whose operands C++ may evaluate in any order and of which two or more have an
effect a game or a file can see.

    tools/eval_order.py BUILD_DIR [--all] [FILE...]

BUILD_DIR holds compile_commands.json (any tree of ours). Without FILE every source of src/,
tests/, fuzz/, tools/ and bench/ that the tree compiles is read. Reported, one line each, as file:line: [kind] names:

  args    two operands each read a built-in's arguments (a call given the handler's `args`): the
          first bad argument must be the one reported, so these are read in order.
  write   one operand reads a variable that another hands to a call through a non-const reference
          or pointer, which may change it first or not.
  effect  two operands each call something on the list below (stream, buffer and cursor reads,
          random draws, console writes, instance and id creation).
  backward  a function whose body, as written, first reads a built-in's argument after a later one
          (F(args, 2), then F(args, 0) for the first time): reads behind branches count where they
          stand, so each is one to read by eye.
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

PROJECT = ""
ROOTS = ()  # the project's source folders: src, and the tests, fuzz targets, tools and benchmarks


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
    """What one expression reaches: argument reads, listed effects, non-const member calls, and
    the variables it reads and those it hands to a call that may change them."""

    __slots__ = ("args", "effects", "members", "reads", "writes")

    def __init__(self):
        self.args = ()
        self.effects = ()
        self.members = ()
        self.reads = {}
        self.writes = {}

    def add(self, other):
        self.args += other.args
        self.effects += other.effects
        self.members += other.members
        if other.reads:
            self.reads = {**self.reads, **other.reads}
        if other.writes:
            self.writes = {**self.writes, **other.writes}


VARIABLES = (K.VAR_DECL, K.PARM_DECL)
NOTHING = Effects()


def variable_key(cursor, through_pointer):
    """The variable a call can change through this argument: `v` given to a non-const reference,
    `&v` given to a pointer to non-const (implicit conversions looked through); else None."""
    while cursor.kind == K.UNEXPOSED_EXPR:
        children = list(cursor.get_children())
        if len(children) != 1:
            return None
        cursor = children[0]
    if through_pointer:
        tokens = list(cursor.get_tokens())
        children = list(cursor.get_children())
        if cursor.kind == K.UNARY_OPERATOR and tokens and tokens[0].spelling == "&" and len(children) == 1:
            return variable_key(children[0], False)
        return None
    if cursor.kind == K.DECL_REF_EXPR and cursor.referenced is not None and cursor.referenced.kind in VARIABLES:
        return cursor.referenced.get_usr() or cursor.referenced.spelling
    return None


def is_args_ref(cursor):
    if cursor.kind != K.DECL_REF_EXPR or cursor.spelling != "args":
        return False
    ref = cursor.referenced
    return ref is not None and ref.kind == K.PARM_DECL


def mutable_parameter(parameter):
    """A parameter through which the callee can change what it is given."""
    return mutable_kind(parameter) is not None


def mutable_kind(parameter):
    """"reference" or "pointer" for a parameter that can change what it is given, else None."""
    t = parameter.type.get_canonical()
    if t.kind in (ci.TypeKind.LVALUEREFERENCE, ci.TypeKind.POINTER):
        pointee = t.get_pointee()
        if not pointee.is_const_qualified() and pointee.kind != ci.TypeKind.FUNCTIONPROTO:
            return "reference" if t.kind == ci.TypeKind.LVALUEREFERENCE else "pointer"
    return None


def declared_in_tests(ref):
    """Test helpers that only build text (game_text::Call and the like) are not effects."""
    f = ref.location.file if ref is not None else None
    return f is not None and os.path.join(PROJECT, "tests") + os.sep in f.name


class Summaries:
    """Each expression's Effects and whether it mentions `args`, worked out once per cursor (an
    operand chain such as a + b + c + ... is otherwise walked again at every level)."""

    def __init__(self):
        self.effects = {}
        self.args = {}

    def children(self, cursor):
        return list(cursor.get_children())

    def mentions_args(self, cursor):
        key = cursor.hash
        if key not in self.args:
            self.args[key] = is_args_ref(cursor) or (
                cursor.kind != K.LAMBDA_EXPR and any(self.mentions_args(c) for c in cursor.get_children()))
        return self.args[key]

    def of(self, cursor):
        key = cursor.hash
        cached = self.effects.get(key)
        if cached is not None:
            return cached
        if cursor.kind == K.LAMBDA_EXPR:
            self.effects[key] = NOTHING
            return NOTHING
        found = Effects()
        if cursor.kind == K.DECL_REF_EXPR and cursor.referenced is not None and cursor.referenced.kind in VARIABLES:
            found.reads = {cursor.referenced.get_usr() or cursor.referenced.spelling: cursor.spelling}
        if cursor.kind == K.CALL_EXPR:
            self.call(cursor, found)
        for child in cursor.get_children():
            found.add(self.of(child))
        self.effects[key] = found
        return found

    def call(self, cursor, found):
        ref = cursor.referenced
        name = ref.spelling if ref is not None else cursor.spelling
        arguments = list(cursor.get_arguments())
        if ref is not None and ref.kind in (K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR):
            writes = {}
            for argument, parameter in zip(arguments, ref.get_arguments()):
                kind = mutable_kind(parameter)
                key = variable_key(argument, kind == "pointer") if kind is not None else None
                if key is not None:
                    writes[key] = name
            found.writes = writes
        if any(self.mentions_args(a) for a in arguments):
            found.args = (name,)
        elif name and EFFECT_NAMES.match(name) and not declared_in_tests(ref):
            found.effects = (name,)
        elif ref is not None and ref.kind == K.CXX_METHOD and not ref.is_const_method() and not ref.is_static_method():
            found.members = (name,)
        elif ref is not None and ref.kind == K.FUNCTION_DECL and any(mutable_parameter(p) for p in ref.get_arguments()):
            found.members = (name,)


def operands(cursor):
    """The operands evaluated in no fixed order, or None where the cursor sequences them."""
    kind = cursor.kind
    if kind == K.CALL_EXPR:
        ref = cursor.referenced
        op = operator_call_spelling(cursor)
        children = list(cursor.get_children())
        if op is not None:
            # The children are the left operand, the callee (a reference to the operator) and the right.
            operands_ = [c for c in children if not c.spelling.startswith("operator")]
            if op in UNSEQUENCED_BINARY and len(operands_) == 2:
                return operands_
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


def under_roots(path):
    return any(path.startswith(root + os.sep) for root in ROOTS)


def under_src(cursor):
    f = cursor.location.file
    return f is not None and under_roots(f.name)


def literal_index(cursor):
    """The value of an integer literal (through implicit conversions), or None."""
    while cursor.kind == K.UNEXPOSED_EXPR:
        children = list(cursor.get_children())
        if len(children) != 1:
            return None
        cursor = children[0]
    if cursor.kind == K.INTEGER_LITERAL:
        tokens = list(cursor.get_tokens())
        if tokens and tokens[0].spelling.isdigit():
            return int(tokens[0].spelling)
    return None


def argument_reads(cursor, reads):
    """The literal argument indices a function body hands, with `args`, to calls, in source order:
    F(args, 2), ZVGetReal(args, 2), RValue_ToReal(&args[2])."""
    if cursor.kind == K.LAMBDA_EXPR:
        return
    if cursor.kind == K.CALL_EXPR:
        arguments = list(cursor.get_arguments())
        if any(is_args_ref(a) or (a.kind == K.UNEXPOSED_EXPR and any(is_args_ref(c) for c in a.get_children()))
               for a in arguments):
            for a in arguments:
                n = literal_index(a)
                if n is not None:
                    reads.append((cursor.location.line, n))
                    break
    for child in cursor.get_children():
        argument_reads(child, reads)


def backward_reads(cursor, report):
    """A function with an `args` parameter whose literal-indexed reads go back to an earlier
    argument after a later one, in the order the body is written (a read behind a branch counts
    where it is written, so each line is one to read by eye)."""
    if not cursor.is_definition() or not any(p.spelling == "args" for p in cursor.get_arguments()):
        return
    reads = []
    for child in cursor.get_children():
        if child.kind == K.COMPOUND_STMT:
            argument_reads(child, reads)
    # A read of an argument already read (the same reads in two branches) goes back to nothing new.
    seen = set()
    for line, n in reads:
        if n not in seen and seen and n < max(seen):
            order = ",".join(str(i) for _, i in reads)
            report.add((os.path.relpath(cursor.location.file.name, PROJECT), cursor.location.line, "backward",
                        f"{cursor.spelling} reads {order}"))
            return
        seen.add(n)


def walk(cursor, report, show_members, summaries):
    if cursor.location.file is not None and not under_src(cursor):
        return
    if cursor.kind in (K.FUNCTION_DECL, K.CXX_METHOD, K.FUNCTION_TEMPLATE):
        backward_reads(cursor, report)
    parts = operands(cursor)
    if parts and len(parts) >= 2:
        found = [summaries.of(p) for p in parts]
        kind = None
        names = None
        with_args = [e for e in found if e.args]
        with_effects = [e for e in found if e.args or e.effects]
        with_members = [e for e in found if e.args or e.effects or e.members]
        written = [(e.writes[key], other.reads[key]) for e in found for other in found if other is not e
                   for key in e.writes if key in other.reads]
        if len(with_args) >= 2:
            kind, names = "args", [n for e in with_args for n in e.args]
        elif written:
            kind, names = "write", [f"{variable} written by {call}" for call, variable in written]
        elif len(with_effects) >= 2:
            kind, names = "effect", [n for e in with_effects for n in e.args + e.effects]
        elif show_members and len(with_members) >= 2:
            kind, names = "member", [n for e in with_members for n in e.args + e.effects + e.members]
        if kind is not None:
            loc = cursor.location
            report.add((os.path.relpath(loc.file.name, PROJECT), loc.line, kind,
                        ",".join(dict.fromkeys(names))))
    for child in cursor.get_children():
        walk(child, report, show_members, summaries)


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
    summaries = Summaries()
    for c in tu.cursor.get_children():
        walk(c, report, show_members, summaries)
    return entry["file"], report, []


def main():
    global ROOTS, PROJECT
    argv = sys.argv[1:]
    show_members = "--all" in argv
    argv = [a for a in argv if a != "--all"]
    if not argv:
        print(__doc__)
        return 2
    build = os.path.abspath(argv[0])
    PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ROOTS = tuple(os.path.join(PROJECT, d) for d in ("src", "tests", "fuzz", "tools", "bench"))
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    wanted = {os.path.abspath(f) for f in argv[1:]}
    todo = []
    seen = set()
    for e in entries:
        f = e["file"]
        if not under_roots(f) or not f.endswith(".cpp") or f in seen:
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
