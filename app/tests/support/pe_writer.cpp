/*
 * Lays out a minimal PE image in a zeroed buffer at fixed offsets: the pointer at 0x3c, the file
 * and optional headers, and one .rsrc section at kPeResourceRva. When a version is given, it adds
 * a three-level resource tree ending in a version block, with the resource data directory pointing
 * at it.
 */
#include "pe_writer.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tarvo::test {

namespace {

constexpr std::uint32_t kPeHeaderOffset = 0x80;
constexpr std::uint32_t kPageSize = 0x1000;

// Both helpers write little-endian.
void put_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A resource directory with one id entry pointing at `target`.
void put_directory(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t id, std::uint32_t target) {
    put_u16(b, at + 14, 1);  // one id entry, no named ones
    put_u32(b, at + 16, id);
    put_u32(b, at + 20, target);
}

}  // namespace

std::vector<std::uint8_t> build_pe_image(const PeImageOptions& options) {
    // Never fewer than two pages, so the resource page after the header page always exists.
    std::uint32_t size = std::max(options.size_of_image, 2 * kPageSize);
    std::vector<std::uint8_t> b(size);
    b[0] = 'M';
    b[1] = 'Z';
    put_u32(b, 0x3c, kPeHeaderOffset);

    std::size_t pe = kPeHeaderOffset;
    std::memcpy(&b[pe], "PE\0\0", 4);
    // The 64-bit optional header is 16 bytes longer, which also moves the directory count field 16
    // bytes on.
    std::uint16_t optional_size = options.pe32_plus ? 240 : 224;
    put_u16(b, pe + 4, options.pe32_plus ? 0x8664 : 0x14c);
    put_u16(b, pe + 6, 1);  // one section
    put_u16(b, pe + 20, optional_size);
    put_u16(b, pe + 22, 0x22);

    std::size_t opt = pe + 24;
    put_u16(b, opt, options.pe32_plus ? 0x20b : 0x10b);
    put_u32(b, opt + 16, kPageSize);  // entry point
    put_u32(b, opt + 32, kPageSize);  // section alignment
    put_u32(b, opt + 36, kPageSize);  // file alignment
    put_u32(b, opt + 56, size);       // SizeOfImage
    put_u32(b, opt + 60, kPageSize);  // SizeOfHeaders
    put_u16(b, opt + 68, 2);          // a GUI program
    std::size_t count_field = opt + (options.pe32_plus ? 108 : 92);
    put_u32(b, count_field, 16);

    // The section table follows directly after the optional header.
    std::size_t section = opt + optional_size;
    std::memcpy(&b[section], ".rsrc", 5);
    put_u32(b, section + 8, kPageSize);
    put_u32(b, section + 12, kPeResourceRva);
    put_u32(b, section + 16, kPageSize);
    put_u32(b, section + 20, kPeResourceRva);
    put_u32(b, section + 36, 0x40000040);  // initialized data, readable

    // Without a version, no resource data is written and the data directories stay zero.
    if (!options.version) return b;
    const platform::FileVersion& v = *options.version;
    std::size_t rsrc = kPeResourceRva;
    // Each directory takes 0x18 bytes, a 16-byte header and one 8-byte entry; the high bit marks a
    // target as a subdirectory, and the last level points at the data entry at 0x48.
    put_directory(b, rsrc + 0x00, 16, 0x80000000u | 0x18);     // type: version
    put_directory(b, rsrc + 0x18, 1, 0x80000000u | 0x30);      // name: 1
    put_directory(b, rsrc + 0x30, 0x409, 0x48);                // language -> data entry
    // A 40-byte header holding the key, then the 52-byte fixed info.
    std::uint32_t block_size = 40 + 52;
    put_u32(b, rsrc + 0x48, kPeVersionBlockOffset);  // the data entry: RVA and size
    put_u32(b, rsrc + 0x4c, block_size);

    std::size_t block = kPeVersionBlockOffset;
    put_u16(b, block, static_cast<std::uint16_t>(block_size));
    put_u16(b, block + 2, 52);  // the fixed file info
    const char16_t key[] = u"VS_VERSION_INFO";
    for (std::size_t i = 0; key[i] != 0; ++i) put_u16(b, block + 6 + 2 * i, key[i]);
    std::size_t info = block + 40;  // after the key, its zero unit and the padding to 4 bytes
    put_u32(b, info, 0xFEEF04BD);
    put_u32(b, info + 4, 0x00010000);
    // Each word packs two 16-bit parts: version 1.36.2.21179 gives 0x00010024 here and 0x000252BB
    // on the next line.
    put_u32(b, info + 8, static_cast<std::uint32_t>(v.major) << 16 | v.minor);
    put_u32(b, info + 12, static_cast<std::uint32_t>(v.build) << 16 | v.revision);
    put_u32(b, info + 16, static_cast<std::uint32_t>(v.major) << 16 | v.minor);
    put_u32(b, info + 20, static_cast<std::uint32_t>(v.build) << 16 | v.revision);
    put_u32(b, info + 24, 0x3f);
    put_u32(b, info + 32, 0x40004);  // VOS_NT_WINDOWS32
    put_u32(b, info + 36, 1);        // VFT_APP

    // The data directories follow the count field at 8 bytes each; entry 2, the resource one, is
    // sized 0x58 + block_size to cover both the tree and the block.
    std::size_t directories = count_field + 4;
    put_u32(b, directories + 2 * 8, kPeResourceRva);
    put_u32(b, directories + 2 * 8 + 4, 0x58 + block_size);
    return b;
}

void write_binary_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked once, after the write, so a failed open is caught as well.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace tarvo::test
