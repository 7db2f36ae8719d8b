// The Mandarin front end against the synthesis it feeds, on a 10,000-character text, and the
// loading of its table at start. Prints
//   ratio pinyin_front_end_vs_synthesis VALUE <= 0.05   (CPU time of reading the text over
//                                                       espeak-ng's synthesis of what it gives)
//   ratio pinyin_table_load_seconds VALUE <= 0.20       (wall time of loading the table)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "jobs/Synthesizer.h"
#include "pinyin/PinyinReader.h"
#include "pinyin/Utf32.h"

namespace {

// Everyday prose with numbers, dates, Latin words and punctuation, repeated to the length wanted.
std::string LongText(size_t characters) {
    const std::u32string paragraph =
        U"今天是2026年12月12日，星期六。银行行长在会上说，今年的存款增长了3.5%，比去年多了1,200亿元。"
        U"他还说，重新开始的项目要在下午3:30以前讨论完，大家觉得这个时间有点紧张。"
        U"音乐会的票很便宜，只要80元，学生可以打八折。我们一起去看看吧！"
        U"这家公司的CEO来自Google，他喜欢弹琴，也喜欢教书，对什么都很好奇。"
        U"长江是中国最长的河，全长约6,300公里，流经11个省市。";
    std::u32string text;
    while (text.size() < characters) text += paragraph;
    text.resize(characters);
    return EncodeUtf8(text);
}

std::unique_ptr<PinyinReader> LoadReader() {
    std::string error;
    auto reader = PinyinReader::Load(PinyinReader::DefaultTablePath(), error);
    if (!reader) std::fprintf(stderr, "pinyin_bench: %s\n", error.c_str());
    return reader;
}

const std::string& Text() {
    static const std::string text = LongText(10000);
    return text;
}

void BM_PinyinFrontEnd(benchmark::State& state) {
    const auto reader = LoadReader();
    if (!reader) return state.SkipWithError("no pinyin table");
    for (auto _ : state) benchmark::DoNotOptimize(reader->EspeakText(Text()));
}

void BM_EspeakSynthesis(benchmark::State& state) {
    const auto reader = LoadReader();
    std::string error;
    const auto engine = Synthesizer::Open(error);
    if (!reader || !engine) return state.SkipWithError("no pinyin table or no speech engine");
    const std::string spoken = reader->EspeakText(Text());
    for (auto _ : state) {
        const auto pcm = engine->Speak(spoken, "cmn-latn-pinyin", 175);
        if (!pcm) return state.SkipWithError("synthesis failed");
        benchmark::DoNotOptimize(pcm->samples.data());
    }
}

void BM_PinyinTableLoad(benchmark::State& state) {
    for (auto _ : state) {
        const auto reader = LoadReader();
        if (!reader) return state.SkipWithError("no pinyin table");
        benchmark::DoNotOptimize(reader.get());
    }
}

BENCHMARK(BM_PinyinFrontEnd)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EspeakSynthesis)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PinyinTableLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps each run's CPU and wall time per iteration, by name, for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    // No colours: the ratio lines are read by scripts, and a colour code would stand before them.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
            wall[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu, wall;  // in each run's unit, milliseconds here
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A figure that could not be measured is printed as nan, which meets no goal.
    auto get = [](const std::map<std::string, double>& times, const std::string& name) {
        const auto found = times.find(name);
        return found == times.end() ? std::nan("") : found->second;
    };
    const double frontEnd = get(reporter.cpu, "BM_PinyinFrontEnd/min_time:1.000");
    const double synthesis = get(reporter.cpu, "BM_EspeakSynthesis/iterations:2");
    const double load = get(reporter.wall, "BM_PinyinTableLoad/iterations:5");
    std::printf("ratio pinyin_front_end_vs_synthesis %.4f <= 0.05\n", frontEnd / synthesis);
    std::printf("ratio pinyin_table_load_seconds %.3f <= 0.20\n", load / 1000);
    benchmark::Shutdown();
    return 0;
}
