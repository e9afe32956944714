// hlv-import-bench: 10,000 typical NF-e files (1 to 20 items each) imported
// through hlv-server's ImportaNFe over TCP into a database that already holds
// 1,000,000 notes, beside libxml2 alone parsing the same files (the parser
// options of the import), with the ratio; then the per-month sums checked
// against a fresh sum of every note. A program of its own (scripts/bench.sh).

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Goal.h"
#include "bench/common/NotesDatabase.h"
#include "server/base/Log.h"
#include "server/net/TcpServer.h"
#include "server/nfe/AccessKey.h"
#include "server/rpc/ImportModule.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/rpc/RpcSession.h"
#include "server/storage/SqliteStore.h"
#include "tools/import/ImportSummary.h"
#include "tools/import/RemoteTarget.h"

namespace {

namespace fs = std::filesystem;
using namespace hlv::server;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Rng {
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;
    std::uint64_t Next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
    long long Between(long long lo, long long hi) { return lo + static_cast<long long>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
};

std::string Money(long long cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%02lld", cents / 100, cents % 100);
    return buf;
}

const char* const kIssuer = "11222333000181";

// One authorised sale of the benchmark company, as an issuer's system writes it.
std::string MakeNote(Rng& rng, int serial) {
    const int month = 1 + static_cast<int>(rng.Between(0, 11));
    const int day = 1 + static_cast<int>(rng.Between(0, 27));
    char when[32];
    std::snprintf(when, sizeof when, "2026-%02d-%02dT%02d:%02d:00", month, day, static_cast<int>(rng.Between(8, 18)),
                  static_cast<int>(rng.Between(0, 59)));
    char first[64];
    std::snprintf(first, sizeof first, "3526%02d%s55001%09d1%08d", month, kIssuer, serial,
                  static_cast<int>(rng.Between(10000000, 99999999)));
    const std::string key = std::string(first) + std::to_string(*hlv::server::nfe::AccessKeyCheckDigit(first));

    const int items = static_cast<int>(rng.Between(1, 20));
    std::string dets;
    long long vProd = 0, vFrete = 0, vDesc = 0;
    for (int i = 1; i <= items; ++i) {
        const long long qty = rng.Between(1, 12), unit = rng.Between(150, 250000);
        const long long value = qty * unit, frete = rng.Between(0, 3) == 0 ? rng.Between(100, 5000) : 0;
        const long long desc = rng.Between(0, 4) == 0 ? value / 20 : 0;
        vProd += value, vFrete += frete, vDesc += desc;
        const char* cfop = rng.Between(0, 3) == 0 ? "6102" : "5102";
        dets += "<det nItem=\"" + std::to_string(i) + "\"><prod><cProd>" + std::to_string(1000 + i) +
                "</cProd><cEAN>SEM GTIN</cEAN><xProd>PRODUTO DE TESTE NUMERO " + std::to_string(i) +
                "</xProd><NCM>84713012</NCM><CFOP>" + cfop + "</CFOP><uCom>UN</uCom><qCom>" + std::to_string(qty) +
                ".0000</qCom><vUnCom>" + Money(unit) + "00000000</vUnCom><vProd>" + Money(value) +
                "</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>" + std::to_string(qty) +
                ".0000</qTrib><vUnTrib>" + Money(unit) + "00000000</vUnTrib>" +
                (frete ? "<vFrete>" + Money(frete) + "</vFrete>" : std::string()) +
                (desc ? "<vDesc>" + Money(desc) + "</vDesc>" : std::string()) +
                "<indTot>1</indTot></prod><imposto><vTotTrib>0.00</vTotTrib><ICMS><ICMSSN102><orig>0</orig>"
                "<CSOSN>102</CSOSN></ICMSSN102></ICMS><PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS>"
                "<vPIS>0.00</vPIS></PISOutr></PIS><COFINS><COFINSOutr><CST>99</CST><vBC>0.00</vBC>"
                "<pCOFINS>0.0000</pCOFINS><vCOFINS>0.00</vCOFINS></COFINSOutr></COFINS></imposto></det>\n";
    }
    const long long vNF = vProd + vFrete - vDesc;
    const std::string party =
        "<enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun>"
        "<xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderEmit>";
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
           "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
           "<infNFe Id=\"NFe" + key + "\" versao=\"4.00\"><ide><cUF>35</cUF><cNF>" + key.substr(35, 8) +
           "</cNF><natOp>VENDA DE MERCADORIA</natOp><mod>55</mod><serie>1</serie><nNF>" + std::to_string(serial) +
           "</nNF><dhEmi>" + when + "-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>"
           "<tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>" + key.substr(43) + "</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe>"
           "<indFinal>0</indFinal><indPres>1</indPres><procEmi>0</procEmi><verProc>4.01</verProc></ide>"
           "<emit><CNPJ>" + kIssuer + "</CNPJ><xNome>EMPRESA DO BENCHMARK LTDA</xNome>" + party +
           "<IE>110042490114</IE><CRT>1</CRT></emit><dest><CNPJ>44555666000181</CNPJ><xNome>MERCADO BOA VISTA LTDA"
           "</xNome><indIEDest>9</indIEDest></dest>\n" + dets +
           "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
           "<vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>" + Money(vProd) +
           "</vProd><vFrete>" + Money(vFrete) + "</vFrete><vSeg>0.00</vSeg><vDesc>" + Money(vDesc) +
           "</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00"
           "</vCOFINS><vOutro>0.00</vOutro><vNF>" + Money(vNF) + "</vNF></ICMSTot></total><transp><modFrete>0"
           "</modFrete></transp><pag><detPag><tPag>15</tPag><vPag>" + Money(vNF) + "</vPag></detPag></pag></infNFe>"
           "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe" + key +
           "\"><DigestValue>q2Tz7vY0bXz8v3Jc0u1mS0kY7dA=</DigestValue></Reference></SignedInfo><SignatureValue>"
           "bm90IGEgcmVhbCBzaWduYXR1cmU=</SignatureValue></Signature></NFe><protNFe versao=\"4.00\"><infProt>"
           "<tpAmb>1</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + key + "</chNFe><dhRecbto>" + when +
           "-03:00</dhRecbto><nProt>135260000123456</nProt><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e"
           "</xMotivo></infProt></protNFe></nfeProc>\n";
}

// libxml2 alone: every file parsed into a document and freed, with the
// import's options.
double ParseAlone(const std::vector<std::string>& files) {
    xmlInitParser();
    const auto start = Clock::now();
    for (const auto& f : files) {
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        xmlDocPtr doc = xmlCtxtReadMemory(ctxt, f.data(), static_cast<int>(f.size()), nullptr, nullptr,
                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (doc == nullptr) std::fprintf(stderr, "a file did not parse\n");
        xmlFreeDoc(doc);
        xmlFreeParserCtxt(ctxt);
    }
    return Seconds(Clock::now() - start);
}

// The per-month sums against a fresh sum of posted and imported notes.
bool SumsExact(const std::string& path) {
    SqliteDb db(path);
    const auto differing = db.QueryInt(
        "WITH fresh AS ("
        "  SELECT CDEMPRESA c, substr(DTLANCTONF, 1, 7) || '-01' m, CDTIPOOPER t, "
        "         sum(CAST(round(VRTOTALNF * 100) AS INTEGER)) v FROM NOTAFISCAL GROUP BY 1, 2, 3 "
        "  UNION ALL SELECT n.CDEMPRESA, substr(n.DTLANCTONF, 1, 7) || '-01', p.CDTIPOOPER, sum(p.VRTOTALCENTAVOS) "
        "  FROM NFEVALOR p JOIN NFE n ON n.CHNFE = p.CHNFE GROUP BY 1, 2, 3), "
        "total AS (SELECT c, m, t, sum(v) v FROM fresh GROUP BY 1, 2, 3) "
        "SELECT (SELECT count(*) FROM total LEFT JOIN NOTAMES s ON s.CDEMPRESA = c AND s.DTMES = m "
        "          AND s.CDTIPOOPER = t WHERE s.VRTOTALCENTAVOS IS NOT v) "
        "     + (SELECT count(*) FROM NOTAMES) - (SELECT count(*) FROM total)");
    return differing == 0;
}

}  // namespace

int main(int argc, char** argv) {
    long long notes = 1000000;
    int files = 10000;
    std::size_t connections = std::max(1u, std::min(8u, std::thread::hardware_concurrency() / 2));
    fs::path dir = fs::temp_directory_path() / ("hlv-import-bench-" + std::to_string(::getpid()));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) std::exit(2);
            return argv[++i];
        };
        if (a == "--notes") notes = std::stoll(value());
        else if (a == "--files") files = std::stoi(value());
        else if (a == "--connections") connections = std::stoul(value());
        else if (a == "--dir") dir = value();
        else {
            std::printf("Usage: hlv-import-bench [--notes N] [--files N] [--connections N] [--dir DIR]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    SetLogSink([](const std::string&) {});
    fs::create_directories(dir);
    const std::string path = (dir / "import-bench.db").string();
    for (const char* tail : {"", "-wal", "-shm"}) fs::remove(path + tail);

    std::printf("hlv-import benchmark: %d NF-e files into a server holding %lld notes, %zu connection(s)\n", files,
                notes, connections);
    auto t0 = Clock::now();
    {
        SqliteStoreProvider provider(SqliteOptions{path});
        auto store = provider.OpenSession();
        store->Transaction(TxKind::Write, [&] {
            hlv::bench::FillNotes(*store, notes);
            store->InsertBranch({"01", "0001", kIssuer});
            store->SetCfopMapping({"01", "5102", "01"});
            store->SetCfopMapping({"01", "6102", "01"});
        });
    }
    Rng rng;
    std::vector<std::string> xml;
    std::size_t bytes = 0;
    for (int i = 0; i < files; ++i) {
        xml.push_back(MakeNote(rng, i + 1));
        bytes += xml.back().size();
    }
    std::printf("  (database and %.1f MB of files made in %.1f s)\n", static_cast<double>(bytes) / 1e6,
                Seconds(Clock::now() - t0));
    const fs::path folder = dir / "nfe";
    fs::create_directories(folder);
    std::vector<hlv::import::ImportSource> sources;
    for (int i = 0; i < files; ++i) {
        const fs::path p = folder / ("nfe-" + std::to_string(i + 1) + ".xml");
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(xml[static_cast<std::size_t>(i)].data(), 1, xml[static_cast<std::size_t>(i)].size(), f);
        std::fclose(f);
        sources.push_back({p.string(), p.string(), std::nullopt, xml[static_cast<std::size_t>(i)].size()});
    }

    double parse = ParseAlone(xml);
    parse = std::min(parse, ParseAlone(xml));  // the better of two, as the import gets no second try

    SqliteStoreProvider provider(SqliteOptions{path});
    const std::vector<RemoteModule> modules = {MakeReceitaBrutaModule(), MakeImportModule()};
    ServerConfig config;
    config.port = 0;
    config.workers = std::max<std::size_t>(2, connections);
    TcpServer server(config, [&] { return std::make_unique<RpcSession>(modules, provider.OpenSession()); });
    server.Start();

    const auto start = Clock::now();
    hlv::import::RunOptions options;
    options.connections = connections;
    hlv::import::RunResult run =
        hlv::import::RunImport(sources, hlv::import::RemoteTargets(hlv::TServerSettings{"127.0.0.1", server.Port(), {}, {}}), options);
    const double import = Seconds(Clock::now() - start);
    server.Stop();
    server.Wait();

    const auto summary = hlv::import::ImportSummary::Of(run);
    std::printf("  %s\n", summary.Line().c_str());
    std::printf("  libxml2 parse alone            %8.3f s  (%.0f files/s)\n", parse, files / parse);
    std::printf("  import through hlv-server      %8.3f s  (%.0f files/s)\n", import, files / import);
    std::printf("  ratio import / parse alone: %.2f%s\n", import / parse,
                hlv::bench::GoalText(import / parse, "<= 2").c_str());
    const bool exact = SumsExact(path);
    std::printf("  per-month sums equal a fresh sum of every note: %s\n", exact ? "yes" : "NO");
    fs::remove_all(dir);
    return exact && summary.imported == static_cast<std::size_t>(files) ? 0 : 1;
}
