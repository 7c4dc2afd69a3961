#!/usr/bin/env python3
"""Checks that the sources of each test program (or of any target named) can share unity batches.

Compiles all C++ sources of a test target as one unit with -fsyntax-only,
using the target's own command from BUILD/compile_commands.json, and prints
the errors: a file-local helper or a using-directive that clashes with a
neighbour's. Any order of the sources then batches too, whatever batch a new
source lands in.

    tools/unity-check.py BUILD [TARGET...]     default: every test target

A library target named here gets all of its C++ sources checked, those that
cmake/UnityExclude.cmake keeps out of its batches included: what shows whether
an entry there can go.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor


def targets_of(build):
    entries = json.load(open(os.path.join(build, 'compile_commands.json')))
    found = {}
    for e in entries:
        args = shlex.split(e['command'])
        out = args[args.index('-o') + 1] if '-o' in args else ''
        target = re.search(r'CMakeFiles/([^/]+)\.dir/', out)
        if not target or not e['file'].endswith(('.cpp', '.cc', '.cxx')):
            continue
        t = found.setdefault(target.group(1), {'command': e['command'], 'dir': e['directory'], 'sources': []})
        if '/Unity/' in e['file']:
            for line in open(e['file']):
                m = re.match(r'#include "(.*)"', line)
                if m:
                    t['sources'].append(m.group(1))
        else:
            t['sources'].append(e['file'])
    return found


def is_test_program(t):
    # Test programs link the test support library and carry its include folder.
    return 'base/testsupport/include' in t['command']


def check(name, t, scratch):
    unit = os.path.join(scratch, name + '.cxx')
    with open(unit, 'w') as f:
        for s in t['sources']:
            if s.endswith(('.cpp', '.cc', '.cxx')):
                f.write('#include "%s"\n' % s)
    args = shlex.split(t['command'])
    i = args.index('-o')
    del args[i:i + 2]
    args[args.index('-c') + 1:] = [unit]
    p = subprocess.run(args + ['-fsyntax-only'], cwd=t['dir'], capture_output=True, text=True)
    errors = [l for l in p.stderr.splitlines() if ': error:' in l]
    return name, len(t['sources']), errors, p.stderr


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    targets = targets_of(sys.argv[1])
    wanted = sys.argv[2:] or sorted(k for k, v in targets.items() if is_test_program(v))
    missing = [w for w in wanted if w not in targets]
    if missing:
        sys.exit('no such target: ' + ' '.join(missing))
    bad = 0
    with tempfile.TemporaryDirectory() as scratch, ThreadPoolExecutor(int(os.environ.get('JOBS', '2'))) as ex:
        for name, count, errors, text in ex.map(lambda n: check(n, targets[n], scratch), wanted):
            print('%s: %d sources, %d errors' % (name, count, len(errors)), flush=True)
            if errors:
                bad += 1
                sys.stdout.write(text)
    sys.exit(1 if bad else 0)


if __name__ == '__main__':
    main()
