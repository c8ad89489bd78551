// The message boxes the window would show, as lagwell-cli writes them: one
// line each on standard error.
#pragma once

#include <string>

// The caption of a box that names none: the application's name, as the
// window's title shows it.
inline constexpr const char* kApplicationCaption = "Lagwell";

// "caption: text", each line break of the text ("\r\n", "\r" or "\n")
// folded to " | ".
std::string FoldBoxLine(const std::string& caption, const std::string& text);
