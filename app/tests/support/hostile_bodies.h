// Answer bodies of hostile size for the fake servers, made without holding
// them whole: a long repetition handed out in pieces, the same repetition
// gzip-compressed (a small answer that unpacks to a large one), and a body
// that trickles for ever.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// A reply and what it is, for tables of cases.
struct NamedReply {
    std::string what;
    FakeHttpReply reply;
    bool past_the_limit = false;  // else past the values budget
};

// Answers for a service whose bodies may hold 4 MiB: two past the limit, 5
// MiB sent plainly and 60 MiB in 60 KB of gzip, and one under it, 3.9 MB
// unpacked from 4 KB of gzip, whose 1.3 million empty objects stand between
// `head` and `tail`: a document of the service's own shape that without a
// values budget would be read whole, in over 100 MB.
std::vector<NamedReply> answers_past_4_mib_or_the_values_budget(const std::string& head, const std::string& tail);

}  // namespace tarvo::test
