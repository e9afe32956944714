#include "server/app/ConfigFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/data/Text.h"

namespace hlv::server {

namespace {

// Blanks around a line, a name or a value; \r of a file written with CRLF.
constexpr std::string_view kBlanks = " \t\r";

bool IsOptionName(const std::string& name) {
    return !name.empty() && name.front() != '-' &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// The arguments one "name = value" line stands for: "--name=value", or
// "--name" alone for yes and nothing for no (options without a value).
std::vector<std::string> LineArguments(const std::string& name, const std::string& value) {
    if (value == "yes" || value == "true" || value == "on") return {"--" + name};
    if (value == "no" || value == "false" || value == "off") return {};
    return {"--" + name + "=" + value};
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("não foi possível ler o arquivo de configuração " + path + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<std::string> ConfigArguments(const std::string& text, const std::string& source) {
    std::vector<std::string> args;
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        const std::string where = source + ":" + std::to_string(number) + ": ";
        const std::string line = Trim(raw, kBlanks);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) throw UsageError(where + "esperado 'opção = valor', não '" + line + "'");
        const std::string name = Trim(line.substr(0, eq), kBlanks);
        const std::string value = Trim(line.substr(eq + 1), kBlanks);
        if (!IsOptionName(name)) throw UsageError(where + "'" + name + "' não é um nome de opção");
        if (name == "config" || name == "help" || name == "version")
            throw UsageError(where + "'" + name + "' não cabe num arquivo de configuração");
        if (value.empty()) throw UsageError(where + name + " está sem valor");
        std::vector<std::string> lineArgs = LineArguments(name, value);
        // Each line is checked on its own so that its error names it.
        try {
            Options scratch = DefaultOptions();
            ApplyOptions(lineArgs, scratch);
        } catch (const UsageError& e) {
            throw UsageError(where + e.what());
        }
        args.insert(args.end(), lineArgs.begin(), lineArgs.end());
    }
    return args;
}

Options ParseOptionsWithConfig(const std::vector<std::string>& args, const std::string& defaultConfig) {
    std::optional<std::string> named;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--config") {
            if (i + 1 >= args.size()) throw UsageError("--config precisa de um nome de arquivo");
            named = args[++i];
        } else if (args[i].rfind("--config=", 0) == 0) {
            named = args[i].substr(9);
        } else {
            rest.push_back(args[i]);
        }
    }
    if (named && named->empty()) throw UsageError("--config precisa de um nome de arquivo");
    // Help and version answer whatever state the configuration is in.
    for (const auto& a : rest)
        if (a == "--help" || a == "-h" || a == "--version") return ParseOptions(rest);

    std::vector<std::string> all;
    std::error_code ec;
    const std::string path = named ? *named : defaultConfig;
    if (named || (!path.empty() && std::filesystem::exists(path, ec))) all = ConfigArguments(ReadFile(path), path);
    all.insert(all.end(), rest.begin(), rest.end());
    return ParseOptions(all);
}

}  // namespace hlv::server
