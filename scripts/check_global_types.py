#!/usr/bin/env python3
"""Fails when a header of ours declares a type at global scope that is not one of the design's
own names: every other type lives in a halvo:: namespace. Forward declarations of Qt classes
are allowed. A textual check (comments and literals stripped, braces counted), which is all a
header of ours needs.

    scripts/check_global_types.py [folder ...]      (default: src tools)
"""
import re, sys, pathlib
ALLOW = set("""TJSONDocument TJSONTreeView TTreeNodes EJSONDocument EUnknownJsonValueDescendant
EInvalidCast TlkJSON TlkJSONobject TlkJSONlist TAdvColumnGrid TForm1
TJSONValue TJSONPair TJSONObject TJSONArray TJSONString TJSONNumber TJSONTrue TJSONFalse
TJSONNull TJSONAncestor""".split())
def strip(src):
    src = re.sub(r'//[^\n]*', '', src)
    src = re.sub(r'/\*.*?\*/', '', src, flags=re.S)
    src = re.sub(r'u?"(\\.|[^"\\])*"', '""', src)
    src = re.sub(r"'(\\.|[^'\\])*'", "''", src)
    return src
bad = 0
roots = sys.argv[1:] or ['src', 'tools']
for p in sorted(h for root in roots for h in pathlib.Path(root).rglob('*.h')):
    s = strip(p.read_text())
    stack = []  # True for namespace braces
    pending_ns = False
    i = 0
    for m in re.finditer(r'\bnamespace\b[^{;=]*\{|\{|\}|\b(class|struct|enum(?:\s+class)?|union)\s+(\w+)\s*(final\s*)?[:{;]|\busing\s+(\w+)\s*=|\btypedef\b[^;]*\b(\w+)\s*;', s):
        t = m.group(0)
        at_global = not stack
        if t.startswith('namespace'):
            stack.append(True); continue
        if t == '{':
            stack.append(False); continue
        if t == '}':
            if stack: stack.pop()
            continue
        name = m.group(2) or m.group(4) or m.group(5)
        if at_global and name:
            fwd = t.rstrip().endswith(';')
            if name in ALLOW or (fwd and name.startswith('Q')):
                pass
            else:
                print(f"{p}: {name}{' (forward declaration)' if fwd else ''}")
                bad += 1
        if m.group(1) and t.rstrip().endswith('{'):
            stack.append(False)
if bad:
    print(f"check_global_types.py: {bad} type(s) outside the halvo:: namespaces", file=sys.stderr)
sys.exit(1 if bad else 0)
