// The installation's ".build.info" (which build is active) and the build
// configuration file of that build.
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tarvo {

// Entry name -> entry value of a build configuration; the last line of a name wins.
using BuildConfig = std::map<std::string, std::string>;

// The build key of the active build named by <install_dir>/.build.info.
Result<std::string> read_build_info(const std::filesystem::path& install_dir);

// The configuration at <install_dir>/Data/config/<ab>/<cd>/<key>.
Result<BuildConfig> read_build_config(const std::filesystem::path& install_dir, std::string_view build_key);

// Adds the "name = value" lines to `config`; comments and other lines add nothing.
void parse_config_lines(std::span<const std::string_view> lines, BuildConfig& config);

// The runs of an entry's value between Unicode white space ("<content key> <encoding key>").
std::vector<std::string_view> value_tokens(std::string_view value);

// Lines end at LF, a CR before the LF going with it; a last line without LF counts.
std::vector<std::string_view> split_text_lines(std::string_view text);

}  // namespace tarvo
