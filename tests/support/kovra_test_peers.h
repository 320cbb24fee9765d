// Running the test peers (exiftool, exiv2) from GoogleTest suites.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kovra::test {

struct TToolResult {
  int status = -1;     // exit status, -1 when the command could not be run
  std::string output;  // standard output (add 2>&1 to the command for errors)
};

// Runs a shell command and collects its standard output. Arguments must be
// quoted by the caller (ShellQuote).
TToolResult RunTool(const std::string& command);
bool HaveTool(const std::string& name);
std::string ShellQuote(const std::string& text);

// exiftool's "[Group] Tag : value" lines (its -G1 -s form) as "Group:Tag" to
// every value printed, in order: alternative items of a non-language property
// come out as repeated tags.
using TExiftoolTags = std::multimap<std::string, std::string>;
TExiftoolTags ParseExiftoolTags(const std::string& output);
// exiftool -a -G1 -s -charset UTF8 OPTIONS FILE, parsed; a failed run is a
// test failure. Options are shell words the caller quoted.
TExiftoolTags ExiftoolTags(const std::filesystem::path& file, const std::string& options = "");
// Every value of one "Group:Tag", in order.
std::vector<std::string> Values(const TExiftoolTags& tags, const std::string& key);

}  // namespace kovra::test
