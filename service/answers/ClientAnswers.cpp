/*
 * Answers operator pages, the OpenAI-style models and speech endpoints, and the home page with its
 * form. A speech answer first takes its places through `TakePlaces`: readiness, reserved storage,
 * a per-client share and a queue pass. `OrderFor` builds the job order, and `JobWatch::Start`
 * starts the job with the pass. The answer then streams while the job runs. The places live in the
 * coroutine's frame until the answer ends. An answer that stops because a write failed counts as a
 * client hang-up unless the service is stopping.
 */
#include "answers/ClientAnswers.h"

#include <chrono>
#include <memory>

#include "answers/HomePage.h"
#include "answers/JobWatch.h"
#include "answers/OpenAiSpeech.h"
#include "answers/PageReply.h"
#include "answers/Pages.h"
#include "answers/WavHeader.h"
#include "base/ClientAddress.h"
#include "base/Utf8.h"
#include "jobs/TextPieces.h"
#include "storage/AudioStore.h"

namespace asio = boost::asio;

namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kText = "text/plain; charset=utf-8";
constexpr std::chrono::milliseconds kFillerEvery{80};
// The engine and the folder are probed at most this often; a front asks every second or two.
constexpr std::chrono::milliseconds kReadinessCachedFor{2000};
// Room for the longest text's audio, about 32 MiB at the default limit, with a margin.
constexpr uint64_t kLeastFreeBytes = 64ull << 20;
// The most audio bytes read from the job for one write.
constexpr size_t kStreamBlock = 64 * 1024;
constexpr const char* kVoice = "cmn-latn-pinyin";
constexpr int kUsualRate = 175;

// Heads are made outside the coroutines: g++ 12 cannot build one that holds braced lists of
// string literals.
ReplyHead WholeHead(int status, std::string_view type, size_t length) {
    ReplyHead head{status, {{"Content-Type", std::string(type)}, {"Cache-Control", "no-store"}}, length};
    // Only 503 answers carry a retry hint.
    if (status == 503) head.headers.emplace_back("Retry-After", "5");
    return head;
}

ReplyHead StreamedHead(std::string_view type) {
    return {200, {{"Content-Type", std::string(type)}, {"Cache-Control", "no-store"}}, std::nullopt};
}

// g++ 12 mishandles temporaries that live across a suspension inside one co_await expression:
// every value awaited on is a named local here, and no co_return awaits.
asio::awaitable<void> SendWhole(Reply& reply, int status, std::string_view type, std::string body) {
    ReplyHead head = WholeHead(status, type, body.size());
    // If the head cannot be sent, the body is not tried.
    const bool begun = co_await reply.Begin(std::move(head));
    if (!begun) co_return;
    const bool written = co_await reply.Write(body);
    if (written) co_await reply.End();
}

asio::awaitable<void> SendError(Reply& reply, ApiError error) {
    std::string body = ApiErrorJson(error);
    co_await SendWhole(reply, error.status, kJson, std::move(body));
}

ApiError Busy(std::string message) {
    ApiError error;
    error.status = 503;
    error.type = "server_error";
    error.message = std::move(message);
    return error;
}

// The body could not be read: said in the endpoint's own shape.
ApiError BodyError(int refusal, size_t maxChars) {
    // 413 reuses the endpoint's size error. 411 and any other refusal, such as a late body, get
    // their own messages.
    if (refusal == 413) return BodyTooLargeError(maxChars);
    ApiError error;
    error.status = refusal;
    error.message = refusal == 411 ? "The request needs a Content-Length and an unchunked body."
                                   : "The request body did not arrive in time.";
    return error;
}

std::string HomeBodyError(int refusal) {
    // The same split as `BodyError`: 413, 411, then any other refusal.
    return refusal == 413 ? "文字太长。" : refusal == 411 ? "表单的发送方式有误。" : "表单没有及时送到。";
}

}  // namespace

ClientAnswers::ClientAnswers(const Options& options, Synthesizer& synthesizer, EncoderPool& encoders, JobGate& gate,
                             const std::atomic<bool>& stopping, asio::thread_pool& endedJobs,
                             std::optional<ApiKeys> apiKeys, SentenceCache* cache, StorageBudget& budget)
    : options_(options),
      synthesizer_(synthesizer),
      encoders_(encoders),
      gate_(gate),
      stopping_(stopping),
      endedJobs_(endedJobs),
      apiKeys_(std::move(apiKeys)),
      cache_(cache),
      budget_(budget),
      shares_(options.perClient),
      readiness_(Readiness::Probes{[this] { return SpeaksAWord(synthesizer_, kVoice); }, options.audioFolder,
                                   kLeastFreeBytes, [this] { return gate_.Full(); }},
                 kReadinessCachedFor) {
    // The gauges are functions, so each render reads the gate and the sweep count as they are
    // then.
    metrics_.gauges.jobsRunning = [this] { return gate_.Running(); };
    metrics_.gauges.jobsWaiting = [this] { return gate_.Waiting(); };
    metrics_.gauges.partialFilesSwept = [] { return PartialFilesSwept().load(); };
}

void ClientAnswers::AddTo(Routes& routes) {
    // Each handler captures `this`, so this object must outlive the routes it adds.
    const auto to = [this](asio::awaitable<void> (ClientAnswers::*answer)(Request&, Reply&)) {
        return [this, answer](Request& request, Reply& reply) { return (this->*answer)(request, reply); };
    };
    // The body limit applies only to the two POST routes.
    const size_t body = MostSpeechBodyBytes(options_.maxChars);
    routes.Add({"GET"}, "/healthz", to(&ClientAnswers::AnswerHealth));
    routes.Add({"GET"}, "/readyz", to(&ClientAnswers::AnswerReady));
    routes.Add({"GET"}, "/metrics", to(&ClientAnswers::AnswerMetrics));
    routes.Add({"GET"}, "/v1/models", to(&ClientAnswers::AnswerModels));
    routes.Add({"POST"}, "/v1/audio/speech", to(&ClientAnswers::AnswerOpenAiSpeech), body);
    routes.Add({"GET", "HEAD"}, "/", to(&ClientAnswers::AnswerHome));
    routes.Add({"POST"}, "/", to(&ClientAnswers::AnswerHomeForm), body);
}

std::variant<JobPlaces, std::string> ClientAnswers::TakePlaces(const Request& request, std::string_view text) {
    // Refused before any work, so that a front passes the request to another instance.
    const std::string cannot = readiness_.CannotSpeakBecause();
    // Readiness is checked first, since it takes nothing.
    if (!cannot.empty()) return "This instance cannot speak right now: " + cannot;
    // Text that is not valid UTF-8 counts as 0 code points when reserving room.
    auto room = budget_.Reserve(StorageBudget::ExpectedBytes(CountUtf8CodePoints(text).value_or(0)));
    if (!room) return std::string("The service has no room to store the audio now. Please try again later.");
    // A client address that does not parse counts as the default address, so such clients share
    // one count.
    const IpAddress peer = ParseIpAddress(request.client).value_or(IpAddress{});
    auto share = shares_.Take(ClientOf(peer, request.Header(kClientAddressHeader), options_.trustedFronts));
    // Places taken earlier in this call are destroyed on return when a later step refuses; they
    // are not handed on.
    if (!share)
        return "Too many texts of yours are being made or waiting (at most " + std::to_string(options_.perClient) +
               " at once). Please wait for one to finish.";
    auto pass = gate_.Enter();
    if (!pass)
        return std::string("The service is busy: every place in the queue is taken. Please try again in a moment.");
    return JobPlaces{std::move(*pass), std::move(*share), std::move(room)};
}

SpeechOrder ClientAnswers::OrderFor(std::string text, std::string voice, int wordsPerMinute, JobPlaces& places) {
    SpeechOrder order;
    // The pieces are cut before `text` is moved into the order below; in the other order they
    // would be cut from a moved-from string.
    order.pieces = CutIntoPieces(text);
    order.voice = std::move(voice);
    order.wordsPerMinute = wordsPerMinute;
    order.folder = options_.audioFolder;
    order.text = std::move(text);
    order.cache = cache_;
    // Only the room moves here; the pass stays in `places` for `JobWatch::Start`.
    order.room = std::move(places.room);
    order.metrics = &metrics_;
    return order;
}

bool ClientAnswers::HasSubtitles(const std::string& id) const {
    // Offered where the store writes them beside the audio.
    std::error_code error;
    // Both files must exist; a filesystem error reads as absent.
    return std::filesystem::exists(options_.audioFolder / (id + ".lrc"), error) &&
           std::filesystem::exists(options_.audioFolder / (id + ".srt"), error);
}

bool ClientAnswers::KeyAdmitted(const Request& request) const {
    // Without a key file every request is admitted.
    return !apiKeys_ || apiKeys_->Admits(request.Header("Authorization"));
}

bool ClientAnswers::ForOperators(const Request& request) const {
    const auto peer = ParseIpAddress(request.client);
    // An unparsable client address is never allowed.
    return peer && MayReadOperatorPages(*peer, options_.trustedFronts);
}

asio::awaitable<void> ClientAnswers::AnswerHealth(Request& request, Reply& reply) {
    const bool allowed = ForOperators(request);
    if (allowed) {
        co_await SendWhole(reply, 200, kText, "alive\n");
    } else {
        // Others get the same 404 as an unknown path.
        co_await SendPage(reply, 404, DefaultMessage(404));
    }
}

asio::awaitable<void> ClientAnswers::AnswerReady(Request& request, Reply& reply) {
    const bool allowed = ForOperators(request);
    if (!allowed) {
        co_await SendPage(reply, 404, DefaultMessage(404));
        co_return;
    }
    const std::string why = readiness_.NotReadyBecause();
    std::string body = why.empty() ? "ready\n" : "not ready: " + why + "\n";
    // Not ready answers 503 with the reason.
    co_await SendWhole(reply, why.empty() ? 200 : 503, kText, std::move(body));
}

asio::awaitable<void> ClientAnswers::AnswerMetrics(Request& request, Reply& reply) {
    const bool allowed = ForOperators(request);
    if (!allowed) {
        co_await SendPage(reply, 404, DefaultMessage(404));
        co_return;
    }
    std::string body = metrics_.Render();
    co_await SendWhole(reply, 200, kMetricsContentType, std::move(body));
}

asio::awaitable<void> ClientAnswers::AnswerModels(Request& request, Reply& reply) {
    if (!KeyAdmitted(request)) {
        co_await SendError(reply, WrongKeyError());
        co_return;
    }
    std::string body = ModelsJson();
    co_await SendWhole(reply, 200, kJson, std::move(body));
}

asio::awaitable<void> ClientAnswers::AnswerOpenAiSpeech(Request& request, Reply& reply) {
    std::optional<ApiError> refusal;
    if (!KeyAdmitted(request)) {
        refusal = WrongKeyError();
    } else if (request.bodyRefusal != 0) {
        refusal = BodyError(request.bodyRefusal, options_.maxChars);
    }
    // The key is checked before the body refusal, so a wrong key is reported even for an oversized
    // body. Either refusal skips parsing.
    auto parsed = refusal ? std::variant<OpenAiSpeechRequest, ApiError>(*refusal)
                          : ParseOpenAiSpeech(request.body, options_.maxChars);
    if (const auto* error = std::get_if<ApiError>(&parsed)) {
        co_await SendError(reply, *error);
        co_return;
    }
    OpenAiSpeechRequest& speech = std::get<OpenAiSpeechRequest>(parsed);
    auto places = TakePlaces(request, speech.text);
    if (const auto* refused = std::get_if<std::string>(&places)) {
        co_await SendError(reply, Busy(*refused));
        co_return;
    }
    JobPlaces& taken = std::get<JobPlaces>(places);  // held until the answer ends

    const bool wav = speech.format == AudioFormat::Wav;
    SpeechOrder order = OrderFor(speech.text, speech.voice, speech.wordsPerMinute, taken);
    order.pcm = wav;
    order.tagged = false;
    const std::unique_ptr<JobWatch> watch = co_await JobWatch::Start(std::move(order), synthesizer_, encoders_,
                                                                     std::move(taken.pass), stopping_, endedJobs_);

    // The audio goes out as it is appended, in the text's order. A failure after the start can only
    // cut the answer short: the client sees the stream end without its last chunk.
    ReplyHead head = StreamedHead(AudioContentType(speech.format));
    bool sent = co_await reply.Begin(std::move(head));
    if (sent && wav) {
        // WAV output starts with a header built from the synthesizer's sample rate, before any
        // samples.
        const std::string header = StreamedWavHeader(static_cast<uint32_t>(synthesizer_.SampleRate()));
        sent = co_await reply.Write(header);
    }
    size_t offset = 0;
    while (sent) {
        // Reads at most 64 KiB of audio appended past `offset`. When nothing is new, it waits up
        // to 80 ms and reads again, so bytes appended just before Done are still sent. Done with
        // nothing left ends the reply. Failed ends without `End`, leaving the stream short.
        // Working loops.
        std::string bytes = watch->Job().ReadAppended(offset, kStreamBlock);
        if (bytes.empty()) {
            const SpeechJob::State state = co_await watch->Wait(kFillerEvery);
            bytes = watch->Job().ReadAppended(offset, kStreamBlock);
            if (bytes.empty() && state == SpeechJob::State::Done) {
                co_await reply.End();
                co_return;
            }
            if (bytes.empty() && state == SpeechJob::State::Failed) co_return;
            if (bytes.empty()) continue;
        }
        offset += bytes.size();
        sent = co_await reply.Write(bytes);
    }
    // Reached only after a write failed.
    if (!stopping_) ++metrics_.clientHangUps;
}

asio::awaitable<void> ClientAnswers::AnswerHome(Request&, Reply& reply) {
    std::string page = HomePage();
    co_await SendWhole(reply, 200, kHtml, std::move(page));
}

asio::awaitable<void> ClientAnswers::AnswerHomeForm(Request& request, Reply& reply) {
    int refusal = request.bodyRefusal;
    std::string text, message;
    if (refusal != 0) {
        message = HomeBodyError(refusal);
    } else {
        auto parsed = ParseHomeForm(request.body, options_.maxChars);
        if (const auto* error = std::get_if<HomeFormError>(&parsed)) {
            refusal = 400;
            message = error->message;
        } else {
            text = std::move(std::get<std::string>(parsed));
        }
    }
    // A form error skips `TakePlaces`. The empty string sends both cases through one refusal
    // branch.
    auto places = refusal != 0 ? std::variant<JobPlaces, std::string>(std::string()) : TakePlaces(request, text);
    if (const auto* refused = std::get_if<std::string>(&places)) {
        // A refusal still 0 here came from `TakePlaces`: it becomes 503, with the reason appended.
        if (refusal == 0) {
            refusal = 503;
            message = "现在无法生成，请稍后再试。" + *refused;
        }
        // The page is rebuilt with the submitted text, so the user keeps it.
        std::string page = HomePageWith(text, MessageResult(message));
        co_await SendWhole(reply, refusal, kHtml, std::move(page));
        co_return;
    }
    JobPlaces& taken = std::get<JobPlaces>(places);  // held until the answer ends

    SpeechOrder order = OrderFor(text, kVoice, kUsualRate, taken);
    const std::unique_ptr<JobWatch> watch = co_await JobWatch::Start(std::move(order), synthesizer_, encoders_,
                                                                     std::move(taken.pass), stopping_, endedJobs_);
    // As the program's page: the start at once, filler while the audio is made, the result last.
    ReplyHead head = StreamedHead(kHtml);
    bool sent = co_await reply.Begin(std::move(head));
    if (sent) {
        const std::string start = HomePageStart(text);
        sent = co_await reply.Write(start);
    }
    // Built once and reused for every wait.
    const std::string filler = PageFiller();
    while (sent) {
        // Each wait lasts at most 80 ms. While the job works, filler goes out. Done or Failed
        // writes the closing part and ends.
        const SpeechJob::State state = co_await watch->Wait(kFillerEvery);
        if (state == SpeechJob::State::Working) {
            sent = co_await reply.Write(filler);
            continue;
        }
        // Subtitle links are offered only when both time files exist.
        const std::string end = HomePageEnd(state == SpeechJob::State::Done
                                                ? AudioResult(watch->Job().Id(), HasSubtitles(watch->Job().Id()))
                                                : MessageResult("语音生成失败：" + watch->Job().Failure()));
        sent = co_await reply.Write(end);
        if (sent) {
            co_await reply.End();
            co_return;
        }
    }
    // Reached only after a write failed.
    if (!stopping_) ++metrics_.clientHangUps;
}
