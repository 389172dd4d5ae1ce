#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""The Windows installer as an administrator meets it, under Wine in a fresh prefix of its
own: the MSI's identity read with msiinfo; `msiexec /i /qn` installs the files, the
Start-menu shortcut and the Add/Remove Programs entry, and the installed quarnel-cli
answers; `msiexec /x /qn` takes away every file and registry entry the install made and
leaves a user's own database alone; a later version (built here from the same .wxs)
upgrades in place, and the older one then refuses to go over it.

Run by CTest in the Windows build (package.windows_msi); the arguments name the MSI, its
staged files and the tools:
    windows_msi_test.py --msi M --version V --stage DIR --make-msi windows-msi.cmake
        --cmake CMAKE --wixl WIXL --wxs WXS --icon ICO --msiinfo MSIINFO --cli EXE
        --runner wine-msi-run --prefix PREFIX --seed SUITES_PREFIX --wineserver WINESERVER --work DIR"""
import argparse
import hashlib
import re
import shutil
import struct
import subprocess
import sys
import uuid
from pathlib import Path

# Installed copies are found by this code when a later version comes: it must never change.
UPGRADE_CODE = '{76D952B6-A0C9-4E67-ACD8-A02568AFE1EF}'
FILES = ['quarnel.exe', 'quarnel-cli.exe', 'qqwry.dat', 'README.txt', 'NOTICE.txt', 'LICENSE.txt',
         'quarnel.dll', 'include/quarnel.h', 'lib/libquarnel.dll.a', 'lib/quarnel.def']
UNINSTALL_KEY = r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
TIMEOUT = 300
# What a prefix is made of: its drives, its registry and the marks of its making.
SEED_PARTS = {'dosdevices', 'drive_c', 'system.reg', 'user.reg', 'userdef.reg', '.update-timestamp', '.quarnel-ready'}

failures = []


def fail(message):
    print(f'FAIL: {message}', flush=True)
    failures.append(message)


class Fatal(Exception):
    """A step whose failure leaves nothing for the later steps to check."""


def run(command, cwd=None, check=True):
    result = subprocess.run([str(part) for part in command], cwd=cwd, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=TIMEOUT)
    if check and result.returncode != 0:
        raise Fatal(f'{" ".join(map(str, command))} exited with {result.returncode}: '
                    f'{result.stderr.decode(errors="replace").strip()}')
    return result


def windows_path(path):
    """A host path as Wine's Z: drive shows it (msiexec takes a leading / as an option)."""
    return 'Z:' + str(Path(path).resolve()).replace('/', '\\')


def packed_guid(guid):
    """The form in which Windows Installer writes a GUID into registry key names."""
    digits = guid.strip('{}').replace('-', '')
    swapped = ''.join(digits[i + 1] + digits[i] for i in range(16, 32, 2))
    return digits[7::-1] + digits[11:7:-1] + digits[15:11:-1] + swapped


def msi_properties(msiinfo, msi):
    text = run([msiinfo, 'export', msi, 'Property']).stdout.decode()
    rows = [line.split('\t', 1) for line in text.splitlines()[3:] if '\t' in line]
    return {name: value.rstrip('\r') for name, value in rows}


def read_lnk(path):
    """The target (from the link's local base path) and the working folder of a .lnk."""
    data = path.read_bytes()
    flags = struct.unpack_from('<I', data, 0x14)[0]
    offset = 0x4C
    if flags & 0x1:  # an item list of the target: skipped
        offset += 2 + struct.unpack_from('<H', data, offset)[0]
    target = None
    if flags & 0x2:
        info_size, _, info_flags, _, base_offset = struct.unpack_from('<5I', data, offset)
        if info_flags & 0x1:
            start = offset + base_offset
            target = data[start:data.index(b'\0', start)].decode('ascii', errors='replace')
        offset += info_size
    working = None
    unicode = bool(flags & 0x80)
    for bit in (0x4, 0x8, 0x10):  # the name, the relative path, the working folder
        if flags & bit:
            count = struct.unpack_from('<H', data, offset)[0]
            size = count * 2 if unicode else count
            text = data[offset + 2:offset + 2 + size].decode('utf-16-le' if unicode else 'latin-1')
            offset += 2 + size
            if bit == 0x10:
                working = text.rstrip('\0')  # Wine counts the NUL too
    return target, working


def same_path(a, b):
    return a is not None and a.rstrip('\\').lower() == b.rstrip('\\').lower()


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


class Prefix:
    """A Wine prefix of the test's own, made afresh (from the suites' prefix when that is
    ready), and what a program in it sees of its folders."""

    def __init__(self, args):
        self.runner = args.runner
        self.root = args.prefix
        self.wineserver = args.wineserver
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)
        if (args.seed / '.quarnel-ready').is_file():
            # A copy of the suites' prefix, which the leg makes first, takes a second where
            # making one takes ten. Its temporary files (of tests running now) stay behind.
            def ignore(folder, names):
                if Path(folder) == args.seed:
                    return [name for name in names if name not in SEED_PARTS]
                return names if Path(folder).name.lower() == 'temp' else []

            shutil.copytree(args.seed, self.root, symlinks=True, ignore=ignore)
        # One folder a line: ProgramFiles, ProgramData, APPDATA, LOCALAPPDATA.
        echo = '& '.join(f'echo %{name}%' for name in ('ProgramFiles', 'ProgramData', 'APPDATA', 'LOCALAPPDATA'))
        lines = [line.strip() for line in self.wine(['cmd', '/c', echo]).stdout.decode().splitlines() if line.strip()]
        if len(lines) != 4 or not all(re.match(r'[A-Za-z]:\\', line) for line in lines):
            raise Fatal(f'cannot read the folders of the prefix: {lines}')
        self.program_files, self.program_data, self.app_data, self.local_app_data = lines

    def stop(self):
        subprocess.run([self.wineserver, '-k'], env={'WINEPREFIX': str(self.root)},
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)

    def wine(self, command, cwd=None, check=True):
        return run([self.runner, *command], cwd=cwd, check=check)

    def host(self, windows):
        """The host path of a C:\\ path of the prefix."""
        drive, rest = windows.split(':', 1)
        if drive.lower() != 'c':
            raise Fatal(f'{windows} is not on drive C:')
        return self.root / 'drive_c' / Path(*rest.strip('\\').split('\\'))

    def files(self):
        drive = self.root / 'drive_c'
        return {str(path.relative_to(drive)) for path in drive.rglob('*')}

    def registry_marks(self, words):
        """Every line of the registry that names one of the words (key names, values)."""
        export = self.root / 'registry.reg'
        self.wine(['regedit', '/E', windows_path(export)])
        text = export.read_bytes().decode('utf-16')
        export.unlink()
        pattern = re.compile('|'.join(re.escape(word) for word in words), re.IGNORECASE)
        return {line for line in text.splitlines() if pattern.search(line)}

    def uninstall_entry(self, code):
        """The values of a product's Add/Remove Programs entry, or None."""
        result = self.wine(['reg', 'query', f'{UNINSTALL_KEY}\\{code}'], check=False)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode(errors='replace').splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith('REG_'):
                values[parts[0]] = parts[2] if len(parts) == 3 else ''
        return values


def product_code(version):
    """The ProductCode of a version: named under the UpgradeCode by the version, so that
    every build of one version is one product (a rebuild never installs beside itself) and
    the next version another."""
    return '{%s}' % str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), f'Quarnel {version}')).upper()


def check_identity(msiinfo, msi, version):
    properties = msi_properties(msiinfo, msi)
    expected = {'ProductName': 'Quarnel', 'Manufacturer': 'Quarnel', 'ProductVersion': version,
                'UpgradeCode': UPGRADE_CODE, 'ProductCode': product_code(version), 'ALLUSERS': '1'}
    for name, value in expected.items():
        if properties.get(name) != value:
            fail(f'{msi.name}: the {name} is {properties.get(name)!r}, not {value!r}')


def make_msi(args, version, output):
    """Starts building the MSI of another version from the same staged files and .wxs."""
    return subprocess.Popen([str(part) for part in (
        args.cmake, f'-DWIXL={args.wixl}', f'-DWXS={args.wxs}', f'-DSTAGE={args.stage}', f'-DICON={args.icon}',
        f'-DVERSION={version}', f'-DOUTPUT={output}', '-P', args.make_msi)],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def msiexec(prefix, action, msi, check=True):
    return prefix.wine(['msiexec', action, windows_path(msi), '/qn'], check=check)


def shortcuts(prefix):
    """Every Quarnel.lnk in the Start menu: Windows puts a per-machine install's into the
    common one, Wine into the user's."""
    found = []
    for folder in (prefix.program_data, prefix.app_data):
        link = prefix.host(folder) / 'Microsoft' / 'Windows' / 'Start Menu' / 'Programs' / 'Quarnel.lnk'
        if link.exists():
            found.append(link)
    return found


def check_installed(prefix, args, code, version):
    install = f'{prefix.program_files}\\Quarnel'
    folder = prefix.host(install)
    for name in FILES:
        path = folder / name
        shown = name.replace('/', '\\')
        if not path.is_file():
            fail(f'{version}: {install}\\{shown} is not installed')
        elif sha256(path) != sha256(args.stage / name):
            fail(f'{version}: {install}\\{shown} is not the file the MSI carries')
    links = shortcuts(prefix)
    if len(links) != 1:
        fail(f'{version}: {len(links)} Start-menu shortcuts Quarnel.lnk, not one: {links}')
    for link in links:
        target, working = read_lnk(link)
        if not same_path(target, f'{install}\\quarnel.exe'):
            fail(f'{version}: the shortcut starts {target!r}, not {install}\\quarnel.exe')
        if not same_path(working, install):
            fail(f'{version}: the shortcut starts in {working!r}, not in {install}, where qqwry.dat is')
    entry = prefix.uninstall_entry(code)
    if entry is None:
        fail(f'{version}: no Add/Remove Programs entry {UNINSTALL_KEY}\\{code}')
    else:
        expected = {'DisplayName': 'Quarnel', 'DisplayVersion': version, 'Publisher': 'Quarnel',
                    'InstallLocation': f'{install}\\'}
        for name, value in expected.items():
            if entry.get(name, '').lower() != value.lower():
                fail(f'{version}: the Add/Remove Programs entry\'s {name} is {entry.get(name)!r}, not {value!r}')
    return install, folder


def check_cli(prefix, args, install, folder):
    """The installed quarnel-cli answers from its own folder as the build's does with --db,
    and from any other folder finds the database beside itself."""
    addresses = ['1.0.0.1', '8.8.8.8', '223.5.5.5', '255.255.255.255']
    cli = f'{install}\\quarnel-cli.exe'
    got = prefix.wine([cli, 'lookup', '--encoding', 'utf-8', *addresses], cwd=folder).stdout
    want = prefix.wine([args.cli, 'lookup', '--encoding', 'utf-8', '--db', windows_path(args.stage / 'qqwry.dat'),
                        *addresses]).stdout
    if got != want:
        fail(f'the installed quarnel-cli answers {got!r}, the build\'s {want!r}')
    if all(line.endswith('未知数据'.encode()) for line in want.splitlines()):
        fail(f'the demo database knows none of {addresses}: the lookup shows nothing')
    info = prefix.wine([cli, 'info'], cwd=args.work).stdout.decode(errors='replace')
    if not re.search(r'^file: ' + re.escape(f'{install}\\qqwry.dat') + r'\r?$', info, re.MULTILINE | re.IGNORECASE):
        fail(f'run from elsewhere, the installed quarnel-cli reads another database:\n{info}')


def check_removed(prefix, before_files, before_marks, marks, user_db, user_bytes, what):
    """Nothing added since before the first install but the user's own database, which is
    as the user left it, and nothing of ours left in the registry."""
    drive = prefix.root / 'drive_c'
    users = {str(user_db.relative_to(drive)), str(user_db.parent.relative_to(drive))}
    files = prefix.files()
    # C:\windows\Installer is Windows Installer's own folder (its cache), which every
    # Windows has; only what it holds could be ours.
    added = sorted(files - before_files - users - {str(Path('windows', 'Installer'))})
    if added:
        fail(f'{what} leaves files behind: {added}')
    missing = sorted(before_files - files)
    if missing:
        fail(f'{what} removes files it did not install: {missing}')
    if not user_db.is_file() or user_db.read_bytes() != user_bytes:
        fail(f'{what} touches the user\'s own {user_db}')
    left = sorted(prefix.registry_marks(marks) - before_marks)
    if left:
        fail(f'{what} leaves registry entries behind:\n  ' + '\n  '.join(left))


def main():
    parser = argparse.ArgumentParser()
    for name in ('msi', 'stage', 'make-msi', 'cmake', 'wixl', 'wxs', 'icon', 'msiinfo', 'cli', 'runner', 'prefix',
                 'seed', 'wineserver', 'work'):
        parser.add_argument(f'--{name}', type=Path, required=True)
    parser.add_argument('--version', required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    args.work.mkdir(parents=True)

    newer_version = f'{int(args.version.split(".")[0]) + 1}.0.0.0'
    newer_msi = args.work / f'quarnel-{newer_version}-x64.msi'
    code, newer_code = product_code(args.version), product_code(newer_version)
    marks = ['Quarnel', code, packed_guid(code), newer_code, packed_guid(newer_code), UPGRADE_CODE,
             packed_guid(UPGRADE_CODE)]
    newer_build = make_msi(args, newer_version, newer_msi)
    prefix = None
    try:
        check_identity(args.msiinfo, args.msi, args.version)
        prefix = Prefix(args)
        before_files = prefix.files()
        before_marks = prefix.registry_marks(marks)

        msiexec(prefix, '/i', args.msi)
        install, folder = check_installed(prefix, args, code, args.version)
        check_cli(prefix, args, install, folder)
        # A database of the user's own, which the search prefers to the installed one (so
        # made only now) and which no uninstall may touch.
        user_db = prefix.host(prefix.local_app_data) / 'Quarnel' / 'qqwry.dat'
        user_bytes = b'a database of the user\'s own\n'
        user_db.parent.mkdir(parents=True)
        user_db.write_bytes(user_bytes)
        msiexec(prefix, '/x', args.msi)
        if prefix.uninstall_entry(code) is not None:
            fail('the Add/Remove Programs entry is still there after msiexec /x')
        check_removed(prefix, before_files, before_marks, marks, user_db, user_bytes, 'msiexec /x')

        output = newer_build.communicate(timeout=TIMEOUT)[0]
        if newer_build.returncode != 0:
            raise Fatal(f'cannot build {newer_msi.name}: {output.decode(errors="replace")}')
        check_identity(args.msiinfo, newer_msi, newer_version)
        msiexec(prefix, '/i', args.msi)
        msiexec(prefix, '/i', newer_msi)
        check_installed(prefix, args, newer_code, newer_version)
        if prefix.uninstall_entry(code) is not None:
            fail(f'{newer_version} installed beside {args.version} instead of replacing it')
        if msiexec(prefix, '/i', args.msi, check=False).returncode == 0:
            fail(f'{args.version} installs over the newer {newer_version}')
        if prefix.uninstall_entry(code) is not None or prefix.uninstall_entry(newer_code) is None:
            fail(f'installing {args.version} over {newer_version} changed what is installed')
        msiexec(prefix, '/x', newer_msi)
        check_removed(prefix, before_files, before_marks, marks, user_db, user_bytes,
                      f'removing {newer_version} after the upgrade')
    except (Fatal, subprocess.TimeoutExpired) as error:
        fail(str(error))
    finally:
        if newer_build.poll() is None:
            newer_build.kill()
            newer_build.wait()
        if prefix is not None:
            prefix.stop()
    if failures:
        print(f'{len(failures)} failures', flush=True)
        return 1
    print('The MSI: its identity, installed, answering, removed, upgraded and removed again', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
