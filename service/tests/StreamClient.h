#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A client that sees an answer as it arrives: the time of every piece, and the moment the service
// closes. Raw sockets, so that a test can also hang up or send its head slowly.
class StreamClient {
  public:
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        Clock::time_point at;
        size_t bytes;
    };

    // receiveBuffer: SO_RCVBUF before connecting, for a client that lets the service's bytes pile up.
    explicit StreamClient(int port, int receiveBuffer = 0);
    ~StreamClient();
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    bool Connected() const { return socket_ >= 0; }
    int Socket() const { return socket_; }
    bool Send(std::string_view bytes);
    // Reads until the service closes, until it holds `until`, or the time is up. true if it closed.
    bool Read(std::chrono::milliseconds time, std::string_view until = {});
    void HangUp();

    const std::string& Received() const { return received_; }
    const std::vector<Arrival>& Arrivals() const { return arrivals_; }
    Clock::time_point SentAt() const { return sentAt_; }
    bool Closed() const { return closed_; }

  private:
    int socket_ = -1;
    std::string received_;
    std::vector<Arrival> arrivals_;
    Clock::time_point sentAt_{};
    bool closed_ = false;
};

// n code points of Mandarin sentences, no two alike; the same n gives the same text.
std::string ChineseText(size_t codePoints);
// Every byte but ASCII letters and digits as %XX, as the client sends it.
std::string EncodeLikeClient(std::string_view text);
// The head of a speech request as the client sends it: the URL once more as its Referer.
std::string SpeechRequestHead(std::string_view text, std::string_view host = "tts.morvast.example");
// The body of a chunked answer (raw: status line, headers and body); empty if it is not whole.
std::string ChunkedBody(const std::string& raw);
// Between the two markers, as the client cuts it; "" if either is missing.
std::string CutAddress(const std::string& page);
// The service's peak resident memory in KiB (VmHWM), or -1.
long PeakRssKib(int pid);
