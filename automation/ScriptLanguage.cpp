#include "automation/ScriptLanguage.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/data/Text.h"

namespace hlv::script {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// One row of the command table: what a command word stands for.
struct TCommandEntry {
    TCommandKind kind;
    int arguments;  // 0 or 1
    const char* usage;
};

const std::map<std::string, TCommandEntry>& Commands() {
    static const std::map<std::string, TCommandEntry> commands = {
        {"open", {TCommandKind::Open, 0, "open"}},
        {"close", {TCommandKind::Close, 0, "close"}},
        {"focus", {TCommandKind::Focus, 1, "focus NAME"}},
        {"tab", {TCommandKind::Tab, 0, "tab"}},
        {"backtab", {TCommandKind::BackTab, 0, "backtab"}},
        {"type", {TCommandKind::Type, 1, "type TEXT"}},
        {"key", {TCommandKind::Key, 1, "key KEY"}},
        {"clear", {TCommandKind::Clear, 0, "clear"}},
        {"click", {TCommandKind::Click, 1, "click NAME"}},
        {"page", {TCommandKind::Page, 1, "page NAME"}},
        {"col", {TCommandKind::Col, 1, "col FIELD"}},
        {"row", {TCommandKind::Row, 1, "row N"}},
        {"editbutton", {TCommandKind::EditButton, 0, "editbutton"}},
        {"answer", {TCommandKind::Answer, 1, "answer yes|no|cancel"}},
        {"pick", {TCommandKind::Pick, 1, "pick N|none"}},
        {"year", {TCommandKind::Year, 1, "year TEXT"}},
        {"show", {TCommandKind::Show, 1, "show NAME|commands|focus|page"}},
    };
    return commands;
}

// A row or pick number: decimal digits only, from 1.
std::optional<int> PositiveNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    int n = std::stoi(text);
    if (n < 1) return std::nullopt;
    return n;
}

struct TKeyName {
    const char* name;
    WORD key;
};

const std::vector<TKeyName>& BaseKeys() {
    static const std::vector<TKeyName> keys = {
        {"Tab", VK_TAB},      {"Enter", VK_RETURN},    {"Escape", VK_ESCAPE}, {"Delete", VK_DELETE},
        {"Backspace", VK_BACK}, {"Up", VK_UP},         {"Down", VK_DOWN},     {"Left", VK_LEFT},
        {"Right", VK_RIGHT},  {"Home", VK_HOME},       {"End", VK_END},       {"PageUp", VK_PRIOR},
        {"PageDown", VK_NEXT}, {"Insert", VK_INSERT},  {"F2", VK_F2},         {"Space", VK_SPACE},
        {"Decimal", VK_DECIMAL},
    };
    return keys;
}

}  // namespace

std::vector<std::string> SplitWords(const std::string& text, int line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '#') break;  // the rest of the line is a comment
        std::string word;
        if (text[i] == '"') {
            const std::size_t opened = i;
            ++i;
            bool closed = false;
            while (i < n) {
                char c = text[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == '\\') {
                    if (i + 1 >= n)
                        throw EScriptError(line, "uma barra invertida termina a linha dentro de um texto entre aspas");
                    char e = text[i + 1];
                    if (e != '"' && e != '\\')
                        throw EScriptError(line, std::string("escape desconhecido \\") + e +
                                                     " num texto entre aspas (só \\\" e \\\\ são escapes)");
                    word += e;
                    i += 2;
                    continue;
                }
                word += c;
                ++i;
            }
            if (!closed)
                throw EScriptError(line, "as aspas abertas na coluna " + std::to_string(opened + 1) + " não foram fechadas");
            if (i < n && !IsBlank(text[i]) && text[i] != '#')
                throw EScriptError(line, "depois das aspas que fecham deve vir um espaço (coluna " +
                                             std::to_string(i + 1) + ")");
        } else {
            while (i < n && !IsBlank(text[i]) && text[i] != '#') {
                if (text[i] == '"')
                    throw EScriptError(line, "aspas no meio de uma palavra (coluna " + std::to_string(i + 1) +
                                                 "); ponha o argumento inteiro entre aspas");
                word += text[i];
                ++i;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::optional<TKeyStroke> ParseKey(const std::string& name) {
    TKeyStroke stroke;
    stroke.name = name;
    std::string rest = name;
    // Modifiers first, in any order: Ctrl+, Shift+, Alt+.
    for (;;) {
        auto plus = rest.find('+');
        if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) break;
        std::string mod = rest.substr(0, plus);
        if (SameText(mod, "Ctrl")) stroke.shift = stroke.shift | ssCtrl;
        else if (SameText(mod, "Shift")) stroke.shift = stroke.shift | ssShift;
        else if (SameText(mod, "Alt")) stroke.shift = stroke.shift | ssAlt;
        else return std::nullopt;
        rest = rest.substr(plus + 1);
    }
    for (const auto& k : BaseKeys()) {
        if (SameText(k.name, rest)) {
            stroke.key = k.key;
            return stroke;
        }
    }
    return std::nullopt;
}

const std::vector<std::string>& KeyNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& k : BaseKeys()) v.emplace_back(k.name);
        return v;
    }();
    return names;
}

std::optional<TCommand> ParseLine(const std::string& text, int line) {
    std::vector<std::string> words = SplitWords(text, line);
    if (words.empty()) return std::nullopt;

    const std::string& word = words.front();
    auto it = Commands().find(word);
    if (it == Commands().end()) throw EScriptError(line, "comando desconhecido \"" + word + "\"");
    const TCommandEntry& entry = it->second;
    const int given = static_cast<int>(words.size()) - 1;
    if (given != entry.arguments) {
        std::string why = entry.arguments == 0 ? "não leva argumento"
                                              : (given == 0 ? "precisa de um argumento" : "leva um só argumento");
        throw EScriptError(line, "\"" + word + "\" " + why + " (uso: " + entry.usage +
                                     (entry.arguments == 1 && given > 1 ? "; ponha entre aspas um texto com espaços" : "") + ")");
    }

    TCommand cmd;
    cmd.kind = entry.kind;
    cmd.name = word;
    if (given == 1) cmd.argument = words[1];

    switch (cmd.kind) {
    case TCommandKind::Answer:
        if (cmd.argument == "yes") cmd.yes = true;
        else if (cmd.argument == "cancel") cmd.cancel = true;
        else if (cmd.argument != "no")
            throw EScriptError(line, "answer precisa de \"yes\", \"no\" ou \"cancel\", não \"" + cmd.argument + "\"");
        break;
    case TCommandKind::Pick:
        if (cmd.argument == "none") {
            cmd.none = true;
        } else if (auto n = PositiveNumber(cmd.argument)) {
            cmd.number = *n;
        } else {
            throw EScriptError(line, "pick precisa de um número de linha a partir de 1 ou de \"none\", não \"" + cmd.argument + "\"");
        }
        break;
    case TCommandKind::Row:
        if (auto n = PositiveNumber(cmd.argument)) cmd.number = *n;
        else throw EScriptError(line, "row precisa de um número de linha a partir de 1, não \"" + cmd.argument + "\"");
        break;
    case TCommandKind::Key:
        if (auto k = ParseKey(cmd.argument)) {
            cmd.keyStroke = *k;
        } else {
            std::string names;
            for (const auto& n : KeyNames()) names += (names.empty() ? "" : ", ") + n;
            throw EScriptError(line, "tecla desconhecida \"" + cmd.argument + "\" (teclas: " + names +
                                         ", com Ctrl+, Shift+ ou Alt+ na frente)");
        }
        break;
    case TCommandKind::Focus:
    case TCommandKind::Click:
    case TCommandKind::Page:
    case TCommandKind::Col:
    case TCommandKind::Show:
        if (cmd.argument.empty()) throw EScriptError(line, "\"" + word + "\" precisa de um nome, não de um texto vazio");
        break;
    default:
        break;
    }
    return cmd;
}

}  // namespace hlv::script
