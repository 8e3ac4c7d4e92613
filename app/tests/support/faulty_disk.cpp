/*
 * Installs a SQLite VFS that wraps the process's default VFS and makes itself the default, so
 * later connections open their files through it. Each file is marked faulty at open when its name
 * starts with the chosen folder. While the matching flag is set, a faulty file's writes and
 * shared-memory growth fail as on a full disk, and its reads fail. Every other call is passed
 * straight to the real VFS or real file. All callbacks read one global DiskState whose flags and
 * counters are atomics, so a test can flip them while SQLite works on other threads.
 */
#include "support/faulty_disk.h"

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string_view>

#include <sqlite3.h>

namespace tarvo::test {

namespace {

struct DiskState {
    std::string folder;
    // Atomics, because tests set these flags and read these counters while SQLite callbacks run on
    // other threads.
    std::atomic<bool> full{false};
    std::atomic<bool> failing_reads{false};
    std::atomic<int> faults{0};
    std::atomic<int> store_opens{0};
    sqlite3_vfs* real = nullptr;
    // A copy of the real VFS with some entries replaced. SQLite keeps a pointer to it while it is
    // registered, so it must live as long as the registration.
    sqlite3_vfs shim{};
};

// Set only between the constructor and the destructor, and read by every callback.
DiskState* g_disk = nullptr;

// The wrapper of one open file; the real file's own state follows it in the
// same allocation (szOsFile counts both).
struct ShimFile {
    // base must be the first member, so the sqlite3_file* that SQLite passes in can be cast to
    // ShimFile*.
    sqlite3_file base;
    bool faulty;  // below the folder
    // If the real VFS needs N bytes per file, SQLite allocates sizeof(ShimFile) + N, and the real
    // file starts right after this struct.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* shim(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file); }
sqlite3_file* real(sqlite3_file* file) { return shim(file)->real(); }
const sqlite3_io_methods& real_methods(sqlite3_file* file) { return *real(file)->pMethods; }

// Files outside the folder always write normally, even while the disk is full.
bool full_for(sqlite3_file* file) { return shim(file)->faulty && g_disk->full; }

// Every injected failure passes through here, so faults() counts them all.
int fault(int code) {
    ++g_disk->faults;
    return code;
}

int shim_close(sqlite3_file* file) { return real_methods(file).xClose(real(file)); }

int shim_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    // Read failures are independent of the full flag.
    if (shim(file)->faulty && g_disk->failing_reads) return fault(SQLITE_IOERR_READ);
    return real_methods(file).xRead(real(file), buffer, amount, offset);
}

int shim_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    if (full_for(file)) return fault(SQLITE_FULL);
    return real_methods(file).xWrite(real(file), buffer, amount, offset);
}

// Only writes and shared-memory growth see the full disk; truncate, sync, locks and the other file
// calls always reach the real file.
int shim_truncate(sqlite3_file* file, sqlite3_int64 size) { return real_methods(file).xTruncate(real(file), size); }
int shim_sync(sqlite3_file* file, int flags) { return real_methods(file).xSync(real(file), flags); }
int shim_file_size(sqlite3_file* file, sqlite3_int64* size) { return real_methods(file).xFileSize(real(file), size); }
int shim_lock(sqlite3_file* file, int level) { return real_methods(file).xLock(real(file), level); }
int shim_unlock(sqlite3_file* file, int level) { return real_methods(file).xUnlock(real(file), level); }
int shim_check_reserved(sqlite3_file* file, int* out) {
    return real_methods(file).xCheckReservedLock(real(file), out);
}
int shim_file_control(sqlite3_file* file, int op, void* arg) {
    return real_methods(file).xFileControl(real(file), op, arg);
}
int shim_sector_size(sqlite3_file* file) { return real_methods(file).xSectorSize(real(file)); }
int shim_device(sqlite3_file* file) { return real_methods(file).xDeviceCharacteristics(real(file)); }

// A "-shm" that must grow cannot on a full disk; one that is large enough
// already is mapped as usual.
int shim_shm_map(sqlite3_file* file, int page, int page_size, int extend, void volatile** mapped) {
    if (full_for(file) && extend) {
        // Asking with extend 0 returns the region if it already exists and is large enough;
        // otherwise SQLite's contract leaves *mapped null.
        int rc = real_methods(file).xShmMap(real(file), page, page_size, 0, mapped);
        if (rc == SQLITE_OK && *mapped != nullptr) return rc;
        *mapped = nullptr;
        return fault(SQLITE_IOERR_SHMSIZE);
    }
    return real_methods(file).xShmMap(real(file), page, page_size, extend, mapped);
}
int shim_shm_lock(sqlite3_file* file, int offset, int count, int flags) {
    return real_methods(file).xShmLock(real(file), offset, count, flags);
}
void shim_shm_barrier(sqlite3_file* file) { real_methods(file).xShmBarrier(real(file)); }
int shim_shm_unmap(sqlite3_file* file, int delete_flag) { return real_methods(file).xShmUnmap(real(file), delete_flag); }

// No memory-mapped pages: every read goes through shim_read.
int shim_fetch(sqlite3_file*, sqlite3_int64, int, void** pages) {
    *pages = nullptr;
    return SQLITE_OK;
}
// Nothing to release, because shim_fetch never hands out pages.
int shim_unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Version 3 tells SQLite that the shared-memory and fetch entries exist, so all of them are filled
// in, in the struct's field order.
const sqlite3_io_methods kMethods = {
    3,
    shim_close,
    shim_read,
    shim_write,
    shim_truncate,
    shim_sync,
    shim_file_size,
    shim_lock,
    shim_unlock,
    shim_check_reserved,
    shim_file_control,
    shim_sector_size,
    shim_device,
    shim_shm_map,
    shim_shm_lock,
    shim_shm_barrier,
    shim_shm_unmap,
    shim_fetch,
    shim_unfetch,
};

int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    ShimFile* wrapper = shim(file);
    // A null pMethods tells SQLite the file was never opened, so SQLite does not call close on it.
    wrapper->base.pMethods = nullptr;
    // A plain prefix test on the name. SQLite passes a null name for its temporary files, so those
    // are never faulty. Journal and WAL files in the folder match as well.
    wrapper->faulty = name != nullptr && std::string_view(name).starts_with(g_disk->folder);
    // Only main database opens are counted; journal, WAL and temporary files are not.
    if (wrapper->faulty && (flags & SQLITE_OPEN_MAIN_DB) != 0) ++g_disk->store_opens;
    int rc = g_disk->real->xOpen(g_disk->real, name, wrapper->real(), flags, out_flags);
    // A real file with methods is closed through them, even after a failed open.
    if (wrapper->real()->pMethods != nullptr) wrapper->base.pMethods = &kMethods;
    return rc;
}

// The errno of the last failure: a full disk's, while the disk is full.
int shim_last_error(sqlite3_vfs*, int size, char* text) {
    // While the disk is full, ENOSPC is reported whatever actually failed.
    if (g_disk->full) return ENOSPC;
    return g_disk->real->xGetLastError(g_disk->real, size, text);
}

// The calls that take the file system itself get the real one.
int shim_delete(sqlite3_vfs*, const char* name, int sync) { return g_disk->real->xDelete(g_disk->real, name, sync); }
int shim_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_disk->real->xAccess(g_disk->real, name, flags, out);
}
int shim_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_disk->real->xFullPathname(g_disk->real, name, size, out);
}
void* shim_dl_open(sqlite3_vfs*, const char* name) { return g_disk->real->xDlOpen(g_disk->real, name); }
void shim_dl_error(sqlite3_vfs*, int size, char* out) { g_disk->real->xDlError(g_disk->real, size, out); }
void (*shim_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_disk->real->xDlSym(g_disk->real, handle, symbol);
}
void shim_dl_close(sqlite3_vfs*, void* handle) { g_disk->real->xDlClose(g_disk->real, handle); }
int shim_randomness(sqlite3_vfs*, int size, char* out) { return g_disk->real->xRandomness(g_disk->real, size, out); }
int shim_sleep(sqlite3_vfs*, int microseconds) { return g_disk->real->xSleep(g_disk->real, microseconds); }
int shim_current_time(sqlite3_vfs*, double* now) { return g_disk->real->xCurrentTime(g_disk->real, now); }
int shim_current_time_64(sqlite3_vfs*, sqlite3_int64* now) {
    return g_disk->real->xCurrentTimeInt64(g_disk->real, now);
}

}  // namespace

FaultyDisk::FaultyDisk(std::string folder) {
    if (g_disk != nullptr) throw std::logic_error("one faulty disk at a time");
    // Initialisation must come before sqlite3_vfs_find.
    sqlite3_initialize();
    auto* state = new DiskState;
    state->folder = std::move(folder);
    state->real = sqlite3_vfs_find(nullptr);
    sqlite3_vfs& vfs = state->shim;
    // Copying the whole struct keeps iVersion, mxPathname, pAppData and the system-call entries
    // that are not replaced below.
    vfs = *state->real;
    vfs.zName = "tarvo-faulty-disk";
    // sqlite3_vfs_register links the VFS into SQLite's list itself.
    vfs.pNext = nullptr;
    vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + state->real->szOsFile;
    vfs.xOpen = shim_open;
    vfs.xDelete = shim_delete;
    vfs.xAccess = shim_access;
    vfs.xFullPathname = shim_full_pathname;
    vfs.xDlOpen = shim_dl_open;
    vfs.xDlError = shim_dl_error;
    vfs.xDlSym = shim_dl_sym;
    vfs.xDlClose = shim_dl_close;
    vfs.xRandomness = shim_randomness;
    vfs.xSleep = shim_sleep;
    vfs.xCurrentTime = shim_current_time;
    vfs.xGetLastError = shim_last_error;
    vfs.xCurrentTimeInt64 = shim_current_time_64;
    // Set before registering, so any callback already finds the state.
    g_disk = state;
    // The 1 makes the shim the default VFS for connections opened from now on.
    sqlite3_vfs_register(&state->shim, 1);
}

FaultyDisk::~FaultyDisk() {
    // Connections opened through the shim must be closed before this runs, since their files call
    // back into g_disk, which is freed below.
    sqlite3_vfs_unregister(&g_disk->shim);
    // Registering the real VFS again makes it the default once more.
    sqlite3_vfs_register(g_disk->real, 1);
    delete g_disk;
    g_disk = nullptr;
}

// Takes effect on the next write or shared-memory map of every faulty file, including files in
// connections that are already open.
void FaultyDisk::set_full(bool full) { g_disk->full = full; }
void FaultyDisk::set_failing_reads(bool failing) { g_disk->failing_reads = failing; }
int FaultyDisk::faults() const { return g_disk->faults; }
int FaultyDisk::store_opens() const { return g_disk->store_opens; }

}  // namespace tarvo::test
