#!/usr/bin/env python3
"""Writes the NF-e files the import tests read (layout 4.00). Run it again
after changing a case; the files are kept in the tree so that a reader sees
exactly what the tests import. Expected results: README.md here."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
NS = "http://www.portalfiscal.inf.br/nfe"

COMPANY_01_HQ = ("11222333000181", "COMERCIAL SANTOS & FILHOS LTDA")
COMPANY_01_BRANCH = ("11222333000262", "COMERCIAL SANTOS & FILHOS LTDA - FILIAL")
COMPANY_02_HQ = ("22333444000181", "PADARIA E CONFEITARIA BOM SABOR LTDA")
CUSTOMER = ("44555666000181", "MERCADO BOA VISTA LTDA")
STRANGER = ("99888777000100", "EMPRESA NAO CADASTRADA S.A.")


def check_digit(first43):
    total, weight = 0, 2
    for d in reversed(first43):
        total += int(d) * weight
        weight = 2 if weight == 9 else weight + 1
    dv = 11 - total % 11
    return 0 if dv >= 10 else dv


def access_key(cnpj, when, series, number, code, uf="35", model="55"):
    first = f"{uf}{when[2:4]}{when[5:7]}{cnpj}{model}{int(series):03d}{int(number):09d}1{code:08d}"
    return first + str(check_digit(first))


def money(cents):
    return f"{cents // 100}.{cents % 100:02d}"


def item(n, cfop, name, qty, unit_cents, desc=0, frete=0, seg=0, outro=0, ipi=0):
    vprod = qty * unit_cents
    opt = "".join(f"<{tag}>{money(v)}</{tag}>" for tag, v in
                  (("vFrete", frete), ("vSeg", seg), ("vDesc", desc), ("vOutro", outro)) if v)
    ipi_xml = (f"<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>{money(vprod)}</vBC><pIPI>0.00</pIPI>"
               f"<vIPI>{money(ipi)}</vIPI></IPITrib></IPI>") if ipi else ""
    return dict(vprod=vprod, desc=desc, frete=frete, seg=seg, outro=outro, ipi=ipi, xml=f"""
    <det nItem="{n}">
      <prod>
        <cProd>{1000 + n}</cProd><cEAN>SEM GTIN</cEAN><xProd>{name}</xProd><NCM>84713012</NCM>
        <CFOP>{cfop}</CFOP><uCom>UN</uCom><qCom>{qty}.0000</qCom><vUnCom>{money(unit_cents)}00000000</vUnCom>
        <vProd>{money(vprod)}</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>{qty}.0000</qTrib>
        <vUnTrib>{money(unit_cents)}00000000</vUnTrib>{opt}<indTot>1</indTot>
      </prod>
      <imposto>
        <vTotTrib>0.00</vTotTrib>
        <ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>{ipi_xml}
        <PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>
        <COFINS><COFINSOutr><CST>99</CST><vBC>0.00</vBC><pCOFINS>0.0000</pCOFINS><vCOFINS>0.00</vCOFINS></COFINSOutr></COFINS>
      </imposto>
    </det>""")


def party(tag, who, ie="110042490114"):
    cnpj, name = who
    doc = f"<CNPJ>{cnpj}</CNPJ>" if len(cnpj) == 14 else f"<CPF>{cnpj}</CPF>"
    extra = "<xFant>LOJA</xFant>" if tag == "emit" else ""
    tail = "<IE>{}</IE><CRT>1</CRT>".format(ie) if tag == "emit" else "<indIEDest>9</indIEDest>"
    return f"""
    <{tag}>
      {doc}<xNome>{name.replace("&", "&amp;")}</xNome>{extra}
      <ender{'Emit' if tag == 'emit' else 'Dest'}><xLgr>RUA DAS FLORES</xLgr><nro>100</nro><xBairro>CENTRO</xBairro>
        <cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></ender{'Emit' if tag == 'emit' else 'Dest'}>
      {tail}
    </{tag}>"""


def note(emit, dest, when, series, number, items, tpNF=1, finNFe=1, natOp="VENDA DE MERCADORIA", code=12345678,
         cstat="100", motivo="Autorizado o uso da NF-e", with_prot=True, tpAmb=1, key=None, layout="4.00",
         root_nfeproc=True):
    key = key or access_key(emit[0], when, series, number, code)
    vprod = sum(i["vprod"] for i in items)
    tot = {k: sum(i[k] for i in items) for k in ("desc", "frete", "seg", "outro", "ipi")}
    vnf = vprod - tot["desc"] + tot["frete"] + tot["seg"] + tot["outro"] + tot["ipi"]
    dets = "".join(i["xml"] for i in items)
    nfe = f"""<NFe xmlns="{NS}">
  <infNFe Id="NFe{key}" versao="{layout}">
    <ide>
      <cUF>35</cUF><cNF>{code:08d}</cNF><natOp>{natOp}</natOp><mod>55</mod><serie>{series}</serie><nNF>{number}</nNF>
      <dhEmi>{when}-03:00</dhEmi><dhSaiEnt>{when}-03:00</dhSaiEnt><tpNF>{tpNF}</tpNF><idDest>1</idDest>
      <cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>{key[-1]}</cDV><tpAmb>{tpAmb}</tpAmb>
      <finNFe>{finNFe}</finNFe><indFinal>0</indFinal><indPres>1</indPres><procEmi>0</procEmi><verProc>4.01</verProc>
    </ide>{party("emit", emit)}{party("dest", dest)}{dets}
    <total>
      <ICMSTot>
        <vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP><vBCST>0.00</vBCST>
        <vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>{money(vprod)}</vProd>
        <vFrete>{money(tot["frete"])}</vFrete><vSeg>{money(tot["seg"])}</vSeg><vDesc>{money(tot["desc"])}</vDesc>
        <vII>0.00</vII><vIPI>{money(tot["ipi"])}</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS>
        <vCOFINS>0.00</vCOFINS><vOutro>{money(tot["outro"])}</vOutro><vNF>{money(vnf)}</vNF>
      </ICMSTot>
    </total>
    <transp><modFrete>0</modFrete></transp>
    <pag><detPag><tPag>15</tPag><vPag>{money(vnf)}</vPag></detPag></pag>
    <infAdic><infCpl>DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL.</infCpl></infAdic>
  </infNFe>
  <Signature xmlns="http://www.w3.org/2000/09/xmldsig#">
    <SignedInfo><CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>
      <SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/>
      <Reference URI="#NFe{key}"><Transforms><Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>
        <Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/></Transforms>
        <DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/><DigestValue>q2Tz7vY0bXz8v3Jc0u1mS0kY7dA=</DigestValue></Reference>
    </SignedInfo>
    <SignatureValue>bm90IGEgcmVhbCBzaWduYXR1cmU7IHRoZSBpbXBvcnQgZG9lcyBub3QgY2hlY2sgaXQ=</SignatureValue>
    <KeyInfo><X509Data><X509Certificate>MIIBszCCAVmgAwIBAgIUZmFrZWNlcnRpZmljYXRl</X509Certificate></X509Data></KeyInfo>
  </Signature>
</NFe>"""
    if not root_nfeproc:
        return key, f'<?xml version="1.0" encoding="UTF-8"?>\n{nfe}\n'
    prot = f"""
  <protNFe versao="4.00">
    <infProt Id="ID135240000123456">
      <tpAmb>{tpAmb}</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>{key}</chNFe>
      <dhRecbto>{when}-03:00</dhRecbto><nProt>135240000123456</nProt><digVal>q2Tz7vY0bXz8v3Jc0u1mS0kY7dA=</digVal>
      <cStat>{cstat}</cStat><xMotivo>{motivo}</xMotivo>
    </infProt>
  </protNFe>""" if with_prot else ""
    return key, f'<?xml version="1.0" encoding="UTF-8"?>\n<nfeProc xmlns="{NS}" versao="4.00">\n{nfe}{prot}\n</nfeProc>\n'


def cancellation(key, author, when, cstat="135"):
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<procEventoNFe xmlns="{NS}" versao="1.00">
  <evento versao="1.00">
    <infEvento Id="ID110111{key}01">
      <cOrgao>35</cOrgao><tpAmb>1</tpAmb><CNPJ>{author}</CNPJ><chNFe>{key}</chNFe>
      <dhEvento>{when}-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>
      <detEvento versao="1.00"><descEvento>Cancelamento</descEvento><nProt>135240000123456</nProt>
        <xJust>Pedido cancelado pelo cliente antes da entrega</xJust></detEvento>
    </infEvento>
  </evento>
  <retEvento versao="1.00">
    <infEvento>
      <tpAmb>1</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>{cstat}</cStat>
      <xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>{key}</chNFe><tpEvento>110111</tpEvento>
      <nSeqEvento>1</nSeqEvento><dhRegEvento>{when}-03:00</dhRegEvento><nProt>135240000654321</nProt>
    </infEvento>
  </retEvento>
</procEventoNFe>
"""


def write(name, text):
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        f.write(text)


def main():
    # A sale of company 01's head office: two items, freight on the first.
    write("01-venda.xml", note(COMPANY_01_HQ, CUSTOMER, "2024-03-05T09:15:00", 1, 1501, [
        item(1, "5102", "NOTEBOOK 15 POLEGADAS", 2, 250000, frete=3000),
        item(2, "5102", "MOUSE SEM FIO", 4, 8990),
    ])[1])
    # The branch: three CFOPs (two operation types), discount, freight,
    # insurance, other costs and IPI charged on top (spread by item).
    write("02-varios-cfop.xml", note(COMPANY_01_BRANCH, CUSTOMER, "2024-03-12T14:40:10", 2, 88, [
        item(1, "5102", "MONITOR 24 POLEGADAS", 1, 100000, desc=5000, frete=2000),
        item(2, "5101", "GABINETE MONTADO", 1, 50000, frete=1000, seg=500),
        item(3, "6102", "TECLADO MECANICO", 2, 15000, outro=1500, ipi=1000),
    ])[1])
    # A customer returns goods to company 01 with its own note (its CFOP
    # 5202 is company 01's 1202).
    write("03-devolucao-cliente.xml", note(CUSTOMER, COMPANY_01_HQ, "2024-03-20T11:00:00", 1, 7781, [
        item(1, "5202", "MOUSE SEM FIO", 1, 8990),
    ], natOp="DEVOLUCAO DE COMPRA PARA COMERCIALIZACAO", finNFe=4, code=87654321)[1])
    # Company 02's own entry note for goods a consumer brought back.
    write("04-devolucao-entrada-propria.xml", note(COMPANY_02_HQ, ("12345678909", "CONSUMIDOR FINAL"),
                                                   "2024-04-02T08:30:00", 1, 412, [
        item(1, "1202", "BOLO DE CHOCOLATE", 1, 4500),
    ], tpNF=0, finNFe=4, natOp="DEVOLUCAO DE VENDA", code=11112222)[1])
    # A sale that is cancelled afterwards, and its cancellation.
    key, text = note(COMPANY_01_HQ, CUSTOMER, "2024-03-25T16:00:00", 1, 1502, [
        item(1, "5102", "IMPRESSORA LASER", 1, 120000)], code=33334444)
    write("05-venda-cancelada.xml", text)
    write("06-cancelamento.xml", cancellation(key, COMPANY_01_HQ[0], "2024-03-25T18:30:00"))
    # Denied by the tax authority (cStat 302).
    write("07-denegada.xml", note(COMPANY_01_HQ, CUSTOMER, "2024-03-26T10:00:00", 1, 1503, [
        item(1, "5102", "CADEIRA DE ESCRITORIO", 1, 60000)], cstat="302",
        motivo="Uso Denegado: Irregularidade fiscal do destinatario", code=55556666)[1])
    # The signed note without its authorisation protocol.
    write("08-sem-protocolo.xml", note(COMPANY_01_HQ, CUSTOMER, "2024-03-27T10:00:00", 1, 1504, [
        item(1, "5102", "MESA DE ESCRITORIO", 1, 45000)], root_nfeproc=False, code=77778888)[1])
    # One digit of the access key changed: the check digit no longer matches.
    good = access_key(COMPANY_01_HQ[0], "2024-03-28T10:00:00", 1, 1505, 99990000)
    bad = good[:-1] + str((int(good[-1]) + 1) % 10)
    write("09-chave-dv-errado.xml", note(COMPANY_01_HQ, CUSTOMER, "2024-03-28T10:00:00", 1, 1505, [
        item(1, "5102", "ESTANTE DE ACO", 1, 30000)], key=bad, code=99990000)[1])
    # Neither the issuer nor the recipient (a person) is a company here.
    write("10-cnpj-desconhecido.xml", note(STRANGER, ("12345678909", "JOSE DA SILVA"), "2024-03-29T10:00:00", 1, 9, [
        item(1, "5102", "GELADEIRA", 1, 350000)], code=10101010)[1])
    # CFOP 5949 (other exits) has no operation type in company 01's table.
    write("11-cfop-sem-tipo.xml", note(COMPANY_01_HQ, CUSTOMER, "2024-03-29T15:00:00", 1, 1506, [
        item(1, "5102", "CABO HDMI", 3, 2500), item(2, "5949", "AMOSTRA GRATIS", 1, 1000)], code=20202020)[1])
    # A download cut short.
    full = note(COMPANY_01_HQ, CUSTOMER, "2024-03-30T10:00:00", 1, 1507, [
        item(1, "5102", "ROTEADOR WIFI", 1, 29900)], code=30303030)[1]
    write("12-danificado.xml", full[: len(full) * 2 // 3])
    # An external entity that would read a local file.
    write("13-xxe.xml", """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE nfeProc [ <!ENTITY xxe SYSTEM "file:///etc/passwd"> ]>
<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">
  <NFe><infNFe Id="NFe35240311222333000181550010000015081303030303" versao="4.00">
    <ide><natOp>&xxe;</natOp></ide></infNFe></NFe>
</nfeProc>
""")
    # Entity expansion (a few levels of the classic attack).
    write("14-entidades.xml", """<?xml version="1.0"?>
<!DOCTYPE lolz [
  <!ENTITY lol "lol">
  <!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
  <!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
  <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
]>
<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">&lol3;</nfeProc>
""")
    # Not XML at all (a spreadsheet exported as text), and XML that is not an NF-e.
    write("15-nao-xml.xml", "CHAVE;NUMERO;VALOR\n35240311222333000181550010000015011123456780;1501;5359,60\n")
    write("16-nao-nfe.xml", """<?xml version="1.0" encoding="UTF-8"?>
<cteProc xmlns="http://www.portalfiscal.inf.br/cte" versao="4.00"><CTe><infCte Id="CTe1" versao="4.00"/></CTe></cteProc>
""")
    # Issued in the test environment: no fiscal value.
    write("17-homologacao.xml", note(COMPANY_01_HQ, CUSTOMER, "2024-03-30T12:00:00", 1, 1508, [
        item(1, "5102", "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL", 1, 1000)],
        tpAmb=2, code=40404040)[1])


if __name__ == "__main__":
    main()
