#!/usr/bin/env python3
"""An NF-e import interrupted by SIGKILL of hlv-server, and run again.

hlv-import sends a folder of NF-e files (a few of them refused: damaged,
unknown company, a CFOP without a type) to hlv-server over several
connections; the server is killed with SIGKILL while batches are under way,
several times, each time started again and the same import run again. After
each kill, with the server down, the database is checked: every file the
report of the interrupted run shows as stored is there, each batch the
client sent is stored whole or not at all, nothing of a refused file is
there, PRAGMA integrity_check says ok, and the per-month sums agree with a
fresh sum of every note (posted and imported). Finally an import without a
kill completes it: the files stored before say "NF-e já importada antes",
the others are imported, and the database holds every good file once.

Short form (the test suite):  import_crash.py --server PATH
Long form:                    import_crash.py --server PATH --files 6000 --kills 10
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hlvrel as h  # noqa: E402

COMPANY = "01"
ISSUER = "11222333000181"
CUSTOMER = "44555666000181"
# What hlv-import puts in one batch (tools/import/ImportRunner.h).
BATCH_FILES, BATCH_BYTES = 200, 512 * 1024


def import_exe(server_exe):
    """hlv-import: $HLV_IMPORT, else beside the server in the build tree."""
    return os.environ.get("HLV_IMPORT") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(server_exe))), "tools", "import", "hlv-import")


def check_digit(first43):
    total = sum(int(d) * (2 + i % 8) for i, d in enumerate(reversed(first43)))
    digit = 11 - total % 11
    return 0 if digit >= 10 else digit


def money(cents):
    return "%d.%02d" % (cents // 100, cents % 100)


def note(rnd, number, issuer=ISSUER, cfop=None):
    """An authorised sale of the company (or of `issuer`): its key and its XML."""
    month, day = rnd.randint(1, 12), rnd.randint(1, 28)
    when = "2026-%02d-%02dT%02d:%02d:00" % (month, day, rnd.randint(8, 18), rnd.randint(0, 59))
    first = "3526%02d%s55001%09d1%08d" % (month, issuer, number, rnd.randint(10000000, 99999999))
    key = first + str(check_digit(first))
    dets, total = [], 0
    for i in range(1, rnd.randint(1, 4) + 1):
        value = rnd.randint(1, 9) * rnd.randint(150, 90000)
        total += value
        dets.append("<det nItem=\"%d\"><prod><cProd>%d</cProd><xProd>PRODUTO %d</xProd><CFOP>%s</CFOP>"
                    "<qCom>1.0000</qCom><vProd>%s</vProd><indTot>1</indTot></prod></det>"
                    % (i, 1000 + i, i, cfop or rnd.choice(["5102", "6102"]), money(value)))
    xml = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe>"
           "<infNFe Id=\"NFe%s\" versao=\"4.00\"><ide><cUF>35</cUF><mod>55</mod><serie>1</serie><nNF>%d</nNF>"
           "<dhEmi>%s-03:00</dhEmi><tpNF>1</tpNF><tpAmb>1</tpAmb></ide>"
           "<emit><CNPJ>%s</CNPJ><xNome>EMPRESA DA DURABILIDADE LTDA</xNome></emit>"
           "<dest><CNPJ>%s</CNPJ></dest>%s"
           "<total><ICMSTot><vProd>%s</vProd><vNF>%s</vNF></ICMSTot></total></infNFe></NFe>"
           "<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><chNFe>%s</chNFe><nProt>135260000%06d</nProt>"
           "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>\n"
           % (key, number, when, issuer, CUSTOMER, "".join(dets), money(total), money(total), key, number))
    return key, xml


def make_files(folder, count, rnd):
    """The files in name order: (name, key or None for a refused one, size)."""
    os.makedirs(folder)
    files = []
    for n in range(1, count + 1):
        kind = rnd.random()
        if kind < 0.02:
            key, xml = note(rnd, n)
            key, xml = None, xml[:len(xml) // 2]  # cut: damaged XML
        elif kind < 0.04:
            key, xml = note(rnd, n, issuer="99888777000100")
            key = None  # no company has that CNPJ
        elif kind < 0.05:
            key, xml = note(rnd, n, cfop="5949")
            key = None  # a CFOP the company does not map
        else:
            key, xml = note(rnd, n)
        name = "nfe-%05d.xml" % n
        data = xml.encode()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        files.append((name, key, len(data)))
    return files


def batches(files):
    """The batches hlv-import makes of the files (by count and bytes, in order)."""
    out, size = [[]], 0
    for f in files:
        if out[-1] and (len(out[-1]) >= BATCH_FILES or size + f[2] > BATCH_BYTES):
            out.append([])
            size = 0
        out[-1].append(f)
        size += f[2]
    return out


def stored_count(db):
    sql = "SELECT count(*) FROM NFE"
    if h.is_pg(db):
        return int(h.pg_query(db, sql)[0][0])
    import sqlite3
    con = sqlite3.connect(db)
    try:
        return con.execute(sql).fetchone()[0]
    finally:
        con.close()


def stored_keys(db):
    sql = "SELECT CHNFE FROM NFE"
    if h.is_pg(db):
        return {r[0] for r in h.pg_query(db, sql)}
    import sqlite3
    con = sqlite3.connect(db)
    try:
        return {r[0] for r in con.execute(sql)}
    finally:
        con.close()


def report_lines(path):
    """The report's summary line and its (name, outcome, reason) lines."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    out = []
    for line in lines[1:]:
        name, outcome, reason = line.split("\t", 2)
        out.append((os.path.basename(name), outcome, reason))  # the report names the file with its folder
    return lines[0], out


def import_command(args, port, report, folder):
    cmd = [import_exe(args.server), "--server", "127.0.0.1:%d" % port, "--user", h.USER, "--quiet",
           "--report", report, folder]
    if h.tls_on():
        cmd[1:1] = ["--tls-ca", h._tls_files()["cert"]]
    return cmd


def check_database(db, files, acknowledged, where):
    keys = stored_keys(db)
    good = {f[1] for f in files if f[1]}
    h.check(keys <= good, "%s: notes stored that no good file holds: %r" % (where, sorted(keys - good)[:3]))
    missing = [name for name, key in acknowledged if key not in keys]
    h.check(not missing, "%s: files the report shows as stored are missing: %r" % (where, missing[:3]))
    for b in batches(files):
        inside = [f for f in b if f[1]]
        there = sum(1 for f in inside if f[1] in keys)
        h.check(there in (0, len(inside)), "%s: a batch from %s is stored in part (%d of %d files)"
                % (where, b[0][0], there, len(inside)))
    faults = h.database_checks(db)  # the per-month sums of the imported notes too
    h.check(not faults, "%s: %s" % (where, "; ".join(faults)))
    return keys


def run(args):
    began = time.monotonic()
    rnd = random.Random(args.seed)
    tmp = tempfile.mkdtemp(prefix="hlv-import-crash-")
    db = h.database(tmp, "importcrash")
    h.log("import crash: %d files, %d kills, seed %d, database %s" % (args.files, args.kills, args.seed, db))
    h.load_fixture(args.server, db, {
        "companies": [{"CDEMPRESA": COMPANY, "NMEMPRESA": "EMPRESA DA DURABILIDADE LTDA"}],
        "operationTypes": [{"CDTIPOOPER": "01", "NMTIPOOPER": "VENDA DE MERCADORIAS", "IDENTRSAIDOP": "S"}],
        "notes": [{"CDEMPRESA": COMPANY, "CDFILIAL": "0001", "NRLANCTONF": "1", "DTLANCTONF": "2026-03-02",
                   "CDTIPOOPER": "01", "VRTOTALNF": 1000.00}],
        "branches": [{"CDEMPRESA": COMPANY, "CDFILIAL": "0001", "NRCNPJ": ISSUER}],
        "cfops": [{"CDEMPRESA": COMPANY, "CDCFOP": c, "CDTIPOOPER": "01"} for c in ("5102", "6102")],
    })
    folder = os.path.join(tmp, "nfe")
    files = make_files(folder, args.files, rnd)
    key_of = {f[0]: f[1] for f in files}
    good = {f[1] for f in files if f[1]}
    env = dict(os.environ, HLV_PASSWORD=h.PASSWORD)
    report = os.path.join(tmp, "relatorio.txt")
    server = h.Server(args.server, db).start()
    kills = interrupted = 0
    keys = set()
    for k in range(args.kills):
        before = len(keys)
        proc = subprocess.Popen(import_command(args, server.port, report, folder), env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Kill once this run has stored something and before it can be done.
        deadline = time.monotonic() + 60
        while proc.poll() is None and time.monotonic() < deadline:
            if stored_count(db) > before:
                time.sleep(rnd.uniform(0, 0.03))
                break
            time.sleep(0.002)
        server.kill()
        kills += 1
        try:
            out, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGKILL)
            raise h.Failure("hlv-import did not end after the server was killed")
        summary, lines = report_lines(report)
        if "importação interrompida" in summary:
            interrupted += 1
            h.check(proc.returncode == 1, "an interrupted import ended with status %d" % proc.returncode)
        acknowledged = [(n, key_of[n]) for n, outcome, _ in lines if outcome in ("Importada", "Já importada")]
        names = [n for n, _, _ in lines]
        h.check(names == sorted(names), "kill %d: the report's files are not in the order of their names" % (k + 1))
        keys = check_database(db, files, acknowledged, "after kill %d" % (k + 1))
        h.log("  kill %d: %d of %d good files stored (%s)" % (k + 1, len(keys), len(good), summary[:80]))
        if keys == good:
            break
        server.start()
    if server.proc.poll() is not None:
        server.start()

    # The import once more, without a kill, completes it.
    before = stored_keys(db)
    r = subprocess.run(import_command(args, server.port, report, folder), env=env, capture_output=True, text=True)
    h.check(r.returncode == 1, "the final import (with refused files) ended with status %d: %s"
            % (r.returncode, r.stderr[-300:]))
    summary, lines = report_lines(report)
    h.check("interrompida" not in summary, "the final import stopped: " + summary)
    h.check(len(lines) == len(files), "the report has %d files of %d" % (len(lines), len(files)))
    for (name, outcome, reason), f in zip(lines, files):
        h.check(name == f[0], "the report's file %s stands where %s should" % (name, f[0]))
        want = ("Recusada" if not f[1] else "Já importada" if f[1] in before else "Importada")
        h.check(outcome == want, "%s: %s (%s), expected %s" % (name, outcome, reason, want))
    refused = sum(1 for f in files if not f[1])
    h.check(("%d importado(s), %d já importado(s) antes, 0 cancelamento(s), %d recusado(s)"
             % (len(good) - len(before), len(before), refused)) in summary, "summary: " + summary)
    server.stop()
    keys = check_database(db, files, [(f[0], f[1]) for f in files if f[1]], "at the end")
    h.check(keys == good, "%d good files stored at the end, of %d" % (len(keys), len(good)))
    h.check(kills == 0 or interrupted > 0, "no kill interrupted an import under way")
    h.log("  %d kill(s), %d import(s) interrupted, %d files already stored before the last run; %.0f s in all"
          % (kills, interrupted, len(before), time.monotonic() - began))
    shutil.rmtree(tmp, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--server", required=True, help="the hlv-server executable")
    p.add_argument("--files", type=int, default=3000)
    p.add_argument("--kills", type=int, default=3, help="SIGKILLs of the server during an import")
    p.add_argument("--seed", type=int, default=int(time.time()) % 100000)
    args = p.parse_args()
    return h.main_wrapper(lambda: run(args))


if __name__ == "__main__":
    sys.exit(main())
