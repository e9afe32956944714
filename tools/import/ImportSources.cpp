#include "tools/import/ImportSources.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace hlv::import {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

struct ZipClose {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipClose>;

ZipPtr OpenZip(const std::string& path) {
    int error = 0;
    ZipPtr z(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!z) throw SourceError("O arquivo compactado \"" + path + "\" não pode ser aberto (não é um .zip válido).");
    return z;
}

void AddArchive(const std::string& path, std::vector<ImportSource>& out) {
    ZipPtr z = OpenZip(path);
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    std::vector<ImportSource> entries;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || st.name == nullptr) continue;
        const std::string name = st.name;
        if (!EndsWith(name, ".xml")) continue;  // folders and other files of the archive
        entries.push_back({path + ":" + name, path, static_cast<std::uint64_t>(i),
                           (st.valid & ZIP_STAT_SIZE) ? static_cast<std::uint64_t>(st.size) : 0});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    out.insert(out.end(), entries.begin(), entries.end());
}

void AddFile(const fs::path& p, std::vector<ImportSource>& out) {
    const std::string path = p.string();
    if (EndsWith(path, ".zip")) {
        AddArchive(path, out);
        return;
    }
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    out.push_back({path, path, std::nullopt, ec ? 0 : static_cast<std::uint64_t>(size)});
}

}  // namespace

struct SourceReader::Archive {
    std::string path;
    ZipPtr zip;
};

SourceReader::SourceReader() = default;
SourceReader::~SourceReader() = default;

std::vector<ImportSource> CollectSources(const std::vector<std::string>& paths) {
    std::vector<ImportSource> out;
    for (const auto& given : paths) {
        std::error_code ec;
        const fs::path p(given);
        if (fs::is_directory(p, ec)) {
            // Only .xml and .zip files count inside a folder: it may hold PDFs and the like.
            std::vector<fs::path> found;
            for (fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec)) {
                if (!it->is_regular_file(ec)) continue;
                const std::string name = it->path().string();
                if (EndsWith(name, ".xml") || EndsWith(name, ".zip")) found.push_back(it->path());
            }
            if (ec) throw SourceError("A pasta \"" + given + "\" não pode ser lida: " + ec.message() + ".");
            std::sort(found.begin(), found.end());
            for (const auto& f : found) AddFile(f, out);
        } else if (fs::is_regular_file(p, ec)) {
            AddFile(p, out);
        } else {
            throw SourceError("\"" + given + "\" não existe ou não é um arquivo nem uma pasta.");
        }
    }
    return out;
}

std::string SourceReader::Read(const ImportSource& s) {
    if (!s.entry) {
        std::ifstream in(s.path, std::ios::binary);
        if (!in) throw SourceError("O arquivo \"" + s.path + "\" não pode ser lido.");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    if (!archive_ || archive_->path != s.path) archive_ = std::make_unique<Archive>(Archive{s.path, OpenZip(s.path)});
    zip_file_t* f = zip_fopen_index(archive_->zip.get(), *s.entry, 0);
    if (f == nullptr) throw SourceError("\"" + s.name + "\" não pode ser lido do arquivo compactado.");
    std::string bytes;
    char buffer[65536];
    zip_int64_t got = 0;
    while ((got = zip_fread(f, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    zip_fclose(f);
    if (got < 0) throw SourceError("\"" + s.name + "\" está danificado dentro do arquivo compactado.");
    return bytes;
}

}  // namespace hlv::import
