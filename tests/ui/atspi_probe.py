#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""The dialog as assistive technology sees it: starts quarnel on a small database, finds
it on the AT-SPI bus, checks that every control has a name, operates a single lookup
through AT-SPI alone (text into the four address fields, the query button's action) and
reads the result row back from the table's cells.

Run under a display and a D-Bus session:  xvfb-run -a dbus-run-session -- python3 THIS QUARNEL"""
import os
import struct
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib


def write_db(path, ranges):
    """A database with inline texts: header, records (end, country, area), index."""
    body = bytearray(8)
    entries = []
    for start, end, country, area in ranges:
        entries.append((start, len(body)))
        body += struct.pack('<I', end) + country.encode('gbk') + b'\0' + area.encode('gbk') + b'\0'
    first = len(body)
    for start, record in entries:
        body += struct.pack('<I', start) + struct.pack('<I', record)[:3]
    body[0:8] = struct.pack('<II', first, len(body) - 7)
    with open(path, 'wb') as f:
        f.write(body)


def poll(fn, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        value = fn()
        if value:
            return value
        time.sleep(0.2)
    return None


def walk(node, out, pid=None):
    """The node and its descendants in the dialog's own process. The web panel's page lives
    in WebKit's web process, whose accessible tree is replaced while the page loads: its
    nodes may be gone by the time they are read, and none of them is the dialog's."""
    if pid is None:
        pid = node.get_process_id()
    out.append(node)
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
            if child is None or child.get_process_id() != pid:
                continue
        except GLib.GError:
            continue
        walk(child, out, pid)
    return out


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == 'quarnel' and app.childCount > 0:
            return app
    return None


def main():
    failures = []

    def check(ok, what):
        print(('ok   ' if ok else 'FAIL ') + what)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as folder:
        write_db(os.path.join(folder, 'qqwry.dat'),
                 [(0x01020300, 0x010203FF, '中国', '北京市'), (0x08080800, 0x080808FF, '美国', '示例数据中心')])
        dialog = subprocess.Popen([os.path.abspath(sys.argv[1])], cwd=folder)
        try:
            app = poll(find_app)
            if app is None:
                print('FAIL quarnel never appeared on the AT-SPI bus')
                return 1
            nodes = walk(app, [])
            named = {(n.getRoleName(), n.name) for n in nodes}
            for role, name in [('frame', 'Quarnel'), ('push button', '单个查询'), ('push button', '批量查询'),
                               ('push button', '选择输入文件'), ('push button', '选择输出文件'),
                               ('text', '输入文件'), ('text', '输出文件'), ('table', '查询结果'),
                               ('panel', '网页'), ('label', 'IP文件必须为一行一个IP')]:
                check((role, name) in named, f'{role} {name!r} is there with its name')
            fields = [n for n in nodes if n.getRoleName() == 'text' and n.name.startswith('输入IP ')]
            check(len(fields) == 4, f'four named address fields ({[f.name for f in fields]})')
            for field, part in zip(fields, ['8', '8', '8', '8']):
                field.queryEditableText().setTextContents(part)
            button = [n for n in nodes if n.getRoleName() == 'push button' and n.name == '单个查询']
            check(len(button) == 1, 'one single-query button')
            button[0].queryAction().doAction(0)
            table = [n for n in walk(app, []) if n.getRoleName() == 'table'][0].queryTable()
            check(poll(lambda: table.nRows == 1, 10) is not None, 'the query added one row')
            headers = [table.getColumnHeader(c).name for c in range(table.nColumns)]
            check(headers == ['ip', '地址'], f'column headers {headers}')
            if table.nRows == 1:
                cells = [table.getAccessibleAt(0, c).name for c in range(table.nColumns)]
                check(cells == ['8.8.8.8', '美国示例数据中心'], f'row read through AT-SPI: {cells}')
        finally:
            dialog.terminate()
            dialog.wait(10)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
