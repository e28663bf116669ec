/*
 * Puts a SQLite file layer on top of the default one that answers sequential reads of a main
 * database from a 256 KiB piece read in one go. readAheadVfs registers the layer; SQLite then
 * calls vfsOpen, which opens the real file behind ours and fills in its method table. From there
 * fileRead decides between the piece and the real file, while other calls are passed on. The piece
 * is a private copy, so writes, truncations and lock changes drop it before they are forwarded.
 */
#include "storage/ReadAhead.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace quillary::storage {

namespace {

constexpr const char* kName = "quillary-readahead";
// How much is read at once; a piece is only read once two reads in a row followed each other.
constexpr int kPieceBytes = 256 * 1024;
constexpr int kSequentialReads = 2;

// Our file object, with the underlying layer's own after it in the same allocation.
struct File {
    // Must stay the first member: SQLite holds only this address, and own() casts it back to the
    // whole File.
    sqlite3_file base;
    sqlite3_io_methods methods; // the underlying layer's version, with our reads
    sqlite3_file* real;
    bool mainDatabase;
    char* piece;                 // what was read ahead, or null
    sqlite3_int64 pieceStart;
    int pieceBytes;              // 0: nothing held
    sqlite3_int64 lastReadEnd;   // where the previous read ended
    int sequential;              // reads in a row that began where the one before ended
    sqlite3_int64 size;          // the file's size once asked for, -1 until then
};

// Rounded up to a multiple of 16 to keep the real layer's object aligned: a File of 100 bytes
// would give 115 & ~15 = 112.
constexpr std::size_t kRealOffset = (sizeof(File) + 15) & ~std::size_t{15};

sqlite3_vfs g_vfs;

// Forwarded calls pass this layer as their first argument, not g_vfs, because a layer may look up
// its own data there.
sqlite3_vfs* underlying() {
    return static_cast<sqlite3_vfs*>(g_vfs.pAppData);
}

File* own(sqlite3_file* file) {
    return reinterpret_cast<File*>(file);
}

sqlite3_file* realOf(sqlite3_file* file) {
    return own(file)->real;
}

// Keeps the buffer for reuse and lastReadEnd as well, so a scan that carries on makes one plain
// read (count 1) and reads ahead again on the next (count 2).
void drop(File* f) {
    f->pieceBytes = 0;
    f->sequential = 0;
    f->size = -1;
}

// ---- File methods -------------------------------------------------------------------------

int fileClose(sqlite3_file* file) {
    File* f = own(file);
    const int rc = f->real->pMethods->xClose(f->real);
    sqlite3_free(f->piece);
    f->piece = nullptr;
    f->pieceBytes = 0;
    return rc;
}

int fileRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    File* f = own(file);
    sqlite3_file* real = f->real;
    if (!f->mainDatabase || amount <= 0 || amount > kPieceBytes) {
        return real->pMethods->xRead(real, out, amount, offset);
    }
    // Only a request that lies wholly inside the piece is served from it; one that straddles the
    // end goes on below. The count is left alone, so a scan that runs off the piece fetches the
    // next one at once.
    if (f->pieceBytes > 0 && offset >= f->pieceStart &&
        offset + amount <= f->pieceStart + f->pieceBytes) {
        std::memcpy(out, f->piece + (offset - f->pieceStart), static_cast<std::size_t>(amount));
        f->lastReadEnd = offset + amount;
        return SQLITE_OK;
    }
    // A little way forward counts as going on: a scan may pass over a page or two.
    const bool onward = offset >= f->lastReadEnd && offset - f->lastReadEnd < kPieceBytes;
    // On a newly opened large file, a 4096-byte read at 0 makes the count 1 and one at 4096 makes
    // it 2, which fetches bytes 4096 to 266240. Reads up to there come from memory; the one at
    // 266240 makes it 3 and fetches again. A jump back, or forward by 256 KiB or more, resets it
    // to 0.
    f->sequential = onward ? f->sequential + 1 : 0;
    f->lastReadEnd = offset + amount;
    // Cleared before the buffer is overwritten, so a failed read below cannot leave it marked as
    // filled.
    f->pieceBytes = 0;
    if (f->sequential >= kSequentialReads) {
        if (f->size < 0 && real->pMethods->xFileSize(real, &f->size) != SQLITE_OK) {
            f->size = -1;
        }
        const sqlite3_int64 size = f->size;
        // A request that reaches past the end is left to the real layer, which reports the short
        // read itself.
        if (size >= 0 && size - offset >= amount) {
            if (f->piece == nullptr) {
                f->piece = static_cast<char*>(sqlite3_malloc(kPieceBytes));
            }
            const sqlite3_int64 left = size - offset;
            // With 10000 bytes left, 10000 are asked for: a full piece would come back as a short
            // read and count as a failure.
            const int bytes = left < kPieceBytes ? static_cast<int>(left) : kPieceBytes;
            if (f->piece != nullptr &&
                real->pMethods->xRead(real, f->piece, bytes, offset) == SQLITE_OK) {
                f->pieceStart = offset;
                f->pieceBytes = bytes;
                std::memcpy(out, f->piece, static_cast<std::size_t>(amount));
                return SQLITE_OK;
            }
        }
    }
    // Also taken when the buffer could not be allocated or the larger read failed, so SQLite gets
    // the result of exactly the read it asked for.
    return real->pMethods->xRead(real, out, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    // Dropped whatever the write returns, since a failed one may still have changed part of the
    // file.
    drop(own(file));
    return realOf(file)->pMethods->xWrite(realOf(file), data, amount, offset);
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    drop(own(file));
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}

int fileSync(sqlite3_file* file, int flags) {
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}

int fileLock(sqlite3_file* file, int level) {
    // Another connection may write between two locks, so neither the piece nor the cached size may
    // outlive a change of lock.
    drop(own(file));
    return realOf(file)->pMethods->xLock(realOf(file), level);
}

int fileUnlock(sqlite3_file* file, int level) {
    drop(own(file));
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int fileCheckReservedLock(sqlite3_file* file, int* out) {
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}

int fileControl(sqlite3_file* file, int op, void* arg) {
    return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}

int fileSectorSize(sqlite3_file* file) {
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}

int fileDeviceCharacteristics(sqlite3_file* file) {
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}

int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, out);
}

// A read transaction in write-ahead mode begins and ends here: what another connection wrote
// into the file meanwhile may be read from now on.
int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    drop(own(file));
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}

void fileShmBarrier(sqlite3_file* file) {
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    drop(own(file));
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, out);
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return realOf(file)->pMethods->xUnfetch(realOf(file), offset, page);
}

// ---- The layer ----------------------------------------------------------------------------

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    File* f = own(file);
    // Clears our part only. The null base.pMethods is what SQLite sees if nothing opens, and
    // methods not set below stay null.
    std::memset(f, 0, sizeof(File));
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kRealOffset);
    f->size = -1;
    const int rc = underlying()->xOpen(underlying(), name, f->real, flags, outFlags);
    const sqlite3_io_methods* real = f->real->pMethods;
    if (real == nullptr) {
        return rc; // nothing opened: SQLite closes nothing
    }
    // Reached even with an error in rc: once the real file has methods it needs closing, and
    // SQLite does that through ours.
    f->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    sqlite3_io_methods& m = f->methods;
    // Never claims more than the real file offers, because SQLite calls the shared-memory and
    // fetch methods by this number: 1 stays 1, 4 becomes 3.
    m.iVersion = real->iVersion < 3 ? real->iVersion : 3;
    m.xClose = fileClose;
    m.xRead = fileRead;
    m.xWrite = fileWrite;
    m.xTruncate = fileTruncate;
    m.xSync = fileSync;
    m.xFileSize = fileSize;
    m.xLock = fileLock;
    m.xUnlock = fileUnlock;
    m.xCheckReservedLock = fileCheckReservedLock;
    m.xFileControl = fileControl;
    m.xSectorSize = fileSectorSize;
    m.xDeviceCharacteristics = fileDeviceCharacteristics;
    if (m.iVersion >= 2) {
        m.xShmMap = fileShmMap;
        m.xShmLock = fileShmLock;
        m.xShmBarrier = fileShmBarrier;
        m.xShmUnmap = fileShmUnmap;
    }
    if (m.iVersion >= 3) {
        m.xFetch = fileFetch;
        m.xUnfetch = fileUnfetch;
    }
    f->base.pMethods = &f->methods;
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return underlying()->xDelete(underlying(), name, syncDir);
}

int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return underlying()->xAccess(underlying(), name, flags, out);
}

int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return underlying()->xFullPathname(underlying(), name, size, out);
}

void* vfsDlOpen(sqlite3_vfs*, const char* name) {
    return underlying()->xDlOpen(underlying(), name);
}

void vfsDlError(sqlite3_vfs*, int size, char* out) {
    underlying()->xDlError(underlying(), size, out);
}

void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return underlying()->xDlSym(underlying(), handle, symbol);
}

void vfsDlClose(sqlite3_vfs*, void* handle) {
    underlying()->xDlClose(underlying(), handle);
}

int vfsRandomness(sqlite3_vfs*, int size, char* out) {
    return underlying()->xRandomness(underlying(), size, out);
}

int vfsSleep(sqlite3_vfs*, int micros) {
    return underlying()->xSleep(underlying(), micros);
}

int vfsCurrentTime(sqlite3_vfs*, double* out) {
    return underlying()->xCurrentTime(underlying(), out);
}

int vfsGetLastError(sqlite3_vfs*, int size, char* out) {
    return underlying()->xGetLastError(underlying(), size, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return underlying()->xCurrentTimeInt64(underlying(), out);
}

} // namespace

const char* readAheadVfs() {
    // Runs once, even with several threads calling; a failure is remembered too, and later calls
    // return null again.
    static const bool registered = [] {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (real == nullptr) {
            return false;
        }
        g_vfs.iVersion = real->iVersion < 2 ? real->iVersion : 2;
        // SQLite allocates this many bytes per open file, which must hold our File, the padding
        // and the real layer's object.
        g_vfs.szOsFile = static_cast<int>(kRealOffset) + real->szOsFile;
        g_vfs.mxPathname = real->mxPathname;
        g_vfs.zName = kName;
        g_vfs.pAppData = real;
        g_vfs.xOpen = vfsOpen;
        g_vfs.xDelete = vfsDelete;
        g_vfs.xAccess = vfsAccess;
        g_vfs.xFullPathname = vfsFullPathname;
        g_vfs.xDlOpen = vfsDlOpen;
        g_vfs.xDlError = vfsDlError;
        g_vfs.xDlSym = vfsDlSym;
        g_vfs.xDlClose = vfsDlClose;
        g_vfs.xRandomness = vfsRandomness;
        g_vfs.xSleep = vfsSleep;
        g_vfs.xCurrentTime = vfsCurrentTime;
        g_vfs.xGetLastError = vfsGetLastError;
        if (g_vfs.iVersion >= 2) {
            g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        }
        // The 0 keeps the default layer as it is, so only connections opened with this name read
        // ahead.
        return sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
    }();
    return registered ? kName : nullptr;
}

} // namespace quillary::storage
