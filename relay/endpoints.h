// Where START binds and connects: the values of the four boxes.
#pragma once

#include <string>

struct RelayEndpoints {
    std::string localAddress;  // dotted IPv4, as typed
    int localPort = 0;         // as typed; only the low 16 bits reach the address
    std::string remoteAddress;
    int remotePort = 0;
};
