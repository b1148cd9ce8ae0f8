// Feeds arbitrary bytes to the track reader as a track file, then lets every track it reads
// carry a train that starts partly off it for a few steps: sampling, frames, placing, lead-ins
// and motion all meet the damaged data. None may crash, hang or allocate without bound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/text.h"
#include "engine/core/xml_util.h"
#include "engine/effects/track_manager.h"

namespace {

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("qrn-fuzz-track-" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return root;
    }();
    return folder;
}

bool Move(znTrackTargetItem*, void*) { return true; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    const std::filesystem::path file = Folder() / "fuzz.xml";
    FILE* out = std::fopen(file.string().c_str(), "wb");
    if (!out) std::abort();
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    // The track names the file holds, to ask for each.
    TiXmlDocument document;
    // Through the game's loader: TinyXML's own Parse reads past the end of some texts.
    ParseXmlText(document, std::string(reinterpret_cast<const char*>(data), size).c_str());
    const TiXmlElement* root = document.RootElement();
    znTrackManager manager;
    const std::string folder = Folder().string();
    manager.folder.SetRoot(std::u16string(folder.begin(), folder.end()));
    manager.itemCallback = Move;
    int asked = 0;
    for (const TiXmlElement* e = root ? root->FirstChildElement() : nullptr; e && asked < 8;
         e = e->NextSiblingElement(), ++asked) {
        std::u16string name;
        if (!e->Attribute("name") || !ToWide(e->Attribute("name"), name, CP_UTF8)) continue;
        znTrack* track = manager.GetTrack((u"fuzz/" + name).c_str(), false);
        if (!track || track->points.empty()) continue;
        const D3DXVECTOR3 start = track->points.front().pos;
        znTrackTarget* train = track->CreateTarget(asked % 3);
        for (int i = 0; i < 3; ++i)
            train->AttachItem(start + D3DXVECTOR3(0, 0, -3.0f * float(i)), D3DXVECTOR3(1, 0, 0),
                              D3DXVECTOR3(0, 1, 0), reinterpret_cast<NxActor*>(uintptr_t(16 + i)));
    }
    manager.SetRunning(true);
    manager.SetEnabled(true);
    for (int i = 0; i < 6; ++i) manager.Update(170);
    manager.Clear();
    return 0;
}
