#pragma once

#include <chrono>
#include <string>
#include <string_view>

// One request over loopback from a chosen source address (127.0.0.2, say), so that a test can be
// several clients at once; the answer is read until the service closes.
struct Exchanged {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;  // de-chunked
    std::chrono::milliseconds took{0};
};
Exchanged Exchange(int port, std::string_view request, std::string_view from = "127.0.0.1",
                   std::chrono::seconds limit = std::chrono::seconds(60));

// A request as a client sends it, closing after the answer.
std::string PostRequest(std::string_view path, std::string_view body, std::string_view extraHeaders = {});
std::string GetRequest(std::string_view path, std::string_view extraHeaders = {});
// The program's speech request for this text, closed after its answer.
std::string SpeechGet(std::string_view text);

// A request left running: sent, its answer begun, then held open until the object goes.
class HeldRequest {
  public:
    HeldRequest(int port, std::string_view request, std::string_view from);
    ~HeldRequest();
    HeldRequest(const HeldRequest&) = delete;
    HeldRequest& operator=(const HeldRequest&) = delete;
    // The status line, once its head has arrived; "" otherwise.
    const std::string& StatusLine() const { return statusLine_; }

  private:
    int socket_ = -1;
    std::string statusLine_;
};
