#!/usr/bin/env python3
"""Builds the seed corpus of the fuzz targets from real traffic.

Starts hlv-server on the fuzz seed data, puts a recording proxy in front of it
and plays every session script of the script host through the proxy; each
request line the screen sent becomes an input of fuzz_rpc, each data packet
the server answered and each change packet the screen sent an input of
fuzz_packet, and each answer line an input of fuzz_reply. Hand-written requests add the calls a session does not make
(refusals, batches, notifications, protocol faults). The fixture corpus gets
the seed data and the script host's test fixture.

Usage: fuzz/make_corpus.py BUILD_DIR   (a regular build with hlv-server and hlv-script)
"""
import hashlib
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading

# The month layout is the reliability tests' own, so both speak the same packets.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "reliability"))
from hlvrel import MONTH_COLUMNS  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
MODULE = "HLV30512.rdmReceitaBruta"


def seed_fixture():
    text = open(os.path.join(ROOT, "fuzz", "FuzzSupport.cpp"), encoding="utf-8").read()
    return re.search(r'R"\((.*?)\)"', text, re.S).group(1)


def save(target, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


class Proxy:
    """Forwards one client at a time to the server, recording every line."""

    def __init__(self, server_port):
        self.server_port = server_port
        self.requests, self.answers = [], []
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.server_port))
            threading.Thread(target=self.pump, args=(client, server, self.requests), daemon=True).start()
            threading.Thread(target=self.pump, args=(server, client, self.answers), daemon=True).start()

    @staticmethod
    def pump(src, dst, lines):
        buf = b""
        while True:
            try:
                chunk = src.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                try:
                    dst.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                return
            buf += chunk
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                lines.append(line.decode("utf-8"))
            try:
                dst.sendall(chunk)
            except OSError:
                return


def start_server(build, db, fixture):
    proc = subprocess.Popen([os.path.join(build, "server", "hlv-server"), "--db", db, "--load", fixture,
                             "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    return proc, int(line.rsplit(":", 1)[1])


def record_sessions(build, tmp, fixture):
    requests, answers = [], []
    scripts = sorted(f for f in os.listdir(os.path.join(ROOT, "tests", "automation", "scripts")) if f.endswith(".script"))
    for i, script in enumerate(scripts):
        proc, port = start_server(build, os.path.join(tmp, "s%d.db" % i), fixture)
        proxy = Proxy(port)
        with open(os.path.join(ROOT, "tests", "automation", "scripts", script), "rb") as f:
            subprocess.run([os.path.join(build, "automation", "hlv-script"), "--server", "127.0.0.1:%d" % proxy.port],
                           stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        proc.terminate()
        proc.wait()
        proxy.listener.close()
        requests += proxy.requests
        answers += proxy.answers
    return requests, answers


def req(method, *params, id=1):
    name = method if method.startswith("system.") else MODULE + "." + method
    return json.dumps({"jsonrpc": "2.0", "id": id, "method": name, "params": list(params)}, ensure_ascii=False)


JAN = ["01", "00001", "2024-01-01", "C", 900.5, 1000.5, 100, 0, None]
FEB = ["01", "00001", "2024-02-01", "B", 0, 10, 30, 20, None]
MAR = ["01", "00001", "2024-03-01", "P", 5, 25, 0, 0, "M"]
TYPE_COLUMNS = [
    {"name": "CDTIPOOPER", "type": "string", "size": 2},
    {"name": "NMTIPOOPER", "type": "string", "size": 30},
    {"name": "IDENTRSAIDOP", "type": "string", "size": 1},
    {"name": "IDTIPOOPERREC", "type": "string", "size": 1},
    {"name": "CDSIMPLESNACIONAL", "type": "string", "size": 5},
]


def delta(columns, inserted=(), deleted=(), modified=()):
    return {"columns": columns, "inserted": list(inserted), "deleted": list(deleted),
            "modified": [{"old": o, "new": n} for o, n in modified]}


def hand_written():
    jan2 = JAN[:4] + [1000.5, 1000.5, 0, 0, "M"]
    new = ["01", "00001", "2024-06-01", "C", 10, 10, 0, 0, "M"]
    deltas = [
        delta(MONTH_COLUMNS, inserted=[new]),
        delta(MONTH_COLUMNS, modified=[(JAN, jan2)]),
        delta(MONTH_COLUMNS, deleted=[MAR]),
        delta(MONTH_COLUMNS, deleted=[FEB]),
        delta(MONTH_COLUMNS, modified=[(FEB, FEB[:4] + [1, 1, 0, 0, "M"])]),
        delta(MONTH_COLUMNS, inserted=[new, ["01", "00001", "2024-07-01", "C", -1, 0, 0, 0, None]]),
        delta(MONTH_COLUMNS, inserted=[["01", "00001", "2024-06-15", "C", 0, 0, 0, 0, None]]),
        delta(MONTH_COLUMNS, modified=[(MAR[:4] + [6, 25, 0, 0, "M"], MAR)]),
        delta(TYPE_COLUMNS, inserted=[["04", "REMESSA PARA CONSERTO", "S", "D", "00001"]]),
        delta(TYPE_COLUMNS, deleted=[["02", "DEVOLUÇÃO DE VENDA", "E", "D", "00001"]]),
        delta(TYPE_COLUMNS, inserted=[["01", "VENDA DE MERCADORIA", "S", "D", "00001"]]),
        delta(TYPE_COLUMNS, modified=[(["01", "VENDA DE MERCADORIA", "S", "C", "00001"],
                                       ["01", "VENDA DE MERCADORIA", "S", "D", "00001"])]),
    ]
    lines = [
        req("system.listModules"),
        req("GetEmpresa", "T"), req("GetEmpresa", "01"), req("GetTabelaSN", "01", "T"),
        req("GetTabelaSN", "01", "00001"), req("GetTipoOper", "C", "00001"), req("GetTipoOper", "D", "00001"),
        req("GetPesqTipoOper", "S", "T", "T", "S", "00001"), req("GetPesqTipoOper", "T", "T", "C", "S", "00001"),
        req("GetPesqTipoOper", "E", "02", "T", "N", ""),
        req("GetReceitaBruta", "01", "2024", "00001"), req("GetReceitaBruta", "01", 2024, "00001"),
        req("GetReceitaBruta", "01", "20x4", "00001"),
        req("ProxReceitaBruta", "01", "2024-01-01", "00001"),
        req("CalculaReceitaBruta", "01", "2024-01-01", "00001"),
        req("CalculaReceitaBruta", "02", "2024-03-01", "00001"),
        req("GetNotasPeriodo", "01", "2024-01-01", "00001"),
        req("BloqueiaReceita", "01", "2024-01-01", "B", "00001"),
        req("BloqueiaReceita", "01", "2024-02-01", "D", "00001"),
        req("BloqueiaReceita", "01", "2024-03-01", "X", "00001"),
        req("GetSaldoNegativo", "01", "2024-03-01", "00001"),
        req("GetVdReceitaBruta", "01", "2024-02-01", "00001"),
        req("GetReceitaByStat", "01", "2023-12-01", "00001"),
        req("GetSaldoNegativo", "01"),
        req("NoSuchMethod"),
        json.dumps({"jsonrpc": "2.0", "method": MODULE + ".GetEmpresa", "params": ["01"]}),
        json.dumps([json.loads(req("GetEmpresa", "01", id=1)), json.loads(req("GetTabelaSN", "01", "T", id=2)),
                    {"jsonrpc": "2.0", "method": MODULE + ".GetEmpresa", "params": ["T"]}]),
        '{"jsonrpc":"2.0","id":1,"method":', "[]", '{"jsonrpc":"1.0","id":1,"method":"x"}',
    ]
    lines += [req("SetReceitaBruta", d, id=i + 10) for i, d in enumerate(deltas[:8])]
    lines += [req("SetTipoOper", d, id=i + 20) for i, d in enumerate(deltas[8:])]
    # Sequences on one connection: a change and what reads it back.
    lines.append("\n".join([req("SetReceitaBruta", deltas[0], id=1), req("CalculaReceitaBruta", "01", "2024-01-01",
                                                                         "00001", id=2),
                            req("GetReceitaBruta", "01", "2024", "00001", id=3)]))
    lines.append("\n".join([req("BloqueiaReceita", "01", "2024-01-01", "B", "00001", id=1),
                            req("SetReceitaBruta", deltas[1], id=2)]))
    return lines, deltas


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        fixture = os.path.join(tmp, "seed.json")
        with open(fixture, "w", encoding="utf-8") as f:
            f.write(seed_fixture())
        requests, answers = record_sessions(build, tmp, fixture)
    for line in requests:
        save("rpc", line)
        for p in json.loads(line).get("params", []):
            if isinstance(p, dict):
                save("packet", json.dumps(p, ensure_ascii=False))
    for line in answers:
        save("reply", line)
        result = json.loads(line).get("result")
        if isinstance(result, dict) and result.get("data"):
            save("packet", json.dumps(result["data"], ensure_ascii=False))
    lines, deltas = hand_written()
    for line in lines:
        save("rpc", line)
    for d in deltas:
        save("packet", json.dumps(d, ensure_ascii=False))
    save("fixture", seed_fixture())
    with open(os.path.join(ROOT, "tests", "automation", "fixtures", "basic.json"), "rb") as f:
        save("fixture", f.read())
    save("fixture", '{"companies":[{"CDEMPRESA":"09","NMEMPRESA":"NOVA"}],'
                    '"tables":[{"CDEMPRESA":"09","CDSIMPLESNACIONAL":"00009","NMSIMPLESNACIONAL":"T"}],'
                    '"months":[{"CDEMPRESA":"09","CDSIMPLESNACIONAL":"00009","DTREFRECEITABR":"2024-01-01"}]}')
    save("fixture", '{"notes":[{"CDEMPRESA":"01","CDFILIAL":"1","NRLANCTONF":"1","DTLANCTONF":"2024-01-01",'
                    '"CDTIPOOPER":"01","VRTOTALNF":1}]}')
    for reply in ['{"jsonrpc":"2.0","id":1,"result":{"ok":true,"data":null,"byRef":{"1":"C","2":"2024-04-01",'
                  '"3":8,"4":2.5,"5":null}}}',
                  '{"jsonrpc":"2.0","id":2,"result":{"ok":false,"message":"O mês 02/2024 está bloqueado."}}',
                  '{"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}}',
                  '{"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params","data":{"x":1}}}',
                  '{"jsonrpc":"2.0","method":"notify","params":[]}']:
        save("reply", reply)
    for target in ("rpc", "packet", "fixture", "reply"):
        print(target, len(os.listdir(os.path.join(CORPUS, target))), "inputs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
