// A loopback TCP port nobody listens on: one the system just gave a listener that is closed again.
#pragma once

#include "platform/TcpSocket.h"

namespace fyqtest {

// 0 when no listener could be opened.
inline int ClosedTcpPort() {
    plat::net::TcpListener listener;
    if (!listener.Listen(4)) return 0;
    return listener.Port();
}

}  // namespace fyqtest
