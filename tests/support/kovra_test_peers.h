// Running the test peers (exiftool, exiv2) from GoogleTest suites.
#pragma once

#include <string>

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

}  // namespace kovra::test
