#include "gui/run_gui.h"

namespace tarvo {

// The window is not part of this build yet.
void run_gui() {}

}  // namespace tarvo
