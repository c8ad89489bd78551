/*
 * Builds the line in one pass, copying other characters unchanged.
 */
#include "present/box_line.h"

namespace lagwell {

std::string FoldBoxLine(const std::string& caption, const std::string& text) {
    std::string line = caption + ": ";
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Skips the second half of a "\r\n" pair: "a\r\nb" becomes "a | b", not two
            // separators.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += " | ";
        } else {
            line += text[i];
        }
    }
    return line;
}

}  // namespace lagwell
