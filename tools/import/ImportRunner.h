#pragma once
// Runs an import: the sources go to a target (the server, or a database
// opened in this process) in batches, each batch stored in one transaction
// on the server; progress is reported after each batch and a cancel request
// is honoured between batches, so what was imported stays whole.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/import/ImportSources.h"

namespace hlv::import {

// One file's outcome, as the server answered it.
struct FileResult {
    std::string name;
    std::string status;    // "I" imported, "J" already imported, "C" cancellation, "K" cancellation already in, "R" refused
    std::string message;   // Portuguese
    std::string company;   // the note's company, when found
    std::string month;     // "YYYY-MM-01" of the note, when found
    bool monthChanged = false;
};

struct OutgoingFile {
    std::string name;
    std::string content;
};

// Where the files go. Throws for a failure of the whole batch (the server
// unreachable, the call refused): nothing of that batch was stored.
class IImportTarget {
public:
    virtual ~IImportTarget() = default;
    virtual std::vector<FileResult> Import(const std::vector<OutgoingFile>& files) = 0;
};

struct Progress {
    std::size_t done = 0;
    std::size_t total = 0;
    std::chrono::steady_clock::duration elapsed{};
};

// Makes a target for each connection of a run (each its own link).
using TargetFactory = std::function<std::unique_ptr<IImportTarget>()>;

struct RunOptions {
    std::size_t maxFilesPerBatch = 200;
    std::size_t maxBytesPerBatch = 512 * 1024;  // a larger file travels alone
    // Batches under way at once, each on its own connection; the server
    // reads their files side by side and stores them one transaction after
    // another. With more than one, the callbacks below run on the workers'
    // threads (one at a time).
    std::size_t connections = 1;
    std::function<void(const Progress&)> onProgress;
    std::function<bool()> cancelled;  // polled between batches
};

struct RunResult {
    std::vector<FileResult> files;  // in the order of the sources, up to where the run stopped
    bool cancelled = false;
    std::optional<std::string> failure;  // why the run stopped early (Portuguese)
    std::size_t total = 0;               // sources there were
};

// Largest file sent: the server's reader takes no larger one (the tax
// authority takes NF-e of up to 500 KB), and it fits a request line of 1 MiB
// in base64.
inline constexpr std::uint64_t kMaxFileBytes = 640 * 1024;

RunResult RunImport(const std::vector<ImportSource>& sources, const TargetFactory& targets,
                    const RunOptions& options = {});

}  // namespace hlv::import
