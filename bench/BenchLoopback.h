#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>

// A socket of the given type (SOCK_STREAM, SOCK_DGRAM) bound to 127.0.0.1 on a port the system
// picks, which comes back in Port: the peer end of a benchmark. A benchmark without its peer
// measures nothing, so a failure ends the program.
inline int LoopbackSocket(int Type, quint16 &Port)
{
    const int Socket = ::socket(AF_INET, Type | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (Socket < 0 || ::bind(Socket, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0) {
        std::perror("bind");
        std::exit(2);
    }
    socklen_t Length = sizeof Address;
    ::getsockname(Socket, reinterpret_cast<sockaddr *>(&Address), &Length);
    Port = ntohs(Address.sin_port);
    return Socket;
}
