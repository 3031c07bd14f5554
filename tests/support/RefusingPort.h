#pragma once

#include <QString>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port held bound and never listening: a connection to it is refused, and while it is held no
// server can take it. A stopped demo server's port is no such place: the demo server binds with SO_REUSEPORT,
// so another test program's server may take the freed port at once and answer.
class RefusingPort
{
public:
    RefusingPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&at), length) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&at), &length) == 0)
            m_port = ntohs(at.sin_port);
    }
    ~RefusingPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    // 0 when no port could be held.
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};
