// The storage tools of the command line. Each takes the arguments after its
// option and returns its whole report, failures included; none prints.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

// --cascget <path in storage> [<out file>]: one storage file, shown or written.
std::string cli_cascget(const std::vector<std::string>& args);

// --cascgrep <text> [<path filter>]: the first 20 text files mentioning the text.
std::string cli_cascgrep(const std::vector<std::string>& args);

// --iconscan [<filter> [<dir>]]: the storage's paths, the first 40 shown.
std::string cli_iconscan(const std::vector<std::string>& args);

// --iconbuild [<id> <out file>]: the names and icons build with samples.
std::string cli_iconbuild(const std::vector<std::string>& args);

}  // namespace tarvo
