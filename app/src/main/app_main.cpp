#include "main/app_main.h"

namespace tarvo {

int app_main(int argc, char** argv) { return 0; }

}  // namespace tarvo
