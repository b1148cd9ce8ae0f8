/*
 * Plays sound effects and background music through BASS, from definitions read out of XML. Init
 * has to come before LoadXml, because samples and modules are loaded while the XML is read;
 * streams and radios are opened only when PlayMusic reaches them. BASS callbacks and the radio
 * thread touch no playback state: they queue events, and Update, called regularly, acts on them. A
 * request counter raised by each change of music lets late events be told from current ones, and
 * m_Lock guards the event queue and the radio texts.
 */
#include "game/presentation/sound_manager.h"

#include "engine/core/xml_util.h"

#include "engine/core/random.h"
#include "engine/core/text.h"
#include "engine/core/zip_file.h"
#include "game/state/game_state.h"
#include "game/state/xml_cache.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

CSoundManager g_SoundManager;

namespace {

// Cuts the text to N - 1 characters and always ends it with a zero, so a long name is shortened
// rather than written past the field. Null gives an empty text.
template <size_t N> void CopyText(char (&field)[N], const char* text)
{
    if (!text) text = "";
    const size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// Changes only A to Z, so the result does not depend on the locale; null gives an empty string.
std::string LowerAscii(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Accepts a leading slash or backslash, or a drive such as "C:". The test of path[0] keeps an
// empty path from being read past its end.
bool IsAbsolute(const char* path)
{
    return path[0] == '/' || path[0] == '\\' || (path[0] && path[1] == ':');
}

}  // namespace

CSoundManager::CSoundManager()
{
    CopyText(m_SoundFolder, "Data/Sounds/");
    CopyText(m_MusicFolder, "Data/Musics/");
    CopyText(m_SoundArchive, "sounds.dat");
    CopyText(m_MusicArchive, "musics.dat");
    CopyText(m_CurrentPack, "None");
    CopyText(m_RadioTexts[RADIO_NAME], "None");
    CopyText(m_RadioTexts[RADIO_GENRE], "None");
    CopyText(m_RadioTexts[RADIO_BITRATE], "None");
    CopyText(m_RadioTexts[RADIO_STATUS], "");
    CopyText(m_RadioTexts[RADIO_TITLE], "");
}

CSoundManager::~CSoundManager()
{
    // BASS_Free releases the samples, modules and streams itself, so the maps below are only
    // emptied and their handles are not freed one by one.
    BASS_Stop();
    BASS_Free();  // also calls off a radio still connecting, so the join below is short
    JoinRadio();
    m_Samples.clear();
    m_Modules.clear();
    m_Sounds.clear();
    m_Packs.clear();
}

HRESULT CSoundManager::Init(HWND window)
{
    // The high word of the version is the API version. A library with another one is refused
    // before a device is opened.
    if ((BASS_GetVersion() >> 16) != BASSVERSION) return E_FAIL;
    if (!BASS_Init(1, 44100, 0, window, nullptr)) {
        BASS_ErrorGetCode();
        // The no-sound device takes every call, so the game runs on without sound.
        BASS_Init(0, 44100, 0, window, nullptr);
        m_Started = true;
        return E_FAIL;
    }
    BASS_Start();
    m_Started = true;
    return S_OK;
}

HRESULT CSoundManager::LoadXml(const char* path)
{
    TiXmlDocument* document = g_XMLCache.Get(path);
    if (!document) return E_FAIL;
    TiXmlElement* root = nullptr;
    for (TiXmlElement* e = document->FirstChildElement(); e && !root; e = e->NextSiblingElement())
        if (XmlNameIs(e, "root")) root = e;
    if (!root) return E_FAIL;
    ReadConfig(root);
    return S_OK;
}

// Elements take effect in document order. Samples and modules are loaded as they are met, so a
// SoundPack or MusicPack element must stand before the Sound or Music elements that rely on its
// archive.
void CSoundManager::ReadConfig(TiXmlElement* root)
{
    for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (XmlNameIs(e, "SoundPack")) {
            if (const char* name = e->Attribute("name")) CopyText(m_SoundArchive, name);
        } else if (XmlNameIs(e, "MusicPack")) {
            if (const char* name = e->Attribute("name")) CopyText(m_MusicArchive, name);
        } else if (XmlNameIs(e, "Sound")) {
            ReadSamples(e);
        } else if (XmlNameIs(e, "Music")) {
            ReadMusicEntries(e);
        }
    }
}

// Loads the sample files of one sound as variants, from which PlaySound picks at random. The key
// is stored in lower case. Attributes that are missing leave the defaults in place.
void CSoundManager::ReadSamples(TiXmlElement* sound)
{
    const std::string name = LowerAscii(sound->Attribute("name"));
    if (m_Sounds.count(name)) return;  // the first definition stays
    std::vector<SoundVariant>& variants = m_Sounds[name];
    for (TiXmlElement* e = sound->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!XmlNameIs(e, "Sample")) continue;
        const char* file = e->Attribute("filename");
        if (!file) continue;
        SoundVariant v;
        int count = 2;
        float freqStart = 1.0f, freqEnd = 1.0f;
        e->QueryIntAttribute("volume", &v.volume);
        e->QueryIntAttribute("count", &count);
        e->QueryIntAttribute("delay", &v.delay);
        e->QueryFloatAttribute("freqStart", &freqStart);
        e->QueryFloatAttribute("freqEnd", &freqEnd);
        v.maxPlaybacks = count;
        v.sample = GetSample(file, count);
        BASS_SAMPLE info{};
        // A random pitch needs freqEnd above freqStart; otherwise the frequency fields are not set
        // here. Both are factors of the sample's own rate: 0.5 and 1.5 at 44100 Hz give freqBase
        // 22050 and freqRange 44100, so PlaySound picks from 22050 to 66149.
        if (freqEnd > freqStart && v.sample && BASS_SampleGetInfo(v.sample, &info)) {
            const float f = float(info.freq);
            v.freqBase = int(double(freqStart) * double(f));
            v.freqRange = int(double(freqEnd) * double(f) - double(v.freqBase));
        }
        variants.push_back(v);
    }
}

// Builds one pack in file order. Unlike sound names, pack names keep their case, and a missing
// name becomes the empty string. The first pack of a name stays.
void CSoundManager::ReadMusicEntries(TiXmlElement* music)
{
    const char* packName = music->Attribute("name");
    const std::string name = packName ? packName : "";
    if (m_Packs.count(name)) return;
    std::vector<MusicEntry>& entries = m_Packs[name];
    for (TiXmlElement* e = music->FirstChildElement(); e; e = e->NextSiblingElement()) {
        MusicEntry entry;
        if (XmlNameIs(e, "Module")) {
            const char* file = e->Attribute("filename");
            if (!file) continue;
            entry.kind = MUSIC_MODULE;
            entry.name = file;
            if (const char* pos = e->Attribute("pos"))
                entry.position = QWORD(std::strtoull(pos, nullptr, 10));
            entry.module = GetMusic(file);
            if (!entry.module) continue;  // a module that does not load is left out of the pack
        } else if (XmlNameIs(e, "Stream")) {
            const char* file = e->Attribute("filename");
            if (!file) continue;
            entry.kind = MUSIC_STREAM;
            entry.name = file;
        } else if (XmlNameIs(e, "Radio")) {
            const char* url = e->Attribute("url");
            if (!url) continue;
            entry.kind = MUSIC_RADIO;
            entry.name = url;
        } else {
            continue;
        }
        entries.push_back(entry);
    }
}

// Puts the game folder in front of a relative path. An absolute path, an unset game folder or a
// folder name that cannot be converted gives the path back unchanged, which then counts from the
// current directory.
std::string CSoundManager::GamePath(const char* relative) const
{
    std::string folder;
    if (IsAbsolute(relative) || g_GameFolder.empty() || !ToNarrow(g_GameFolder, folder, CP_ACP))
        return relative;
    return folder + "/" + relative;
}

// Finds where an entry's data lies inside the archive, so that BASS can open the archive itself at
// that offset without unpacking. BASS reads the raw bytes there, so the entry has to be stored
// uncompressed.
bool CSoundManager::FindInArchive(const char* archive, const char* file, std::string& path,
                                  QWORD& offset, DWORD& length) const
{
    path = GamePath(archive);
    CZIPFile zip;
    if (FAILED(zip.Open(path.c_str())) || FAILED(zip.Find(file))) return false;
    offset = zip.GetDataOffset();
    length = zip.GetEntrySize();
    // An empty entry holds no sound (and length 0 would mean the rest of the archive).
    return length > 0;
}

// Samples are cached by file name as written. The first load fixes the number of simultaneous
// playbacks; a later call for the same file gets the same handle and its maxPlaybacks has no
// effect.
HSAMPLE CSoundManager::GetSample(const char* file, int maxPlaybacks)
{
    if (!file) return 0;
    auto found = m_Samples.find(file);
    if (found != m_Samples.end()) return found->second;
    return LoadSample(file, maxPlaybacks);
}

HSAMPLE CSoundManager::LoadSampleFromArchive(const char* file, int maxPlaybacks)
{
    std::string archive;
    QWORD offset = 0;
    DWORD length = 0;
    if (!FindInArchive(m_SoundArchive, file, archive, offset, length)) return 0;
    // BASS needs at least one playback, hence the lower limit of 1. With BASS_SAMPLE_OVER_POS a
    // new playback takes over the one furthest along when all are in use.
    return BASS_SampleLoad(FALSE, archive.c_str(), offset, length, DWORD(std::max(maxPlaybacks, 1)),
                           BASS_SAMPLE_OVER_POS);
}

// Tries the archive first and then the loose file in the sound folder. Failures are not cached, so
// the next request tries again.
HSAMPLE CSoundManager::LoadSample(const char* file, int maxPlaybacks)
{
    HSAMPLE sample = LoadSampleFromArchive(file, maxPlaybacks);
    if (!sample) {
        const std::string path = GamePath((std::string(m_SoundFolder) + file).c_str());
        sample = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, DWORD(std::max(maxPlaybacks, 1)),
                                 BASS_SAMPLE_OVER_POS);
    }
    if (sample) m_Samples[file] = sample;
    return sample;
}

HMUSIC CSoundManager::GetMusic(const char* file)
{
    if (!file) return 0;
    auto found = m_Modules.find(file);
    if (found != m_Modules.end()) return found->second;
    return LoadMusic(file);
}

HMUSIC CSoundManager::LoadMusic(const char* file)
{
    // Modules loop by themselves, so they raise no end event here and the pack stays on them until
    // other music is asked for.
    const DWORD flags = BASS_MUSIC_RAMP | BASS_MUSIC_LOOP;
    std::string archive;
    QWORD offset = 0;
    DWORD length = 0;
    HMUSIC music = 0;
    if (FindInArchive(m_MusicArchive, file, archive, offset, length))
        music = BASS_MusicLoad(FALSE, archive.c_str(), offset, length, flags, 0);
    if (!music) {
        const std::string path = GamePath((std::string(m_MusicFolder) + file).c_str());
        music = BASS_MusicLoad(FALSE, path.c_str(), 0, 0, flags, 0);
    }
    if (music) m_Modules[file] = music;
    return music;
}

HSTREAM CSoundManager::OpenStream(const char* file)
{
    std::string archive;
    QWORD offset = 0;
    DWORD length = 0;
    if (FindInArchive(m_MusicArchive, file, archive, offset, length))
        return BASS_StreamCreateFile(FALSE, archive.c_str(), offset, length, 0);
    const std::string path = GamePath((std::string(m_MusicFolder) + file).c_str());
    return BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
}

// Returns the playing channel, or 0 when nothing was started. The name is looked up as given while
// the keys are lower case, so callers must pass it in lower case.
HCHANNEL CSoundManager::PlaySound(const char* name, int pan, bool loop)
{
    if (!name) return 0;
    auto found = m_Sounds.find(name);
    if (found == m_Sounds.end() || found->second.empty()) return 0;
    std::vector<SoundVariant>& variants = found->second;
    SoundVariant& v = variants[size_t(zn::rand()) % variants.size()];
    // The delay is kept per variant, not per sound: with a delay of 200, a variant started at time
    // 1000 is refused until 1200, while another variant may still play.
    if (v.delay != 0) {
        if (g_Now < v.nextAllowed) return 0;
        v.nextAllowed = g_Now + uint32_t(v.delay);
    }
    const HCHANNEL channel = BASS_SampleGetChannel(v.sample, FALSE);
    if (!channel) return 0;
    // A frequency of -1 tells BASS to leave the channel's rate as it is.
    int freq = -1;
    if (v.freqBase != 0)
        freq = v.freqRange != 0 ? v.freqBase + zn::rand() % v.freqRange : v.freqBase;
    BASS_ChannelSetAttributes(channel, freq, v.volume, pan);
    if (loop) BASS_ChannelSetFlags(channel, BASS_SAMPLE_LOOP);
    if (!BASS_ChannelPlay(channel, FALSE)) return 0;
    return channel;
}

HCHANNEL CSoundManager::PlaySoundStr(const std::string& name, int pan, bool loop)
{
    if (name.empty()) return 0;
    return PlaySound(name.c_str(), pan, loop);
}

// Stops the current music and starts the entry the play counter points at. Returns the channel, or
// 0 when nothing plays yet, which is also the result for a radio because it connects in the
// background.
DWORD CSoundManager::PlayMusic(const char* pack)
{
    if (!pack) return 0;
    auto found = m_Packs.find(pack);
    // An unknown or empty pack changes nothing: the music playing can still be faded and stopped.
    if (found == m_Packs.end() || found->second.empty()) return 0;
    const std::vector<MusicEntry>& entries = found->second;
    CopyText(m_CurrentPack, found->first.c_str());
    // From here on a radio still connecting and end events of the old stream carry an outdated
    // request number and are dropped.
    ++m_MusicRequest;
    // A module is only stopped, since m_Modules keeps its handle for the next time. A stream
    // belongs to this one playback and is freed.
    if (m_CurrentChannel) BASS_ChannelStop(m_CurrentChannel);
    if (m_CurrentStream) {
        BASS_StreamFree(m_CurrentStream);
        m_CurrentStream = 0;
    }
    m_CurrentChannel = 0;

    // The counter runs on across packs and moves only when a stream ends: at 4, a pack of three
    // entries starts with index 1.
    const MusicEntry& entry = entries[m_PlayCounter % entries.size()];
    switch (entry.kind) {
    case MUSIC_MODULE:
        BASS_ChannelSetPosition(entry.module, entry.position);
        if (BASS_ChannelPlay(entry.module, FALSE)) m_CurrentChannel = entry.module;
        break;
    case MUSIC_STREAM: {
        const HSTREAM stream = OpenStream(entry.name.c_str());
        if (stream) {
            m_CurrentStream = stream;
            m_StreamRequest = m_MusicRequest;
            // The sync is set before playback starts, so that even a very short stream cannot end
            // unnoticed.
            BASS_ChannelSetSync(stream, BASS_SYNC_END | BASS_SYNC_ONETIME, 0, OnMusicEnd, this);
            BASS_ChannelPlay(stream, FALSE);
            m_CurrentChannel = stream;
        }
        break;
    }
    case MUSIC_RADIO:
        LaunchRadio(entry.name, m_MusicRequest);
        break;
    }
    return m_CurrentChannel;
}

DWORD CSoundManager::PlayMusicStr(const std::string& pack) { return PlayMusic(pack.c_str()); }

// The stream is stopped but its handle is kept; the next PlayMusic that finds its pack frees it.
void CSoundManager::StopMusic()
{
    ++m_MusicRequest;  // a radio still connecting must not start after this
    if (m_CurrentStream) BASS_ChannelStop(m_CurrentStream);
    if (m_CurrentChannel) BASS_ChannelStop(m_CurrentChannel);
}

void CSoundManager::Resume() { BASS_Start(); }

void CSoundManager::Post(const Event& event)
{
    std::lock_guard lock(m_Lock);
    m_Events.push_back(event);
}

// Runs on a BASS thread, so it only queues the event; freeing the ended stream and opening the
// next is left to Update.
void CSoundManager::OnMusicEnd(HSYNC, DWORD channel, DWORD, void* user)
{
    static_cast<CSoundManager*>(user)->Post({EVENT_MUSIC_END, channel, 0});
}

void CSoundManager::OnMeta(HSYNC, DWORD channel, DWORD, void* user)
{
    static_cast<CSoundManager*>(user)->Post({EVENT_META, channel, 0});
}

// With BASS_STREAM_STATUS, the server's status lines arrive as zero-terminated text with a length
// of 0. This can run while the main thread reads the texts, hence the lock.
void CSoundManager::OnDownloadStatus(const void* buffer, DWORD length, void* user)
{
    if (!buffer || length != 0)
        return;  // audio bytes and the end of the download are not status lines
    auto* self = static_cast<CSoundManager*>(user);
    std::lock_guard lock(self->m_Lock);
    CopyText(self->m_RadioTexts[RADIO_STATUS], static_cast<const char*>(buffer));
}

void CSoundManager::Update()
{
    std::deque<Event> events;
    {
        std::lock_guard lock(m_Lock);
        // Taking the whole queue at once keeps the lock short. It must be released before the
        // events are handled, because the handlers lock m_Lock again themselves.
        events.swap(m_Events);
    }
    for (const Event& e : events) {
        switch (e.kind) {
        case EVENT_MUSIC_END:
            // Only the stream still playing moves the pack on; a stale end is ignored, and so
            // is one that was already on its way when the music was stopped.
            if (e.channel != 0 && e.channel == m_CurrentStream &&
                m_StreamRequest == m_MusicRequest) {
                ++m_PlayCounter;
                const std::string pack = m_CurrentPack;
                PlayMusic(pack.c_str());
            }
            break;
        case EVENT_META:
            if (e.channel != 0 && e.channel == m_CurrentStream) {
                if (const char* meta = BASS_ChannelGetTags(e.channel, BASS_TAG_META)) {
                    std::lock_guard lock(m_Lock);
                    ParseStreamTitle(meta, m_RadioTexts[RADIO_TITLE]);
                }
            }
            break;
        case EVENT_RADIO:
            // The thread posts this event as its last act, so the join hardly waits. It also
            // clears m_RadioRunning, without which the LaunchRadio below would only park the
            // address again.
            JoinRadio();
            TakeRadio(e.channel, e.request);
            if (!m_PendingRadioUrl.empty()) {
                std::string url;
                url.swap(m_PendingRadioUrl);
                // The waiting address may itself be out of date by now, if other music was chosen
                // or the music was stopped.
                if (m_PendingRadioRequest == m_MusicRequest)
                    LaunchRadio(url, m_PendingRadioRequest);
            }
            break;
        }
    }
}

// One connection runs at a time, as assigning to a std::thread that is still joinable ends the
// program. Meanwhile only the latest address is kept, replacing one that waited before it.
void CSoundManager::LaunchRadio(const std::string& url, uint32_t request)
{
    if (m_RadioRunning) {
        m_PendingRadioUrl = url;
        m_PendingRadioRequest = request;
        return;
    }
    m_RadioRunning = true;
    m_RadioThread = std::thread(&CSoundManager::RadioThreadProc, this, url, request);
}

void CSoundManager::RadioThreadProc(std::string url, uint32_t request) { StartRadio(url, request); }

// The radio thread: connects, then hands the stream to the main thread, which plays it only
// if the music has not moved on meanwhile (TakeRadio).
void CSoundManager::StartRadio(const std::string& url, uint32_t request)
{
    const HSTREAM stream =
        BASS_StreamCreateURL(url.c_str(), 0, BASS_STREAM_STATUS, OnDownloadStatus, this);
    // Posted even when the connection failed and the stream is 0, since Update needs the event to
    // join the thread and start a waiting radio.
    Post({EVENT_RADIO, stream, request});
}

// Takes ownership of the connected stream: it is either freed here or becomes m_CurrentStream. A
// matching request means PlayMusic has already cleared the previous stream, so no handle is
// overwritten.
void CSoundManager::TakeRadio(HSTREAM stream, uint32_t request)
{
    if (!stream) return;
    if (request != m_MusicRequest) {
        BASS_StreamFree(stream);  // the music moved on while it connected
        return;
    }
    if (const char* tags = BASS_ChannelGetTags(stream, BASS_TAG_ICY)) {
        std::lock_guard lock(m_Lock);
        // The tags are zero-terminated strings one after another, closed by an empty one; adding
        // the length plus 1 steps to the next.
        for (const char* line = tags; *line; line += std::strlen(line) + 1) {
            if (std::strncmp(line, "icy-name:", 9) == 0)
                CopyText(m_RadioTexts[RADIO_NAME], line + 9);
            else if (std::strncmp(line, "icy-genre:", 10) == 0)
                CopyText(m_RadioTexts[RADIO_GENRE], line + 10);
            else if (std::strncmp(line, "icy-br:", 7) == 0)
                CopyText(m_RadioTexts[RADIO_BITRATE], line + 7);
        }
    }
    if (const char* meta = BASS_ChannelGetTags(stream, BASS_TAG_META)) {
        std::lock_guard lock(m_Lock);
        ParseStreamTitle(meta, m_RadioTexts[RADIO_TITLE]);
    }
    BASS_ChannelSetSync(stream, BASS_SYNC_META, 0, OnMeta, this);
    BASS_ChannelPlay(stream, FALSE);
    m_CurrentStream = stream;
    m_StreamRequest = request;
    m_CurrentChannel = stream;
}

void CSoundManager::JoinRadio()
{
    if (m_RadioThread.joinable()) m_RadioThread.join();
    m_RadioRunning = false;
}

// Copies the title out of stream metadata: "StreamTitle='Song';" gives "Song". Without the key or
// a closing semicolon the old title stays. The caller holds m_Lock when the target is one of the
// radio texts.
void CSoundManager::ParseStreamTitle(const char* meta, char (&title)[kTextSize])
{
    static const char kKey[] = "StreamTitle='";
    if (!meta) return;
    const char* key = std::strstr(meta, kKey);
    if (!key) return;
    // sizeof counts the terminating zero of the key, so 1 is taken off to land on the first
    // character of the title.
    const char* start = key + sizeof kKey - 1;
    size_t length;
    // Searching for the quote together with the semicolon lets a title contain apostrophes: "Don't
    // Go';" is read as "Don't Go".
    if (const char* close = std::strstr(start, "';")) {
        length = size_t(close - start);
    } else if (const char* semicolon = std::strchr(start, ';')) {
        // No closing quote before it: the character before the ';' is taken as the quote.
        length = semicolon > start ? size_t(semicolon - start) - 1 : 0;
    } else {
        return;
    }
    length = std::min(length, kTextSize - 1);
    std::memcpy(title, start, length);
    title[length] = '\0';
}

// Returns a copy made under the lock, because a status line may overwrite the text from another
// thread at any moment. The argument is used as an index without a check, so it must be a valid
// RadioText.
std::string CSoundManager::GetRadioText(RadioText which) const
{
    std::lock_guard lock(m_Lock);
    return m_RadioTexts[which];
}
