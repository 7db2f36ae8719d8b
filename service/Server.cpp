#include "Server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <variant>

#include "AudioStore.h"
#include "Pages.h"
#include "SpeechJob.h"
#include "SpeechRequest.h"
#include "TextPieces.h"
#include "Utf8.h"

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

void Refuse(httplib::Response& response, int status, std::string_view message) {
    response.status = status;
    response.set_content(ErrorPage(status, message), kHtml);
}

std::string_view DefaultMessage(int status) {
    switch (status) {
        case 400: return "The request could not be understood.";
        case 404: return "There is nothing at this address.";
        case 405: return "This service only answers GET.";
        case 414: return "The request is too long; the text must be shorter.";
        case 503: return "The service is busy; please try again in a moment.";
        case 500: return "The speech could not be made; please try again.";
        default: return "The request could not be served.";
    }
}

std::string_view QueryOf(const std::string& target) {
    const size_t question = target.find('?');
    return question == std::string::npos ? std::string_view{} : std::string_view(target).substr(question + 1);
}

size_t Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Filler goes out more often than every 100 ms, so that a client reading in blocks of 2048 bytes
// gets a block at least that often even with some delay on the way.
constexpr std::chrono::milliseconds kFillerEvery{80};

// The state of one streamed answer, shared by the calls that write it.
struct StreamedAnswer {
    std::unique_ptr<SpeechJob> job;  // its end (the answer is over or abandoned) ends the job
    std::string host;                // the Host header, already found usable
    bool started = false;
};

bool Send(httplib::DataSink& sink, const std::string& bytes) { return sink.write(bytes.data(), bytes.size()); }

// An open audio file, closed when the last part of its answer has been sent.
struct OpenFile {
    explicit OpenFile(int fd) : fd(fd) {}
    ~OpenFile() { close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    const int fd;
};

}  // namespace

SpeechServer::SpeechServer(const Options& options, Synthesizer& synthesizer)
    : options_(options),
      synthesizer_(synthesizer),
      cache_(options.cacheMib > 0
                 ? std::make_unique<SentenceCache>(options.audioFolder / "cache", options.cacheMib << 20, counters_)
                 : nullptr),
      budget_(std::make_unique<StorageBudget>(options.audioFolder, options.maxAudioMib << 20, options.minFreeMib << 20,
                                              cache_.get(), counters_)),
      encoders_(Cores()),
      gate_(options.jobs == 0 ? Cores() : options.jobs, options.queue),
      http_(LimitsFor(options.maxChars),
            "The request is too long: a text may have at most " + std::to_string(options.maxChars) + " characters.") {
    // The library's default adds SO_REUSEPORT, which lets a second service bind the same port and
    // silently take half the requests; REUSEADDR alone still allows a quick restart.
    http_.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http_.Get("/bin/makeColorPlusGuest.jsp", [this](const httplib::Request& request, httplib::Response& response) {
        AnswerSpeech(request, response);
    });
    http_.Get(R"(/audio/([0-9a-f]{32})\.mp3)",
              [this](const httplib::Request& request, httplib::Response& response) { AnswerAudio(request, response); });
    http_.Get(R"(/audio/([0-9a-f]{32})\.(lrc|srt))",
              [this](const httplib::Request& request, httplib::Response& response) { AnswerTimes(request, response); });
    http_.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "GET" || request.method == "HEAD") return httplib::Server::HandlerResponse::Unhandled;
        response.set_header("Allow", "GET, HEAD");
        Refuse(response, 405, DefaultMessage(405));
        return httplib::Server::HandlerResponse::Handled;
    });
    // Every failure, ours or the HTTP layer's (unknown path, bad request line), gets a readable page.
    http_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            response.set_content(ErrorPage(response.status, DefaultMessage(response.status)), kHtml);
            return httplib::Server::HandlerResponse::Handled;
        }));
    http_.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        Refuse(response, 500, DefaultMessage(500));
    });
    // The path only: the text in the query is the user's and stays out of the log.
    http_.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
    });
}

int SpeechServer::Bind() {
    if (options_.port == 0) {
        port_ = http_.bind_to_any_port(options_.listen);
    } else {
        port_ = http_.bind_to_port(options_.listen, options_.port) ? options_.port : -1;
    }
    if (port_ >= 0 && !http_.WidenBacklog()) port_ = -1;
    return port_;
}

bool SpeechServer::Serve() {
    sweeper_ = std::make_unique<AudioSweeper>(options_.audioFolder, options_.maxAge);
    const bool served = http_.listen_after_bind();
    sweeper_.reset();
    return served;
}

void SpeechServer::Stop() {
    stopping_ = true;
    http_.Stopping();
    http_.stop();
}

void SpeechServer::AnswerSpeech(const httplib::Request& request, httplib::Response& response) {
    auto parsed = ParseSpeechRequest(QueryOf(request.target), options_.maxChars);
    if (const auto* error = std::get_if<RequestError>(&parsed)) return Refuse(response, 400, error->message);
    const SpeechRequest& speech = std::get<SpeechRequest>(parsed);

    // The id is claimed only when the job runs; any id shows whether the Host makes an address.
    const std::string host = request.get_header_value("Host");
    const int addressPort = options_.publicPort != 0 ? options_.publicPort : port_;
    if (!AudioAddress(host, addressPort, NewAudioId()))
        return Refuse(response, 400, "The request has no usable Host header.");

    // Refused at once, before any place in the queue is taken, when the audio would not fit.
    auto room = budget_->Reserve(StorageBudget::ExpectedBytes(CountUtf8CodePoints(speech.text).value_or(0)));
    if (!room) {
        response.set_header("Retry-After", "30");
        return Refuse(response, 503, "The service has no room to store the audio now. Please try again later.");
    }

    auto pass = gate_.Enter();
    if (!pass) {
        response.set_header("Retry-After", "5");
        return Refuse(response, 503,
                      "The service is busy: every place in the queue is taken. Please try again in a moment.");
    }

    // From here on the answer is streamed: its start at once, filler while the audio is made, and
    // the player element only once the audio is whole.
    auto answer = std::make_shared<StreamedAnswer>();
    answer->host = host;
    answer->job =
        std::make_unique<SpeechJob>(SpeechJobSpec{CutIntoPieces(speech.text), speech.voice, speech.wordsPerMinute,
                                                  options_.audioFolder, speech.text, cache_.get(), std::move(room)},
                                    synthesizer_, encoders_, std::move(*pass), stopping_);
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(kHtml, [answer, port = addressPort](size_t, httplib::DataSink& sink) {
        if (!answer->started) {
            answer->started = true;
            return Send(sink, PageStart());
        }
        switch (answer->job->WaitFor(kFillerEvery)) {
            case SpeechJob::State::Working: return Send(sink, PageFiller());
            case SpeechJob::State::Done:
                if (!Send(sink, PlayerEnd(AudioAddress(answer->host, port, answer->job->Id()).value_or(""))))
                    return false;
                break;
            case SpeechJob::State::Failed:
                if (!Send(sink, FailureEnd(answer->job->Failure()))) return false;
                break;
        }
        sink.done();
        return true;
    });
}

void SpeechServer::AnswerAudio(const httplib::Request& request, httplib::Response& response) {
    // Sent from the file piece by piece: a long text's audio is tens of megabytes.
    const std::string id = request.matches[1].str();
    const int fd = IsAudioId(id) ? open(AudioPath(options_.audioFolder, id).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) close(fd);
        return Refuse(response, 404, "This audio does not exist or has expired.");
    }
    auto file = std::make_shared<OpenFile>(fd);
    response.set_header("Cache-Control", "no-store");
    response.set_content_provider(
        static_cast<size_t>(info.st_size), "audio/mpeg", [file](size_t offset, size_t length, httplib::DataSink& sink) {
            char buffer[65536];
            const ssize_t got = pread(file->fd, buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
            return got > 0 && sink.write(buffer, static_cast<size_t>(got));
        });
}

void SpeechServer::AnswerTimes(const httplib::Request& request, httplib::Response& response) {
    const std::string id = request.matches[1].str();
    const bool lrc = request.matches[2].str() == "lrc";
    const auto path = lrc ? LrcPath(options_.audioFolder, id) : SrtPath(options_.audioFolder, id);
    std::ifstream in(path, std::ios::binary);
    std::string times{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) return Refuse(response, 404, "These times do not exist or have expired.");
    response.set_header("Cache-Control", "no-store");
    response.set_content(std::move(times), lrc ? "text/plain; charset=utf-8" : "application/x-subrip; charset=utf-8");
}
