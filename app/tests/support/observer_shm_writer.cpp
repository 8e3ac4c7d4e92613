/*
 * Creates a POSIX shared-memory object under a fresh name, maps it read-write and fills fixed
 * fields in it: a header at the start, two 256-byte names after it and slot records from
 * kShmSlotsOffset. Every setter checks bounds against the mapped size_, not the object's current
 * size.
 */
#include "observer_shm_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "mem/mod/observer_shm.h"

namespace tarvo::test {

namespace {

std::string unique_name() {
    // The pid keeps names apart across processes, and the counter keeps them apart across writers
    // in one process.
    static std::atomic<unsigned> counter{0};
    return "tarvo-test-observer-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

ObserverShmWriter::ObserverShmWriter(std::size_t size) : ObserverShmWriter(unique_name(), size) {}

ObserverShmWriter::ObserverShmWriter(std::string name, std::size_t size)
    : name_(std::move(name)), size_(size ? size : kShmBlockSize) {
    std::string path = "/" + name_;
    ::shm_unlink(path.c_str());
    // Unlinking first removes an object left behind, so O_EXCL can then ask for a fresh one.
    int fd = ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("shm_open failed for " + path);
    if (::ftruncate(fd, static_cast<off_t>(size_)) != 0) {
        ::close(fd);
        ::shm_unlink(path.c_str());
        throw std::runtime_error("ftruncate failed for " + path);
    }
    // The mapping stays valid after the descriptor is closed.
    void* data = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) {
        ::shm_unlink(path.c_str());
        throw std::runtime_error("mmap failed for " + path);
    }
    data_ = static_cast<std::uint8_t*>(data);
}

ObserverShmWriter::~ObserverShmWriter() {
    ::munmap(data_, size_);
    ::shm_unlink(("/" + name_).c_str());
}

void ObserverShmWriter::resize(std::size_t size) {
    std::string path = "/" + name_;
    // Reopens the object by name and changes only its length; data_ and size_ keep the original
    // mapping and its bounds.
    int fd = ::shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("shm_open failed for " + path);
    int result = ::ftruncate(fd, static_cast<off_t>(size));
    ::close(fd);
    if (result != 0) throw std::runtime_error("ftruncate failed for " + path);
}

void ObserverShmWriter::set_field(std::size_t offset, std::size_t length, std::string_view bytes) {
    if (offset + length > size_) throw std::out_of_range("field past the end of the block");
    // Zeroing the whole field first clears any longer earlier value; bytes beyond length are
    // dropped.
    std::memset(data_ + offset, 0, length);
    std::memcpy(data_ + offset, bytes.data(), std::min(length, bytes.size()));
}

void ObserverShmWriter::set_header(std::uint32_t header_word, bool in_game, std::uint32_t clock_ms,
                                   std::uint8_t active_players) {
    if (size_ < 14) throw std::out_of_range("block too small for the header");
    // Host-order memcpy writes; bytes 4 to 7 are left as they are, and the clock at offset 9 is
    // unaligned.
    std::memcpy(data_, &header_word, 4);
    data_[8] = in_game ? 1 : 0;
    std::memcpy(data_ + 9, &clock_ms, 4);
    data_[13] = active_players;
}

void ObserverShmWriter::set_game_name(std::string_view bytes) { set_field(14, 256, bytes); }

void ObserverShmWriter::set_map_name(std::string_view bytes) { set_field(270, 256, bytes); }

void ObserverShmWriter::set_slot(std::size_t slot, std::string_view name, std::uint8_t race, std::uint8_t slot_state) {
    if (slot >= kShmSlotCount) throw std::out_of_range("no such slot");
    std::size_t base = kShmSlotsOffset + slot * kShmSlotStride;
    set_field(base, 36, name);
    if (base + 48 > size_) throw std::out_of_range("slot past the end of the block");
    // Byte 36 of the slot is not written; race sits at +37 and slot_state at +47.
    data_[base + 37] = race;
    data_[base + 47] = slot_state;
}

}  // namespace tarvo::test
