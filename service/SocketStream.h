#pragma once

#include <httplib.h>

#include <string>

// The library's view of one connection whose head we have read already: those bytes are read
// again first, then the socket. Reads and writes wait at most the given times.
class SocketStream : public httplib::Stream {
  public:
    SocketStream(int socket, std::string readFirst, int readTimeoutMs, int writeTimeoutMs)
        : socket_(socket),
          pending_(std::move(readFirst)),
          readTimeoutMs_(readTimeoutMs),
          writeTimeoutMs_(writeTimeoutMs) {}

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

  private:
    const int socket_;
    std::string pending_;
    size_t read_ = 0;
    const int readTimeoutMs_;
    const int writeTimeoutMs_;
};
