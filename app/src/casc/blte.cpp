#include "casc/blte.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <fmt/format.h>
#include <zlib.h>

#include "common/utf8.h"

namespace tarvo {

namespace {

// Deflate cannot expand data by more than about 1032 to 1; a larger size
// claimed by a table is not believed when reserving memory.
constexpr std::size_t kMaxDeflateRatio = 1032;

struct Decoder {
    std::size_t max_output;
    std::string& out;  // every block appends here; discarded by the caller on failure
    // Set for a piecewise decode: `out` is handed to it and emptied whenever
    // it fills, so it stays near one piece.
    const BltePieceSink* sink = nullptr;
    // Bytes handed to the sink (and, for a file, given by earlier records).
    std::size_t handed_on = 0;

    std::size_t total() const { return handed_on + out.size(); }

    Status hand_on() {
        if (sink == nullptr || out.empty()) return {};
        Status taken = (*sink)(out);
        handed_on += out.size();
        out.clear();
        return taken;
    }
};

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

std::string too_large_error(std::size_t max_output) { return blte_too_large_error(max_output); }

// The mode byte as a quoted character: printable ones as themselves, others escaped.
std::string quoted_mode(unsigned char mode) {
    switch (mode) {
        case '\0': return "'\\0'";
        case '\t': return "'\\t'";
        case '\n': return "'\\n'";
        case '\r': return "'\\r'";
        case '\'': return "'\\''";
        case '\\': return "'\\\\'";
        default: break;
    }
    if (mode < 0x20 || (mode >= 0x7F && mode <= 0xA0) || mode == 0xAD) return fmt::format("'\\u{{{:x}}}'", mode);
    std::string text = "'";
    append_code_point(text, mode);
    text += '\'';
    return text;
}

class Inflater {
public:
    Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

// Inflates one zlib stream onto the end of `decoder.out`. `size_hint` only sizes
// the first allocation; the stream decides how much comes out.
Status inflate_block(std::string_view payload, Decoder& decoder, std::size_t size_hint) {
    Inflater inflater;
    if (!inflater.ok()) return make_error("zlib block: out of memory");
    z_stream& stream = inflater.stream();
    std::string& out = decoder.out;

    // One byte of room past the cap tells a stream that ends exactly at it from one that goes on.
    const std::size_t limit = decoder.max_output == SIZE_MAX ? SIZE_MAX : decoder.max_output + 1;
    if (decoder.total() >= limit) return make_error(too_large_error(decoder.max_output));
    std::size_t begin = out.size();
    std::size_t believable = payload.size() > (limit / kMaxDeflateRatio) ? limit : payload.size() * kMaxDeflateRatio + 64;
    // One byte more than the hint: a stream of exactly that size then ends without a second allocation.
    std::size_t first = std::clamp<std::size_t>(size_hint, 256, std::max<std::size_t>(256, believable)) + 1;
    if (decoder.sink != nullptr) first = kBltePieceBytes;
    out.resize(begin + std::min(first, limit - decoder.total()));

    const char* input = payload.data();
    std::size_t input_left = payload.size();
    std::size_t written = begin;
    for (;;) {
        if (stream.avail_in == 0 && input_left > 0) {
            std::size_t chunk = std::min<std::size_t>(input_left, UINT_MAX);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
            stream.avail_in = static_cast<uInt>(chunk);
            input += chunk;
            input_left -= chunk;
        }
        if (written == out.size() && decoder.sink != nullptr) {
            // A full piece goes on, and its buffer takes the next one.
            Status handed = decoder.hand_on();
            if (!handed) return handed;
            written = 0;
            out.resize(std::min(kBltePieceBytes, limit - decoder.total()));
            if (out.empty()) return make_error(too_large_error(decoder.max_output));
        } else if (written == out.size()) {
            std::size_t grown = std::min(limit, out.size() + std::max<std::size_t>(out.size() - begin, 64 << 10));
            if (grown == out.size()) return make_error(too_large_error(decoder.max_output));
            out.resize(grown);
        }
        std::size_t room = std::min<std::size_t>(out.size() - written, UINT_MAX);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = static_cast<uInt>(room);
        int rc = inflate(&stream, Z_NO_FLUSH);
        written += room - stream.avail_out;
        if (decoder.handed_on + written > decoder.max_output) return make_error(too_large_error(decoder.max_output));
        if (rc == Z_STREAM_END) break;
        if (rc == Z_DATA_ERROR) return make_error("zlib block: corrupt deflate stream");
        if (rc == Z_NEED_DICT) return make_error("zlib block: a preset dictionary is required");
        if (rc == Z_MEM_ERROR) return make_error("zlib block: out of memory");
        // Z_OK or Z_BUF_ERROR: the stream wants more. With room left and no input, it was cut short.
        if (stream.avail_out > 0 && stream.avail_in == 0 && input_left == 0) {
            return make_error("zlib block: incomplete deflate stream");
        }
    }
    out.resize(written);
    return {};
}

Status decode_record(std::string_view record, Decoder& decoder, int depth);

Status decode_block(std::string_view block, Decoder& decoder, std::size_t size_hint, int depth) {
    if (block.empty()) return make_error("empty BLTE block");
    unsigned char mode = static_cast<unsigned char>(block[0]);
    std::string_view payload = block.substr(1);
    switch (mode) {
        case 'N':
            if (payload.size() > decoder.max_output - std::min(decoder.max_output, decoder.total())) {
                return make_error(too_large_error(decoder.max_output));
            }
            if (decoder.sink != nullptr) {
                // Stored bytes are in memory already: they go on as they are.
                Status handed = decoder.hand_on();
                if (!handed) return handed;
                decoder.handed_on += payload.size();
                return payload.empty() ? Status{} : (*decoder.sink)(payload);
            }
            decoder.out.append(payload);
            return {};
        case 'Z':
            return inflate_block(payload, decoder, size_hint);
        case 'F':
            if (depth + 1 >= kMaxBlteNesting) return make_error("BLTE records nest too deeply");
            return decode_record(payload, decoder, depth + 1);
        case 'E':
            return make_error("an encrypted BLTE block, which this reader has no keys for");
        default:
            return make_error("BLTE block encoding " + quoted_mode(mode));
    }
}

Status decode_record(std::string_view record, Decoder& decoder, int depth) {
    if (record.size() < 8 || !record.starts_with("BLTE")) return make_error("not a BLTE record");
    std::uint32_t header_size = read_be32(record, 4);
    if (header_size == 0) return decode_block(record.substr(8), decoder, record.size() * 4, depth);
    if (record.size() < 12 || record.size() < header_size) return make_error("BLTE header runs past the record");

    unsigned char format = static_cast<unsigned char>(record[8]);
    std::size_t entry_size;
    if (format == 0x0F) {
        entry_size = 24;
    } else if (format == 0x10) {
        entry_size = 40;
    } else {
        return make_error(fmt::format("BLTE table format 0x{:x} is not known here", format));
    }
    std::size_t count = static_cast<std::size_t>(read_be32(record, 8) & 0xFFFFFF);

    // Reserve what the table claims, as far as the blocks that fit the record could hold it.
    std::size_t claimed = 0;
    for (std::size_t i = 0, at = header_size; i < count && 20 + i * entry_size <= record.size(); ++i) {
        std::size_t stored = read_be32(record, 12 + i * entry_size);
        if (at + stored > record.size()) break;
        at += stored;
        std::size_t decoded = read_be32(record, 16 + i * entry_size);
        claimed += std::min(decoded, stored * kMaxDeflateRatio + 64);
    }
    if (decoder.sink == nullptr) decoder.out.reserve(std::min(decoder.out.size() + claimed, decoder.max_output) + 1);

    std::size_t position = header_size;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t entry = 12 + i * entry_size;
        if (entry + 8 > record.size()) return make_error("BLTE block table runs past the record");
        std::size_t stored = read_be32(record, entry);
        if (position + stored > record.size()) return make_error("BLTE block runs past the record");
        std::size_t decoded = read_be32(record, entry + 4);
        Status status = decode_block(record.substr(position, stored), decoder, decoded, depth);
        if (!status) return status;
        position += stored;
    }
    return {};
}

}  // namespace

std::string blte_too_large_error(std::size_t max_output) {
    return fmt::format("a BLTE record decodes to more than {} bytes", max_output);
}

Status decode_blte_append(std::string_view record, std::string& out, std::size_t max_total) {
    Decoder decoder{max_total, out};
    return decode_record(record, decoder, 0);
}

Result<std::size_t> decode_blte_pieces(std::string_view record, const BltePieceSink& sink, std::size_t max_total,
                                       std::size_t already) {
    std::string piece;
    Decoder decoder{max_total, piece, &sink, already};
    Status status = decode_record(record, decoder, 0);
    if (status) status = decoder.hand_on();  // what the last block left
    if (!status) return make_error(status.error());
    return decoder.handed_on;
}

Result<std::string> decode_blte(std::string_view record, std::size_t max_output) {
    std::string out;
    Status status = decode_blte_append(record, out, max_output);
    if (!status) return make_error(status.error());
    return out;
}

Result<std::string> decode_blte_block(std::string_view block, std::size_t max_output) {
    std::string out;
    Decoder decoder{max_output, out};
    Status status = decode_block(block, decoder, block.size() * 4, 0);
    if (!status) return make_error(status.error());
    return out;
}

}  // namespace tarvo
