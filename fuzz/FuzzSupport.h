#pragma once
// What the server fuzz targets share: a private in-memory database holding a
// small but complete data set, so that calls reach past "not registered".

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "server/storage/SqliteStore.h"

namespace hlv::fuzz {

// A new in-memory store with the seed data loaded (two companies, their
// tables, classified and unclassified operation types, months in every
// status and notes over two years).
std::unique_ptr<server::SqliteStore> SeededStore();

// The same store for every call, its content put back to the seed data
// first (copied from a seeded template, much faster than a new store).
server::SqliteStore& ResetStore();

// The same store for every call with the months and classifications (the
// only tables the remote module writes) put back to the seed data when a
// call changed anything; cheaper still.
server::SqliteStore& ResetWritableTables();

// The seed data as a fixture text; also the first seed of the fixture corpus.
const char* SeedFixture();

// Stops the run with the broken invariant named: libFuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace hlv::fuzz
