// A message box as lagwell-cli writes it: one line on standard error.
#pragma once

#include <string>

namespace lagwell {

// "caption: text", each line break of the text ("\r\n", "\r" or "\n")
// folded to " | ".
std::string FoldBoxLine(const std::string& caption, const std::string& text);

}  // namespace lagwell
