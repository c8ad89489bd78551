// Defaults of a settings section that has no stored value.
#pragma once

#include "platform/win_types.h"

// A private-range address, so a fresh set-up never points at a real host by
// accident; the user types the real addresses before pressing START.
constexpr LPCWSTR kDefaultAddress = L"192.168.0.100";
constexpr int kDefaultLocalPort = 12345;
constexpr int kDefaultRemotePort = 20000;
