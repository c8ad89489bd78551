// Where START binds and connects: the values of the four boxes, and the one
// rule for what text is an address, shared by START and lagwell-cli's
// --local and --remote.
#pragma once

#include <netinet/in.h>

#include <string>

namespace lagwell {

struct RelayEndpoints {
    std::string localAddress;  // dotted IPv4 (ParseDottedIpv4), as typed
    int localPort = 0;         // 0..65535, else START fails at the bind step
    std::string remoteAddress;
    int remotePort = 0;  // 0..65535, else START fails at the connect step
};

// True, with the address in network order, when text is exactly four
// decimal parts 0..255 joined by dots and nothing else: no blank or other
// byte before or after ("127.0.0.1 junk", "127.0.0.1\t"), no zero byte
// inside, no leading zero ("127.0.0.010"), none of the shortened, octal,
// hex or one-number forms inet_aton reads ("127.1", "0x7f.1", "2130706433",
// "017700000001"). Each of those would be some address nobody typed.
bool ParseDottedIpv4(const std::string& text, in_addr& address);

}  // namespace lagwell
