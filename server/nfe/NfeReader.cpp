#include "server/nfe/NfeReader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/data/Text.h"
#include "server/nfe/AccessKey.h"

namespace hlv::server::nfe {

namespace {

constexpr const char* kNfeNamespace = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kLayout = "4.00";
constexpr const char* kCancellationEvent = "110111";

// Thrown inside the reader and turned into the file's refusal.
struct Refused {
    RefusalKind kind;
    std::string message;
};

[[noreturn]] void Damaged(const std::string& what) {
    throw Refused{RefusalKind::Damaged, "NF-e danificada ou incompleta: " + what + "."};
}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

bool Named(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && n->ns != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), kNfeNamespace) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

const xmlNode* Child(const xmlNode* parent, const char* name) {
    if (parent == nullptr) return nullptr;
    for (const xmlNode* c = parent->children; c != nullptr; c = c->next)
        if (Named(c, name)) return c;
    return nullptr;
}

std::string Text(const xmlNode* n) {
    if (n == nullptr) return {};
    std::string out;
    for (const xmlNode* c = n->children; c != nullptr; c = c->next)
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            out += reinterpret_cast<const char*>(c->content);
    // Values of the layout have no spaces around them; a writer may indent.
    return Trim(out, " \t\r\n");
}

std::string Attr(const xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (v == nullptr) return {};
    std::string out(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return out;
}

// The text of a required element along a path of children.
const xmlNode* Need(const xmlNode* parent, const char* name, const std::string& where) {
    const xmlNode* n = Child(parent, name);
    if (n == nullptr) Damaged("falta " + where + "/" + name);
    return n;
}

bool Digits(const std::string& s, std::size_t min, std::size_t max) {
    return s.size() >= min && s.size() <= max &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal amount of the layout ("1234.56", "0", "10.5") in cents.
std::optional<Cents> ParseAmount(const std::string& s) {
    const auto dot = s.find('.');
    const std::string whole = s.substr(0, dot);
    const std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    if (!Digits(whole, 1, 13) || (dot != std::string::npos && !Digits(frac, 1, 2))) return std::nullopt;
    Cents c = std::stoll(whole) * 100;
    if (!frac.empty()) c += std::stoll(frac) * (frac.size() == 1 ? 10 : 1);
    return c;
}

Cents Amount(const xmlNode* parent, const char* name, const std::string& where, bool required) {
    const xmlNode* n = Child(parent, name);
    if (n == nullptr) {
        if (required) Damaged("falta " + where + "/" + name);
        return 0;
    }
    auto c = ParseAmount(Text(n));
    if (!c) Damaged(where + "/" + name + " não é um valor válido (\"" + Text(n) + "\")");
    return *c;
}

// "YYYY-MM-DDThh:mm:ss" followed by the time zone: the local date and time as written.
TDateTime DateTimeOf(const std::string& text, const std::string& where) {
    try {
        if (text.size() >= 19 && text[10] == 'T') return TDateTime::FromIso(text.substr(0, 19));
    } catch (const std::invalid_argument&) {
    }
    Damaged(where + " não é uma data e hora válida (\"" + text + "\")");
}

void CheckAuthorised(const std::string& cStat, const std::string& reason, const char* what,
                     std::initializer_list<const char*> accepted) {
    for (const char* a : accepted)
        if (cStat == a) return;
    throw Refused{RefusalKind::NotAuthorised, std::string(what) + " não autorizada pela SEFAZ: situação " + cStat +
                                                  (reason.empty() ? std::string() : " (" + reason + ")") + "."};
}

void CheckKey(const std::string& key) {
    if (!Digits(key, kAccessKeyLength, kAccessKeyLength))
        throw Refused{RefusalKind::BadAccessKey,
                      "Chave de acesso inválida: \"" + key + "\" não tem 44 dígitos."};
    if (!IsValidAccessKey(key))
        throw Refused{RefusalKind::BadAccessKey,
                      "Chave de acesso inválida: o dígito verificador de " + key + " não confere."};
}

void KeyMatches(const std::string& wanted, const std::string& written, const char* field) {
    if (wanted != written)
        throw Refused{RefusalKind::BadAccessKey,
                      std::string("Chave de acesso não confere com os dados da nota (") + field + ")."};
}

std::string Pad(const std::string& digits, std::size_t width) {
    return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
}

// Item amounts: vProd - vDesc + vFrete + vSeg + vOutro. What the note's vNF
// holds beyond them (taxes charged on top, such as IPI and ICMS-ST, or
// exemptions taken off) is spread over the items in proportion to those
// amounts, cent by cent, so the parts add up to vNF exactly.
// Amounts reach 10^15 cents, so their products need more than 64 bits.
__extension__ using Wide = __int128;

std::vector<Cents> SpreadTotal(const std::vector<Cents>& items, Cents total) {
    std::vector<Cents> out = items;
    Cents base = 0;
    for (Cents c : items) base += c;
    Cents rest = total - base;
    if (rest == 0) return out;
    if (base <= 0) {
        out.front() += rest;
        return out;
    }
    const bool negative = rest < 0;
    const Cents magnitude = negative ? -rest : rest;
    std::vector<std::pair<Wide, std::size_t>> remainders;
    Cents given = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Wide product = static_cast<Wide>(magnitude) * items[i];
        const Cents share = static_cast<Cents>(product / base);
        out[i] += negative ? -share : share;
        given += share;
        remainders.emplace_back(product % base, i);
    }
    // The cents left by rounding down go to the largest remainders, the
    // earlier item first on a tie.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; given < magnitude; ++k, ++given) out[remainders[k].second] += negative ? -1 : 1;
    return out;
}

NfeNote ReadNote(const xmlNode* root) {
    const xmlNode* nfe = Named(root, "NFe") ? root : Child(root, "NFe");
    const xmlNode* inf = Child(nfe, "infNFe");
    if (inf == nullptr) throw Refused{RefusalKind::NotNfe, "O arquivo não é uma NF-e: falta NFe/infNFe."};
    const std::string layout = Attr(inf, "versao");
    if (layout != kLayout)
        throw Refused{RefusalKind::UnsupportedLayout,
                      "NF-e no leiaute \"" + layout + "\": só o leiaute 4.00 é aceito."};

    NfeNote note;
    std::string id = Attr(inf, "Id");
    if (id.rfind("NFe", 0) != 0)
        throw Refused{RefusalKind::BadAccessKey, "Chave de acesso inválida: o Id de infNFe não começa por \"NFe\"."};
    note.key = id.substr(3);
    CheckKey(note.key);

    // Authorisation first: a note without its protocol has no fiscal value,
    // whatever else it holds.
    const xmlNode* prot = Named(root, "nfeProc") ? Child(Child(root, "protNFe"), "infProt") : nullptr;
    if (prot == nullptr)
        throw Refused{RefusalKind::NotAuthorised,
                      "NF-e sem protocolo de autorização (protNFe): importe o arquivo autorizado (nfeProc)."};
    CheckAuthorised(Text(Child(prot, "cStat")), Text(Child(prot, "xMotivo")), "NF-e", {"100", "150"});
    if (Text(Child(prot, "chNFe")) != note.key)
        throw Refused{RefusalKind::BadAccessKey, "A chave do protocolo de autorização não é a chave da NF-e."};
    note.protocol = Text(Child(prot, "nProt"));

    const xmlNode* ide = Need(inf, "ide", "infNFe");
    if (Text(Child(ide, "tpAmb")) == "2" || Text(Child(prot, "tpAmb")) == "2")
        throw Refused{RefusalKind::TestEnvironment, "NF-e emitida em ambiente de homologação: não tem valor fiscal."};
    const std::string model = Text(Need(ide, "mod", "ide"));
    note.series = Text(Need(ide, "serie", "ide"));
    note.number = Text(Need(ide, "nNF", "ide"));
    if (!Digits(note.series, 1, 3)) Damaged("ide/serie inválida (\"" + note.series + "\")");
    if (!Digits(note.number, 1, 9)) Damaged("ide/nNF inválido (\"" + note.number + "\")");
    const std::string tpNF = Text(Need(ide, "tpNF", "ide"));
    if (tpNF != "0" && tpNF != "1") Damaged("ide/tpNF inválido (\"" + tpNF + "\")");
    note.outgoing = tpNF == "1";
    const std::string dhEmi = Text(Need(ide, "dhEmi", "ide"));
    note.issued = DateTimeOf(dhEmi, "ide/dhEmi");

    const xmlNode* emit = Need(inf, "emit", "infNFe");
    note.issuerCnpj = Text(Child(emit, "CNPJ"));
    if (!note.issuerCnpj.empty() && !Digits(note.issuerCnpj, 14, 14))
        Damaged("emit/CNPJ inválido (\"" + note.issuerCnpj + "\")");
    note.recipientCnpj = Text(Child(Child(inf, "dest"), "CNPJ"));
    if (!note.recipientCnpj.empty() && !Digits(note.recipientCnpj, 14, 14))
        Damaged("dest/CNPJ inválido (\"" + note.recipientCnpj + "\")");

    // The key repeats what identifies the note; a key that does not match
    // them belongs to another note.
    const AccessKeyParts k = SplitAccessKey(note.key);
    KeyMatches(k.model, model, "modelo");
    KeyMatches(k.series, Pad(note.series, 3), "série");
    KeyMatches(k.number, Pad(note.number, 9), "número");
    KeyMatches(k.yymm, dhEmi.substr(2, 2) + dhEmi.substr(5, 2), "mês de emissão");
    if (!note.issuerCnpj.empty()) KeyMatches(k.cnpj, note.issuerCnpj, "CNPJ do emitente");

    std::vector<std::string> cfops;
    std::vector<Cents> amounts;
    Cents productSum = 0;
    int n = 0;
    for (const xmlNode* det = inf->children; det != nullptr; det = det->next) {
        if (!Named(det, "det")) continue;
        const std::string where = "det[" + std::to_string(++n) + "]/prod";
        const xmlNode* prod = Need(det, "prod", "det[" + std::to_string(n) + "]");
        if (Text(Child(prod, "indTot")) == "0") continue;  // an item that is not part of the total
        const std::string cfop = Text(Need(prod, "CFOP", where));
        if (!Digits(cfop, 4, 4)) Damaged(where + "/CFOP inválido (\"" + cfop + "\")");
        const Cents vProd = Amount(prod, "vProd", where, true);
        const Cents amount = vProd - Amount(prod, "vDesc", where, false) + Amount(prod, "vFrete", where, false) +
                             Amount(prod, "vSeg", where, false) + Amount(prod, "vOutro", where, false);
        if (amount < 0) Damaged(where + ": o desconto é maior que o valor do item");
        productSum += vProd;
        cfops.push_back(cfop);
        amounts.push_back(amount);
    }
    if (cfops.empty()) Damaged("a nota não tem itens (det) que componham o total");

    const xmlNode* tot = Need(Need(inf, "total", "infNFe"), "ICMSTot", "total");
    note.total = Amount(tot, "vNF", "ICMSTot", true);
    if (Amount(tot, "vProd", "ICMSTot", true) != productSum)
        Damaged("a soma de vProd dos itens não confere com ICMSTot/vProd");

    std::map<std::string, Cents> byCfop;
    const std::vector<Cents> spread = SpreadTotal(amounts, note.total);
    for (std::size_t i = 0; i < cfops.size(); ++i) byCfop[cfops[i]] += spread[i];
    for (const auto& [cfop, amount] : byCfop) note.parts.push_back({cfop, amount});
    return note;
}

NfeCancellation ReadEvent(const xmlNode* root) {
    const xmlNode* inf = Child(Child(root, "evento"), "infEvento");
    if (inf == nullptr) throw Refused{RefusalKind::NotNfe, "O arquivo não é um evento de NF-e: falta evento/infEvento."};
    const std::string type = Text(Child(inf, "tpEvento"));
    if (type != kCancellationEvent)
        throw Refused{RefusalKind::NotNfe, "Evento " + type +
                                               " não é um cancelamento (110111): não altera valores e não é importado."};
    NfeCancellation c;
    c.key = Text(Need(inf, "chNFe", "infEvento"));
    CheckKey(c.key);
    if (Text(Child(inf, "tpAmb")) == "2")
        throw Refused{RefusalKind::TestEnvironment, "Cancelamento em ambiente de homologação: não tem valor fiscal."};
    const xmlNode* ret = Child(Child(root, "retEvento"), "infEvento");
    if (ret == nullptr)
        throw Refused{RefusalKind::NotAuthorised,
                      "Cancelamento sem o retorno da SEFAZ (retEvento): importe o evento autorizado (procEventoNFe)."};
    // 135: registered and linked to the note; 155: cancellation accepted after the deadline.
    CheckAuthorised(Text(Child(ret, "cStat")), Text(Child(ret, "xMotivo")), "Cancelamento", {"135", "155"});
    if (Text(Child(ret, "chNFe")) != c.key)
        throw Refused{RefusalKind::BadAccessKey, "A chave do retorno do evento não é a chave cancelada."};
    c.authorCnpj = Text(Child(inf, "CNPJ"));
    c.when = DateTimeOf(Text(Need(inf, "dhEvento", "infEvento")), "infEvento/dhEvento");
    c.protocol = Text(Child(ret, "nProt"));
    return c;
}

bool StartsLikeXml(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const auto first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return false;
    // '<' in UTF-8, or the byte order mark of UTF-16 (which libxml2 reads too).
    return bytes[first] == '<' || bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
}

// "<!DOCTYPE" or "<!ENTITY" anywhere in the bytes (one pass over the "<!" there are).
bool DeclaresDtdOrEntity(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (const void* hit = memmem(p, static_cast<std::size_t>(end - p), "<!", 2)) {
        const std::string_view rest(static_cast<const char*>(hit), static_cast<std::size_t>(end - static_cast<const char*>(hit)));
        if (rest.substr(0, 9) == "<!DOCTYPE" || rest.substr(0, 8) == "<!ENTITY") return true;
        p = static_cast<const char*>(hit) + 2;
    }
    return false;
}

NfeReadResult Read(std::string_view bytes) {
    if (bytes.size() > kMaxNfeBytes)
        throw Refused{RefusalKind::TooLarge, "Arquivo com mais de 640 KiB (" + std::to_string(bytes.size()) +
                                                 " bytes): maior que qualquer NF-e (a SEFAZ aceita até 500 KB)."};
    if (!StartsLikeXml(bytes)) throw Refused{RefusalKind::NotXml, "O arquivo não é XML."};
    // A DTD is where external entities and entity expansion live; an NF-e
    // never declares one, so it is refused before the parser sees it.
    if (DeclaresDtdOrEntity(bytes))
        throw Refused{RefusalKind::UnsafeXml,
                      "XML com declaração de DTD ou de entidades: recusado por segurança (uma NF-e não as tem)."};

    InitOnce();
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw std::bad_alloc();
    // No network, no DTD loading, no entity substitution, default limits
    // (no XML_PARSE_HUGE): depth and text sizes stay bounded.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    DocPtr doc(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    if (!doc || !ctxt->wellFormed) {
        const int line = ctxt->lastError.line;
        throw Refused{RefusalKind::Damaged, "Arquivo XML danificado" +
                                                (line > 0 ? " (linha " + std::to_string(line) + ")" : std::string()) +
                                                ": obtenha de novo o arquivo da nota."};
    }
    if (doc->intSubset != nullptr || doc->extSubset != nullptr)
        throw Refused{RefusalKind::UnsafeXml,
                      "XML com declaração de DTD ou de entidades: recusado por segurança (uma NF-e não as tem)."};

    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root != nullptr && (Named(root, "nfeProc") || Named(root, "NFe"))) return ReadNote(root);
    if (root != nullptr && Named(root, "procEventoNFe")) return ReadEvent(root);
    const std::string name = root == nullptr ? std::string() : reinterpret_cast<const char*>(root->name);
    throw Refused{RefusalKind::NotNfe, "O arquivo não é uma NF-e nem um evento de NF-e (elemento raiz \"" + name + "\")."};
}

}  // namespace

NfeReadResult ReadNfe(std::string_view bytes) {
    try {
        return Read(bytes);
    } catch (Refused& r) {
        return FileRefusal{r.kind, std::move(r.message)};
    }
}

std::string FormatCnpj(const std::string& d) {
    if (!Digits(d, 14, 14)) return d;
    return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" + d.substr(12, 2);
}

}  // namespace hlv::server::nfe
