/*
 * Finds the lowest-addressed mapping at file offset 0 whose file name matches ignoring ASCII case,
 * and returns its path, base and mapping length. When the first 4096 bytes at that base parse as a
 * PE header with a nonzero SizeOfImage, that value replaces the length.
 */
#include "platform/module_lookup.h"

#include <array>

#include "platform/ascii_case.h"
#include "platform/pe_image.h"

namespace tarvo::platform {

namespace {

constexpr std::size_t kHeaderBytes = 4096;

}  // namespace

std::optional<ModuleInfo> find_module(const ProcessHandle& process, std::string_view file_name) {
    auto maps = process.maps();
    if (!maps) return std::nullopt;
    const MapsEntry* lowest = nullptr;
    for (const MapsEntry& entry : *maps) {
        if (entry.offset != 0 || !equals_ignoring_ascii_case(file_name_of(entry.path), file_name)) continue;
        if (lowest == nullptr || entry.start < lowest->start) lowest = &entry;
    }
    if (lowest == nullptr) return std::nullopt;
    ModuleInfo module{lowest->path, lowest->start, lowest->end - lowest->start};
    std::array<std::uint8_t, kHeaderBytes> header{};
    ReadOutcome read = process.read(module.base, header.data(), header.size());
    if (read.ok) {
        // Only the read.count bytes actually copied are parsed, so a short read makes the header
        // lookup fail instead of reading the zeros left in the array.
        auto size = pe_size_of_image(std::span<const std::uint8_t>(header.data(), read.count));
        if (size && *size != 0) module.size = *size;
    }
    return module;
}

}  // namespace tarvo::platform
