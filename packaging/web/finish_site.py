#!/usr/bin/env python3
"""Finishes the browser build's site after the link: the licence, the web app
manifest, the service worker with this build's file list and content hash,
and every file also precompressed (.gz, and .br where the brotli command is
at hand) for a server that sends them as they are.
  finish_site.py SITE_DIR SOURCE_ROOT
"""
import gzip
import hashlib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
COMPRESSED = ('.gz', '.br')


def site_files(site):
    return sorted(n for n in os.listdir(site)
                  if os.path.isfile(os.path.join(site, n)) and not n.endswith(COMPRESSED))


def write_if_changed(path, data):
    try:
        with open(path, 'rb') as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path + '.tmp', 'wb') as f:
        f.write(data)
    os.replace(path + '.tmp', path)


def up_to_date(src, dst):
    return os.path.exists(dst) and os.path.getmtime(dst) >= os.path.getmtime(src)


def compress(site, names):
    brotli = shutil.which('brotli')
    # PNG pictures are compressed already: a copy would save nothing.
    names = [n for n in names if not n.endswith('.png')]
    for n in names:
        src = os.path.join(site, n)
        if not up_to_date(src, src + '.gz'):
            with open(src, 'rb') as f:
                data = gzip.compress(f.read(), compresslevel=9, mtime=0)
            write_if_changed(src + '.gz', data)
            os.utime(src + '.gz')
        if brotli and not up_to_date(src, src + '.br'):
            subprocess.run([brotli, '-f', '-q', '11', '-o', src + '.br', src], check=True)
    # Left from files this build no longer has.
    for n in os.listdir(site):
        if n.endswith(COMPRESSED) and n[:-3] not in names:
            os.remove(os.path.join(site, n))
        elif n.endswith('.br') and not brotli:
            os.remove(os.path.join(site, n))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, root = sys.argv[1], sys.argv[2]
    licence = os.path.join(root, 'LICENSE')
    if os.path.isfile(licence):
        with open(licence, 'rb') as f:
            write_if_changed(os.path.join(site, 'LICENSE'), f.read())
    elif os.path.exists(os.path.join(site, 'LICENSE')):
        os.remove(os.path.join(site, 'LICENSE'))
    with open(os.path.join(HERE, 'manifest.webmanifest'), 'rb') as f:
        write_if_changed(os.path.join(site, 'manifest.webmanifest'), f.read())

    files = [n for n in site_files(site) if n != 'sw.js']
    digest = hashlib.sha256()
    for n in files:
        with open(os.path.join(site, n), 'rb') as f:
            data = f.read()
        digest.update(n.encode() + b'\0' + str(len(data)).encode() + b'\0' + data)
    with open(os.path.join(HERE, 'sw.js'), encoding='utf-8') as f:
        worker = f.read()
    listed = '[' + ', '.join("'%s'" % n for n in files) + ']'
    worker = worker.replace('@BUILD_HASH@', digest.hexdigest()[:16]).replace('@FILES@', listed)
    write_if_changed(os.path.join(site, 'sw.js'), worker.encode('utf-8'))

    compress(site, site_files(site))


if __name__ == '__main__':
    main()
