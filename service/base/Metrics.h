#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Counts of one kind of duration in fixed buckets (upper bounds in seconds, rising).
class Histogram {
  public:
    explicit Histogram(std::vector<double> bounds);
    void Observe(double seconds);
    // name: the metric's name without _bucket/_sum/_count.
    void Render(std::string& out, const std::string& name) const;

  private:
    const std::vector<double> bounds_;
    mutable std::mutex lock_;
    std::vector<uint64_t> counts_;  // one per bound, plus +Inf; not cumulative
    double sum_ = 0;
};

// What an operator reads at /metrics. Counters only ever rise (from zero at start); the gauges are
// read when rendered, from whoever holds them.
class Metrics {
  public:
    Metrics();

    // The statuses an answer is counted under; any other is counted as "other".
    static constexpr std::array<int, 14> kStatuses{200, 206, 400, 401, 404, 405, 408,
                                                   411, 413, 414, 416, 429, 431, 503};
    void CountAnswer(int status);

    std::atomic<uint64_t> characters{0};         // characters of text made into audio
    std::atomic<uint64_t> audioMilliseconds{0};  // audio made, kept in ms to stay an integer
    std::atomic<uint64_t> clientHangUps{0};      // answers abandoned by their client before the end
    Histogram synthesisPerCharacter;             // seconds a job took, divided by its characters
    Histogram firstByte;                         // seconds from a request to the first byte of its audio

    struct Gauges {
        std::function<size_t()> jobsRunning;
        std::function<size_t()> jobsWaiting;
        // Optional: left out of the text when not set.
        std::function<uint64_t()> cacheHits;
        std::function<uint64_t()> cacheMisses;
        std::function<uint64_t()> audioFolderBytes;
        std::function<uint64_t()> partialFilesSwept;  // by this process's sweeper
    };
    Gauges gauges;

    // The Prometheus text format, version 0.0.4.
    std::string Render() const;

  private:
    std::array<std::atomic<uint64_t>, kStatuses.size() + 1> answers_{};
};

extern const char* const kMetricsContentType;
