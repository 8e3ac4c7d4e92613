// Answer bodies of hostile size for the fake servers, made without holding
// them whole: a long repetition handed out in pieces, the same repetition
// gzip-compressed (a small answer that unpacks to a large one), and a body
// that trickles for ever.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "support/fake_http_server.h"

namespace tarvo::test {

// A repeated text: head, `count` copies of unit, tail.
struct Repetition {
    std::string head;
    std::string unit;
    std::size_t count = 0;
    std::string tail;

    std::size_t size() const { return head.size() + unit.size() * count + tail.size(); }
};

// head, then `values` (at least 1) empty objects "{},{},...,{}", then tail.
Repetition empty_objects_within(std::string head, std::size_t values, std::string tail);
// "[{},{},...,{}]"
Repetition empty_objects_array(std::size_t values);

// Hands the text out in pieces of about 64 KiB, then empty pieces.
std::function<std::string()> pieces_of(Repetition text);

// The text gzip-compressed, or in a zlib stream (as a storage's "Z" block
// holds it), built piece by piece.
std::string gzip_of(const Repetition& text);
std::string gzip_of(std::string_view text);
std::string zlib_of(const Repetition& text);

// One byte every 20 ms, never an empty piece.
std::function<std::string()> endless_trickle();

// Replies with such bodies: sent plainly in pieces, sent gzip-compressed, and
// a body that never ends.
FakeHttpReply piecewise_reply(Repetition text, int status = 200);
FakeHttpReply gzip_reply(const Repetition& text, int status = 200);
FakeHttpReply endless_reply(int status);

}  // namespace tarvo::test
