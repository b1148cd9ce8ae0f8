// CSoundManager: the one owner of the audio library. Named sound effects with random variants,
// pitch ranges and a re-trigger gate; music packs of modules, file streams and internet radio.
//
// Threads: everything here runs on the main thread except three callbacks and the radio
// thread. The end-of-stream and metadata callbacks (the library's sync thread) and the radio
// thread only post events, which Update hands over on the main thread once per pass; the
// download-status callback (the radio connection's thread) writes one text under a lock. So
// the current channel, stream and pack are only ever touched by the main thread, and a radio
// that connects after the music has moved on is freed, not played.
#pragma once

#include "platform/bass/bass.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TiXmlElement;

struct SoundVariant {
    HSAMPLE sample = 0;
    int freqBase = 0;  // Hz; 0 leaves the frequency
    int freqRange = 0;  // Hz
    int volume = -1;  // 0..100, -1 leaves it
    int maxPlaybacks = 2;
    uint32_t nextAllowed = 0;  // game clock, ms
    int delay = 100;  // ms; 0 means no gate
};

enum MusicKind { MUSIC_MODULE = 1, MUSIC_STREAM = 2, MUSIC_RADIO = 4 };

struct MusicEntry {
    int kind = MUSIC_MODULE;
    HMUSIC module = 0;  // modules
    QWORD position = 0;  // modules
    std::string name;  // file name or URL
};

class CSoundManager {
public:
    static constexpr size_t kTextSize = 260;
    enum RadioText {
        RADIO_NAME,
        RADIO_GENRE,
        RADIO_BITRATE,
        RADIO_STATUS,
        RADIO_TITLE,
        RADIO_TEXT_COUNT
    };

    CSoundManager();
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // 0, or E_FAIL when the library is not 2.3 or only the no-sound device started.
    HRESULT Init(HWND window);
    // 0, or E_FAIL when the file does not load or has no "root" element.
    HRESULT LoadXml(const char* path);

    // The channel playing, or 0. Names are looked up as given: callers pass lower case.
    // pan -100..100, -101 leaves it.
    HCHANNEL PlaySound(const char* name, int pan, bool loop);
    HCHANNEL PlaySoundStr(const std::string& name, int pan, bool loop);
    // The music channel started, or 0 (a radio entry connects later; an unknown or empty pack
    // leaves the music as it is).
    DWORD PlayMusic(const char* pack);
    DWORD PlayMusicStr(const std::string& pack);
    void StopMusic();
    void Resume();

    HSAMPLE GetSample(const char* file, int maxPlaybacks);
    HMUSIC GetMusic(const char* file);

    // Main thread, once per pass: the next stream after one ended, a radio that connected,
    // new radio titles.
    void Update();

    // The music channel last started (module or stream): the one the rules and menus fade.
    DWORD GetCurrentChannel() const { return m_CurrentChannel; }
    std::string GetCurrentPack() const { return m_CurrentPack; }
    std::string GetRadioText(RadioText which) const;

    // Library callbacks; user is the manager.
    static void OnMusicEnd(HSYNC sync, DWORD channel, DWORD data, void* user);
    static void OnMeta(HSYNC sync, DWORD channel, DWORD data, void* user);
    static void OnDownloadStatus(const void* buffer, DWORD length, void* user);

    // The title between "StreamTitle='" and the closing "';" (or the character before the
    // first ';'), cut to the field; title is left as it was when there is none.
    static void ParseStreamTitle(const char* meta, char (&title)[kTextSize]);

private:
    enum EventKind { EVENT_MUSIC_END, EVENT_META, EVENT_RADIO };
    struct Event {
        EventKind kind;
        DWORD channel;
        uint32_t request;  // radio: the music request that asked for it
    };

    void ReadConfig(TiXmlElement* root);
    void ReadSamples(TiXmlElement* sound);
    void ReadMusicEntries(TiXmlElement* music);
    HSAMPLE LoadSample(const char* file, int maxPlaybacks);
    HSAMPLE LoadSampleFromArchive(const char* file, int maxPlaybacks);
    HMUSIC LoadMusic(const char* file);
    HSTREAM OpenStream(const char* file);
    // Archive and folder names lead from the game folder, whatever the current folder is.
    std::string GamePath(const char* relative) const;
    bool FindInArchive(const char* archive, const char* file, std::string& path, QWORD& offset,
                       DWORD& length) const;

    void LaunchRadio(const std::string& url, uint32_t request);
    void RadioThreadProc(std::string url, uint32_t request);
    void StartRadio(const std::string& url, uint32_t request);
    void TakeRadio(HSTREAM stream, uint32_t request);
    void JoinRadio();
    void Post(const Event& event);

    char m_SoundFolder[kTextSize];
    char m_MusicFolder[kTextSize];
    char m_SoundArchive[kTextSize];
    char m_MusicArchive[kTextSize];
    char m_CurrentPack[kTextSize];
    char m_RadioTexts[RADIO_TEXT_COUNT][kTextSize];
    uint32_t m_PlayCounter = 0x80000000u;
    DWORD m_CurrentChannel = 0;
    HSTREAM m_CurrentStream = 0;
    bool m_Started = false;

    std::map<std::string, HSAMPLE> m_Samples;
    std::map<std::string, HMUSIC> m_Modules;
    std::map<std::string, std::vector<SoundVariant>> m_Sounds;
    std::map<std::string, std::vector<MusicEntry>> m_Packs;

    // Each music change is a new request; a radio answering an older one is not played.
    uint32_t m_MusicRequest = 0;
    uint32_t m_StreamRequest = 0;  // the request that started the current stream
    std::thread m_RadioThread;
    bool m_RadioRunning = false;
    std::string m_PendingRadioUrl;  // asked for while the radio thread was still busy
    uint32_t m_PendingRadioRequest = 0;

    mutable std::mutex m_Lock;  // the event queue and the radio texts
    std::deque<Event> m_Events;
};

extern CSoundManager g_SoundManager;
