#pragma once

#include "storage/Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::storage {

class ConnectionPool;

// The table that records every migration applied to a data file.
inline constexpr std::string_view kLedgerTable = "_quillary_migrations";

// The connection string of the program's data file.
inline constexpr std::string_view kMainDatabase = "sqlite:quillary.db";

// Version 1, "create_initial_tables": entries, projects, crashlog and their indexes.
// Its text is part of the file format (the ledger stores its checksum): never edit it.
Migration createInitialTables();

// Version 2, "store_custom_tags": the tags the user added to the tag list, in their order, so
// that they do not live in the local copy alone. Part of the file format too: never edit it.
Migration storeCustomTags();

// What the program registers with the database service at start-up.
MigrationMap programMigrations();

// The 48-byte SHA-384 digest of a migration's SQL text.
std::vector<std::uint8_t> migrationChecksum(std::string_view sql);

struct ResolvedMigration {
    Migration migration;
    std::vector<std::uint8_t> checksum;
};

// Keeps the up migrations in their registered order and computes their checksums.
std::vector<ResolvedMigration> resolveMigrations(const std::vector<Migration>& list);

// Checks the ledger against `migrations` and applies what is missing, each in its own
// transaction, on one connection of `pool`.
Status runMigrations(ConnectionPool& pool, const std::vector<ResolvedMigration>& migrations);

} // namespace quillary::storage
