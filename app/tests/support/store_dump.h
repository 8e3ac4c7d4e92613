// What a store holds, as lines of text read with plain SQL: every option,
// every element row and the profile, so that a test can tell which stored
// keys a run changed.
#pragma once

#include <set>
#include <string>

namespace tarvo::test {

// One line per stored value: "app_options <key> value = <value>", "settings
// <id> <column> = <value>", "profile <column> = <value>"; tables that are
// missing give no lines. Throws when the store cannot be read.
std::set<std::string> stored_values(const std::string& path);

// The lines of `after` that `before` lacks.
std::set<std::string> changed_values(const std::set<std::string>& before, const std::set<std::string>& after);

}  // namespace tarvo::test
