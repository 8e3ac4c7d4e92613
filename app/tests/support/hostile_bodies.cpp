/*
 * Builds very large answer bodies from a head, a repeated unit and a tail without ever holding
 * them whole. A reader hands the text out piece by piece, and those pieces feed either a reply's
 * body callback or a deflate stream that yields gzip or zlib bytes. The reply builders wrap the
 * results into fake HTTP replies, and the last function bundles three named cases around a 4 MiB
 * body limit.
 */
#include "support/hostile_bodies.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <zlib.h>

namespace tarvo::test {

namespace {

// The same 64 KiB size is used for reply pieces and for each chunk fed to deflate.
constexpr std::size_t kPieceBytes = 64u << 10;

// Walks a repetition in order, a piece at a time.
class RepetitionReader {
public:
    explicit RepetitionReader(Repetition text) : text_(std::move(text)) {
        if (text_.unit.empty()) return;
        // A block holds about 4 KiB of whole units and at least one. The 3-byte unit "{}," gives
        // 1365 copies in a 4095-byte block, and a unit over 4 KiB gives one copy.
        block_copies_ = std::max<std::size_t>(1, (4u << 10) / text_.unit.size());
        for (std::size_t i = 0; i < block_copies_; ++i) block_ += text_.unit;
    }

    // Up to `limit` bytes; empty at the end.
    std::string next(std::size_t limit) {
        std::string piece;
        while (piece.size() < limit && part_ < 3) {
            // Whole blocks of copies at a time, where they fit.
            if (part_ == 1 && offset_ == 0 && text_.count - copies_done_ >= block_copies_ &&
                limit - piece.size() >= block_.size()) {
                piece += block_;
                copies_done_ += block_copies_;
                continue;
            }
            const std::string& source = part_ == 0 ? text_.head : part_ == 1 ? text_.unit : text_.tail;
            bool repeats = part_ == 1;
            // An empty head or tail, or the unit once all `count` copies are out, moves the reader
            // on to the next part.
            if (source.empty() || (repeats && copies_done_ == text_.count)) {
                ++part_;
                offset_ = 0;
                continue;
            }
            // Takes only what fits and keeps offset_, so a copy split across calls resumes
            // mid-copy. With limit 5 and 4 bytes already taken, 1 byte of "{}," is taken and
            // offset_ becomes 1.
            std::size_t take = std::min(limit - piece.size(), source.size() - offset_);
            piece.append(source, offset_, take);
            offset_ += take;
            if (offset_ < source.size()) continue;
            offset_ = 0;
            // A finished unit copy counts toward `count`, while a finished head or tail moves to
            // the next part.
            if (repeats) ++copies_done_;
            else ++part_;
        }
        return piece;
    }

private:
    Repetition text_;
    std::string block_;  // block_copies_ copies of the unit
    std::size_t block_copies_ = 0;
    int part_ = 0;  // 0 head, 1 unit, 2 tail, 3 done
    std::size_t offset_ = 0;
    std::size_t copies_done_ = 0;
};

// window_bits 15: a zlib stream; 15 + 16: a gzip wrapper around it.
std::string compress_repetition(const Repetition& text, int window_bits) {
    z_stream stream{};
    // Level 9 with memory level 8 and the default strategy; window_bits picks the wrapper.
    if (deflateInit2(&stream, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    RepetitionReader reader(text);
    std::string out;
    char buffer[1 << 16];
    for (;;) {
        std::string piece = reader.next(kPieceBytes);
        // An empty piece means the reader is done, so the same call also finishes the stream.
        int flush = piece.empty() ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_in = static_cast<uInt>(piece.size());
        int rc = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            rc = deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&stream);
    return out;
}

}  // namespace

Repetition empty_objects_within(std::string head, std::size_t values, std::string tail) {
    // The last object goes into the tail without a comma. For 3 values the unit "{}," repeats
    // twice and the tail becomes "{}" plus the given tail.
    if (values == 0) throw std::invalid_argument("at least one value");
    return {std::move(head), "{},", values - 1, "{}" + tail};
}

Repetition empty_objects_array(std::size_t values) { return empty_objects_within("[", values, "]"); }

std::function<std::string()> pieces_of(Repetition text) {
    // Held in a shared pointer so that copies of the returned function all advance the one reader.
    auto reader = std::make_shared<RepetitionReader>(std::move(text));
    return [reader] { return reader->next(kPieceBytes); };
}

std::string gzip_of(const Repetition& text) { return compress_repetition(text, 15 + 16); }

std::string gzip_of(std::string_view text) { return gzip_of(Repetition{std::string(text), "", 0, ""}); }

std::string zlib_of(const Repetition& text) { return compress_repetition(text, 15); }

std::function<std::string()> endless_trickle() {
    return [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::string(" ");
    };
}

FakeHttpReply piecewise_reply(Repetition text, int status) {
    FakeHttpReply reply;
    reply.status = status;
    reply.body_pieces = pieces_of(std::move(text));
    return reply;
}

FakeHttpReply gzip_reply(const Repetition& text, int status) {
    FakeHttpReply reply;
    reply.status = status;
    reply.body = gzip_of(text);
    reply.headers.push_back({"Content-Encoding", "gzip"});
    return reply;
}

FakeHttpReply endless_reply(int status) {
    FakeHttpReply reply;
    reply.status = status;
    reply.body_pieces = endless_trickle();
    return reply;
}

std::vector<NamedReply> answers_past_4_mib_or_the_values_budget(const std::string& head, const std::string& tail) {
    // (5 << 20) / 3 gives 1,747,626 objects, a body of 5,242,879 bytes: past 4 MiB and one byte
    // short of 5 MiB. 20 million objects make 60,000,001 bytes.
    return {
        {"5 MiB sent plainly", piecewise_reply(empty_objects_array((std::size_t{5} << 20) / 3)), true},
        {"60 MiB in 60 KB of gzip", gzip_reply(empty_objects_array(20'000'000)), true},
        {"1.3 million values in 4 KB of gzip", gzip_reply(empty_objects_within(head, 1'300'000, tail)), false},
    };
}

}  // namespace tarvo::test
