#pragma once

namespace quillary::storage {

// The name of a file layer for SQLite that reads the database file ahead in large pieces once it
// is being read from start to end (a table scan over a journal steps through it page by page),
// so that such a read costs a few hundred system calls rather than one a page. Anything else
// reads as SQLite would read it; what was read ahead is dropped whenever the file may have
// changed since (a write, a lock taken or given up, a read transaction begun or ended).
// Registered on first use, never as the default; null if it could not be.
const char* readAheadVfs();

} // namespace quillary::storage
