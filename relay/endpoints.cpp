#include "relay/endpoints.h"

#include <arpa/inet.h>

namespace lagwell {

// inet_pton for AF_INET takes only the four decimal parts, whole; it reads
// up to the first zero byte, so a text with one inside is refused here.
bool ParseDottedIpv4(const std::string& text, in_addr& address) {
    if (text.find('\0') != std::string::npos) return false;
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace lagwell
