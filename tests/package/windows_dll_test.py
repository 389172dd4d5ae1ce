#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""quarnel.dll as a C programmer on Windows meets it: the Windows zip unpacked, and a C
program of ours (windows_dll_test.c) compiled as C99 against the zip's include/quarnel.h
and linked twice: with the zip's lib/libquarnel.dll.a, and with an import library that
dlltool makes from the zip's lib/quarnel.def, as another toolchain's librarian would. Each
build runs under Wine beside the zip's quarnel.dll, in the zip's folder, and must answer
byte for byte as the zip's quarnel-cli.exe looks up, in UTF-8 and in GBK.

Run by CTest in the Windows build (package.windows_dll):
    windows_dll_test.py --zip ZIP --source windows_dll_test.c --cc CC --dlltool DLLTOOL
        --runner wine-run --version V --work DIR"""
import argparse
import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

# Found and not, a leading zero, the two addresses that are never found, a text that is
# no address.
ADDRESSES = ['1.0.0.1', '8.8.8.8', '223.5.5.5', '010.0.0.1', '0.0.0.0', '255.255.255.255', '1.2.3']
TIMEOUT = 120


def run(command, cwd):
    # The database search must find the folder's qqwry.dat, not one that QUARNEL_DB names.
    environment = {name: value for name, value in os.environ.items() if name != 'QUARNEL_DB'}
    return subprocess.run([str(part) for part in command], cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=TIMEOUT)


def main():
    parser = argparse.ArgumentParser()
    for name in ('zip', 'source', 'cc', 'dlltool', 'runner', 'work'):
        parser.add_argument(f'--{name}', type=Path, required=True)
    parser.add_argument('--version', required=True)
    args = parser.parse_args()
    for name in ('zip', 'source', 'runner', 'work'):  # the programs run in other folders
        setattr(args, name, getattr(args, name).resolve())
    shutil.rmtree(args.work, ignore_errors=True)
    folder = args.work / 'quarnel'
    with zipfile.ZipFile(args.zip) as download:
        download.extractall(folder)

    # quarnel-cli.exe's answers: the lines the program must write.
    expected = b''
    for encoding in ('utf-8', 'gbk'):
        cli = run([args.runner, folder / 'quarnel-cli.exe', 'lookup', '--encoding', encoding, '--db', 'qqwry.dat',
                   *ADDRESSES], folder)
        if cli.returncode != 0:
            print(f'FAIL: quarnel-cli.exe lookup --encoding {encoding}: {cli.stderr.decode(errors="replace")}')
            return 1
        expected += cli.stdout

    def_library = args.work / 'libquarnel-from-def.a'
    made = run([args.dlltool, '--input-def', folder / 'lib' / 'quarnel.def', '--dllname', 'quarnel.dll',
                '--output-lib', def_library], args.work)
    if made.returncode != 0:
        print(f'FAIL: dlltool cannot make an import library from lib/quarnel.def: {made.stderr.decode()}')
        return 1

    failures = 0
    for name, link in (('libquarnel.dll.a', ['-Llib', '-lquarnel']), ('quarnel.def', [def_library])):
        program = folder / f'windows_dll_test-{name}.exe'
        built = run([args.cc, '-std=c99', '-Wall', '-Wextra', '-Werror', '-pedantic', '-Iinclude', args.source,
                     '-o', program, *link], folder)
        if built.returncode != 0:
            print(f'FAIL: the C program does not build with {name}:\n{built.stderr.decode(errors="replace")}')
            failures += 1
            continue
        ran = run([args.runner, program, args.version, 'qqwry.dat', *ADDRESSES], folder)
        if ran.returncode != 0 or ran.stderr:
            print(f'FAIL: the program linked with {name} exits with {ran.returncode}:\n'
                  f'{ran.stderr.decode(errors="replace")}')
            failures += 1
        if ran.stdout != expected:
            print(f'FAIL: the program linked with {name} answers\n{ran.stdout.decode(errors="replace")}\n'
                  f'where quarnel-cli.exe answers\n{expected.decode(errors="replace")}')
            failures += 1
    if failures:
        return 1
    print(f'quarnel.dll: a C program built with libquarnel.dll.a and with quarnel.def answers as quarnel-cli.exe '
          f'for {len(ADDRESSES)} addresses in UTF-8 and GBK')
    return 0


if __name__ == '__main__':
    sys.exit(main())
