#include "ClientAnswers.h"

#include <chrono>

#include "AudioStore.h"
#include "HomePage.h"
#include "OpenAiSpeech.h"
#include "Pages.h"
#include "SpeechJob.h"
#include "TextPieces.h"
#include "WavHeader.h"

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";
constexpr std::chrono::milliseconds kFillerEvery{80};
// The engine and the folder are probed at most this often; a front asks every second or two.
constexpr std::chrono::milliseconds kReadinessCachedFor{2000};
// Room for the longest text's audio, about 32 MiB at the default limit, with a margin.
constexpr uint64_t kLeastFreeBytes = 64ull << 20;
constexpr size_t kStreamBlock = 64 * 1024;

void SendJson(httplib::Response& response, const ApiError& error) {
    response.status = error.status;
    if (error.status == 503) response.set_header("Retry-After", "5");
    response.set_content(ApiErrorJson(error), kJson);
}

ApiError Busy(std::string message) {
    ApiError error;
    error.status = 503;
    error.type = "server_error";
    error.message = std::move(message);
    return error;
}

// A copy: the library hands out header values by value.
std::optional<std::string> Header(const httplib::Request& request, const char* name) {
    if (!request.has_header(name)) return std::nullopt;
    return request.get_header_value(name);
}

// One streamed answer's state, shared by the calls that write it; its end ends the job.
struct Streamed {
    std::unique_ptr<SpeechJob> job;
    std::optional<ClientShares::Share> share;
    Metrics* metrics = nullptr;
    std::string first;  // sent before anything else
    size_t offset = 0;  // of the audio sent so far
    bool hungUp = false;

    bool Send(httplib::DataSink& sink, const std::string& bytes) {
        if (sink.write(bytes.data(), bytes.size())) return true;
        if (!hungUp) ++metrics->clientHangUps;
        hungUp = true;
        return false;
    }
};

}  // namespace

IpAddress PeerOf(const httplib::Request& request) { return ParseIpAddress(request.remote_addr).value_or(IpAddress{}); }

ClientAnswers::ClientAnswers(const Options& options, Synthesizer& synthesizer, EncoderPool& encoders, JobGate& gate,
                             const std::atomic<bool>& stopping, std::optional<ApiKeys> apiKeys)
    : options_(options),
      synthesizer_(synthesizer),
      encoders_(encoders),
      gate_(gate),
      stopping_(stopping),
      apiKeys_(std::move(apiKeys)),
      shares_(options.perClient),
      readiness_(Readiness::Probes{[this] { return SpeaksAWord(synthesizer_, "cmn-latn-pinyin"); }, options.audioFolder,
                                   kLeastFreeBytes, [this] { return gate_.Full(); }},
                 kReadinessCachedFor) {
    metrics_.gauges.jobsRunning = [this] { return gate_.Running(); };
    metrics_.gauges.jobsWaiting = [this] { return gate_.Waiting(); };
    metrics_.gauges.partialFilesSwept = [] { return PartialFilesSwept().load(); };
}

void ClientAnswers::Register(httplib::Server& server) {
    // Each handler as the library's plain handler type; a bind expression would match its
    // reader-taking overloads too.
    const auto to = [this](void (ClientAnswers::*answer)(const httplib::Request&, httplib::Response&)) {
        return httplib::Server::Handler([this, answer](const httplib::Request& request, httplib::Response& response) {
            (this->*answer)(request, response);
        });
    };
    server.Get("/healthz", to(&ClientAnswers::AnswerHealth));
    server.Get("/readyz", to(&ClientAnswers::AnswerReady));
    server.Get("/metrics", to(&ClientAnswers::AnswerMetrics));
    server.Get("/v1/models", to(&ClientAnswers::AnswerModels));
    server.Post("/v1/audio/speech", to(&ClientAnswers::AnswerOpenAiSpeech));
    server.Get("/", to(&ClientAnswers::AnswerHome));
    server.Post("/", to(&ClientAnswers::AnswerHomeForm));
    server.set_payload_max_length(MostSpeechBodyBytes(options_.maxChars));
}

std::variant<JobPlaces, std::string> ClientAnswers::TakePlaces(const httplib::Request& request) {
    // Not ready: refused before any work, so that a front passes the request to another instance.
    const std::string cannot = readiness_.CannotSpeakBecause();
    if (!cannot.empty()) return "This instance cannot speak right now: " + cannot;
    const IpAddress client =
        ClientOf(PeerOf(request), Header(request, kClientAddressHeader.data()), options_.trustedFronts);
    auto share = shares_.Take(client);
    if (!share)
        return "Too many texts of yours are being made or waiting (at most " + std::to_string(options_.perClient) +
               " at once). Please wait for one to finish.";
    auto pass = gate_.Enter();
    if (!pass)
        return std::string("The service is busy: every place in the queue is taken. Please try again in a moment.");
    return JobPlaces{std::move(*pass), std::move(*share)};
}

bool ClientAnswers::KeyAdmitted(const httplib::Request& request) const {
    if (!apiKeys_) return true;
    const auto authorization = Header(request, "Authorization");
    return apiKeys_->Admits(authorization ? std::optional<std::string_view>(*authorization) : std::nullopt);
}

bool ClientAnswers::ForOperators(const httplib::Request& request, httplib::Response& response) {
    if (MayReadOperatorPages(PeerOf(request), options_.trustedFronts)) return true;
    response.status = 404;
    response.set_content(ErrorPage(404, "There is nothing at this address."), kHtml);
    return false;
}

void ClientAnswers::AnswerHealth(const httplib::Request& request, httplib::Response& response) {
    if (!ForOperators(request, response)) return;
    response.set_header("Cache-Control", "no-store");
    response.set_content("alive\n", "text/plain; charset=utf-8");
}

void ClientAnswers::AnswerReady(const httplib::Request& request, httplib::Response& response) {
    if (!ForOperators(request, response)) return;
    const std::string why = readiness_.NotReadyBecause();
    response.set_header("Cache-Control", "no-store");
    if (why.empty()) return response.set_content("ready\n", "text/plain; charset=utf-8");
    response.status = 503;
    response.set_content("not ready: " + why + "\n", "text/plain; charset=utf-8");
}

void ClientAnswers::AnswerMetrics(const httplib::Request& request, httplib::Response& response) {
    if (!ForOperators(request, response)) return;
    response.set_header("Cache-Control", "no-store");
    response.set_content(metrics_.Render(), kMetricsContentType);
}

void ClientAnswers::AnswerModels(const httplib::Request& request, httplib::Response& response) {
    if (!KeyAdmitted(request)) return SendJson(response, WrongKeyError());
    response.set_content(ModelsJson(), kJson);
}

void ClientAnswers::AnswerOpenAiSpeech(const httplib::Request& request, httplib::Response& response) {
    if (!KeyAdmitted(request)) return SendJson(response, WrongKeyError());
    auto parsed = ParseOpenAiSpeech(request.body, options_.maxChars);
    if (const auto* error = std::get_if<ApiError>(&parsed)) return SendJson(response, *error);
    const OpenAiSpeechRequest& speech = std::get<OpenAiSpeechRequest>(parsed);
    auto places = TakePlaces(request);
    if (const auto* refused = std::get_if<std::string>(&places)) return SendJson(response, Busy(*refused));
    JobPlaces& taken = std::get<JobPlaces>(places);

    auto answer = std::make_shared<Streamed>();
    answer->metrics = &metrics_;
    if (taken.share) answer->share.emplace(std::move(*taken.share));
    const bool wav = speech.format == AudioFormat::Wav;
    if (wav) answer->first = StreamedWavHeader(static_cast<uint32_t>(synthesizer_.SampleRate()));
    SpeechJobSpec order{SplitIntoPieces(speech.text), speech.voice, speech.wordsPerMinute, options_.audioFolder};
    order.pcm = wav;
    order.metrics = &metrics_;
    answer->job =
        std::make_unique<SpeechJob>(std::move(order), synthesizer_, encoders_, std::move(taken.pass), stopping_);
    response.set_header("Cache-Control", "no-store");
    // The audio goes out as it is appended, in the text's order. A failure after the start can only
    // cut the answer short: the client sees the stream end without its last chunk.
    response.set_chunked_content_provider(AudioContentType(speech.format), [answer](size_t, httplib::DataSink& sink) {
        if (!answer->first.empty()) {
            const std::string first = std::move(answer->first);
            answer->first.clear();
            return answer->Send(sink, first);
        }
        std::string bytes = answer->job->ReadAppended(answer->offset, kStreamBlock);
        if (bytes.empty()) {
            const SpeechJob::State state = answer->job->WaitFor(kFillerEvery);
            if (state == SpeechJob::State::Failed) return false;
            bytes = answer->job->ReadAppended(answer->offset, kStreamBlock);
            if (bytes.empty()) {
                if (state == SpeechJob::State::Done) sink.done();
                return true;
            }
        }
        answer->offset += bytes.size();
        return answer->Send(sink, bytes);
    });
}

void ClientAnswers::AnswerHome(const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(HomePage(), kHtml);
}

void ClientAnswers::AnswerHomeForm(const httplib::Request& request, httplib::Response& response) {
    auto parsed = ParseHomeForm(request.body, options_.maxChars);
    if (const auto* error = std::get_if<HomeFormError>(&parsed)) {
        response.status = 400;
        return response.set_content(HomePageWith("", MessageResult(error->message)), kHtml);
    }
    const std::string& text = std::get<std::string>(parsed);
    auto places = TakePlaces(request);
    if (const auto* refused = std::get_if<std::string>(&places)) {
        response.status = 503;
        response.set_header("Retry-After", "5");
        return response.set_content(HomePageWith(text, MessageResult("现在无法生成，请稍后再试。" + *refused)), kHtml);
    }
    JobPlaces& taken = std::get<JobPlaces>(places);
    auto answer = std::make_shared<Streamed>();
    answer->metrics = &metrics_;
    if (taken.share) answer->share.emplace(std::move(*taken.share));
    answer->first = HomePageStart(text);
    SpeechJobSpec order{SplitIntoPieces(text), "cmn-latn-pinyin", 175, options_.audioFolder};
    order.metrics = &metrics_;
    answer->job =
        std::make_unique<SpeechJob>(std::move(order), synthesizer_, encoders_, std::move(taken.pass), stopping_);
    response.set_header("Cache-Control", "no-store");
    // As the program's page: the start at once, filler while the audio is made, the result last.
    response.set_chunked_content_provider(kHtml, [answer](size_t, httplib::DataSink& sink) {
        if (!answer->first.empty()) {
            const std::string first = std::move(answer->first);
            answer->first.clear();
            return answer->Send(sink, first);
        }
        switch (answer->job->WaitFor(kFillerEvery)) {
            case SpeechJob::State::Working: return answer->Send(sink, PageFiller());
            case SpeechJob::State::Done:
                if (!answer->Send(sink, HomePageEnd(AudioResult(answer->job->Id(), false)))) return false;
                break;
            case SpeechJob::State::Failed:
                if (!answer->Send(sink, HomePageEnd(MessageResult("语音生成失败：" + answer->job->Failure()))))
                    return false;
                break;
        }
        sink.done();
        return true;
    });
}
