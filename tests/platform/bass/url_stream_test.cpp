/*
 * Plays short generated MP3 and Ogg Vorbis tones from a test server through BASS_StreamCreateURL
 * and checks the headers, titles, syncs and sound that come out. The playing tests open a stream,
 * start it, then take turns sleeping and calling Mix, so that the network has time to deliver
 * while playback moves on. Their loops have a fixed number of rounds, so a silent stream fails the
 * test and does not hang it. Status lines reach the first test through a callback and a record
 * guarded by a mutex. The last test gives answers and addresses that must yield no stream.
 */
#include "tests/platform/bass/audio_fixture.h"
#include "tests/platform/bass/icy_server.h"

#include <chrono>
#include <mutex>
#include <thread>

using namespace zn::test::audio;

namespace {

// Filled by the download callback and read by the test, which may be on different threads, so both
// take the mutex around the other two fields.
struct Status {
    std::mutex m;
    std::vector<std::string> lines;
    bool ended = false;
};

// A null buffer marks the end of the download; length 0 with a buffer is a NUL-terminated status
// line; other lengths are raw data and are ignored. Null is tested first because a string must not
// be built from it.
void OnDownload(const void* buffer, DWORD length, void* user)
{
    auto* s = static_cast<Status*>(user);
    std::lock_guard lock(s->m);
    if (!buffer)
        s->ended = true;
    else if (length == 0)
        s->lines.emplace_back(static_cast<const char*>(buffer));
}

// Tags are NUL-terminated strings laid end to end, closed by an empty one: "a\0bc\0\0" gives "a"
// and "bc". A null pointer gives an empty list.
std::vector<std::string> SplitTags(const char* tags)
{
    std::vector<std::string> lines;
    for (const char* p = tags; p && *p; p += std::strlen(p) + 1) lines.emplace_back(p);
    return lines;
}

// Encoded on the first call only; the reference stays valid for the later tests.
const std::string& TwoSecondsOfMp3()
{
    static const std::string mp3 = zn::sounds::Mp3Bytes(Sine(441, 2.0, kRate, 0.5f, 2), 2, kRate);
    return mp3;
}

// The first page of a real Ogg Vorbis stream (its identification header), then junk.
std::string OggPagesOfJunk()
{
    const std::string ogg = zn::sounds::OggBytes(Sine(441, 1.0, kRate, 0.5f, 2), 2, kRate);
    // An Ogg page has a 27-byte header whose last byte counts the segments, then one length byte
    // for each, then the data. One segment of 30 bytes gives 27 + 1 + 30 = 58. The uint8_t casts
    // keep bytes above 127 from turning negative.
    const size_t segments = uint8_t(ogg[26]);
    size_t page = 27 + segments;
    for (size_t i = 0; i < segments; ++i) page += uint8_t(ogg[27 + i]);
    std::string out = ogg.substr(0, page);
    for (int i = 0; i < 30000; ++i) out.push_back(char(i * 7 + i / 13));
    return out;
}

}  // namespace

TEST_F(AudioTest, ARadioStreamGivesItsHeadersTitlesAndSound)
{
    ASSERT_GT(TwoSecondsOfMp3().size(), 8000u);  // at least two metadata blocks
    IcyServer server(TwoSecondsOfMp3(),
                     {"StreamTitle='First song';", "StreamTitle='Second song';StreamUrl='';"},
                     IcyHeaders(4000));
    // Must come before the stream is opened: a server running freely could send the second title
    // before the sync exists, leaving nothing for it to fire on.
    server.Hold();
    Status status;
    HSTREAM stream =
        BASS_StreamCreateURL(server.Url().c_str(), 0, BASS_STREAM_STATUS, OnDownload, &status);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    EXPECT_NE(server.LastRequest().find("Icy-MetaData: 1"), std::string::npos);

    auto tags = SplitTags(BASS_ChannelGetTags(stream, BASS_TAG_ICY));
    EXPECT_NE(std::find(tags.begin(), tags.end(), "icy-name:Loopback FM"), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), "icy-br:128"), tags.end());
    {
        std::lock_guard lock(status.m);
        EXPECT_NE(std::find(status.lines.begin(), status.lines.end(), "icy-genre:Test Tones"),
                  status.lines.end());
    }

    std::atomic<int> metas{0};
    ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_META, 0, CountSync, &metas), 0u);
    server.Release();  // the second title comes after the sync is set
    ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
    Block sound;
    // A sine of amplitude 0.5 has an RMS near 0.35, so 0.1 separates the tone from silence.
    for (int i = 0; i < 200 && sound.Rms(0) < 0.1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sound = Mix(0.2);
    }
    EXPECT_NEAR(sound.Frequency(), 441, 10);
    EXPECT_NEAR(sound.Peak(0), 0.5, 0.1);
    // The second title comes only after the sync was set, so it fires for it.
    const std::string second = "StreamTitle='Second song';StreamUrl='';";
    // The tag and the sync are separate signals, so both are awaited. Comparing with a std::string
    // compares the text, not the pointers.
    auto arrived = [&] {
        const char* meta = BASS_ChannelGetTags(stream, BASS_TAG_META);
        zn::bass::testing::WaitForSyncs();
        return meta && meta == second && metas.load() >= 1;
    };
    for (int i = 0; i < 400 && !arrived(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Mix(0.05);
    }
    EXPECT_GE(metas.load(), 1);
    const char* meta = BASS_ChannelGetTags(stream, BASS_TAG_META);
    EXPECT_EQ(std::string(meta ? meta : ""), second);

    // The station hangs up after its file: the stream plays out and ends.
    for (int i = 0; i < 500 && BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Mix(0.1);
    }
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
    EXPECT_TRUE(BASS_StreamFree(stream));
    std::lock_guard lock(status.m);
    EXPECT_TRUE(status.ended);
}

TEST_F(AudioTest, AStationAnsweringInTheOldIcyStyleIsHeard)
{
    std::string headers = IcyHeaders(4000);
    // Only the status line is swapped: the length stops at the first line break, so the fields
    // after it stay as they were.
    headers.replace(0, headers.find("\r\n"), "ICY 200 OK");
    IcyServer server(TwoSecondsOfMp3(), {"StreamTitle='Old style';"}, headers);
    HSTREAM stream = BASS_StreamCreateURL(server.Url().c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(stream, 0u);
    auto tags = SplitTags(BASS_ChannelGetTags(stream, BASS_TAG_ICY));
    EXPECT_NE(std::find(tags.begin(), tags.end(), "icy-name:Loopback FM"), tags.end());
    // The metadata blocks are found where the headers said, right after them.
    BASS_ChannelPlay(stream, FALSE);
    auto title = [&] {
        const char* meta = BASS_ChannelGetTags(stream, BASS_TAG_META);
        return std::string(meta ? meta : "");
    };
    for (int i = 0; i < 200 && title().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Mix(0.05);
    }
    // An exact match also shows that the block began at the right byte; one byte off, and sound
    // would be read as its length.
    EXPECT_EQ(title(), "StreamTitle='Old style';");
    EXPECT_GT(Mix(0.2).Rms(0), 0.1);
}

TEST_F(AudioTest, AStationThatSendsSoundWithoutAnyHeadersIsHeard)
{
    // With no header text nothing names the sound's type, so it has to be recognised from the
    // sound itself.
    IcyServer bare(TwoSecondsOfMp3(), {}, "", 0);
    HSTREAM stream = BASS_StreamCreateURL(bare.Url().c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(stream, 0u);
    BASS_ChannelPlay(stream, FALSE);
    Block sound;
    for (int i = 0; i < 200 && sound.Rms(0) < 0.1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sound = Mix(0.2);
    }
    EXPECT_NEAR(sound.Frequency(), 441, 10);
}

// Only MP3 was decoded from a station; one streaming Ogg Vorbis was not played. A station starts
// a new logical stream with each song, so the second song here comes with headers of its own.
TEST_F(AudioTest, AnOggVorbisStationIsHeardSongAfterSong)
{
    const std::string first = zn::sounds::OggBytes(Sine(441, 1.0, kRate, 0.5f, 2), 2, kRate);
    const std::string second = zn::sounds::OggBytes(Sine(882, 1.0, kRate, 0.5f, 2), 2, kRate);
    ASSERT_FALSE(first.empty());
    for (const char* type : {"application/ogg", "audio/mpeg"}) {  // a wrong type: by signature
        SCOPED_TRACE(type);
        std::string headers = IcyHeaders(4000);
        // 10 is the length of "audio/mpeg", so the whole type is replaced even by a longer one.
        headers.replace(headers.find("audio/mpeg"), 10, type);
        // Two complete Ogg files joined end to end form a chained stream.
        IcyServer server(first + second, {"StreamTitle='Vorbis';"}, headers);
        HSTREAM stream = BASS_StreamCreateURL(server.Url().c_str(), 0, 0, nullptr, nullptr);
        ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
        ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
        Block sound;
        for (int i = 0; i < 200 && sound.Rms(0) < 0.1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sound = Mix(0.2);
        }
        EXPECT_NEAR(sound.Frequency(), 441, 10);
        bool heardSecond = false;
        // Loudness is tested before pitch, since silence has no useful frequency. The second song
        // is an octave above the first, so a tolerance of 20 Hz cannot mistake one for the other.
        for (int i = 0;
             i < 500 && !heardSecond && BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const Block later = Mix(0.1);
            heardSecond = later.Rms(0) > 0.1 && std::fabs(later.Frequency() - 882) < 20;
        }
        EXPECT_TRUE(heardSecond);
        // Freed before the server of this round is destroyed and the next type is tried.
        BASS_StreamFree(stream);
    }
}

TEST_F(AudioTest, RadioStreamsThatCannotBeTrustedAreRefused)
{
    struct Case {
        const char* what;
        std::string headers;
        std::string mp3;
    } cases[] = {
        {"metaint zero", IcyHeaders(0), TwoSecondsOfMp3()},
        {"metaint negative", IcyHeaders(-5), TwoSecondsOfMp3()},
        {"metaint huge", IcyHeaders(1 << 30), TwoSecondsOfMp3()},
        {"no audio", IcyHeaders(4000), std::string(30000, '\x11')},
        {"Ogg pages of no Vorbis", IcyHeaders(4000), OggPagesOfJunk()},
        {"not found", "HTTP/1.0 404 Not Found\r\n", TwoSecondsOfMp3()},
        {"old style not found", "ICY 404 Resource Not Found\r\n", TwoSecondsOfMp3()},
        {"old style endless headers", "ICY 200 OK\r\n" + std::string(40000, 'h'),
         TwoSecondsOfMp3()},
    };
    for (const Case& c : cases) {
        // The last argument stays 4000 whatever interval the header text claims.
        IcyServer server(c.mp3, {"StreamTitle='x';"}, c.headers, 4000);
        EXPECT_EQ(BASS_StreamCreateURL(server.Url().c_str(), 0, 0, nullptr, nullptr), 0u) << c.what;
    }
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x.mp3", "", "http://127.0.0.1:1/none"})
        EXPECT_EQ(BASS_StreamCreateURL(url, 0, 0, nullptr, nullptr), 0u) << url;
    EXPECT_EQ(BASS_StreamCreateURL(nullptr, 0, 0, nullptr, nullptr), 0u);
}
