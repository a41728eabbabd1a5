// Addresses on 127.0.0.1 for the tests' own peers (network games, the debugger's client).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

inline int BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A port nothing listens on (the system picked it, and it was let go at once).
inline int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in any = Loopback(0);
    bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    const int port = BoundPort(fd);
    close(fd);
    return port;
}
