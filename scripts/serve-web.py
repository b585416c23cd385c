#!/usr/bin/env python3
"""Serves the browser build's site on this machine only (127.0.0.1), each
file as its precompressed copy (.br or .gz, beside it in the site) with the
matching Content-Encoding when the browser takes that encoding.
  serve-web.py SITE_DIR [PORT]     PORT 0 picks a free one
Prints "http://127.0.0.1:PORT/" first, then a line a request: the method,
the path, the status, the encoding sent and the bytes of the body.
"""
import http.server
import os
import sys
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.webmanifest': 'application/manifest+json',
    '.png': 'image/png',
    '': 'text/plain; charset=utf-8',  # LICENSE
}
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


def accepted(header):
    """The content codings the Accept-Encoding header allows (q above 0)."""
    out = set()
    for part in (header or '').split(','):
        name, _, params = part.strip().partition(';')
        q = 1.0
        params = params.strip()
        if params.startswith('q='):
            try:
                q = float(params[2:])
            except ValueError:
                q = 0.0
        if name and q > 0:
            out.add(name.strip().lower())
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    root = '.'
    protocol_version = 'HTTP/1.1'  # one connection for the site's requests

    def file_for(self):
        path = urllib.parse.unquote(self.path.split('?', 1)[0].split('#', 1)[0])
        if '\0' in path:
            return None
        if path.endswith('/'):
            path += 'index.html'
        name = os.path.normpath(path.lstrip('/'))
        full = os.path.realpath(os.path.join(self.root, name))
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            return None
        if full.endswith(('.gz', '.br')):
            return None  # only ever sent as an encoding of their file
        return full

    def send(self, body):
        full = self.file_for()
        if full is None:
            self.send_error(404)
            self.log_sent(404, None, 0)
            return
        take = accepted(self.headers.get('Accept-Encoding'))
        sent, coding = full, None
        for name, suffix in ENCODINGS:
            if name in take and os.path.isfile(full + suffix):
                sent, coding = full + suffix, name
                break
        st = os.stat(sent)
        size = st.st_size
        # The copy sent, by size and time: a browser's check whether what it
        # holds is still the file costs a header, not the file again.
        tag = '"%x-%x"' % (st.st_mtime_ns, size)
        if tag in [t.strip() for t in (self.headers.get('If-None-Match') or '').split(',')]:
            self.send_response(304)
            self.send_header('ETag', tag)
            self.send_header('Vary', 'Accept-Encoding')
            self.send_header('Cache-Control', 'no-cache')
            self.end_headers()
            self.log_sent(304, coding, 0)
            return
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(os.path.splitext(full)[1], 'application/octet-stream'))
        self.send_header('Content-Length', str(size))
        if coding:
            self.send_header('Content-Encoding', coding)
        self.send_header('ETag', tag)
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Cache-Control', 'no-cache')
        self.end_headers()
        if body:
            with open(sent, 'rb') as f:
                while True:
                    chunk = f.read(1 << 16)
                    if not chunk:
                        break
                    self.wfile.write(chunk)
        self.log_sent(200, coding, size if body else 0)

    def log_message(self, *args):
        pass  # send() logs what it sent, on stdout

    def log_sent(self, code, coding, size):
        sys.stdout.write('%s %s %s %s %d\n' % (self.command, self.path, code, coding or '-', size))
        sys.stdout.flush()

    def do_GET(self):
        self.send(True)

    def do_HEAD(self):
        self.send(False)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    Handler.root = os.path.realpath(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8000
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
    print('http://127.0.0.1:%d/' % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
