#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "storage/AudioStore.h"
#include "Mp3Check.h"
#include "jobs/Mp3Encoder.h"
#include "pinyin/PinyinReader.h"
#include "jobs/Synthesizer.h"
#include "jobs/TextPieces.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMandarin = "cmn-latn-pinyin";

class SynthesizerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        engine = Synthesizer::Open(error);
        ASSERT_NE(engine, nullptr) << error;
    }
    static void TearDownTestSuite() { engine.reset(); }
    static std::unique_ptr<Synthesizer> engine;
};
std::unique_ptr<Synthesizer> SynthesizerTest::engine;

TEST_F(SynthesizerTest, ReadsHanziAsMandarin) {
    // 好 is hao, third tone (214). The plain cmn voice switches to English and spells the pinyin
    // out instead, which is the fault this guards against.
    const std::string mandarin = engine->Phonemes("你好", kMandarin);
    EXPECT_NE(mandarin.find("214"), std::string::npos) << mandarin;
    EXPECT_EQ(mandarin.find("(en)"), std::string::npos) << mandarin;
    const std::string spelled = engine->Phonemes("你好", "cmn");
    EXPECT_NE(spelled.find("(en)"), std::string::npos) << spelled;
    EXPECT_EQ(spelled.find("214"), std::string::npos) << spelled;
}

TEST_F(SynthesizerTest, FrontEndHandsTheEngineThePinyinOfEachWord) {
    std::string error;
    const auto reader = PinyinReader::Load(PinyinReader::DefaultTablePath(), error);
    ASSERT_NE(reader, nullptr) << error;
    const auto pinyin = engine->Speak("yin2 hang2 hang2 zhang3", kMandarin, 175);
    engine->UseFrontEnd(reader.get());
    const auto read = engine->Speak("银行行长", kMandarin, 175);
    engine->UseFrontEnd(nullptr);
    ASSERT_TRUE(pinyin && read);
    // The engine varies a few samples from one call to the next, even for the same text.
    EXPECT_NEAR(static_cast<double>(read->samples.size()), static_cast<double>(pinyin->samples.size()),
                pinyin->samples.size() * 0.002);
}

TEST_F(SynthesizerTest, UnknownVoiceFailsCleanly) {
    EXPECT_FALSE(engine->HasVoice("no-such-voice"));
    EXPECT_EQ(engine->Speak("你好", "no-such-voice", 175), std::nullopt);
    EXPECT_TRUE(engine->HasVoice(kMandarin));
}

TEST_F(SynthesizerTest, SpeechBecomesWholeMp3OfTheSameLength) {
    const auto pcm = engine->Speak("你好，世界", kMandarin, 175);
    ASSERT_TRUE(pcm);
    const double spoken = static_cast<double>(pcm->samples.size()) / pcm->sampleRate;
    EXPECT_GT(spoken, 0.5);

    const auto mp3 = EncodeMp3(*pcm);
    ASSERT_TRUE(mp3);
    ASSERT_GE(mp3->size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>((*mp3)[0]), 0xFF);  // a frame from the first byte
    const auto audio = ReadMpegAudio(*mp3);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate, pcm->sampleRate);
    EXPECT_GE(audio->seconds, spoken);
    EXPECT_LT(audio->seconds, spoken + 0.2);  // encoder delay and padding only
    EXPECT_GT(DecodedSamples(*mp3), static_cast<long>(pcm->samples.size()) / 2);
}

TEST_F(SynthesizerTest, OddTextStillGivesAudio) {
    const std::string texts[] = {
        "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89",    // emoji only
        "，。！？",                            // punctuation only
        "Hello 你好 123 Привет",               // mixed scripts and digits
        "<speak>不是标记</speak> [[a]] & %s",  // markup and format text are read as text
        std::string(500, 'a'),                 // one long word
    };
    for (const std::string& text : texts) {
        const auto pcm = engine->Speak(text, kMandarin, 175);
        ASSERT_TRUE(pcm) << text;
        if (pcm->samples.empty()) continue;  // the service refuses these as nothing to speak
        const auto mp3 = EncodeMp3(*pcm);
        ASSERT_TRUE(mp3) << text;
        EXPECT_TRUE(ReadMpegAudio(*mp3)) << text;
    }
}

// The service encodes a long text piece by piece on several threads and appends the pieces' frames
// one after another. Each piece is a stream of its own, with the encoder's delay and padding: the
// joined file must still be one whole stream, as long as one encoding of the same speech, with no
// step in the wave at the joins.
TEST_F(SynthesizerTest, PiecesEncodedApartJoinIntoOneStreamWithoutClicks) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += "今天天气很好，我们一起去公园散步吧。小明说他要带上自己的风筝！";
    const auto pieces = SplitIntoPieces(text, 60);
    ASSERT_GE(pieces.size(), 4u);

    // As the service does it: each piece spoken, a pause after all but the last, encoded alone.
    std::string joined;
    std::vector<size_t> joins;  // decoded sample where each later piece begins
    size_t decodedSoFar = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        auto pcm = engine->Speak(pieces[i], kMandarin, 175);
        ASSERT_TRUE(pcm && !pcm->samples.empty()) << pieces[i];
        ASSERT_EQ(pcm->sampleRate, 22050);
        if (i + 1 < pieces.size())
            pcm->samples.resize(pcm->samples.size() + 22050 * PauseAfter(pieces[i]).count() / 1000);
        const auto mp3 = EncodeMp3(*pcm);
        ASSERT_TRUE(mp3);
        const auto frames = ReadMpegAudio(*mp3);
        ASSERT_TRUE(frames);
        if (decodedSoFar > 0) joins.push_back(decodedSoFar);
        decodedSoFar += static_cast<size_t>(frames->frames) * 576;  // MPEG-2 Layer III at 22050 Hz
        joined += *mp3;
    }
    // The same speech made and encoded whole.
    const auto whole = engine->Speak(text, kMandarin, 175);
    ASSERT_TRUE(whole);
    const auto single = EncodeMp3(*whole);
    ASSERT_TRUE(single);

    ASSERT_TRUE(ReadMpegAudio(joined));
    const auto joinedWave = DecodeMp3(joined);
    const auto singleWave = DecodeMp3(*single);
    ASSERT_TRUE(joinedWave && singleWave);
    EXPECT_EQ(joinedWave->size(), decodedSoFar);
    const double stretch = static_cast<double>(joinedWave->size()) / static_cast<double>(singleWave->size());
    EXPECT_NEAR(stretch, 1.0, 0.02);

    auto biggestStep = [](const std::vector<short>& wave, size_t from, size_t to) {
        int step = 0;
        for (size_t i = std::max<size_t>(from, 1); i < std::min(to, wave.size()); ++i) {
            step = std::max(step, std::abs(wave[i] - wave[i - 1]));
        }
        return step;
    };
    auto level = [](const std::vector<short>& wave, size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < std::min(to, wave.size()); ++i) sum += static_cast<double>(wave[i]) * wave[i];
        return std::sqrt(sum / static_cast<double>(std::max<size_t>(1, std::min(to, wave.size()) - from)));
    };
    // The biggest sample-to-sample step of the speech encoded whole, and its overall level.
    const int speechStep = biggestStep(*singleWave, 0, singleWave->size());
    const double speechLevel = level(*singleWave, 0, singleWave->size());
    for (const size_t join : joins) {
        // Two frames either side: the decoder's overlap reaches into the next piece's first frame.
        EXPECT_LE(biggestStep(*joinedWave, join - 1152, join + 1152), speechStep / 2) << "a step at sample " << join;
        // The last frame of one piece and the encoder delay of the next: silence, i.e. in a pause.
        EXPECT_LT(level(*joinedWave, join - 576, join + 576), speechLevel / 10) << "no pause at sample " << join;
    }
}

TEST(Mp3Encoder, RefusesAudioWithoutRate) {
    Pcm pcm;
    pcm.samples.assign(1000, 0);
    EXPECT_EQ(EncodeMp3(pcm), std::nullopt);
}

class AudioStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("speechd-store-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + NewAudioId());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path Touch(const std::string& name, std::chrono::seconds age) {
        const fs::path path = folder / name;
        std::ofstream(path) << "x";
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    }

    fs::path folder;
};

TEST_F(AudioStoreTest, SavedAudioLoadsBackAndLeavesNoTemporaryFile) {
    const std::string id = NewAudioId();
    ASSERT_TRUE(SaveAudio(folder, id, std::string("\xFF\xF3\x00\x01", 4)));
    EXPECT_EQ(LoadAudio(folder, id), std::string("\xFF\xF3\x00\x01", 4));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(LoadAudio(folder, NewAudioId()), std::nullopt);
}

TEST_F(AudioStoreTest, SaveIntoMissingFolderFails) { EXPECT_FALSE(SaveAudio(folder / "gone", NewAudioId(), "x")); }

TEST_F(AudioStoreTest, OnlyWellFormedIdsAreLoaded) {
    Touch("notes.txt", std::chrono::seconds(0));
    for (const char* id :
         {"../notes", "notes.txt", "", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcde/"}) {
        EXPECT_FALSE(IsAudioId(id)) << id;
        EXPECT_EQ(LoadAudio(folder, id), std::nullopt) << id;
    }
}

TEST_F(AudioStoreTest, IdsAreDistinct) {
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = NewAudioId();
        EXPECT_TRUE(IsAudioId(id)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000u);
}

TEST_F(AudioStoreTest, CleanupRemovesOnlyOldAudioOfItsOwn) {
    using std::chrono::seconds;
    const std::string oldId = NewAudioId(), freshId = NewAudioId(), partId = NewAudioId();
    const fs::path old = Touch(oldId + ".mp3", seconds(120));
    const fs::path oldTimes = Touch(oldId + ".lrc", seconds(120));
    const fs::path oldPart = Touch(partId + ".mp3.part", seconds(120));
    const fs::path fresh = Touch(freshId + ".mp3", seconds(10));
    const fs::path freshTimes = Touch(freshId + ".srt", seconds(10));
    const fs::path foreign[] = {Touch("notes.txt", seconds(120)), Touch("song.mp3", seconds(120)),
                                Touch(oldId + ".mp3.bak", seconds(120)),
                                Touch("0123456789ABCDEF0123456789ABCDEF.mp3", seconds(120))};
    fs::create_directory(folder / (NewAudioId() + ".mp3"));  // a folder, not audio

    EXPECT_EQ(RemoveAudioOlderThan(folder, seconds(60)), 3u);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(oldTimes));
    EXPECT_FALSE(fs::exists(oldPart));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(freshTimes));
    for (const fs::path& path : foreign) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(RemoveAudioOlderThan(folder / "gone", seconds(60)), 0u);
}

// Services sharing the folder each take ids of their own: an id whose part or finished audio is
// already there is passed over and its file left as it was.
TEST_F(AudioStoreTest, ClaimPassesOverIdsAlreadyInTheFolder) {
    const std::string writing = NewAudioId(), finished = NewAudioId(), fresh = NewAudioId();
    Touch(writing + ".mp3.part", std::chrono::seconds(0));
    Touch(finished + ".mp3", std::chrono::seconds(0));
    std::vector<std::string> offered{writing, "not an id", finished, fresh};
    const auto claimed = ClaimPart(folder, [&, next = size_t{0}]() mutable { return offered.at(next++); });
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->id, fresh);
    EXPECT_TRUE(fs::exists(PartPath(folder, fresh)));
    close(claimed->fd);
    for (const fs::path& path : {PartPath(folder, writing), AudioPath(folder, finished)}) {
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x") << path;
    }
    EXPECT_FALSE(fs::exists(PartPath(folder, finished)));

    // An id source that only repeats a taken id gives up rather than loops; a missing folder fails.
    EXPECT_EQ(ClaimPart(folder, [&] { return writing; }), std::nullopt);
    EXPECT_EQ(ClaimPart(folder / "gone"), std::nullopt);
}

TEST_F(AudioStoreTest, ClaimedPartOutlivesItsAgeUntilItsWriterLetsGo) {
    using std::chrono::seconds;
    const auto claimed = ClaimPart(folder);
    ASSERT_TRUE(claimed);
    const fs::path part = PartPath(folder, claimed->id);
    fs::last_write_time(part, fs::file_time_type::clock::now() - seconds(120));
    EXPECT_EQ(RemoveAudioOlderThan(folder, seconds(60)), 0u);
    EXPECT_EQ(RemoveAudioOlderThan(folder, seconds(60)), 0u);  // the sweeper's own look dropped no lock
    EXPECT_TRUE(fs::exists(part));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // the partial file alone
    close(claimed->fd);                                                                     // as when the writer dies
    // Nothing will finish it: it goes at the next sweep, however young.
    EXPECT_EQ(RemoveAudioOlderThan(folder, seconds(600)), 1u);
    EXPECT_FALSE(fs::exists(part));
}

// A second start would hang in espeak-ng's shut-down; it is refused with a reason instead.
TEST(SynthesizerStart, ASecondStartInOneProcessIsRefused) {
    std::string error;
    Synthesizer::Open(error).reset();  // null already if an earlier test in this process started it
    EXPECT_EQ(Synthesizer::Open(error), nullptr);
    EXPECT_EQ(error, "the speech engine cannot be started a second time in this process");
}

}  // namespace
