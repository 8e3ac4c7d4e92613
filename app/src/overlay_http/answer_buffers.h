// Answer bodies written on a server thread go back to that thread once sent,
// with their capacity: a poll's document then needs no allocation, and the
// allocator is not made to give the memory back and take it again on every
// request.
#pragma once

#include <string>

namespace tarvo {

// A buffer kept by this thread (empty, with the capacity of an earlier answer),
// or a new one.
std::string take_answer_buffer();

// Keeps `buffer` for this thread's next answer; a thread keeps only a few.
void keep_answer_buffer(std::string buffer);

}  // namespace tarvo
