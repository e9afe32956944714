#!/usr/bin/env python3
"""Crash durability of hlv-server.

Several clients post, change, block and delete months, classify and
unclassify operation types and run calculations as fast as they can, while
another program writes fiscal notes straight into the database; meanwhile the
server is killed with SIGKILL at random moments and started again, several
times. Each client owns its own Simples Nacional table, so it knows exactly
what the database must hold: every change the server acknowledged, none it
refused. A change whose answer was lost with the connection may or may not
have landed; the client reads it back after reconnecting and goes on from
what is stored. Changes of several clients that wait at the same moment are
committed together by the server (one commit for the group); the run checks
that such overlapping changes happened, acknowledged and refused ones, so an
acknowledged change of a group is checked like any other.

Checked after every restart (through the server) and at the end (in the
database file, with the server stopped): every acknowledged change is there,
no refused change is, nothing else changed, PRAGMA integrity_check says ok,
no reference dangles, and the per-month note sums the database keeps agree
with a fresh sum of the notes.

Short form (the test suite):  crash_durability.py --server PATH
Long form:                    crash_durability.py --server PATH --clients 16 --kills 200 --max-interval 3
"""
import argparse
import os
import random
import shutil
import sqlite3
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hlvrel as h  # noqa: E402

COMPANY = "01"
YEARS = range(2023, 2028)
TYPES = ["%02d" % i for i in range(1, 13)]
WRITER_BRANCH = "9999"


def table_of(i):
    return "%05d" % (10 + i)


def key_of(year, m):
    return "%04d-%02d-01" % (year, m)


def fixture(clients, rnd):
    notes = []
    for n in range(600):
        y, m = rnd.choice([2023, 2024]), rnd.randint(1, 12)
        notes.append({"CDEMPRESA": COMPANY, "CDFILIAL": "%04d" % rnd.randint(1, 3), "NRLANCTONF": str(n + 1),
                      "DTLANCTONF": "%04d-%02d-%02d" % (y, m, rnd.randint(1, 28)), "CDTIPOOPER": rnd.choice(TYPES),
                      "VRTOTALNF": rnd.randint(100, 500000) / 100})
    return {
        "companies": [{"CDEMPRESA": COMPANY, "NMEMPRESA": "EMPRESA DA DURABILIDADE LTDA"}],
        "tables": [{"CDEMPRESA": COMPANY, "CDSIMPLESNACIONAL": table_of(i), "NMSIMPLESNACIONAL": "TABELA %d" % i}
                   for i in range(clients)],
        "operationTypes": [{"CDTIPOOPER": t, "NMTIPOOPER": "OPERAÇÃO %s" % t, "IDENTRSAIDOP": "S" if i < 6 else "E"}
                           for i, t in enumerate(TYPES)],
        "notes": notes,
    }


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.in_flight = 0  # changes sent and not yet answered, of every client

    def change_sent(self):
        """True when another client's change is in flight too (they may share a commit)."""
        with self.lock:
            self.in_flight += 1
            return self.in_flight > 1

    def change_done(self):
        with self.lock:
            self.in_flight -= 1

    def add(self, what, n=1):
        with self.lock:
            self.counts[what] = self.counts.get(what, 0) + n

    def text(self):
        return ", ".join("%s %d" % kv for kv in sorted(self.counts.items()))


class Worker:
    """One client and its exact picture of its own table."""

    def __init__(self, index, port_of, stop, stats, seed, deadline):
        self.table = table_of(index)
        self.port_of, self.stop, self.stats, self.deadline = port_of, stop, stats, deadline
        self.rnd = random.Random(seed)
        self.months = {key_of(y, m): None for y in YEARS for m in range(1, 13)}  # key -> row, None: absent
        self.kinds = {t: None for t in TYPES}  # type -> "C" / "D" / None
        self.unsure_months, self.unsure_types = set(), set()
        self.client = None
        self.epoch = 0

    # ---- connection

    def connect(self):
        while self.client is None:
            self.client = h.connect_when_up(self.port_of, time.monotonic() + self.deadline)
            self.epoch += 1
            if self.epoch > 1:
                self.stats.add("reconnections")
                self.verify_sample()  # may lose the link again

    def drop(self):
        if self.client:
            self.client.close()
        self.client = None

    def call(self, method, *params):
        """The result, or None when the link went down (outcome unknown)."""
        self.connect()
        try:
            return self.client.call(method, *params)
        except h.LinkDown:
            self.drop()
            return None
        except h.RpcError as e:
            raise h.Failure("%s answered a JSON-RPC error: %s" % (method, e))

    # ---- reading back what is stored

    def read_year(self, year):
        """The stored months of a year by key, or None when the link went down."""
        res = self.call("GetReceitaBruta", COMPANY, str(year), self.table)
        if res is None:
            return None
        h.check(res.get("ok"), "GetReceitaBruta refused: %s" % res.get("message"))
        names = [c["name"] for c in res["data"]["columns"]]
        return {r["DTREFRECEITABR"][:10]: r for r in (dict(zip(names, row)) for row in res["data"]["rows"])}

    def compare(self, key, stored, where):
        want = self.months[key]
        if want is None:
            h.check(stored is None, "%s: table %s month %s was deleted or never stored, yet %s holds %r"
                    % (where, self.table, key, where, stored))
        else:
            h.check(stored is not None and h.same_month(want, stored),
                    "%s: table %s month %s: acknowledged %r, stored %r" % (where, self.table, key, want, stored))

    def resolve(self):
        """Reads back every month and classification whose last change has an unknown outcome."""
        while self.unsure_months:
            year = int(next(iter(self.unsure_months))[:4])
            stored = self.read_year(year)
            if stored is None:
                continue
            for key in [k for k in self.unsure_months if k.startswith("%04d" % year)]:
                row = stored.get(key)
                self.months[key] = {f: row[f] for f in h.MONTH_FIELDS} if row else None
                if row:
                    self.months[key]["DTREFRECEITABR"] = key
                self.unsure_months.discard(key)
            for key, row in stored.items():
                if key not in self.unsure_months:
                    self.compare(key, row, "after a restart")
        while self.unsure_types:
            kinds = {}
            for kind in ("C", "D"):
                res = self.call("GetTipoOper", kind, self.table)
                if res is None:
                    break
                h.check(res.get("ok"), "GetTipoOper refused")
                names = [c["name"] for c in res["data"]["columns"]]
                for row in res["data"]["rows"]:
                    kinds[dict(zip(names, row))["CDTIPOOPER"]] = kind
            else:
                for t in TYPES:
                    if t in self.unsure_types:
                        self.kinds[t] = kinds.get(t)
                    else:
                        h.check(kinds.get(t) == self.kinds[t], "table %s type %s: acknowledged %r, stored %r"
                                % (self.table, t, self.kinds[t], kinds.get(t)))
                self.unsure_types.clear()

    def verify_sample(self):
        """After a restart: two years of months read back match what was acknowledged."""
        for year in self.rnd.sample(list(YEARS), 2):
            stored = self.read_year(year)
            if stored is None:
                return
            for m in range(1, 13):
                key = key_of(year, m)
                if key not in self.unsure_months:
                    self.compare(key, stored.get(key), "after a restart")
            self.stats.add("months verified after restart", 12)

    # ---- changes

    def amounts(self, key, status="C", before=None):
        """New amounts for a month, worked out with the balance the month before leaves: as
        stored, or as `before` (the months earlier in the same packet) has it."""
        compose = self.rnd.randint(0, 10000000) / 100
        deduct = self.rnd.randint(0, 3000000) / 100
        prev = h.previous_month(key)
        row = (before or {}).get(prev) or self.months.get(prev)
        carried = row["VRSALDONEGMES"] if row else 0.0
        return h.month(COMPANY, self.table, key, status=status, compose=compose, deduct=deduct, carried=carried)

    def send(self, method, packet, keys=(), types=()):
        """Answers True (accepted), False (refused) or None (unknown; the keys become unsure)."""
        beside = self.stats.change_sent()
        try:
            res = self.call(method, packet)
        finally:
            self.stats.change_done()
        if res is None:
            self.unsure_months.update(keys)
            self.unsure_types.update(types)
            self.stats.add("unknown outcomes")
            return None
        if beside:
            self.stats.add("acknowledged beside another change" if res.get("ok") else "refused beside another change")
        return bool(res.get("ok"))

    def step(self):
        present = [k for k, v in self.months.items() if v and k not in self.unsure_months]
        open_ = [k for k in present if self.months[k]["IDSTATUSMES"] != "B"]
        blocked = [k for k in present if self.months[k]["IDSTATUSMES"] == "B"]
        absent = [k for k, v in self.months.items() if v is None and k not in self.unsure_months]
        choice = self.rnd.choices(
            ["insert", "modify", "delete", "refused", "block", "blocked-change", "classify", "calculate"],
            [25, 20, 15, 8, 8, 4, 15, 3])[0]

        if choice == "insert" and absent:
            rows, before = [], {}
            for k in sorted(self.rnd.sample(absent, min(len(absent), self.rnd.randint(1, 3)))):
                rows.append(self.amounts(k, "P" if self.rnd.random() < 0.3 else "C", before))
                before[k] = rows[-1]
            ok = self.send("SetReceitaBruta", h.month_delta(inserted=rows), keys=[r["DTREFRECEITABR"] for r in rows])
            if ok is not None:
                h.check(ok, "an insert of months that do not exist was refused")
                for r in rows:
                    self.months[r["DTREFRECEITABR"]] = r
                self.stats.add("acknowledged month inserts", len(rows))
        elif choice == "modify" and open_:
            key = self.rnd.choice(open_)
            old, new = self.months[key], self.amounts(key)
            ok = self.send("SetReceitaBruta", h.month_delta(modified=[(old, new)]), keys=[key])
            if ok is not None:
                h.check(ok, "a change of month %s over its stored row was refused" % key)
                self.months[key] = new
                self.stats.add("acknowledged month changes")
        elif choice == "delete" and open_:
            key = self.rnd.choice(open_)
            ok = self.send("SetReceitaBruta", h.month_delta(deleted=[self.months[key]]), keys=[key])
            if ok is not None:
                h.check(ok, "a delete of month %s was refused" % key)
                self.months[key] = None
                self.stats.add("acknowledged month deletes")
        elif choice == "refused" and absent and present:
            # A packet that must be refused whole: its new month is never stored,
            # whatever happens to the answer.
            fresh = self.amounts(self.rnd.choice(absent))
            if self.rnd.random() < 0.5:
                bad = h.month_delta(inserted=[fresh, self.amounts(self.rnd.choice(present))])
            else:
                fresh["VRSALDOCOMPOE"] = -fresh["VRSALDOCOMPOE"] - 1
                bad = h.month_delta(inserted=[fresh])
            ok = self.send("SetReceitaBruta", bad)
            if ok is not None:
                h.check(not ok, "a packet with a month that exists, or a negative amount, was accepted")
                self.stats.add("refused packets")
        elif choice == "block" and present:
            key = self.rnd.choice(present)
            action = "D" if self.months[key]["IDSTATUSMES"] == "B" else "B"
            res = self.call("BloqueiaReceita", COMPANY, key, action, self.table)
            if res is None:
                self.unsure_months.add(key)
                self.stats.add("unknown outcomes")
            else:
                h.check(res.get("ok"), "BloqueiaReceita %s %s refused: %s" % (action, key, res.get("message")))
                self.months[key] = dict(self.months[key], IDSTATUSMES="B" if action == "B" else "C")
                self.stats.add("acknowledged blocks and unblocks")
        elif choice == "blocked-change" and blocked:
            key = self.rnd.choice(blocked)
            if self.rnd.random() < 0.5:
                packet = h.month_delta(modified=[(self.months[key], self.amounts(key))])
            else:
                packet = h.month_delta(deleted=[self.months[key]])
            ok = self.send("SetReceitaBruta", packet)
            if ok is not None:
                h.check(not ok, "a change of the blocked month %s was accepted" % key)
                self.stats.add("refused packets")
        elif choice == "classify":
            sure = [t for t in TYPES if t not in self.unsure_types]
            if not sure:
                return
            t = self.rnd.choice(sure)
            row = {"CDTIPOOPER": t, "CDSIMPLESNACIONAL": self.table}
            if self.kinds[t] is None:
                row["IDTIPOOPERREC"] = self.rnd.choice("CD")
                ok = self.send("SetTipoOper", h.type_delta(inserted=[row]), types=[t])
                if ok is not None:
                    h.check(ok, "classifying type %s was refused" % t)
                    self.kinds[t] = row["IDTIPOOPERREC"]
                    self.stats.add("acknowledged classifications")
            elif self.rnd.random() < 0.2:
                row["IDTIPOOPERREC"] = "D" if self.kinds[t] == "C" else "C"
                ok = self.send("SetTipoOper", h.type_delta(inserted=[row]))
                if ok is not None:
                    h.check(not ok, "type %s was classified in both lists" % t)
                    self.stats.add("refused packets")
            else:
                row["IDTIPOOPERREC"] = self.kinds[t]
                ok = self.send("SetTipoOper", h.type_delta(deleted=[row]), types=[t])
                if ok is not None:
                    h.check(ok, "unclassifying type %s was refused" % t)
                    self.kinds[t] = None
                    self.stats.add("acknowledged unclassifications")
        elif choice == "calculate":
            key = self.rnd.choice(list(self.months))
            res = self.call("CalculaReceitaBruta", COMPANY, key, self.table)
            later = [k for k in self.months if k >= key]
            self.unsure_months.update(later)  # read back: the server worked the amounts out
            if res is None:
                self.stats.add("unknown outcomes")
            else:
                h.check(res.get("ok"), "CalculaReceitaBruta refused: %s" % res.get("message"))
                self.stats.add("acknowledged calculations")

    def run(self):
        while not self.stop.is_set():
            self.resolve()
            self.step()
        self.drop()


class NoteWriter:
    """Another program writing the notes table directly, in its own transactions."""

    def __init__(self, db, stop, stats, seed):
        self.db, self.stop, self.stats = db, stop, stats
        self.rnd = random.Random(seed)
        self.notes = {}  # number -> (date, type, value)
        self.next = 1

    def run(self):
        if h.is_pg(self.db):
            return self.run_pg()
        con = sqlite3.connect(self.db, timeout=30, isolation_level=None)
        con.execute("PRAGMA synchronous = FULL")
        try:
            while not self.stop.is_set():
                changes = dict(self.notes)
                sql = []
                for _ in range(self.rnd.randint(1, 5)):
                    what = self.rnd.random()
                    if what < 0.6 or not changes:
                        n = str(self.next)
                        self.next += 1
                        note = ("2025-%02d-%02d" % (self.rnd.randint(1, 12), self.rnd.randint(1, 28)),
                                self.rnd.choice(TYPES), self.rnd.randint(1, 900000) / 100)
                        sql.append(("INSERT INTO NOTAFISCAL VALUES (?, ?, ?, ?, ?, ?)",
                                    (COMPANY, WRITER_BRANCH, n) + note))
                        changes[n] = note
                    elif what < 0.8:
                        n = self.rnd.choice(list(changes))
                        sql.append(("DELETE FROM NOTAFISCAL WHERE CDEMPRESA = ? AND CDFILIAL = ? AND NRLANCTONF = ?",
                                    (COMPANY, WRITER_BRANCH, n)))
                        del changes[n]
                    else:
                        n = self.rnd.choice(list(changes))
                        note = ("2025-%02d-15" % self.rnd.randint(1, 12), self.rnd.choice(TYPES),
                                self.rnd.randint(1, 900000) / 100)
                        sql.append(("UPDATE NOTAFISCAL SET DTLANCTONF = ?, CDTIPOOPER = ?, VRTOTALNF = ? "
                                    "WHERE CDEMPRESA = ? AND CDFILIAL = ? AND NRLANCTONF = ?",
                                    note + (COMPANY, WRITER_BRANCH, n)))
                        changes[n] = note
                con.execute("BEGIN IMMEDIATE")
                for s, p in sql:
                    con.execute(s, p)
                con.execute("COMMIT")
                self.notes = changes
                self.stats.add("note transactions committed")
                time.sleep(0.005)
        finally:
            con.close()


    def run_pg(self):
        """The same changes through psql; the parameters are psql variables, :'p1'..."""
        session = h.PgSession(self.db)
        try:
            while not self.stop.is_set():
                changes = dict(self.notes)
                sql = []
                for _ in range(self.rnd.randint(1, 5)):
                    what = self.rnd.random()
                    if what < 0.6 or not changes:
                        n = str(self.next)
                        self.next += 1
                        note = ("2025-%02d-%02d" % (self.rnd.randint(1, 12), self.rnd.randint(1, 28)),
                                self.rnd.choice(TYPES), self.rnd.randint(1, 900000) / 100)
                        sql.append(("INSERT INTO NOTAFISCAL VALUES (:'p1', :'p2', :'p3', :'p4', :'p5', :'p6')",
                                    (COMPANY, WRITER_BRANCH, n) + note))
                        changes[n] = note
                    elif what < 0.8:
                        n = self.rnd.choice(list(changes))
                        sql.append(("DELETE FROM NOTAFISCAL WHERE CDEMPRESA = :'p1' AND CDFILIAL = :'p2' "
                                    "AND NRLANCTONF = :'p3'", (COMPANY, WRITER_BRANCH, n)))
                        del changes[n]
                    else:
                        n = self.rnd.choice(list(changes))
                        note = ("2025-%02d-15" % self.rnd.randint(1, 12), self.rnd.choice(TYPES),
                                self.rnd.randint(1, 900000) / 100)
                        sql.append(("UPDATE NOTAFISCAL SET DTLANCTONF = :'p1', CDTIPOOPER = :'p2', VRTOTALNF = :'p3' "
                                    "WHERE CDEMPRESA = :'p4' AND CDFILIAL = :'p5' AND NRLANCTONF = :'p6'",
                                    note + (COMPANY, WRITER_BRANCH, n)))
                        changes[n] = note
                session.run(sql)
                self.notes = changes
                self.stats.add("note transactions committed")
                time.sleep(0.005)
        finally:
            session.close()


def stored_kinds(db, table):
    if h.is_pg(db):
        return dict(h.pg_query(db, "SELECT CDTIPOOPER, IDTIPOOPERREC FROM TIPOOPERREC WHERE CDSIMPLESNACIONAL = :'p1'",
                               (table,)))
    con = sqlite3.connect(db)
    try:
        return dict(con.execute("SELECT CDTIPOOPER, IDTIPOOPERREC FROM TIPOOPERREC WHERE CDSIMPLESNACIONAL = ?",
                                (table,)).fetchall())
    finally:
        con.close()


def stored_notes(db, branch):
    if h.is_pg(db):
        rows = h.pg_query(db, "SELECT NRLANCTONF, to_char(DTLANCTONF, 'YYYY-MM-DD'), CDTIPOOPER, VRTOTALNF::float8 "
                              "FROM NOTAFISCAL WHERE CDFILIAL = :'p1'", (branch,))
        return {r[0]: (r[1], r[2], float(r[3])) for r in rows}
    con = sqlite3.connect(db)
    try:
        return {r[0]: (r[1], r[2], r[3]) for r in con.execute(
            "SELECT NRLANCTONF, DTLANCTONF, CDTIPOOPER, VRTOTALNF FROM NOTAFISCAL WHERE CDFILIAL = ?", (branch,))}
    finally:
        con.close()


def run(args):
    began = time.monotonic()
    rnd = random.Random(args.seed)
    tmp = tempfile.mkdtemp(prefix="hlv-durability-")
    db = h.database(tmp, "durability")
    h.log("crash durability: %d clients, %d kills every %.1f-%.1f s, seed %d, database %s"
          % (args.clients, args.kills, args.min_interval, args.max_interval, args.seed, db))
    h.load_fixture(args.server, db, fixture(args.clients, rnd))
    server = h.Server(args.server, db, "--workers", str(args.workers)).start()
    port = {"value": server.port}
    port_lock = threading.Lock()

    def port_of():
        with port_lock:
            return port["value"]

    stop = threading.Event()
    stats = Stats()
    workers = [Worker(i, port_of, stop, stats, rnd.randrange(1 << 30), args.reconnect_deadline)
               for i in range(args.clients)]
    writer = NoteWriter(db, stop, stats, rnd.randrange(1 << 30))
    threads, errors = h.run_threads([w.run for w in workers] + [writer.run])
    try:
        for k in range(args.kills):
            time.sleep(rnd.uniform(args.min_interval, args.max_interval))
            if errors:
                break
            with port_lock:
                port["value"] = None
            server.kill()
            stats.add("kills")
            time.sleep(rnd.uniform(0, 0.05))
            server.start()
            with port_lock:
                port["value"] = server.port
        time.sleep(args.min_interval)
    finally:
        stop.set()
        stuck = h.join_all(threads, args.reconnect_deadline + 60)
    h.check(not errors, "; ".join(errors[:3]))
    h.check(not stuck, "%d client(s) did not finish (a deadlock?)" % len(stuck))

    # Through the server, once more after the last restart: nothing unknown is left.
    for w in workers:
        w.resolve()
        for year in YEARS:
            stored = w.read_year(year)
            h.check(stored is not None, "the server went away during the final check")
            for m in range(1, 13):
                w.compare(key_of(year, m), stored.get(key_of(year, m)), "final check through the server")
        w.drop()
    took = server.stop()

    # In the file, the server stopped.
    faults = h.database_checks(db)
    h.check(not faults, "; ".join(faults))
    stored = h.stored_months(db)
    for w in workers:
        for key, want in w.months.items():
            w.compare(key, stored.get((COMPANY, w.table, key)), "database file")
        kinds = stored_kinds(db, w.table)
        for t in TYPES:
            h.check(kinds.get(t) == w.kinds[t], "table %s type %s: acknowledged %r, stored %r"
                    % (w.table, t, w.kinds[t], kinds.get(t)))
    extra = [k for k in stored if k[1] not in {w.table for w in workers}]
    h.check(not extra, "months stored outside the clients' tables: %r" % extra[:3])
    notes = stored_notes(db, WRITER_BRANCH)
    h.check(notes == writer.notes, "the notes written beside the server differ from what it committed")
    h.log("  %s" % stats.text())
    h.log("  last clean stop took %.2f s; database checks ok; note sums agree; %.0f s in all"
          % (took, time.monotonic() - began))
    h.check(stats.counts.get("kills", 0) == args.kills, "fewer kills than asked")
    h.check(stats.counts.get("acknowledged month inserts", 0) > 0, "no change was acknowledged at all")
    if args.clients > 1:
        h.check(stats.counts.get("acknowledged beside another change", 0) > 0,
                "no change was acknowledged while another client's was in flight: no group was tried")
        h.check(stats.counts.get("refused beside another change", 0) > 0,
                "no change was refused while another client's was in flight")
    shutil.rmtree(tmp, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--server", required=True, help="the hlv-server executable")
    p.add_argument("--clients", type=int, default=8)
    p.add_argument("--workers", type=int, default=4, help="worker threads of the server")
    p.add_argument("--kills", type=int, default=6, help="SIGKILLs of the server (each followed by a restart)")
    p.add_argument("--min-interval", type=float, default=0.3, help="shortest time between kills, seconds")
    p.add_argument("--max-interval", type=float, default=1.2, help="longest time between kills, seconds")
    p.add_argument("--seed", type=int, default=int(time.time()) % 100000)
    p.add_argument("--reconnect-deadline", type=float, default=60)
    args = p.parse_args()
    return h.main_wrapper(lambda: run(args))


if __name__ == "__main__":
    sys.exit(main())
