// A small window of its own with one message and a button that closes it,
// for a run that ends before the main window opens: a user who started the
// program from a launcher sees no standard error, and must still learn why
// nothing new happened.
#pragma once

#include <string>

namespace tarvo {

// Shows `message` in a window titled "tarvo" until the user closes it (its
// button, Enter, Escape or the window manager's close). False at once when no
// window can be opened (no display); the caller has said the message
// elsewhere. Uses the toolkit on the calling thread, which must not run
// another window.
bool show_notice_window(const std::string& message);

}  // namespace tarvo
