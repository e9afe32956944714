#include "server/model/RateTables.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace hlv {
const std::string& RateTablesJson();  // generated from server/data/aliquotas-simples-nacional.json
}

namespace hlv::server {

namespace {

using nlohmann::json;

std::string Text(const json& j, const char* key, const std::string& where) {
    if (!j.is_object() || !j.contains(key) || !j.at(key).is_string())
        throw std::runtime_error(where + ": missing text \"" + key + "\"");
    return j.at(key).get<std::string>();
}

std::int64_t Hundredths(const json& j, const char* key, const std::string& where) {
    std::string t = Text(j, key, where);
    try {
        return ParseHundredths(t);
    } catch (const std::invalid_argument&) {
        throw std::runtime_error(where + ": \"" + key + "\" \"" + t + "\" is not a number with two decimals");
    }
}

}  // namespace

const std::vector<std::string>& AnnexNames() {
    static const std::vector<std::string> names = {"I", "II", "III", "IV", "V"};
    return names;
}

std::int64_t ParseHundredths(const std::string& text) {
    auto dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 13 || frac.size() > 2 || (dot != std::string::npos && frac.empty()))
        throw std::invalid_argument("not a number with up to two decimals: " + text);
    for (char c : whole + frac)
        if (c < '0' || c > '9') throw std::invalid_argument("not a number with up to two decimals: " + text);
    while (frac.size() < 2) frac += '0';
    return std::stoll(whole) * 100 + std::stoll(frac);
}

const AnnexTable* RateTableVersion::Find(const std::string& annex) const {
    for (const auto& a : annexes)
        if (a.annex == annex) return &a;
    return nullptr;
}

RateTables RateTables::Parse(const std::string& text) {
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("versions") || !root.at("versions").is_array())
        throw std::runtime_error("rate tables: not an object with an array \"versions\"");
    RateTables tables;
    for (std::size_t i = 0; i < root.at("versions").size(); ++i) {
        const json& v = root.at("versions")[i];
        const std::string where = "versions[" + std::to_string(i) + "]";
        RateTableVersion version;
        auto from = YearMonth::FromKey(Text(v, "validFrom", where));
        if (!from) throw std::runtime_error(where + ": validFrom must be the first day of a month, \"YYYY-MM-01\"");
        version.validFrom = *from;
        version.reference = Text(v, "reference", where);
        version.ceiling = Hundredths(v, "ceiling", where);
        if (!tables.versions_.empty() && !(tables.versions_.back().validFrom < version.validFrom))
            throw std::runtime_error(where + ": versions must be in ascending order of validFrom");
        if (!v.contains("annexes") || !v.at("annexes").is_object())
            throw std::runtime_error(where + ": missing object \"annexes\"");
        for (const auto& name : AnnexNames()) {
            const std::string aw = where + ".annexes." + name;
            if (!v.at("annexes").contains(name) || !v.at("annexes").at(name).is_array())
                throw std::runtime_error(aw + ": missing");
            AnnexTable annex{name, {}};
            const json& rows = v.at("annexes").at(name);
            for (std::size_t b = 0; b < rows.size(); ++b) {
                const std::string bw = aw + "[" + std::to_string(b) + "]";
                RateBracket r{static_cast<int>(b + 1), Hundredths(rows[b], "upTo", bw), Hundredths(rows[b], "rate", bw),
                              Hundredths(rows[b], "deduction", bw)};
                if (!annex.brackets.empty() && r.upTo <= annex.brackets.back().upTo)
                    throw std::runtime_error(bw + ": upper bounds must ascend");
                annex.brackets.push_back(r);
            }
            if (annex.brackets.empty()) throw std::runtime_error(aw + ": no brackets");
            if (annex.brackets.back().upTo != version.ceiling)
                throw std::runtime_error(aw + ": the last bracket must end at the ceiling");
            version.annexes.push_back(std::move(annex));
        }
        tables.versions_.push_back(std::move(version));
    }
    if (tables.versions_.empty()) throw std::runtime_error("rate tables: no version");
    return tables;
}

const RateTables& RateTables::Builtin() {
    static const RateTables tables = Parse(RateTablesJson());
    return tables;
}

const RateTableVersion* RateTables::InForce(YearMonth month) const {
    const RateTableVersion* found = nullptr;
    for (const auto& v : versions_)
        if (!(month < v.validFrom)) found = &v;
    return found;
}

}  // namespace hlv::server
