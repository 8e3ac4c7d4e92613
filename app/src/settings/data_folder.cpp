/*
 * Gives the store's path and first makes its data folder when store_location names one to make.
 */
#include "settings/data_folder.h"

#include "platform/private_folders.h"
#include "settings/database.h"
#include "settings/settings_table.h"

namespace tarvo {

std::string prepare_database_path() {
    StoreLocation location = store_location();
    if (location.folder_to_make) {
        Status made = make_private_folders(*location.folder_to_make, location.made_below);
        // A failure is only logged; the path is returned anyway.
        if (!made) {
            log_settings_failure("cannot create the data folder \"" + *location.folder_to_make + "\": " + made.error());
        }
    }
    return location.db_path;
}

}  // namespace tarvo
