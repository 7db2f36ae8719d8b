/*
 * Runs the service as a child process and checks what it stores: pieces of speech kept in a cache
 * folder and reused, damaged cache entries made again, the ID3 tag's sentence times and chapters,
 * the .lrc and .srt side files, disk limits, and the sweep of partial files. Requests go over raw
 * sockets through ExchangeRaw. Get splits a raw answer into status, head and body, and Speak
 * fetches the page, cuts the audio address out and downloads it. Checks on audio content decode
 * with ffmpeg and read the tag with a Python script from the test data folder. Storage tests make
 * their own folder with TestFolder and hand it to the service.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "storage/AudioStore.h"
#include "ServiceProcess.h"
#include "StreamClient.h"

namespace fs = std::filesystem;

namespace {

struct Answer {
    int status = 0;
    std::string head;
    std::string body;
};

Answer Get(int port, const std::string& target) {
    const std::string raw = ExchangeRaw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    Answer answer;
    const size_t end = raw.find("\r\n\r\n");
    // Fewer than 12 bytes cannot hold "HTTP/1.1 200", and without the blank line there is no head;
    // both leave status 0 and empty strings.
    if (raw.size() < 12 || end == std::string::npos) return answer;
    // The status code starts after the 9 characters of "HTTP/1.1 "; atoi stops at the space that
    // follows it.
    answer.status = std::atoi(raw.c_str() + 9);
    answer.head = raw.substr(0, end);
    // Any mention of chunked in the head is taken as chunked transfer, and ChunkedBody joins the
    // chunks.
    const bool chunked = answer.head.find("chunked") != std::string::npos;
    answer.body = chunked ? ChunkedBody(raw) : raw.substr(end + 4);
    return answer;
}

// The page for the text, and the audio it names (empty when it names none).
struct Spoken {
    std::string page;
    std::string id;
    std::string mp3;
};

Spoken Speak(int port, const std::string& text) {
    Spoken spoken;
    spoken.page = ChunkedBody(ExchangeRaw(port, SpeechRequestHead(text, "127.0.0.1")));
    const std::string address = CutAddress(spoken.page);
    const size_t at = address.find("/audio/");
    if (at == std::string::npos) return spoken;
    // 7 is the length of "/audio/"; the 32 characters after it are the audio's id.
    spoken.id = address.substr(at + 7, 32);
    // The download uses the address from /audio/ on, on this same port.
    spoken.mp3 = Get(port, address.substr(at)).body;
    return spoken;
}

// The audio frames after the tag.
std::string Frames(const std::string& mp3) {
    // Anything too short or without an ID3 header is returned whole, as if it held only frames.
    if (mp3.size() < 10 || !mp3.starts_with("ID3")) return mp3;
    // Bytes 6 to 9 hold the tag's size at 7 bits per byte, not counting the 10-byte header.
    // Example: 0, 0, 2, 1 give 2<<7 | 1 = 257, so the frames start at byte 267; std::min keeps
    // substr in range when the size runs past the end.
    const size_t body = static_cast<size_t>(mp3[6]) << 21 | static_cast<size_t>(mp3[7]) << 14 |
                        static_cast<size_t>(mp3[8]) << 7 | static_cast<size_t>(mp3[9]);
    return mp3.substr(std::min(mp3.size(), 10 + body));
}

// Distinct sentences, a paragraph every five.
std::string Sentences(int count, int first = 0) {
    // Speaker and place cycle with periods 5 and 7 and the number is i + 2, so no two sentences of
    // a call are equal. Example: i = 1 gives who[1], where[1] and 第3, the sentence the first test
    // edits.
    static const char* who[] = {"小明", "老师", "我的朋友", "邻居家的孩子", "公司的同事"};
    static const char* where[] = {"公园", "博物馆", "火车站", "医院", "海边", "超市", "山上"};
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += std::string(who[i % 5]) + "昨天去了" + where[i % 7] + "第" + std::to_string(i + 2) + "次。";
        // A newline after indexes 4, 9, 14 and so on; Sentences(8, 100) gets one, after sentence
        // 104.
        if (i % 5 == 4) text += "\n";
    }
    return text;
}

std::vector<fs::path> CacheEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    // Lists the cache subfolder only; the audio files beside it are not counted.
    for (const auto& entry : fs::directory_iterator(folder / "cache")) entries.push_back(entry.path());
    return entries;
}

fs::path TestFolder(const std::string& name) {
    // NewAudioId makes the folder name unique for each call.
    const fs::path folder = fs::temp_directory_path() / ("speechd-" + name + "-" + NewAudioId());
    fs::create_directories(folder);
    return folder;
}

TEST(KeptAudio, SameTextAgainGivesTheSameFramesAndAnEditWhatAColdCacheGives) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const std::string text = Sentences(30);
    const Spoken first = Speak(service.Port(), text);
    ASSERT_FALSE(first.mp3.empty()) << first.page;
    // More than three entries means the 30 sentences were spoken and kept as several pieces.
    const size_t kept = CacheEntries(service.AudioFolder()).size();
    EXPECT_GT(kept, 3u);
    const Spoken again = Speak(service.Port(), text);
    EXPECT_EQ(again.mp3, first.mp3);  // the tag too: same text, same times
    EXPECT_NE(again.id, first.id);

    // One sentence near the start made longer: every later sentence moves.
    std::string edited = text;
    const std::string sentence = "老师昨天去了博物馆第3次。";
    ASSERT_NE(edited.find(sentence), std::string::npos);
    edited.replace(edited.find(sentence), sentence.size(), "老师昨天下午又一次去了博物馆第3次。");
    const Spoken warm = Speak(service.Port(), edited);
    EXPECT_LE(CacheEntries(service.AudioFolder()).size(), kept + 3) << "only the pieces near the edit are new";

    // A second service with its own empty folder gives the cold-cache result to compare against.
    ServiceProcess cold;
    ASSERT_TRUE(cold.Started());
    const Spoken coldEdit = Speak(cold.Port(), edited);
    ASSERT_FALSE(coldEdit.mp3.empty());
    // Reused pieces with shifted sentence times must give exactly the frames and the tag that
    // speaking everything afresh gives.
    EXPECT_TRUE(Frames(warm.mp3) == Frames(coldEdit.mp3));
    EXPECT_TRUE(warm.mp3 == coldEdit.mp3);
}

TEST(KeptAudio, DamagedEntriesAreMadeAgain) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const std::string text = Sentences(8, 100);
    const Spoken first = Speak(service.Port(), text);
    ASSERT_FALSE(first.mp3.empty());
    std::map<fs::path, uintmax_t> sizes;
    for (const fs::path& entry : CacheEntries(service.AudioFolder())) {
        sizes[entry] = fs::file_size(entry);
        fs::resize_file(entry, sizes[entry] - 10);  // the last frame cut short
    }
    ASSERT_FALSE(sizes.empty());
    const Spoken again = Speak(service.Port(), text);
    // The answer matches the first byte for byte and each entry is back at its full size, so the
    // shortened entries were not used but made and written again.
    EXPECT_TRUE(again.mp3 == first.mp3);
    for (const auto& [entry, size] : sizes) EXPECT_EQ(fs::file_size(entry), size) << entry;
}

// The decoded wave as ffmpeg makes it, and where speech starts after a fifth of a second of silence.
std::vector<double> SpeechStartsInSeconds(const std::string& mp3, const fs::path& work) {
    const fs::path file = work / "spoken.mp3";
    std::ofstream(file, std::ios::binary) << mp3;
    // ffmpeg writes the decoded audio to standard output as raw 16-bit mono samples; the code
    // below takes their rate as 22050 Hz.
    const std::string command = "ffmpeg -v error -i " + file.string() + " -f s16le -ac 1 -";
    FILE* decoder = popen(command.c_str(), "r");
    std::vector<int16_t> samples;
    int16_t block[4096];
    // Reads up to 4096 samples of 2 bytes at a time until the pipe ends; if popen failed, samples
    // stays empty and so does the result.
    for (size_t got; decoder && (got = std::fread(block, 2, 4096, decoder)) > 0;)
        samples.insert(samples.end(), block, block + got);
    if (decoder) pclose(decoder);
    std::vector<double> starts;
    // A start is the first sample of size 300 or more after at least 4410 quiet samples, a fifth
    // of 22050. Example: a loud sample at index 44100 after 0.2 s of quiet gives a start at 2.0 s.
    size_t quiet = 22050;  // the audio's start counts as after silence
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < 300) {
            ++quiet;
            continue;
        }
        if (quiet >= 22050 / 5) starts.push_back(i / 22050.0);
        quiet = 0;
    }
    return starts;
}

std::vector<std::string> TagLines(const std::string& mp3, const fs::path& work) {
    const fs::path file = work / "tagged.mp3";
    std::ofstream(file, std::ios::binary) << mp3;
    std::vector<std::string> lines;
    // SPEECHD_TEST_DATA is joined to the script name as a string literal; the script's output is
    // split into lines at each newline.
    FILE* reader = popen(("/usr/bin/python3 " SPEECHD_TEST_DATA "/read_tag.py " + file.string()).c_str(), "r");
    std::string line;
    for (int c; reader && (c = std::fgetc(reader)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (reader) pclose(reader);
    return lines;
}

TEST(SpeechFiles, TagAndSideFilesGiveWhereEachSentenceStarts) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    // A line each: each ends a piece, with a pause after it long enough to find where speech starts
    // again in the decoded wave (inside a piece sentences follow as closely as the engine speaks them).
    const std::string text =
        "今天天气很好。\n我们去公园散步吧！\n小明带上了他的风筝。\n风很大？\n\n他放得很高。\n大家都笑了。";
    const Spoken spoken = Speak(service.Port(), text);
    ASSERT_FALSE(spoken.mp3.empty()) << spoken.page;

    std::vector<std::string> sentences;
    std::vector<uint32_t> times;
    std::vector<std::string> chapters;
    std::string title, lyrics;
    // Lines read: the title, the lyrics marked chi, chapter lines, and sync lines holding a time
    // in milliseconds and its sentence.
    for (const std::string& line : TagLines(spoken.mp3, service.AudioFolder())) {
        if (line.starts_with("title\t")) title = line.substr(6);
        if (line.starts_with("lyrics\tchi\t")) lyrics = line.substr(11);
        if (line.starts_with("chapter\t")) chapters.push_back(line);
        if (!line.starts_with("sync\t")) continue;
        // A sync line is sync, a tab, the start in milliseconds, a tab and the sentence; the
        // search starts at index 5 to pass the first tab.
        const size_t tab = line.find('\t', 5);
        times.push_back(static_cast<uint32_t>(std::stoul(line.substr(5, tab - 5))));
        sentences.push_back(line.substr(tab + 1));
    }
    EXPECT_EQ(title, "今天天气很好。");
    // Line breaks appear in the script's output as a backslash and n, so each sentence carries the
    // breaks after it, the blank line included.
    EXPECT_EQ(lyrics,
              "今天天气很好。\\n我们去公园散步吧！\\n小明带上了他的风筝。\\n风很大？\\n\\n他放得很高。\\n大家都笑了。");
    EXPECT_EQ(sentences,
              (std::vector<std::string>{"今天天气很好。\\n", "我们去公园散步吧！\\n", "小明带上了他的风筝。\\n",
                                        "风很大？\\n\\n", "他放得很高。\\n", "大家都笑了。"}));
    const std::vector<double> starts = SpeechStartsInSeconds(spoken.mp3, service.AudioFolder());
    // One detected start per sync time, each within 50 ms of it.
    ASSERT_EQ(starts.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i] / 1000.0, starts[i], 0.050) << sentences[i];

    ASSERT_EQ(chapters.size(), 6u);  // a line each; the blank line starts none
    for (size_t i = 0; i < 6; ++i) {
        // Chapter i is named chp followed by i and starts at the sync time of sentence i.
        EXPECT_TRUE(
            chapters[i].starts_with("chapter\tchp" + std::to_string(i) + "\t" + std::to_string(times[i]) + "\t"))
            << chapters[i];
    }

    // The same times beside the audio, linked from the page after the player element.
    const std::string stem = "/audio/" + spoken.id;
    const size_t player = spoken.page.find("autostart");
    EXPECT_GT(spoken.page.find(stem + ".lrc'"), player);
    EXPECT_GT(spoken.page.find(stem + ".srt'"), player);
    const Answer lrc = Get(service.Port(), stem + ".lrc");
    EXPECT_EQ(lrc.status, 200);
    EXPECT_NE(lrc.head.find("charset=utf-8"), std::string::npos);
    // The .lrc text has one line per sentence, six newlines in all, the last line ending in the
    // last sentence right after its time tag.
    EXPECT_TRUE(lrc.body.ends_with("]大家都笑了。\n")) << lrc.body;
    EXPECT_EQ(std::count(lrc.body.begin(), lrc.body.end(), '\n'), 6);
    const Answer srt = Get(service.Port(), stem + ".srt");
    EXPECT_EQ(srt.status, 200);
    // The .srt numbers its cues from 1 with CRLF line ends, the first starting in the first
    // second; cue 6 must be there.
    EXPECT_TRUE(srt.body.starts_with("1\r\n00:00:00,")) << srt.body;
    EXPECT_NE(srt.body.find("\r\n6\r\n"), std::string::npos);
    // An id that was never made gets 404 for its side file too.
    EXPECT_EQ(Get(service.Port(), "/audio/" + NewAudioId() + ".lrc").status, 404);
}

TEST(SpeechFiles, NothingToSpeakGetsItsPageAndNoFile) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    // Only punctuation, emoji, symbols or spaces: each must be refused with 400 and have no audio
    // address on its page.
    for (const char* text : {"。！？", "😀🎉👍", "……——★", "，、；：  "}) {
        const Answer answer =
            Get(service.Port(), "/bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=" + EncodeLikeClient(text));
        EXPECT_EQ(answer.status, 400) << text;
        EXPECT_NE(answer.body.find("has nothing to speak"), std::string::npos) << text;
        EXPECT_EQ(CutAddress(answer.body), "") << text;
    }
    for (const auto& entry : fs::directory_iterator(service.AudioFolder())) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();  // the cache's folder alone, empty
    }
}

TEST(Storage, FullDiskRefusesAtOnceWithAPageThatSaysSo) {
    // More free space than any disk here has: every job would take the disk below it.
    ServiceProcess service({"--min-free-mib", "1073741824"});
    ASSERT_TRUE(service.Started());
    const auto began = std::chrono::steady_clock::now();
    const Answer answer =
        Get(service.Port(), "/bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=" + EncodeLikeClient("你好。"));
    // 1073741824 MiB is 1 PiB; the refusal must come within 3 seconds, and afterwards the folder
    // holds only directories, so no audio was written.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    EXPECT_EQ(answer.status, 503);
    EXPECT_NE(answer.body.find("no room to store the audio"), std::string::npos) << answer.body;
    EXPECT_TRUE(answer.body.ends_with("</html>\n"));
    EXPECT_EQ(CutAddress(answer.body), "");
    for (const auto& entry : fs::directory_iterator(service.AudioFolder())) EXPECT_TRUE(entry.is_directory());
}

TEST(Storage, CapRemovesTheOldestAudioFirst) {
    const fs::path folder = TestFolder("cap");
    std::vector<fs::path> old;
    // Three files of 400 KB make 1228800 bytes, over the 1 MiB cap of 1048576; removing the oldest
    // leaves 819200, room for the short new audio, so only old[0] goes.
    for (int minutesAgo : {3, 2, 1}) {  // younger than the maximum age
        old.push_back(AudioPath(folder, NewAudioId()));
        std::ofstream(old.back(), std::ios::binary) << std::string(400 * 1024, 'x');
        fs::last_write_time(old.back(), fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
    }
    {
        ServiceProcess service({"--max-audio-mib", "1", "--cache-mib", "0"}, folder);
        ASSERT_TRUE(service.Started());
        const Spoken spoken = Speak(service.Port(), "你好。");
        EXPECT_FALSE(spoken.mp3.empty()) << spoken.page;
    }
    EXPECT_FALSE(fs::exists(old[0]));
    EXPECT_TRUE(fs::exists(old[1]));
    EXPECT_TRUE(fs::exists(old[2]));
    fs::remove_all(folder);
}

// A partial file whose writer was killed is removed at the next sweep, not after the whole maximum
// age; one whose writer lives stays.
TEST(Storage, PartOfAKilledWriterGoesAtOnce) {
    const fs::path folder = TestFolder("parts");
    const fs::path abandoned = PartPath(folder, NewAudioId());
    std::ofstream(abandoned) << "half";
    // Ten seconds old, far under the 600-second maximum age, so only the lack of a living writer
    // can get it removed.
    fs::last_write_time(abandoned, fs::file_time_type::clock::now() - std::chrono::seconds(10));
    // held keeps its fd open until after the service has stopped, so the part has a living writer
    // for the whole sweep.
    const auto held = ClaimPart(folder);  // this process is its living writer
    ASSERT_TRUE(held);
    {
        ServiceProcess service({"--max-age-seconds", "600"}, folder);
        ASSERT_TRUE(service.Started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 50 ms for up to 10 seconds until the abandoned part is gone.
        while (fs::exists(abandoned) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(fs::exists(abandoned));
        EXPECT_TRUE(fs::exists(PartPath(folder, held->id)));
    }
    close(held->fd);
    fs::remove_all(folder);
}

}  // namespace
