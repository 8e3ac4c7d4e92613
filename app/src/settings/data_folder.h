// The folder of the store, made before the store is first opened.
#pragma once

#include <string>

namespace tarvo {

// The store's path for a run that opens the store. When the store goes in the
// platform's per-user data folder (see store_location) and that folder is
// missing, it is made first with its missing parents below the home (all of
// them for XDG_DATA_HOME), each with mode 0700; a home that is missing is
// never made, nor is a folder named by TARVO_HOME or APPDATA. A folder that cannot
// be made is said on standard error with the reason, once per call (so once
// per run), and the path is returned all the same: the run goes on without a
// store.
std::string prepare_database_path();

}  // namespace tarvo
