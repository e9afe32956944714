#include "tools/import/ImportRunner.h"

#include <stdexcept>

namespace hlv::import {

namespace {

FileResult LocalRefusal(const std::string& name, std::string message) {
    FileResult r;
    r.name = name;
    r.status = "R";
    r.message = std::move(message);
    return r;
}

}  // namespace

RunResult RunImport(const std::vector<ImportSource>& sources, IImportTarget& target, const RunOptions& options) {
    RunResult run;
    run.total = sources.size();
    const auto start = std::chrono::steady_clock::now();
    SourceReader reader;

    // Results of files refused here wait for their batch, so the order stays that of the sources.
    std::vector<std::optional<FileResult>> slots;
    std::vector<OutgoingFile> batch;
    std::size_t batchBytes = 0;

    auto flush = [&]() {
        std::vector<FileResult> answered;
        if (!batch.empty()) answered = target.Import(batch);
        if (answered.size() != batch.size())
            throw std::runtime_error("o servidor respondeu " + std::to_string(answered.size()) + " resultado(s) para " +
                                     std::to_string(batch.size()) + " arquivo(s)");
        std::size_t next = 0;
        for (auto& slot : slots) run.files.push_back(slot ? std::move(*slot) : std::move(answered[next++]));
        slots.clear();
        batch.clear();
        batchBytes = 0;
        if (options.onProgress)
            options.onProgress(Progress{run.files.size(), run.total, std::chrono::steady_clock::now() - start});
    };

    try {
        for (const auto& s : sources) {
            if (options.cancelled && options.cancelled()) {
                run.cancelled = true;
                break;
            }
            if (s.size > kMaxFileBytes) {
                slots.emplace_back(LocalRefusal(s.name, "Arquivo com mais de 1 MiB (" + std::to_string(s.size) +
                                                            " bytes): nenhuma NF-e tem esse tamanho."));
                continue;
            }
            std::string bytes;
            try {
                bytes = reader.Read(s);
            } catch (const SourceError& e) {
                slots.emplace_back(LocalRefusal(s.name, e.what()));
                continue;
            }
            if (!batch.empty() && (batch.size() >= options.maxFilesPerBatch ||
                                   batchBytes + bytes.size() > options.maxBytesPerBatch)) {
                flush();
            }
            batchBytes += bytes.size();
            batch.push_back({s.name, std::move(bytes)});
            slots.emplace_back(std::nullopt);
        }
        // A cancelled run sends nothing more: the files read for the next batch are left out.
        if (!run.cancelled) flush();
    } catch (const std::exception& e) {
        run.failure = e.what();
    }
    return run;
}

}  // namespace hlv::import
