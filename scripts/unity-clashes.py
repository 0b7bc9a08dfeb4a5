#!/usr/bin/env python3
"""Lists names that more than one source file of the editor defines with internal linkage (static,
or in an anonymous namespace). In one unity batch such files would clash or quietly overload each
other; cmake/BuildCost.cmake keeps all but the first file of each name out of the batches.
A rough scan of the text, not a parser: it may name a few files too many, never too few for the
usual forms.
    scripts/unity-clashes.py            names and their files
    scripts/unity-clashes.py --files    the files to keep out of batches (all but the first)
"""
import collections
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tessaro')
OWN_FOLDERS = ('buildtools/', 'rawhelper/', 'data/')
NOT_NAMES = {'const', 'constexpr', 'std', 'using', 'QMutex', 'QString'}


def strip(src):
    src = re.sub(r'//[^\n]*', '', src)
    src = re.sub(r'/\*.*?\*/', '', src, flags=re.S)
    return re.sub(r'"(\\.|[^"\\])*"', '""', src)


def top_level(body):
    """Declarations at the outer level of a block, split at ';' and before '{'."""
    depth, buf, out = 0, '', []
    for c in body:
        if c == '{':
            if depth == 0:
                out.append(buf)
                buf = ''
            depth += 1
        elif c == '}':
            depth -= 1
        elif depth == 0:
            buf += c
            if c == ';':
                out.append(buf)
                buf = ''
    return out


def internal_names(path):
    src = strip(open(path, errors='replace').read())
    names = set()
    for m in re.finditer(r'^(?:static|static inline|inline static|static constexpr|constexpr static|'
                         r'static const)\s+[^;{=(]*?\b(\w+)\s*(\(|=|\[|\{|;)', src, re.M):
        names.add(m.group(1))
    # A const or constexpr variable at namespace scope is internal too, without "static".
    for m in re.finditer(r'^(?:inline\s+)?(?:constexpr|const)\s+[\w:<>,\s*&]*?(?<!::)\b(\w+)\s*(=|\[|\{|\(|;)',
                         src, re.M):
        names.add(m.group(1))
    for m in re.finditer(r'namespace\s*\{', src):
        i, depth = m.end(), 1
        while depth and i < len(src):
            depth += {'{': 1, '}': -1}.get(src[i], 0)
            i += 1
        for decl in top_level(src[m.end():i - 1]):
            decl = decl.strip()
            for pattern in (r'\b(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)\s*(?::[^{]*)?$',
                            r'\busing\s+(\w+)\s*=',
                            r'(\w+)\s*\([^()]*(\([^()]*\)[^()]*)*\)\s*(const)?\s*(noexcept)?\s*(->[^;]*)?$',
                            r'(\w+)\s*(\[[^\]]*\])?\s*(=|;|\{)?[^=]*$'):
                hit = re.search(pattern, decl)
                if hit:
                    names.add(hit.group(1))
                    break
    return names - NOT_NAMES


def main():
    files = []
    for folder, _, entries in os.walk(ROOT):
        for entry in entries:
            rel = os.path.relpath(os.path.join(folder, entry), ROOT)
            if entry.endswith('.cpp') and rel != 'program/main.cpp' and not rel.startswith(OWN_FOLDERS):
                files.append(rel)
    owners = collections.defaultdict(list)
    for rel in sorted(files):
        for name in internal_names(os.path.join(ROOT, rel)):
            owners[name].append(rel)
    clashes = {name: owner for name, owner in owners.items() if len(owner) > 1}
    if '--files' in sys.argv:
        print('\n'.join(sorted({rel for owner in clashes.values() for rel in owner[1:]})))
    else:
        for name, owner in sorted(clashes.items()):
            print(name + ': ' + ' '.join(owner))


if __name__ == '__main__':
    main()
