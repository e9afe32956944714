"""Shared pieces of the reliability tests: running hlv-server, a plain
JSON-RPC client over a socket, fixtures and change packets.

Only the Python standard library; nothing of the project's own code, so the
tests see the server exactly as any client does.

With HLV_REL_TLS=1 in the environment every server runs with TLS (a
certificate made for the run with the openssl program) and every connection
of the tests, the misbehaving ones too, speaks TLS to it.
"""
import atexit
import json
import os
import select
import signal
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

MODULE = "HLV30512.rdmReceitaBruta"

MONTH_COLUMNS = [
    {"name": "CDEMPRESA", "type": "string", "size": 2},
    {"name": "CDSIMPLESNACIONAL", "type": "string", "size": 5},
    {"name": "DTREFRECEITABR", "type": "datetime"},
    {"name": "IDSTATUSMES", "type": "string", "size": 1},
    {"name": "VRRECEITABR", "type": "float"},
    {"name": "VRSALDOCOMPOE", "type": "float"},
    {"name": "VRSALDODEDUZ", "type": "float"},
    {"name": "VRSALDONEGMES", "type": "float"},
    {"name": "IDINFMANUAL", "type": "string", "size": 1},
]
MONTH_FIELDS = [c["name"] for c in MONTH_COLUMNS]

TYPE_COLUMNS = [
    {"name": "CDTIPOOPER", "type": "string", "size": 2},
    {"name": "NMTIPOOPER", "type": "string", "size": 30},
    {"name": "IDENTRSAIDOP", "type": "string", "size": 1},
    {"name": "IDTIPOOPERREC", "type": "string", "size": 1},
    {"name": "CDSIMPLESNACIONAL", "type": "string", "size": 5},
]


class Failure(Exception):
    """A broken expectation: the test fails with this message."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def log(*parts):
    print(*parts, flush=True)


# ---------------------------------------------------------------- TLS


_tls = {}


def tls_on():
    return os.environ.get("HLV_REL_TLS") == "1"


def _tls_files():
    """The server's certificate and key for this run, made once."""
    if not _tls:
        d = tempfile.mkdtemp(prefix="hlv-rel-tls-")
        atexit.register(shutil.rmtree, d, True)
        cert, key = os.path.join(d, "server.pem"), os.path.join(d, "server.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "2", "-subj", "/CN=hlv-reliability", "-addext",
                        "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        ctx.load_verify_locations(cert)
        # The server closes without TLS's closing alert; the line protocol
        # catches a cut answer by itself.
        ctx.options |= getattr(ssl, "OP_IGNORE_UNEXPECTED_EOF", 0)
        _tls.update(cert=cert, key=key, context=ctx)
    return _tls


def server_tls_options():
    if not tls_on():
        return []
    t = _tls_files()
    return ["--tls-cert", t["cert"], "--tls-key", t["key"]]


def connect(port, timeout=30, source=None):
    """A socket to the server on the loopback; with TLS on, after the handshake."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout,
                                 source_address=(source, 0) if source else None)
    if tls_on():
        try:
            s = _tls_files()["context"].wrap_socket(s, server_hostname="127.0.0.1")
        except OSError:
            s.close()
            raise
    return s


WOULD_BLOCK = (BlockingIOError, ssl.SSLWantReadError, ssl.SSLWantWriteError)


# ---------------------------------------------------------------- database


# Exit status that CTest reads as "skipped".
SKIP = 77


def _pg_state():
    """The test cluster's state folder when the tests run on PostgreSQL (HLV_REL_STORE=postgresql)."""
    if os.environ.get("HLV_REL_STORE") != "postgresql":
        return None
    state = os.environ.get("HLV_PG_TEST_STATE", "")
    why = None
    if not state:
        why = "HLV_PG_TEST_STATE is not set (run the test through ctest, which starts the cluster)"
    elif os.path.exists(os.path.join(state, "unavailable")):
        why = open(os.path.join(state, "unavailable")).read().strip()
    elif not os.path.exists(os.path.join(state, "conninfo")):
        why = "no PostgreSQL test cluster in %s (its start failed)" % state
    if why:
        log("skipped on PostgreSQL: " + why)
        sys.exit(SKIP)
    return state


def is_pg(db):
    return db.startswith("postgresql://")


def _pg_conninfo(state, dbname):
    info = dict(kv.split("=", 1) for kv in open(os.path.join(state, "conninfo")).read().split())
    info["dbname"] = dbname
    return " ".join("%s=%s" % kv for kv in info.items())


def _psql_command(state, dbname):
    env = dict(os.environ, PGPASSWORD=open(os.path.join(state, "password")).read().strip())
    psql = os.path.join(open(os.path.join(state, "bindir")).read().strip(), "psql")
    return [psql, "-X", "-q", "-At", "-F", "\t", "-v", "ON_ERROR_STOP=1", _pg_conninfo(state, dbname)], env


def _psql_set(name, value):
    """A psql variable holding `value`; the SQL reads it as :'name', quoted by psql."""
    text = str(value).replace("\\", "\\\\").replace("'", "\\'")
    return "\\set %s '%s'\n" % (name, text)


def _psql(state, sql, dbname="postgres", params=()):
    """Runs one statement; its parameters are psql variables :'p1', :'p2'..."""
    cmd, env = _psql_command(state, dbname)
    script = "".join(_psql_set("p%d" % (i + 1), v) for i, v in enumerate(params)) + sql + ";\n"
    r = subprocess.run(cmd, input=script, capture_output=True, text=True, env=env)
    check(r.returncode == 0, "psql failed: %s" % r.stderr.strip())
    return [line.split("\t") for line in r.stdout.splitlines()]


class PgSession:
    """One psql session on a test database, for a program writing beside the servers.
    run() sends one transaction and waits until it has committed."""

    def __init__(self, db):
        cmd, env = _psql_command(_pg_state(), db.rsplit("/", 1)[1])
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True, env=env)

    def run(self, statements):
        """statements: (sql with :'p1'..., params) pairs, run as one transaction."""
        script = "BEGIN;\n"
        for sql, params in statements:
            script += "".join(_psql_set("p%d" % (i + 1), v) for i, v in enumerate(params)) + sql + ";\n"
        # To standard error, which psql does not buffer, like its error messages.
        script += "COMMIT;\n\\warn committed\n"
        self.proc.stdin.write(script)
        self.proc.stdin.flush()
        line = self.proc.stderr.readline()
        check(line.strip() == "committed", "psql failed: %s" % line.strip())

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


_pg_databases = []


@atexit.register
def _drop_pg_databases():
    for state, name in _pg_databases:
        try:
            _psql(state, "DROP DATABASE IF EXISTS %s WITH (FORCE)" % name)
        except Failure:
            pass


def database(tmp, name):
    """The database of a test: a file in tmp, or with HLV_REL_STORE=postgresql a
    database of its own on the test cluster (dropped at exit), as a URI."""
    state = _pg_state()
    if not state:
        return os.path.join(tmp, name + ".db")
    dbname = "hlv_rel_%s_%d" % (name, os.getpid())
    _psql(state, "CREATE DATABASE " + dbname)
    _pg_databases.append((state, dbname))
    port = dict(kv.split("=", 1) for kv in open(os.path.join(state, "conninfo")).read().split())["port"]
    return "postgresql://hlv@127.0.0.1:%s/%s" % (port, dbname)


def db_options(db):
    """--db and, for PostgreSQL, the password file: the options of every program on the database."""
    if is_pg(db):
        return ["--db", db, "--db-password-file", os.path.join(_pg_state(), "password")]
    return ["--db", db]


def pg_query(db, sql, params=()):
    """Rows of a query on a test database, as lists of texts."""
    return _psql(_pg_state(), sql, dbname=db.rsplit("/", 1)[1], params=params)


# ---------------------------------------------------------------- server


_running = []


@atexit.register
def _kill_leftovers():
    # A failed test must not leave servers behind.
    for s in _running:
        s.kill()


class Server:
    """One hlv-server process on a database file, on a free loopback port."""

    def __init__(self, exe, db, *options, log_path=None):
        self.exe, self.db, self.options = exe, db, list(options)
        self.log_path = log_path or (os.path.join(tempfile.gettempdir(), db.rsplit("/", 1)[1] + ".log")
                                     if is_pg(db) else db + ".log")
        self.proc = None
        self.port = None

    def start(self, timeout=30):
        logf = open(self.log_path, "a")
        self.proc = subprocess.Popen([self.exe] + db_options(self.db) + ["--listen", "127.0.0.1:0"] +
                                     server_tls_options() + self.options,
                                     stdout=subprocess.PIPE, stderr=logf, stdin=subprocess.DEVNULL)
        logf.close()
        _running.append(self)
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        line = self.proc.stdout.readline().decode() if ready else ""
        if not line.startswith("listening "):
            self.kill()
            raise Failure("hlv-server did not start (see %s)" % self.log_path)
        self.port = int(line.rsplit(":", 1)[1])
        return self

    @property
    def pid(self):
        return self.proc.pid

    def kill(self):
        """SIGKILL: the process ends at once, whatever it was doing."""
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
        if self.proc:
            self.proc.wait()

    def stop(self, timeout=30):
        """SIGTERM and wait; returns the seconds it took. Fails when it does not stop."""
        start = time.monotonic()
        self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("hlv-server did not stop within %d s of SIGTERM" % timeout)
        check(code == 0, "hlv-server stopped with status %d" % code)
        return time.monotonic() - start

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def open_fds(self):
        return len(os.listdir("/proc/%d/fd" % self.proc.pid))


# The servers run with authentication on (their default): every client logs
# in as this user, who holds every right for everything.
USER = "fiscal"
PASSWORD = "senha-de-teste-de-confiabilidade"
RIGHTS = ("ler", "meses", "bloqueio", "classificacao", "auditoria")


def admin_exe(server_exe):
    """hlv-admin: $HLV_ADMIN, else beside the server in the build tree."""
    return os.environ.get("HLV_ADMIN") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(server_exe))), "tools", "admin", "hlv-admin")


def add_user(server_exe, db):
    """Creates USER with PASSWORD (read by hlv-admin from its standard input) and every right."""
    admin = admin_exe(server_exe)
    commands = [["user", "add", USER]] + [["grant", USER, r, "*"] for r in RIGHTS]
    for cmd in commands:
        r = subprocess.run([admin] + db_options(db) + cmd, input=PASSWORD + "\n", capture_output=True, text=True)
        check(r.returncode == 0, "hlv-admin %s failed: %s" % (" ".join(cmd), r.stderr))


def login_line():
    """The system.login request as USER, a line of bytes, for tests that write to a bare socket."""
    return (json.dumps({"jsonrpc": "2.0", "id": 0, "method": "system.login", "params": [USER, PASSWORD]}) +
            "\n").encode()


def load_fixture(exe, db, fixture):
    path = (tempfile.mktemp(suffix=".fixture.json") if is_pg(db) else db + ".fixture.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    r = subprocess.run([exe] + db_options(db) + ["--load", path, "--exit"], capture_output=True, text=True)
    check(r.returncode == 0, "fixture refused: " + r.stderr)
    add_user(exe, db)


# ---------------------------------------------------------------- client


class RpcError(Exception):
    """A JSON-RPC error answer."""

    def __init__(self, error):
        super().__init__("%s (%s)" % (error.get("message"), error.get("code")))
        self.error = error


class LinkDown(Exception):
    """The connection failed before the answer arrived: the outcome is unknown."""


class Client:
    """A plain JSON-RPC 2.0 client, one request in flight, like the screen's."""

    def __init__(self, port, timeout=30, source=None, login=True):
        try:
            self.sock = connect(port, timeout=timeout, source=source)
        except OSError as e:
            raise LinkDown(str(e))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""
        self.next_id = 1
        self.early = []
        if login:
            self.login()

    def login(self):
        """system.login as USER. An error line (a refused connection) is kept for the next read_line."""
        answer = self.raw("system.login", USER, PASSWORD)
        if "error" in answer:
            self.early.append(answer)

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send_line(self, line):
        try:
            self.sock.sendall(line.encode("utf-8") + b"\n")
        except OSError as e:
            raise LinkDown(str(e))

    def read_line(self):
        if self.early:
            return self.early.pop(0)
        while b"\n" not in self.buf:
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                raise Failure("no answer within the call timeout (a deadlock?)")
            except OSError as e:
                raise LinkDown(str(e))
            if not chunk:
                raise LinkDown("connection closed")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return json.loads(line)

    def raw(self, method, *params):
        """Sends one call and answers the whole response object."""
        rid = self.next_id
        self.next_id += 1
        name = method if "." in method else MODULE + "." + method
        self.send_line(json.dumps({"jsonrpc": "2.0", "id": rid, "method": name, "params": list(params)},
                                  ensure_ascii=False))
        r = self.read_line()
        check(r.get("id") == rid or (r.get("id") is None and "error" in r), "answer to another request: %r" % r)
        return r

    def call(self, method, *params):
        """The result of a module method: {"ok": ..., "data": ..., "message": ...}; RpcError for an error."""
        r = self.raw(method, *params)
        if "error" in r:
            raise RpcError(r["error"])
        return r["result"]

    def rows(self, method, *params):
        """The rows of an accepted data answer, as dicts by column name."""
        res = self.call(method, *params)
        check(res.get("ok"), "%s refused: %s" % (method, res.get("message")))
        data = res["data"]
        names = [c["name"] for c in data["columns"]]
        return [dict(zip(names, row)) for row in data["rows"]]


def connect_when_up(port_of, deadline, source=None):
    """Connects to the port port_of() answers, retrying while the server is down."""
    while True:
        port = port_of()
        if port:
            try:
                c = Client(port, source=source)
                return c
            except LinkDown:
                pass
        if time.monotonic() > deadline:
            raise Failure("could not reconnect to hlv-server in time")
        time.sleep(0.02)


# ---------------------------------------------------------------- packets


def month_row(month):
    return [month[f] for f in MONTH_FIELDS]


def month_delta(inserted=(), deleted=(), modified=()):
    return {"columns": MONTH_COLUMNS, "inserted": [month_row(m) for m in inserted],
            "deleted": [month_row(m) for m in deleted],
            "modified": [{"old": month_row(o), "new": month_row(n)} for o, n in modified]}


def type_delta(inserted=(), deleted=()):
    def row(c):
        return [c["CDTIPOOPER"], c.get("NMTIPOOPER", ""), c.get("IDENTRSAIDOP", "S"), c["IDTIPOOPERREC"],
                c["CDSIMPLESNACIONAL"]]
    return {"columns": TYPE_COLUMNS, "inserted": [row(c) for c in inserted], "deleted": [row(c) for c in deleted],
            "modified": []}


def month(company, table, key, status="C", compose=0.0, deduct=0.0, carried=0.0, manual="M"):
    """A month as the screen sends it: the total and the negative balance worked out from the
    amounts and the balance carried from the month before, in whole cents."""
    r = round(compose * 100) - (round(deduct * 100) + round(carried * 100))
    revenue, negative = (r / 100, 0.0) if r > 0 else (0.0, -r / 100)
    return {"CDEMPRESA": company, "CDSIMPLESNACIONAL": table, "DTREFRECEITABR": key, "IDSTATUSMES": status,
            "VRRECEITABR": revenue, "VRSALDOCOMPOE": compose, "VRSALDODEDUZ": deduct, "VRSALDONEGMES": negative,
            "IDINFMANUAL": manual}


def previous_month(key):
    """"2024-01-01" -> "2023-12-01"."""
    y, m = int(key[:4]), int(key[5:7])
    return "%04d-%02d-01" % ((y - 1, 12) if m == 1 else (y, m - 1))


def same_month(a, b):
    """Equal as stored: amounts to the cent, the date as its first ten characters."""
    for f in MONTH_FIELDS:
        x, y = a.get(f), b.get(f)
        if f.startswith("VR"):
            if round((x or 0) * 100) != round((y or 0) * 100):
                return False
        elif f == "DTREFRECEITABR":
            if (x or "")[:10] != (y or "")[:10]:
                return False
        elif (x or "") != (y or ""):
            return False
    return True


# ---------------------------------------------------------------- database checks


def fresh_note_sums(month, cents):
    """The per-month sums made afresh from every note, posted (NOTAFISCAL) and
    imported (NFEVALOR of NFE): company, month, type, notes, cents. `month`
    turns a date column (%s) into the month's first day, `cents` a posted
    note's amount into cents, in the database's SQL."""
    return ("SELECT c, m, t, sum(n), sum(v) FROM ("
            "SELECT CDEMPRESA c, %s m, CDTIPOOPER t, 1 n, %s v FROM NOTAFISCAL "
            "UNION ALL SELECT e.CDEMPRESA, %s, p.CDTIPOOPER, 1, p.VRTOTALCENTAVOS "
            "FROM NFEVALOR p JOIN NFE e ON e.CHNFE = p.CHNFE) x GROUP BY 1, 2, 3"
            % (month % "DTLANCTONF", cents, month % "e.DTLANCTONF"))


def database_checks(db_path):
    """Checks a database file at rest; answers a list of faults (empty: sound)."""
    if is_pg(db_path):
        return _pg_database_checks(db_path)
    import sqlite3
    faults = []
    con = sqlite3.connect(db_path)
    try:
        ic = [r[0] for r in con.execute("PRAGMA integrity_check")]
        if ic != ["ok"]:
            faults.append("integrity_check: %s" % "; ".join(ic[:5]))
        fk = con.execute("PRAGMA foreign_key_check").fetchall()
        if fk:
            faults.append("foreign_key_check: %d dangling reference(s)" % len(fk))
        fresh = fresh_note_sums("substr(%s, 1, 7) || '-01'", "CAST(round(VRTOTALNF * 100) AS INTEGER)")
        kept = "SELECT CDEMPRESA, DTMES, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS FROM NOTAMES"
        differ = con.execute("SELECT (SELECT count(*) FROM (%s EXCEPT %s)) + (SELECT count(*) FROM (%s EXCEPT %s))"
                             % (fresh, kept, kept, fresh)).fetchone()[0]
        if differ:
            faults.append("%d per-month note sum(s) differ from a fresh sum of the notes" % differ)
    finally:
        con.close()
    return faults


def _pg_database_checks(db):
    """The per-month sums against a fresh sum of the notes (posted and imported);
    PostgreSQL itself holds the keys and references."""
    fresh = fresh_note_sums("date_trunc('month', %s)::date", "(VRTOTALNF * 100)::bigint")
    kept = "SELECT CDEMPRESA, DTMES, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS FROM NOTAMES"
    differ = int(pg_query(db, "SELECT (SELECT count(*) FROM (%s EXCEPT %s) a) + (SELECT count(*) FROM (%s EXCEPT %s) b)"
                           % (fresh, kept, kept, fresh))[0][0])
    return ["%d per-month note sum(s) differ from a fresh sum of the notes" % differ] if differ else []


def stored_months(db_path, where="1", params=()):
    if is_pg(db_path):
        check(not params, "stored_months on PostgreSQL takes no parameters")
        rows = pg_query(db_path,
                         "SELECT * FROM (SELECT CDEMPRESA, CDSIMPLESNACIONAL, to_char(DTREFRECEITABR, 'YYYY-MM-DD') "
                         "AS DTREFRECEITABR, IDSTATUSMES, VRRECEITABR::float8 AS VRRECEITABR, VRSALDOCOMPOE::float8 "
                         "AS VRSALDOCOMPOE, VRSALDODEDUZ::float8 AS VRSALDODEDUZ, VRSALDONEGMES::float8 AS "
                         "VRSALDONEGMES, IDINFMANUAL FROM RECEITABRUTA) m WHERE " + ("true" if where == "1" else where))
        out = {}
        for r in rows:
            m = dict(zip(MONTH_FIELDS, r))
            for f in ("VRRECEITABR", "VRSALDOCOMPOE", "VRSALDODEDUZ", "VRSALDONEGMES"):
                m[f] = float(m[f])
            m["IDINFMANUAL"] = m["IDINFMANUAL"] or None
            out[(r[0], r[1], r[2])] = m
        return out
    import sqlite3
    con = sqlite3.connect(db_path)
    try:
        cur = con.execute("SELECT %s FROM RECEITABRUTA WHERE %s" % (", ".join(MONTH_FIELDS), where), params)
        return {(r[0], r[1], r[2]): dict(zip(MONTH_FIELDS, r)) for r in cur}
    finally:
        con.close()


def main_wrapper(run):
    """Runs a test function; prints the failure and answers the exit status."""
    try:
        run()
    except Failure as e:
        log("FAILED: %s" % e)
        return 1
    log("passed")
    return 0


def raise_fd_limit(wanted):
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    target = min(hard, max(soft, wanted))
    resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))
    return target


def run_threads(targets):
    """Starts one thread per callable; answers the threads and a list that collects their failures."""
    errors = []

    def wrap(fn):
        def body():
            try:
                fn()
            except BaseException as e:  # noqa: B902 - any failure of a worker fails the test
                errors.append("%s: %s" % (type(e).__name__, e))
        return body

    threads = [threading.Thread(target=wrap(t), daemon=True) for t in targets]
    for t in threads:
        t.start()
    return threads, errors


def join_all(threads, seconds):
    """Waits for the threads, all of them together at most that long; answers the ones still running."""
    deadline = time.monotonic() + seconds
    for t in threads:
        t.join(timeout=max(0.0, deadline - time.monotonic()))
    return [t for t in threads if t.is_alive()]


if __name__ == "__main__":
    sys.exit("this is a library of the reliability tests")
