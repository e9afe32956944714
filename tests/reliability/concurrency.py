#!/usr/bin/env python3
"""Concurrency of hlv-server: many clients changing the same company's months at once.

Each editor loads one of a few shared months, adds one cent to its composing
amount and sends the change with the row as loaded. Every change must either
land or be refused with the conflict message (the row changed since it was
loaded); at the end each month's amount must have grown by exactly the number
of changes that landed: no update is lost. Meanwhile other clients calculate,
block and unblock and read the same company, so writers queue on the
database's lock. No call may fail with a JSON-RPC error (no "database is
locked" or busy error reaches a client), and no call may take longer than the
call timeout (no deadlock). With --servers 2 two server processes share the
database file, so the lock is also contended between processes.

Short form (the test suite):  concurrency.py --server PATH
Long form:                    concurrency.py --server PATH --editors 64 --others 16 --seconds 120 --servers 2
"""
import argparse
import os
import random
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hlvrel as h  # noqa: E402

COMPANY, TABLE = "01", "00001"
HOT = ["2024-%02d-01" % m for m in (1, 2, 3)]
CONFLICT = "foi alterado por outro usuário depois de carregado"


def fixture(rnd):
    months = [dict(h.month(COMPANY, TABLE, "2024-%02d-01" % m, compose=1000.0), IDINFMANUAL="M") for m in range(1, 13)]
    months += [h.month(COMPANY, TABLE, "2025-%02d-01" % m, compose=50.0) for m in range(1, 13)]
    notes = [{"CDEMPRESA": COMPANY, "CDFILIAL": "0001", "NRLANCTONF": str(n + 1),
              "DTLANCTONF": "2026-%02d-%02d" % (rnd.randint(1, 12), rnd.randint(1, 28)),
              "CDTIPOOPER": rnd.choice(["01", "02", "03"]), "VRTOTALNF": rnd.randint(100, 900000) / 100}
             for n in range(2000)]
    return {
        "companies": [{"CDEMPRESA": COMPANY, "NMEMPRESA": "EMPRESA DA CONCORRÊNCIA LTDA"}],
        "tables": [{"CDEMPRESA": COMPANY, "CDSIMPLESNACIONAL": TABLE, "NMSIMPLESNACIONAL": "ANEXO I - COMÉRCIO"}],
        "operationTypes": [{"CDTIPOOPER": "01", "NMTIPOOPER": "VENDA", "IDENTRSAIDOP": "S"},
                           {"CDTIPOOPER": "02", "NMTIPOOPER": "DEVOLUÇÃO", "IDENTRSAIDOP": "E"},
                           {"CDTIPOOPER": "03", "NMTIPOOPER": "REMESSA", "IDENTRSAIDOP": "S"}],
        "classifications": [{"CDSIMPLESNACIONAL": TABLE, "CDTIPOOPER": "01", "IDTIPOOPERREC": "C"},
                            {"CDSIMPLESNACIONAL": TABLE, "CDTIPOOPER": "02", "IDTIPOOPERREC": "D"}],
        "months": months,
        "notes": notes,
    }


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.landed = {k: 0 for k in HOT}
        self.refused = {k: 0 for k in HOT}
        self.other = 0
        self.slowest = 0.0

    def call_took(self, seconds):
        with self.lock:
            self.slowest = max(self.slowest, seconds)


def timed(tally, client, method, *params):
    start = time.monotonic()
    try:
        return client.call(method, *params)
    except h.RpcError as e:
        raise h.Failure("%s answered a JSON-RPC error: %s" % (method, e))
    except h.LinkDown as e:
        raise h.Failure("%s: the server closed the connection: %s" % (method, e))
    finally:
        tally.call_took(time.monotonic() - start)


def editor(port, tally, until, rnd, timeout):
    with h.Client(port, timeout=timeout) as c:
        while time.monotonic() < until:
            key = rnd.choice(HOT)
            # As the screen does: the year is loaded, the row edited and posted.
            res = timed(tally, c, "GetReceitaBruta", COMPANY, "2024", TABLE)
            h.check(res["ok"], "GetReceitaBruta refused")
            names = [col["name"] for col in res["data"]["columns"]]
            rows = [dict(zip(names, r)) for r in res["data"]["rows"]]
            stored = next(r for r in rows if r["DTREFRECEITABR"][:10] == key)
            old = {f: stored[f] for f in h.MONTH_FIELDS}
            old["DTREFRECEITABR"] = key
            new = dict(old, VRSALDOCOMPOE=round(old["VRSALDOCOMPOE"] + 0.01, 2),
                       VRRECEITABR=round(old["VRRECEITABR"] + 0.01, 2))
            res = timed(tally, c, "SetReceitaBruta", h.month_delta(modified=[(old, new)]))
            with tally.lock:
                if res["ok"]:
                    tally.landed[key] += 1
                else:
                    h.check(CONFLICT in res.get("message", ""), "a change was refused for another reason: %s"
                            % res.get("message"))
                    tally.refused[key] += 1


def other(port, tally, until, rnd, timeout):
    """Calculations, blocks and reads on the same company, away from the shared months."""
    with h.Client(port, timeout=timeout) as c:
        while time.monotonic() < until:
            what = rnd.random()
            if what < 0.3:
                res = timed(tally, c, "CalculaReceitaBruta", COMPANY, "2025-%02d-01" % rnd.randint(1, 12), TABLE)
                h.check(res["ok"], "CalculaReceitaBruta refused: %s" % res.get("message"))
            elif what < 0.6:
                key = "2025-%02d-01" % rnd.randint(1, 12)
                res = timed(tally, c, "BloqueiaReceita", COMPANY, key, rnd.choice("BD"), TABLE)
                # Blocking a blocked month or unblocking an open one is refused; either is fine here.
                h.check(res["ok"] or "bloqueado" in res.get("message", ""), "BloqueiaReceita: %s" % res)
            else:
                year = rnd.choice(["2024", "2025", "2026"])
                rows = c.rows("GetReceitaBruta", COMPANY, year, TABLE)
                # 2026 has notes only, until a calculation gives it its months,
                # all of them in one transaction: a read sees none or twelve.
                h.check(len(rows) == 12 or (year == "2026" and not rows),
                        "a read of %s while others write saw %d months" % (year, len(rows)))
            with tally.lock:
                tally.other += 1


def run(args):
    rnd = random.Random(args.seed)
    tmp = tempfile.mkdtemp(prefix="hlv-concurrency-")
    db = h.database(tmp, "concurrency")
    h.log("concurrency: %d editors of %d shared months, %d other clients, %d server(s) of %d workers, %.0f s, seed %d"
          % (args.editors, len(HOT), args.others, args.servers, args.workers, args.seconds, args.seed))
    h.load_fixture(args.server, db, fixture(rnd))
    servers = [h.Server(args.server, db, "--workers", str(args.workers)).start() for _ in range(args.servers)]
    tally = Tally()
    until = time.monotonic() + args.seconds
    jobs = [(lambda p=servers[i % len(servers)].port, s=rnd.randrange(1 << 30):
             editor(p, tally, until, random.Random(s), args.call_timeout)) for i in range(args.editors)]
    jobs += [(lambda p=servers[i % len(servers)].port, s=rnd.randrange(1 << 30):
              other(p, tally, until, random.Random(s), args.call_timeout)) for i in range(args.others)]
    threads, errors = h.run_threads(jobs)
    stuck = h.join_all(threads, args.seconds + args.call_timeout + 30)
    h.check(not errors, "; ".join(sorted(set(errors))[:3]))
    h.check(not stuck, "%d client(s) still waiting for an answer (a deadlock?)" % len(stuck))
    for s in servers:
        s.stop()

    stored = h.stored_months(db, "DTREFRECEITABR LIKE '2024-%'")
    for key in HOT:
        got = round(stored[(COMPANY, TABLE, key)]["VRSALDOCOMPOE"] * 100) - 100000
        h.log("  %s: %d changes landed, %d refused as conflicts, amount grew by %d cent(s)"
              % (key, tally.landed[key], tally.refused[key], got))
        h.check(got == tally.landed[key], "month %s: %d changes landed but the amount grew by %d cent(s): "
                "an update was lost" % (key, tally.landed[key], got))
        h.check(tally.landed[key] > 0, "no change of month %s landed" % key)
    h.check(sum(tally.refused.values()) > 0, "no conflict happened; the test did not contend")
    faults = h.database_checks(db)
    h.check(not faults, "; ".join(faults))
    h.log("  %d calculations, blocks and reads beside them; slowest call %.2f s" % (tally.other, tally.slowest))
    shutil.rmtree(tmp, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--server", required=True, help="the hlv-server executable")
    p.add_argument("--editors", type=int, default=16)
    p.add_argument("--others", type=int, default=4)
    p.add_argument("--servers", type=int, default=2, help="server processes sharing the database")
    p.add_argument("--workers", type=int, default=4, help="worker threads of each server")
    p.add_argument("--seconds", type=float, default=8)
    p.add_argument("--call-timeout", type=float, default=30, help="longest wait for one answer")
    p.add_argument("--seed", type=int, default=int(time.time()) % 100000)
    args = p.parse_args()
    return h.main_wrapper(lambda: run(args))


if __name__ == "__main__":
    sys.exit(main())
