// Where START binds and connects: the values of the four boxes.
#pragma once

#include <string>

namespace lagwell {

struct RelayEndpoints {
    std::string localAddress;  // dotted IPv4, as typed
    int localPort = 0;         // 0..65535, else START fails at the bind step
    std::string remoteAddress;
    int remotePort = 0;  // 0..65535, else START fails at the connect step
};

}  // namespace lagwell
