// A program that ends its request with a half-close: connects to HOST:PORT, sends TEXT, shuts its sending
// side and prints everything the peer sends until the peer closes. Exit code 1 when it cannot connect.
// Usage: half_close_client HOST PORT TEXT
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(std::atoi(argv[2])));
    if (::inet_pton(AF_INET, argv[1], &address.sin_addr) != 1)
        return 2;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 1;
    const size_t length = std::strlen(argv[3]);
    if (::send(fd, argv[3], length, MSG_NOSIGNAL) != ssize_t(length) || ::shutdown(fd, SHUT_WR) != 0)
        return 1;
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        std::fwrite(buffer, 1, size_t(got), stdout);
    ::close(fd);
    return got == 0 ? 0 : 1;
}
