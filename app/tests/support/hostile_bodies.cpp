#include "support/hostile_bodies.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <zlib.h>

namespace tarvo::test {

namespace {

constexpr std::size_t kPieceBytes = 64u << 10;

// Walks a repetition in order, a piece at a time.
class RepetitionReader {
public:
    explicit RepetitionReader(Repetition text) : text_(std::move(text)) {}

    // Up to `limit` bytes; empty at the end.
    std::string next(std::size_t limit) {
        std::string piece;
        while (piece.size() < limit && part_ < 3) {
            const std::string& source = part_ == 0 ? text_.head : part_ == 1 ? text_.unit : text_.tail;
            bool repeats = part_ == 1;
            if (source.empty() || (repeats && copies_done_ == text_.count)) {
                ++part_;
                offset_ = 0;
                continue;
            }
            std::size_t take = std::min(limit - piece.size(), source.size() - offset_);
            piece.append(source, offset_, take);
            offset_ += take;
            if (offset_ < source.size()) continue;
            offset_ = 0;
            if (repeats) ++copies_done_;
            else ++part_;
        }
        return piece;
    }

private:
    Repetition text_;
    int part_ = 0;  // 0 head, 1 unit, 2 tail, 3 done
    std::size_t offset_ = 0;
    std::size_t copies_done_ = 0;
};

}  // namespace

Repetition empty_objects_array(std::size_t values) {
    if (values == 0) return {"[]", "", 0, ""};
    return {"[", "{},", values - 1, "{}]"};
}

std::function<std::string()> pieces_of(Repetition text) {
    auto reader = std::make_shared<RepetitionReader>(std::move(text));
    return [reader] { return reader->next(kPieceBytes); };
}

std::string gzip_of(const Repetition& text) {
    z_stream stream{};
    // 15 + 16: a gzip wrapper around the deflate stream.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    RepetitionReader reader(text);
    std::string out;
    char buffer[1 << 16];
    for (;;) {
        std::string piece = reader.next(kPieceBytes);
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

std::string gzip_of(std::string_view text) { return gzip_of(Repetition{std::string(text), "", 0, ""}); }

std::function<std::string()> endless_trickle() {
    return [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::string(" ");
    };
}

}  // namespace tarvo::test
