#include "tools/import/ImportRunner.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace hlv::import {

namespace {

FileResult LocalRefusal(const std::string& name, std::string message) {
    FileResult r;
    r.name = name;
    r.status = "R";
    r.message = std::move(message);
    return r;
}

// The sources cut into batches by count and bytes, in order; a file too
// large to send is refused here and rides along with its batch.
std::vector<std::vector<std::size_t>> PlanBatches(const std::vector<ImportSource>& sources, const RunOptions& o) {
    std::vector<std::vector<std::size_t>> batches(1);
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::uint64_t size = sources[i].size > kMaxFileBytes ? 0 : sources[i].size;
        if (files > 0 && (files >= o.maxFilesPerBatch || bytes + size > o.maxBytesPerBatch)) {
            batches.emplace_back();
            files = 0;
            bytes = 0;
        }
        batches.back().push_back(i);
        if (size > 0 || sources[i].size == 0) ++files;
        bytes += size;
    }
    if (batches.back().empty()) batches.pop_back();
    return batches;
}

// One batch: reads its files, sends those that could be read, and puts every
// file's result in its place.
void RunBatch(const std::vector<ImportSource>& sources, const std::vector<std::size_t>& batch, SourceReader& reader,
              IImportTarget& target, std::vector<std::optional<FileResult>>& results) {
    std::vector<OutgoingFile> outgoing;
    std::vector<std::size_t> sent;
    for (std::size_t i : batch) {
        const ImportSource& s = sources[i];
        if (s.size > kMaxFileBytes) {
            results[i] = LocalRefusal(s.name, "Arquivo com mais de 640 KiB (" + std::to_string(s.size) +
                                                  " bytes): maior que qualquer NF-e (a SEFAZ aceita até 500 KB).");
            continue;
        }
        try {
            outgoing.push_back({s.name, reader.Read(s)});
            sent.push_back(i);
        } catch (const SourceError& e) {
            results[i] = LocalRefusal(s.name, e.what());
        }
    }
    if (outgoing.empty()) return;
    std::vector<FileResult> answered = target.Import(outgoing);
    if (answered.size() != outgoing.size())
        throw std::runtime_error("o servidor respondeu " + std::to_string(answered.size()) + " resultado(s) para " +
                                 std::to_string(outgoing.size()) + " arquivo(s)");
    for (std::size_t k = 0; k < sent.size(); ++k) results[sent[k]] = std::move(answered[k]);
}

}  // namespace

RunResult RunImport(const std::vector<ImportSource>& sources, const TargetFactory& targets, const RunOptions& options) {
    RunResult run;
    run.total = sources.size();
    const auto start = std::chrono::steady_clock::now();
    const auto batches = PlanBatches(sources, options);
    std::vector<std::optional<FileResult>> results(sources.size());

    std::mutex mutex;  // guards what follows and the callbacks
    std::size_t next = 0, done = 0;
    bool stop = false;
    std::vector<bool> finished(batches.size(), false);

    auto worker = [&] {
        std::unique_ptr<IImportTarget> target;
        SourceReader reader;
        while (true) {
            std::size_t b = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stop || next >= batches.size()) return;
                if (options.cancelled && options.cancelled()) {
                    run.cancelled = true;
                    stop = true;
                    return;
                }
                b = next++;
            }
            try {
                if (!target) target = targets();
                RunBatch(sources, batches[b], reader, *target, results);
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!run.failure) run.failure = e.what();
                stop = true;
                return;
            }
            std::lock_guard<std::mutex> lock(mutex);
            finished[b] = true;
            done += batches[b].size();
            if (options.onProgress)
                options.onProgress(Progress{done, run.total, std::chrono::steady_clock::now() - start});
        }
    };

    const std::size_t n = std::max<std::size_t>(1, std::min(options.connections, batches.size()));
    if (n == 1) {
        worker();
    } else {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < n; ++i) threads.emplace_back(worker);
        for (auto& t : threads) t.join();
    }
    // The results of the batches that finished, in the order of the sources.
    for (std::size_t b = 0; b < batches.size(); ++b)
        if (finished[b])
            for (std::size_t i : batches[b]) run.files.push_back(std::move(*results[i]));
    return run;
}

}  // namespace hlv::import
