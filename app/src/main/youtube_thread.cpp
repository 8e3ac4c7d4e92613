#include "main/youtube_thread.h"

namespace tarvo {

// Stand-in until the YouTube chat reader lands: no chat is relayed.
void youtube_thread(Shared<AppSettings>, SharedLiveState) {}

}  // namespace tarvo
