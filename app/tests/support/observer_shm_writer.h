// Writes an observer shared-memory block for tests, under a name of its own
// so that tests running in parallel do not meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvo::test {

class ObserverShmWriter {
public:
    // Creates a zero-filled object of `size` bytes (the whole block unless
    // given); throws std::runtime_error on failure. The object is sparse:
    // only the pages written take memory.
    explicit ObserverShmWriter(std::size_t size = 0);
    // The same under a given name; an object left behind by an earlier run
    // under that name is removed first.
    ObserverShmWriter(std::string name, std::size_t size);
    ObserverShmWriter(const ObserverShmWriter&) = delete;
    ObserverShmWriter& operator=(const ObserverShmWriter&) = delete;
    // Removes the object.
    ~ObserverShmWriter();

    // The name to read it by.
    const std::string& name() const { return name_; }
    std::span<std::uint8_t> bytes() { return {data_, size_}; }

    void set_header(std::uint32_t header_word, bool in_game, std::uint32_t clock_ms, std::uint8_t active_players);
    // Up to 256 bytes each; the rest of the field is zeroed.
    void set_game_name(std::string_view bytes);
    void set_map_name(std::string_view bytes);
    // Up to 36 name bytes; the rest of the name field is zeroed.
    void set_slot(std::size_t slot, std::string_view name, std::uint8_t race, std::uint8_t slot_state);

    // Truncates or regrows the object, as a misbehaving writer may; safe to call
    // from another thread while the object is read. The writer's own mapping
    // keeps its size: write only to bytes inside the object's current size.
    void resize(std::size_t size);

private:
    void set_field(std::size_t offset, std::size_t length, std::string_view bytes);

    std::string name_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tarvo::test
