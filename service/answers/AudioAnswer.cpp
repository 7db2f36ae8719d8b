#include "answers/AudioAnswer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "answers/ByteRange.h"
#include "answers/PageReply.h"
#include "storage/AudioStore.h"

namespace {

class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return fd_; }

  private:
    const int fd_;
};

// An HTTP date, written without the C library's locale.
std::string HttpDate(time_t when) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm utc{};
    gmtime_r(&when, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// Strong: a file of the same id is never rewritten, so its size and time name its bytes.
std::string EntityTag(const struct stat& info) {
    char text[64];
    std::snprintf(text, sizeof text, "\"%llx-%llx\"", static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ULL +
                      static_cast<unsigned long long>(info.st_mtim.tv_nsec));
    return text;
}

// What the answer needs of the file, read at opening: a later change does not mix two versions.
struct AudioFile {
    std::unique_ptr<OpenFile> file;
    uint64_t size = 0;
    std::string tag;
    std::string modified;
};

std::optional<AudioFile> OpenAudio(const std::filesystem::path& folder, std::string_view id) {
    auto file = std::make_unique<OpenFile>(open(AudioPath(folder, id).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file->Fd() < 0 || fstat(file->Fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return AudioFile{std::move(file), static_cast<uint64_t>(info.st_size), EntityTag(info),
                     HttpDate(info.st_mtim.tv_sec)};
}

// g++ 12 cannot build a coroutine that holds braced lists of string literals: made out here.
ReplyHead AudioHead(const AudioFile& audio) {
    return {200,
            {{"Content-Type", "audio/mpeg"},
             {"Accept-Ranges", "bytes"},
             {"ETag", audio.tag},
             {"Last-Modified", audio.modified},
             {"Cache-Control", "no-store"}},
            std::nullopt};
}

}  // namespace

boost::asio::awaitable<void> AnswerAudio(const std::filesystem::path& folder, Request& request, Reply& reply) {
    if (!IsAudioId(request.wildcard)) {
        co_await SendPage(reply, 404, DefaultMessage(404));
        co_return;
    }
    const std::optional<AudioFile> audio = OpenAudio(folder, request.wildcard);
    if (!audio) {
        co_await SendPage(reply, 404, "This audio does not exist or has expired.");
        co_return;
    }
    const uint64_t size = audio->size;
    const std::string& tag = audio->tag;
    const std::string& modified = audio->modified;

    // A range is only taken while the file is still the one the client began with.
    std::optional<std::string_view> range = request.Header("Range");
    if (const auto ifRange = request.Header("If-Range"); ifRange && *ifRange != tag && *ifRange != modified) {
        range.reset();
    }
    const ByteRange chosen = ChooseRange(range, size);
    const std::string total = std::to_string(size);
    if (chosen.kind == ByteRange::Kind::Unsatisfiable) {
        co_await SendPage(reply, 416, "The range asked for lies outside the audio.",
                          OneHeader("Content-Range", "bytes */" + total));
        co_return;
    }
    uint64_t offset = 0, length = size;
    ReplyHead head = AudioHead(*audio);
    if (chosen.kind == ByteRange::Kind::Part) {
        head.status = 206;
        offset = chosen.first;
        length = chosen.last - chosen.first + 1;
        head.headers.emplace_back(
            "Content-Range", "bytes " + std::to_string(chosen.first) + "-" + std::to_string(chosen.last) + "/" + total);
    }
    head.length = length;
    if (!co_await reply.Begin(std::move(head))) co_return;
    if (request.method == "HEAD") length = 0;
    // From the file piece by piece: a long text's audio is tens of megabytes.
    std::string buffer(65536, '\0');
    while (length > 0) {
        const ssize_t got = pread(audio->file->Fd(), buffer.data(), std::min<uint64_t>(length, buffer.size()),
                                  static_cast<off_t>(offset));
        if (got <= 0) co_return;  // the file shrank: the connection ends short, which the client sees
        if (!co_await reply.Write(std::string_view(buffer.data(), static_cast<size_t>(got)))) co_return;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<uint64_t>(got);
    }
    co_await reply.End();
}
