// Faults of the machine for the store, on demand: SQLite's default file
// system wrapped so that the files below one folder fail as a full or failing
// disk makes them fail. While a FaultyDisk lives it is SQLite's default file
// system, so every connection the program opens goes through it.
//
// The faults, as measured on a full tmpfs:
// - a full disk: every write fails with SQLITE_FULL, and a store in
//   write-ahead-log mode cannot size its "-shm" file (SQLITE_IOERR_SHMSIZE,
//   errno ENOSPC), so that even its first read fails, as for a store that was
//   closed cleanly; files can still be created, and reads work;
// - a failing disk: every read fails with SQLITE_IOERR_READ.
// Memory-mapped reads are turned off for these files, so that every read goes
// through the wrapper.
#pragma once

#include <string>

namespace tarvo::test {

class FaultyDisk {
public:
    // Faults hit the files whose path starts with `folder`; none is on yet.
    explicit FaultyDisk(std::string folder);
    FaultyDisk(const FaultyDisk&) = delete;
    FaultyDisk& operator=(const FaultyDisk&) = delete;
    ~FaultyDisk();

    void set_full(bool full);
    void set_failing_reads(bool failing);

    // How many calls failed by a fault so far.
    int faults() const;

    // How many times a store below the folder was opened so far (its "-wal"
    // and "-shm" not counted): what tells whether an operation tried it.
    int store_opens() const;
};

}  // namespace tarvo::test
