#!/usr/bin/env python3
"""Resource limits of hlv-server: one misbehaving client does not stop the
server from serving the others.

Cases (all by default, or the ones named):
  connections   a client opens a thousand connections; another client on
                another address is still served at once; the server holds no
                more connections than its limits allow
  bound         the number of connections is bounded: one over the limit is
                refused with an error line and closed, and a slot that frees
                up is used again
  slow          a client sends its request line one byte at a time; the others
                are served meanwhile, and the slow line is answered in the end
  unread        a client sends requests and never reads the answers; the
                others are served, the server's memory stays bounded, the
                stuck connection is closed after the write timeout, and a
                clean stop does not wait for it
  idle          a silent connection is closed after the idle timeout; one that
                keeps calling is not

Usage: resource_limits.py --server PATH [CASE...]
"""
import argparse
import json
import os
import shutil
import socket
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hlvrel as h  # noqa: E402

HOG = "127.0.0.2"  # the misbehaving client's own loopback address
LIST_MODULES = b'{"jsonrpc":"2.0","id":1,"method":"system.listModules","params":[]}\n'


def fixture():
    notes = [{"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": str(n + 1), "DTLANCTONF": "2024-03-%02d"
              % (1 + n % 28), "CDTIPOOPER": "01", "VRTOTALNF": 10.5} for n in range(3000)]
    return {"companies": [{"CDEMPRESA": "01", "NMEMPRESA": "EMPRESA DOS LIMITES LTDA"}],
            "tables": [{"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00001", "NMSIMPLESNACIONAL": "ANEXO I"}],
            "operationTypes": [{"CDTIPOOPER": "01", "NMTIPOOPER": "VENDA", "IDENTRSAIDOP": "S"}],
            "notes": notes}


def served_quickly(port, calls=20, limit=2.5, source="127.0.0.1"):
    """A well-behaved client connects and makes some calls; answers the slowest call's seconds."""
    start = time.monotonic()
    with h.Client(port, timeout=10, source=source) as c:
        h.check(time.monotonic() - start < limit, "a client waited %.1f s to connect" % (time.monotonic() - start))
        slowest = 0.0
        for _ in range(calls):
            t = time.monotonic()
            rows = c.rows("GetEmpresa", "T")
            slowest = max(slowest, time.monotonic() - t)
            h.check(len(rows) == 1, "GetEmpresa answered %r" % rows)
    h.check(slowest < limit, "a call of a well-behaved client took %.2f s" % slowest)
    return slowest


def read_all(sock, timeout):
    """Everything the server sends until it closes (b"" when it closes at once); None on timeout."""
    sock.settimeout(timeout)
    data = b""
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return data
            data += chunk
    except socket.timeout:
        return None
    except ConnectionResetError:
        return data


def case_connections(exe, db, workdir):
    srv = h.Server(exe, db, "--max-connections", "64", "--max-connections-per-client", "16").start()
    try:
        base = srv.open_fds()  # the listening socket, the loops, the database files
        hog = []
        refused = 0
        for _ in range(1000):
            try:
                hog.append(h.connect(srv.port, timeout=10, source=HOG))
            except OSError:
                refused += 1
        slowest = served_quickly(srv.port)
        time.sleep(3)  # refused connections are let go after a short linger
        fds = srv.open_fds()
        served = 0
        for s in hog:
            s.setblocking(False)
            try:
                data = s.recv(4096)
                # Refused: an error line, then the close.
                if data:
                    h.check(b'"code":-32000' in data, "a refused connection got %r" % data[:200])
            except h.WOULD_BLOCK:
                served += 1  # still open and silent: a connection the server serves
            except OSError:
                pass
        h.log("  1000 connections from %s: %d held open by the server, %d refused; another client's slowest call "
              "%.3f s; the server has %d descriptors open, %d before" % (HOG, served, 1000 - served, slowest, fds,
                                                                                 base))
        h.check(served <= 16, "the server holds %d connections of one client (limit 16)" % served)
        h.check(fds <= base + 16 + 8, "the server holds %d descriptors (%d before) for a limit of 16 connections"
                % (fds, base))
        for s in hog:
            s.close()
        served_quickly(srv.port)
    finally:
        srv.stop()


def case_bound(exe, db, workdir):
    srv = h.Server(exe, db, "--max-connections", "8").start()
    try:
        clients = [h.Client(srv.port, timeout=10) for _ in range(8)]
        for c in clients:
            h.check(h.MODULE in (c.call("system.listModules") or []), "a connection within the limit was not served")
        extra = h.connect(srv.port, timeout=10)
        data = read_all(extra, 10)
        h.check(data is not None and b'"code":-32000' in data and b"Too many connections" in data,
                "the connection over the limit got %r" % data)
        extra.close()
        clients.pop().close()
        deadline = time.monotonic() + 5
        while True:
            with h.Client(srv.port, timeout=10) as c:
                c.send_line(LIST_MODULES.decode().strip())
                answer = c.read_line()
            if "result" in answer or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        h.check("result" in answer, "a freed slot was not used again: %r" % answer)
        h.log("  limit 8: the 9th connection was refused with an error line; a freed slot served a new client")
        for c in clients:
            c.close()
    finally:
        srv.stop()


def case_slow(exe, db, workdir):
    srv = h.Server(exe, db, "--idle-timeout", "2").start()
    try:
        line = json.dumps({"jsonrpc": "2.0", "id": 7, "method": h.MODULE + ".GetTabelaSN", "params": ["01", "T"]})
        slow = h.connect(srv.port, timeout=10)
        slow.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        slow.sendall(h.login_line())
        logged_in = read_all_line(slow)
        h.check(logged_in is not None and "result" in logged_in, "the login was refused: %r" % logged_in)
        done = {}

        def trickle():
            for b in (line + "\n").encode():
                slow.sendall(bytes([b]))
                time.sleep(0.06)
            done["answer"] = read_all_line(slow)

        t = threading.Thread(target=trickle)
        t.start()
        slowest = served_quickly(srv.port, calls=100)
        t.join(timeout=60)
        answer = done.get("answer")
        h.check(answer is not None and answer.get("id") == 7 and answer["result"]["ok"],
                "the slowly sent request got %r" % answer)
        h.log("  a %d-byte request sent one byte every 60 ms was answered; meanwhile 100 calls of another client, "
              "slowest %.3f s" % (len(line) + 1, slowest))
        slow.close()
    finally:
        srv.stop()


def read_all_line(sock):
    buf = b""
    while b"\n" not in buf:
        chunk = sock.recv(65536)
        if not chunk:
            return None
        buf += chunk
    return json.loads(buf.split(b"\n", 1)[0])


def stuck_client(port):
    """Sends requests with large answers until the server stops taking them; never reads."""
    s = h.connect(port, timeout=10)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.sendall(h.login_line())
    req = (json.dumps({"jsonrpc": "2.0", "id": 1, "method": h.MODULE + ".GetNotasPeriodo",
                       "params": ["01", "2024-03-01", "00001"]}) + "\n").encode() * 50
    s.setblocking(False)
    sent, quiet_since = 0, time.monotonic()
    while time.monotonic() - quiet_since < 1.0:
        try:
            sent += s.send(req)
            quiet_since = time.monotonic()
        except h.WOULD_BLOCK:
            time.sleep(0.01)
    return s, sent


def case_unread(exe, db, workdir):
    srv = h.Server(exe, db, "--write-timeout", "5").start()
    try:
        rss_before = srv.rss_kib()
        stuck, sent = stuck_client(srv.port)
        slowest = served_quickly(srv.port, calls=100)
        rss_after = srv.rss_kib()
        h.check(rss_after - rss_before < 200 * 1024, "the server grew by %d KiB for a client that does not read"
                % (rss_after - rss_before))
        # The write timeout closes the stuck connection (the server says so in
        # its log). Without it, the server would wait for this client for ever.
        deadline = time.monotonic() + 40
        while "closed (write timeout" not in open(srv.log_path).read():
            h.check(time.monotonic() < deadline,
                    "the connection that stopped reading was not closed after the write timeout")
            time.sleep(0.2)
        stuck.close()
        h.log("  a client sent %d KiB of requests and read nothing: another client's slowest call %.3f s, server "
              "memory +%d KiB, the stuck connection closed by the write timeout" % (sent // 1024, slowest,
                                                                                  rss_after - rss_before))
        stuck, _ = stuck_client(srv.port)
    finally:
        took = srv.stop(timeout=20)
    stuck.close()
    h.check(took < 15, "SIGTERM took %.1f s with a client that does not read" % took)
    h.log("  SIGTERM with such a client connected: stopped in %.1f s" % took)


def case_idle(exe, db, workdir):
    srv = h.Server(exe, db, "--idle-timeout", "1").start()
    try:
        silent = h.connect(srv.port, timeout=10)
        start = time.monotonic()
        with h.Client(srv.port, timeout=10) as busy:
            while time.monotonic() - start < 3:
                h.check(h.MODULE in (busy.call("system.listModules") or []), "an active connection was not served")
                time.sleep(0.3)
        data = read_all(silent, 5)
        h.check(data == b"", "the silent connection was not closed: %r" % data)
        silent.close()
        h.log("  idle timeout 1 s: the silent connection was closed, the active one served for 3 s")
    finally:
        srv.stop()


CASES = {"connections": case_connections, "bound": case_bound, "slow": case_slow, "unread": case_unread,
         "idle": case_idle}


def run(args):
    h.raise_fd_limit(4096)
    tmp = tempfile.mkdtemp(prefix="hlv-limits-")
    db = h.database(tmp, "limits")
    h.load_fixture(args.server, db, fixture())
    for name in args.cases or list(CASES):
        h.log("%s:" % name)
        CASES[name](args.server, db, tmp)
    shutil.rmtree(tmp, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--server", required=True, help="the hlv-server executable")
    p.add_argument("cases", nargs="*", choices=list(CASES) + [[]], help="cases to run (default: all)")
    args = p.parse_args()
    return h.main_wrapper(lambda: run(args))


if __name__ == "__main__":
    sys.exit(main())
