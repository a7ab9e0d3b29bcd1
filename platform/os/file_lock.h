#pragma once
#include <cstdint>
#include <string>

// An exclusive lock between processes, held on a lock file for one scope, so
// that a read-change-write of a file shared by the users of the machine is
// never interleaved with another process's. Any number of processes may wait
// for it; the kernel frees it when the holder ends, even by a crash, so a
// killed process never leaves it taken. The lock file itself holds nothing
// and is never removed (removing it would let two holders lock two files).
//
// Threads of one process each need their own OsFileLock: the lock belongs to
// the open lock file, not to the process.
class OsFileLock {
public:
    OsFileLock() = default;
    ~OsFileLock() { Unlock(); }
    OsFileLock(const OsFileLock&) = delete;
    OsFileLock& operator=(const OsFileLock&) = delete;

    // Takes the lock on path (the file is made when missing, and opened for
    // reading only where it cannot be made), waiting at most waitMs; false
    // with the reason in error when the file cannot be opened or the wait ran
    // out. A lock already held is given up first.
    bool Lock(const std::string& path, uint32_t waitMs, std::string* error = nullptr);
    void Unlock();
    bool IsHeld() const { return descriptor >= 0; }

private:
    int descriptor = -1;  // the open lock file while held; -1 none
};
