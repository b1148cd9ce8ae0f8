#include "game/world/settings.h"

#include <tinyxml.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/trace.h"
#include "engine/core/xml_util.h"
#include "game/state/game_state.h"
#include "platform/bass/bass.h"

const char g_SettingsFileName[] = "qrnsettings.xml";

namespace {

// The file holds a few hundred bytes. The XML reader sizes its buffer by seeking to the end,
// which for a folder in the file's place gives a huge "length": only a plain file of sensible
// size is handed to it.
constexpr off_t kMaxSettingsFileBytes = 1 << 20;

bool IsReadableSettingsFile(FILE* file)
{
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size <= kMaxSettingsFileBytes;
}

std::u16string AnsiToWide(const char* text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) return std::u16string();
    std::u16string wide(size_t(length), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.resize(size_t(length - 1));
    return wide;
}

// A value that is not a number counts as missing.
bool ReadInt(const TiXmlElement* element, const char* name, int& value)
{
    int read = 0;
    if (element->QueryIntAttribute(name, &read) != TIXML_SUCCESS) return false;
    value = read;
    return true;
}

int IntOr(const TiXmlElement* element, const char* name, int missing)
{
    ReadInt(element, name, missing);
    return missing;
}

void ReadUnsigned(const TiXmlElement* element, const char* name, uint32_t& value)
{
    int read = 0;
    if (ReadInt(element, name, read)) value = uint32_t(read);
}

void ReadText(const TiXmlElement* element, const char* name, std::string& value)
{
    if (const char* text = element->Attribute(name)) value = text;
}

}  // namespace

std::u16string SettingsPath(const char* fileName)
{
    return g_UserFolder + u"\\" + AnsiToWide(fileName);
}

HRESULT ReadSettings(const char* fileName)
{
    TiXmlDocument document;
    FILE* file = _wfopen(SettingsPath(fileName).c_str(), u"rb");
    if (!file) return E_FAIL;
    const bool loaded = IsReadableSettingsFile(file) && LoadXmlFile(document, file);
    std::fclose(file);
    if (!loaded) {
        Trace("No settings XML %s\n", fileName);
        return E_FAIL;
    }
    const TiXmlElement* settings = document.FirstChildElement("Settings");
    if (!settings) return E_FAIL;

    ReadText(settings, "currentObject", g_CurrentObject);
    ReadText(settings, "currentMaterial", g_CurrentMaterial);

    // Only the option bits come from the file: run-time states such as GF_BUSY in a damaged
    // value would freeze the window. The window counts as active and a stencil is always asked.
    g_GameFlags =
        (uint32_t(IntOr(settings, "flags", 0)) & kSavedGameFlagsMask) | GF_ACTIVE | GF_STENCIL;
    SetGameFlags(GF_FULLSCREEN, IntOr(settings, "Fullscreen", 1) != 0);

    // A damaged volume must not turn the sound up: a negative one would reach the audio
    // library as a huge value, be refused there and leave the volume at full.
    const DWORD music = DWORD(std::clamp(IntOr(settings, "MusicVolume", 100), 0, 100));
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, music);
    BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, music);
    BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE,
                   DWORD(std::clamp(IntOr(settings, "SoundVolume", 100), 0, 100)));

    ReadInt(settings, "tempNumber", g_TempNumber);
    ReadInt(settings, "maxLN", g_MaxLN);
    if (uint32_t(g_MaxLN) > 100) g_MaxLN = 0;

    ReadUnsigned(settings, "totalGT", g_TotalGT);
    ReadUnsigned(settings, "totalFC", g_TotalFC);
    ReadInt(settings, "levelPT", g_LevelPT);
    ReadInt(settings, "videoMode", g_VideoMode);
    ReadInt(settings, "lastGS", g_LastGS);
    ReadInt(settings, "lastGLe", g_LastGLe);
    ReadInt(settings, "lastGLi", g_LastGLi);
    if (uint32_t(g_LastGLe) > uint32_t(g_MaxLN)) g_LastGLe = 0;
    return S_OK;
}

HRESULT WriteSettings(const char* fileName)
{
    TiXmlDocument document;
    auto* settings = new TiXmlElement("Settings");
    document.LinkEndChild(settings);
    settings->SetAttribute("Fullscreen", HasGameFlags(GF_FULLSCREEN) ? 1 : 0);
    settings->SetAttribute("MusicVolume", int(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM)));
    settings->SetAttribute("SoundVolume", int(BASS_GetConfig(BASS_CONFIG_GVOL_SAMPLE)));
    settings->SetAttribute("currentObject", g_CurrentObject);
    settings->SetAttribute("currentMaterial", g_CurrentMaterial);
    settings->SetAttribute("flags", int(g_GameFlags & kSavedGameFlagsMask));
    settings->SetAttribute("tempNumber", g_TempNumber);
    settings->SetAttribute("maxLN", g_MaxLN);
    settings->SetAttribute("totalGT", int(g_TotalGT));
    settings->SetAttribute("totalFC", int(g_TotalFC));
    settings->SetAttribute("levelPT", g_LevelPT);
    settings->SetAttribute("videoMode", g_VideoMode);
    settings->SetAttribute("lastGS", g_LastGS);
    settings->SetAttribute("lastGLe", g_LastGLe);
    settings->SetAttribute("lastGLi", g_LastGLi);

    const std::u16string path = SettingsPath(fileName);
    const std::u16string temporary = path + u".tmp";
    FILE* file = _wfopen(temporary.c_str(), u"w");
    if (!file) return S_OK;
    // On the disk before the rename, so a crash right after it cannot leave an empty file.
    const bool printed = document.SaveFile(file) && std::fflush(file) == 0 && !std::ferror(file) &&
                         fsync(fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!printed || !closed ||
        !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        DeleteFileW(temporary.c_str());
    return S_OK;
}
