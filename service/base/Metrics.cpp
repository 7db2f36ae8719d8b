/*
 * Keeps the service's counters and histograms and renders them as Prometheus text. Counters are
 * atomics written from any thread; each Histogram guards its bucket counts and sum with its own
 * mutex; the gauges are callbacks the owner sets, called only while rendering and left out when
 * unset.
 */
#include "base/Metrics.h"

#include <algorithm>
#include <charconv>

const char* const kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

namespace {

// Shortest text that reads back as the same double, as Prometheus expects.
std::string Number(double value) {
    char text[32];
    // Thirty-two characters hold any double in this form, such as 1e-05 or 0.0005, so to_chars has
    // room here.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general).ptr;
    return std::string(text, end);
}

void Head(std::string& out, const std::string& name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

void Sample(std::string& out, const std::string& name, const std::string& value) {
    out += name;
    out += ' ';
    out += value;
    out += '\n';
}

void One(std::string& out, const std::string& name, const char* type, const char* help, const std::string& value) {
    Head(out, name, type, help);
    Sample(out, name, value);
}

}  // namespace

// counts_ gets one slot past the bounds for values above the last, the +Inf bucket; it is sized
// from bounds_, so bounds_ must be declared first, as it is.
Histogram::Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)), counts_(bounds_.size() + 1, 0) {}

void Histogram::Observe(double seconds) {
    // lower_bound puts a value equal to a bound in that bound's bucket, as le means: with bounds
    // 0.05, 0.1 and on, 0.1 lands in bucket 1 and 40 in the last, +Inf. The search needs no lock,
    // as bounds_ never changes.
    const size_t bucket =
        static_cast<size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), seconds) - bounds_.begin());
    std::lock_guard guard(lock_);
    ++counts_[bucket];
    sum_ += seconds;
}

void Histogram::Render(std::string& out, const std::string& name) const {
    std::vector<uint64_t> counts;
    double sum = 0;
    {
        std::lock_guard guard(lock_);
        // Copied under the lock so that buckets and sum come from one moment; the text is built
        // outside it.
        counts = counts_;
        sum = sum_;
    }
    uint64_t below = 0;
    for (size_t i = 0; i <= bounds_.size(); ++i) {
        // Stored counts are per bucket but Prometheus buckets are cumulative, so each line prints
        // the running total; the last total, at +Inf, is also _count.
        below += counts[i];
        out += name;
        out += "_bucket{le=\"";
        out += i < bounds_.size() ? Number(bounds_[i]) : "+Inf";
        out += "\"} ";
        out += std::to_string(below);
        out += '\n';
    }
    Sample(out, name + "_sum", Number(sum));
    Sample(out, name + "_count", std::to_string(below));
}

// Per character, a short text costs about a millisecond and a long one less; a slow or loaded
// machine reaches tens of milliseconds.
Metrics::Metrics()
    : synthesisPerCharacter({0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1}),
      firstByte({0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30}) {}

void Metrics::CountAnswer(int status) {
    // A status not in kStatuses leaves find at the end, whose index kStatuses.size() is the extra
    // slot rendered as "other".
    const auto* known = std::find(kStatuses.begin(), kStatuses.end(), status);
    ++answers_[static_cast<size_t>(known - kStatuses.begin())];
}

std::string Metrics::Render() const {
    std::string out;
    Head(out, "tarvinel_requests_total", "counter", "Requests answered, by the status of the answer.");
    // Every slot prints, even at zero, the last one as outcome="other".
    for (size_t i = 0; i <= kStatuses.size(); ++i) {
        out += "tarvinel_requests_total{outcome=\"";
        out += i < kStatuses.size() ? std::to_string(kStatuses[i]) : "other";
        out += "\"} ";
        out += std::to_string(answers_[i].load());
        out += '\n';
    }
    if (gauges.jobsRunning)
        One(out, "tarvinel_jobs_running", "gauge", "Texts being made into audio now.",
            std::to_string(gauges.jobsRunning()));
    if (gauges.jobsWaiting)
        One(out, "tarvinel_jobs_waiting", "gauge", "Texts waiting for their turn.",
            std::to_string(gauges.jobsWaiting()));
    One(out, "tarvinel_characters_total", "counter", "Characters of text made into audio.",
        std::to_string(characters.load()));
    One(out, "tarvinel_audio_seconds_total", "counter", "Seconds of audio made.",
        Number(static_cast<double>(audioMilliseconds.load()) / 1000));
    Head(out, "tarvinel_synthesis_seconds_per_character", "histogram",
         "Time a finished text took to make, per character.");
    synthesisPerCharacter.Render(out, "tarvinel_synthesis_seconds_per_character");
    Head(out, "tarvinel_first_byte_seconds", "histogram", "Time from a request to the first byte of its audio.");
    firstByte.Render(out, "tarvinel_first_byte_seconds");
    if (gauges.cacheHits)
        One(out, "tarvinel_cache_hits_total", "counter", "Pieces of speech found in the cache.",
            std::to_string(gauges.cacheHits()));
    if (gauges.cacheMisses)
        One(out, "tarvinel_cache_misses_total", "counter", "Pieces of speech not in the cache, made anew.",
            std::to_string(gauges.cacheMisses()));
    if (gauges.audioFolderBytes)
        One(out, "tarvinel_audio_folder_bytes", "gauge", "Bytes in the audio folder.",
            std::to_string(gauges.audioFolderBytes()));
    One(out, "tarvinel_client_hangups_total", "counter", "Answers their client hung up on before the end.",
        std::to_string(clientHangUps.load()));
    if (gauges.partialFilesSwept)
        One(out, "tarvinel_partial_files_swept_total", "counter", "Partial audio files removed by age.",
            std::to_string(gauges.partialFilesSwept()));
    return out;
}
