// Lets closesocket end a read notification without the socket code
// depending on the window framework. Set by the window framework.
#pragma once
#include "platform/winsock.h"
extern void (*g_pfnEndReadNotification)(SOCKET s);
