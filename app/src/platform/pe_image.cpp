/*
 * Reads PE structures through a ReadAt callback that may refuse any range, so each field comes
 * back optional and any missing field ends the parse with none. pe_size_of_image only walks from
 * the DOS header to the optional header. parse_file_version also reads the section table and maps
 * the resource directory's RVA to a file offset through the sections. It then descends the
 * resource tree by type, name and language to a data entry, and takes the version from the fixed
 * info in the version block. Fields keeps only a reference to its ReadAt, so each caller builds
 * both on its own stack for the length of one parse.
 */
#include "platform/pe_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/little_endian.h"

namespace tarvo::platform {

namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kMagicPe32 = 0x10b;
constexpr std::uint16_t kMagicPe32Plus = 0x20b;
// In the PE format data directory 2 is the resource table and resource type 16 is the version
// resource; name id 1 is preferred, else the first name entry is taken.
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kVersionResourceType = 16;
constexpr std::uint32_t kVersionResourceName = 1;
// A set high bit in an entry's target marks another directory; with the bit cleared, the rest is
// an offset from the start of the resource tree.
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
// The loader refuses more sections than this.
constexpr std::uint32_t kMaxSections = 96;
constexpr std::size_t kMaxVersionBlock = 0xFFFF;  // its length field is 16 bits
// At least 24 bytes of fixed info are required, which covers the two 32-bit version words at
// offsets 8 and 12 of that info.
constexpr std::size_t kMinFixedInfoBytes = 24;


// Little-endian fields of a source that may end anywhere.
class Fields {
public:
    explicit Fields(const ReadAt& read_at) : read_at_(read_at) {}

    bool bytes(std::uint64_t offset, std::span<std::uint8_t> out) const { return read_at_(offset, out); }
    std::optional<std::uint16_t> u16(std::uint64_t offset) const {
        std::uint8_t b[2];
        if (!read_at_(offset, b)) return std::nullopt;
        return load_le_u16(b);
    }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        std::uint8_t b[4];
        if (!read_at_(offset, b)) return std::nullopt;
        return load_le_u32(b);
    }

private:
    // A reference, not a copy: the ReadAt must outlive this Fields.
    const ReadAt& read_at_;
};

// Filled from a 40-byte section table entry: VirtualSize at 8, VirtualAddress at 12, SizeOfRawData
// at 16, PointerToRawData at 20.
struct Section {
    std::uint32_t virtual_address;
    std::uint32_t virtual_size;
    std::uint32_t raw_size;
    std::uint32_t raw_offset;
};

struct Headers {
    // Stays 0 when the optional header has no resource directory entry, which parse_file_version
    // treats as no version.
    std::uint32_t resource_rva = 0;
    std::vector<Section> sections;
};

// Where the optional header is and what the file header says about it.
struct PeLocation {
    std::uint64_t optional_header = 0;
    std::uint16_t magic = 0;
    std::uint16_t section_count = 0;
    std::uint16_t optional_size = 0;
};

// e_lfanew at 0x3c gives the PE signature's offset; the section count is at +6, the optional
// header size at +20, and the optional header (starting with its magic) at +24.
std::optional<PeLocation> locate_pe(const Fields& f) {
    auto mz = f.u16(0);
    auto lfanew = f.u32(0x3c);
    if (!mz || *mz != 0x5a4d || !lfanew) return std::nullopt;
    std::uint64_t pe = *lfanew;
    auto signature = f.u32(pe);
    auto section_count = f.u16(pe + 6);
    auto optional_size = f.u16(pe + 20);
    auto magic = f.u16(pe + 24);
    if (!signature || *signature != kPeSignature || !section_count || !optional_size || !magic) return std::nullopt;
    if (*magic != kMagicPe32 && *magic != kMagicPe32Plus) return std::nullopt;
    return PeLocation{pe + 24, *magic, *section_count, *optional_size};
}

std::optional<Headers> read_headers(const Fields& f) {
    auto pe = locate_pe(f);
    // Without sections nothing of the file is mapped: no resources either.
    if (!pe || pe->section_count == 0 || pe->section_count > kMaxSections) return std::nullopt;
    Headers h;
    // The data directories follow the fixed fields, whose size differs by format.
    std::uint64_t count_field = pe->optional_header + (pe->magic == kMagicPe32Plus ? 108 : 92);
    std::uint64_t directories = count_field + 4;
    auto directory_count = f.u32(count_field);
    // The resource entry is used only when the count covers index 2 and its 8 bytes, ending 24
    // bytes after the first directory, lie inside the declared optional header size.
    if (directory_count && *directory_count > kResourceDirectoryIndex &&
        directories + (kResourceDirectoryIndex + 1) * 8 <= pe->optional_header + pe->optional_size) {
        h.resource_rva = f.u32(directories + kResourceDirectoryIndex * 8).value_or(0);
    }
    std::uint64_t table = pe->optional_header + pe->optional_size;
    // Each section table entry is 40 bytes; the 96-section cap bounds this buffer at 3840 bytes.
    std::vector<std::uint8_t> raw(std::size_t{pe->section_count} * 40);
    if (!f.bytes(table, raw)) return std::nullopt;
    for (std::size_t i = 0; i < pe->section_count; ++i) {
        const std::uint8_t* s = raw.data() + i * 40;
        h.sections.push_back({load_le_u32(s + 12), load_le_u32(s + 8), load_le_u32(s + 16), load_le_u32(s + 20)});
    }
    return h;
}

// Returns the first section that covers the RVA. Its extent is the larger of the virtual and raw
// sizes: a section at 0x1000 with virtual size 0x200 and raw size 0x400 covers 0x1300.
const Section* section_of(const Headers& h, std::uint32_t rva) {
    for (const Section& s : h.sections) {
        std::uint64_t extent = std::max(s.virtual_size, s.raw_size);
        if (rva >= s.virtual_address && rva - s.virtual_address < extent) return &s;
    }
    return nullptr;
}

// The file offset of `length` bytes at a virtual address, when one section's file bytes hold them all.
std::optional<std::uint64_t> file_offset_of(const Headers& h, std::uint32_t rva, std::uint32_t length) {
    const Section* s = section_of(h, rva);
    if (s == nullptr) return std::nullopt;
    std::uint64_t inside = rva - s->virtual_address;
    // Example: raw offset 0x600, virtual address 0x1000, RVA 0x1100 and length 16 give inside
    // 0x100 and offset 0x700, provided 0x110 does not pass raw_size.
    if (inside + length > s->raw_size) return std::nullopt;
    return std::uint64_t{s->raw_offset} + inside;
}

ReadAt read_from_span(std::span<const std::uint8_t> bytes) {
    return [bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
        // Offset is checked first so that the size minus offset cannot wrap: a 4096-byte span
        // refuses 4 bytes at 4094.
        if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
        if (!out.empty()) std::memcpy(out.data(), bytes.data() + offset, out.size());
        return true;
    };
}

// The entry of one resource directory level: its id entry `wanted`, else
// (when `first_if_missing`) its first entry. Returns the entry's target field.
std::optional<std::uint32_t> find_directory_entry(const Fields& f, std::uint64_t directory, std::uint64_t section_end,
                                                  std::uint32_t wanted, bool first_if_missing) {
    // A resource directory is 16 bytes, with its named and id entry counts at offsets 12 and 14;
    // its 8-byte entries follow.
    auto named = f.u16(directory + 12);
    auto ids = f.u16(directory + 14);
    if (!named || !ids) return std::nullopt;
    std::size_t count = std::size_t{*named} + *ids;
    std::uint64_t entries = directory + 16;
    // Every entry must lie within the resource section's file bytes, so an empty directory or a
    // count running past the section fails here.
    if (count == 0 || entries + count * 8 > section_end) return std::nullopt;
    std::vector<std::uint8_t> raw(count * 8);
    if (!f.bytes(entries, raw)) return std::nullopt;
    // Named entries come first, then the id entries.
    for (std::size_t i = *named; i < count; ++i) {
        // Each entry holds its id in the first 4 bytes and its target in the next 4.
        if (load_le_u32(raw.data() + i * 8) == wanted) return load_le_u32(raw.data() + i * 8 + 4);
    }
    // The fallback is entry 0 whatever its kind, so it may be a named entry.
    if (first_if_missing) return load_le_u32(raw.data() + 4);
    return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> pe_size_of_image(std::span<const std::uint8_t> header) {
    ReadAt read_at = read_from_span(header);
    Fields f(read_at);
    auto pe = locate_pe(f);
    if (!pe) return std::nullopt;
    // SizeOfImage sits 56 bytes into the optional header in both PE32 and PE32+.
    return f.u32(pe->optional_header + 56);
}

std::optional<FileVersion> parse_file_version(const ReadAt& read_at) {
    Fields f(read_at);
    auto headers = read_headers(f);
    if (!headers || headers->resource_rva == 0) return std::nullopt;
    // The resource tree: type, then name, then language, then a data entry.
    // Offsets inside the tree count from its start; the tree must lie in one section.
    auto tree = file_offset_of(*headers, headers->resource_rva, 16);
    if (!tree) return std::nullopt;
    // Cannot be null: file_offset_of just found a section for the same RVA.
    const Section* resources = section_of(*headers, headers->resource_rva);
    std::uint64_t section_end = std::uint64_t{resources->raw_offset} + resources->raw_size;
    auto type = find_directory_entry(f, *tree, section_end, kVersionResourceType, false);
    // The type level must lead to a directory of names, and the name level to a directory of
    // languages.
    if (!type || !(*type & kSubdirectoryBit)) return std::nullopt;
    auto name = find_directory_entry(f, *tree + (*type & ~kSubdirectoryBit), section_end, kVersionResourceName, true);
    if (!name || !(*name & kSubdirectoryBit)) return std::nullopt;
    auto language = find_directory_entry(f, *tree + (*name & ~kSubdirectoryBit), section_end, 0, true);
    // The language level must lead to a leaf, the 16-byte data entry holding the data's RVA and
    // size.
    if (!language || (*language & kSubdirectoryBit)) return std::nullopt;
    std::uint64_t data_entry = *tree + *language;
    if (data_entry + 16 > section_end) return std::nullopt;
    auto data_rva = f.u32(data_entry);
    auto data_size = f.u32(data_entry + 4);
    if (!data_rva || !data_size) return std::nullopt;

    // The version block: length, value length, type, the key "VS_VERSION_INFO"
    // as NUL-terminated UTF-16, padding to 4 bytes, then the fixed file info.
    std::uint32_t block_size = std::min<std::uint32_t>(*data_size, kMaxVersionBlock);
    // The block is capped at 0xFFFF bytes and must lie wholly in one section's file bytes, else no
    // version.
    auto block_offset = file_offset_of(*headers, *data_rva, block_size);
    // Six bytes hold the length, value length and type fields read below.
    if (!block_offset || block_size < 6) return std::nullopt;
    std::vector<std::uint8_t> block(block_size);
    if (!f.bytes(*block_offset, block)) return std::nullopt;
    // The block's own length field bounds the parse, but never beyond the bytes read.
    std::size_t length = std::min<std::size_t>(load_le_u16(block.data()), block.size());
    std::size_t value_length = load_le_u16(block.data() + 2);
    std::size_t key_end = 6;
    while (key_end + 2 <= length && load_le_u16(block.data() + key_end) != 0) key_end += 2;
    // No terminating NUL within the block means a malformed key.
    if (key_end + 2 > length) return std::nullopt;
    // For the 15-character key the NUL sits at 36, so the value starts at (36 + 2 + 3) rounded
    // down to a multiple of 4, which is 40.
    std::size_t value = (key_end + 2 + 3) & ~std::size_t{3};
    if (value_length < kMinFixedInfoBytes || value + kMinFixedInfoBytes > length) return std::nullopt;
    std::uint32_t ms = load_le_u32(block.data() + value + 8);
    std::uint32_t ls = load_le_u32(block.data() + value + 12);
    // Example: ms 0x00020005 and ls 0x00030000 give 2.5.3.0.
    return FileVersion{static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms & 0xFFFF),
                       static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls & 0xFFFF)};
}

std::optional<FileVersion> parse_file_version(std::span<const std::uint8_t> file) {
    return parse_file_version(read_from_span(file));
}

std::optional<FileVersion> read_file_version(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // Only regular files are parsed; a directory or device yields no version.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    auto file_size = static_cast<std::uint64_t>(info.st_size);
    // Refuses ranges past the file size before reading, so a truncated file fails cleanly. It
    // loops on pread because one call may return fewer bytes; a zero or negative result fails the
    // read.
    auto version = parse_file_version([fd, file_size](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset > file_size || out.size() > file_size - offset) return false;
        std::size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    });
    ::close(fd);
    // The descriptor is closed only after parsing, since the callback uses it for every read.
    return version;
}

}  // namespace tarvo::platform
