// BLTE records: the framing of every record in the storage. A record is a
// table of blocks, each stored plain ("N"), zlib-compressed ("Z") or as a
// further BLTE record ("F").
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tarvo {

// Most bytes one record may decode to; a stream that inflates past it is refused.
inline constexpr std::size_t kMaxBlteOutput = std::size_t{512} << 20;

// How many records may nest inside one another through "F" blocks.
inline constexpr int kMaxBlteNesting = 16;

// The concatenated contents of the record's blocks, in table order.
Result<std::string> decode_blte(std::string_view record, std::size_t max_output = kMaxBlteOutput);

// Appends the record's contents to `out`, refused when `out` would grow past
// `max_total` bytes; on failure `out` holds a part and is to be discarded.
Status decode_blte_append(std::string_view record, std::string& out, std::size_t max_total);

// Takes the content of a piecewise decode, piece after piece in order; an
// error it returns ends the decode with that error.
using BltePieceSink = std::function<Status(std::string_view piece)>;

// How much content a piecewise decode holds before it hands it on: inflated
// output goes through one buffer of this size, whatever the record holds.
inline constexpr std::size_t kBltePieceBytes = std::size_t{256} << 10;

// Hands the record's contents to `sink` in pieces as they are decoded, so
// that a large record is never held whole. `already` counts the bytes of the
// same file that earlier records gave; the decode is refused as
// decode_blte_append refuses when the count would pass `max_total`. The
// result is the new count.
Result<std::size_t> decode_blte_pieces(std::string_view record, const BltePieceSink& sink, std::size_t max_total,
                                       std::size_t already = 0);

// The error of a decode that would pass `max_output` bytes.
std::string blte_too_large_error(std::size_t max_output);

// The content of one block, mode byte included.
Result<std::string> decode_blte_block(std::string_view block, std::size_t max_output = kMaxBlteOutput);

}  // namespace tarvo
