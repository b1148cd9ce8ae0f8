// The track cache, track files, and running the tracks.
#include "engine/effects/track_manager.h"

#include <tinyxml.h>

#include <algorithm>
#include <memory>

#include "engine/core/parsing.h"
#include "engine/core/text.h"
#include "engine/core/trace.h"
#include "engine/core/xml_util.h"

namespace {

// Keeps spline tracks in a map by lower-case name, fills it on demand from XML files and drives
// its tracks each step. GetTrack looks in the map first, then has LoadTrack find the element in
// the file and ParseTrack turn it into points, and only then makes an empty track if asked. Tracks
// are reference counted and handed out without a reference for the caller, so a pointer is good
// only while something holds the track. Updates pass through only while the manager is enabled.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Three numbers of the attribute, or the fallback when it has not got them.
void ReadVector(const TiXmlElement* e, const char* name, D3DXVECTOR3& out,
                const D3DXVECTOR3& fallback)
{
    const char* text = e->Attribute(name);
    // A missing attribute leaves the caller's value alone, which is how a track point inherits
    // from the one before; the fallback is for text that does not give three numbers.
    if (!text) return;
    float v[3];
    out = ParseFloats(text, v, 3, nullptr) == 3 ? D3DXVECTOR3(v[0], v[1], v[2]) : fallback;
}

}  // namespace

znTrackManager::znTrackManager() { flags.Resize(1, false); }

znTrackManager::~znTrackManager() { Clear(); }

znTrack* znTrackManager::GetTrack(const WCHAR* name, bool create)
{
    if (!name || !name[0]) return nullptr;
    const std::u16string key = ToLowerCopyW(name);
    if (auto found = tracks.find(key); found != tracks.end()) return found->second;

    if (znTrack* loaded = LoadTrack(name)) {
        // A request may name a track by another key than the one it is stored under ("rails"
        // is stored as rails/rails): one track per key, the stored one taking the new points.
        if (auto stored = tracks.find(loaded->name); stored != tracks.end()) {
            stored->second->CopyFrom(*loaded);
            // A loaded track comes without a reference, so this release deletes the copy once its
            // contents have been taken over. The pointer others may hold to the stored track stays
            // good.
            loaded->Release();
            return stored->second;
        }
        tracks[loaded->name] = loaded;
        loaded->AddRef();
        return loaded;
    }
    if (!create) return nullptr;
    auto* track = new znTrack;
    track->name = key;
    // The key is the request as given, without the file/track form that loaded tracks get. The
    // reference added next belongs to the map and is given back by Clear.
    tracks[key] = track;
    track->AddRef();
    return track;
}

znTrack* znTrackManager::LoadTrack(const WCHAR* request)
{
    if (!request || !request[0]) return nullptr;
    const std::u16string lower = ToLowerCopyW(request);
    const size_t cut = lower.find_first_of(u"/\\");
    std::u16string filePart = lower, trackPart = lower;
    // Only the first separator cuts: "Rails/Main" reads rails.xml for the track main, while
    // "rails" and "rails/" both look for a track rails in that file.
    if (cut != std::u16string::npos) {
        filePart = lower.substr(0, cut);
        trackPart = cut + 1 < lower.size() ? lower.substr(cut + 1) : filePart;
    }
    const std::u16string path = std::u16string(folder.GetCurrentPath()) + filePart + u".xml";
    std::unique_ptr<FILE, FileCloser> file(_wfopen(path.c_str(), u"rb"));
    if (!file) return nullptr;
    const int encoding = DetectTextEncoding(file.get());
    TiXmlDocument document;
    const bool parsed = LoadXmlFile(document, file.get());
    file.reset();
    const TiXmlElement* root = parsed ? document.RootElement() : nullptr;
    if (!root || !EqualsNoCase(root->Value(), "tracks")) return nullptr;

    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* name = e->Attribute("name");
        std::u16string wide;
        if (!name || !ToWide(name, wide, CodePageOf(encoding))) continue;
        // The first element with the name decides, whatever its tag; if it cannot be parsed, later
        // ones are not tried.
        if (ToLowerCopyW(wide) != trackPart) continue;
        auto* track = new znTrack;
        if (!ParseTrack(e, encoding, track)) {
            track->Release();
            return nullptr;
        }
        // The key is built with a forward slash, so a request written with a backslash ends at the
        // same stored track.
        track->name = filePart + u"/" + ToLowerCopyW(wide);
        return track;
    }
    return nullptr;
}

bool znTrackManager::ParseTrack(const TiXmlElement* e, int, znTrack* track)
{
    if (!e || !track || !e->Attribute("name")) return false;
    if (const char* type = e->Attribute("type")) {
        if (EqualsNoCase(type, "hermite"))
            track->type = ZN_TRACK_HERMITE;
        else if (EqualsNoCase(type, "catmullrom"))
            track->type = ZN_TRACK_CATMULL_ROM;
    }
    if (ParseBoolTrue(e->Attribute("open"))) track->flags.Set(ZN_TRACK_OPEN, true);
    if (const char* text = e->Attribute("divide_factor")) {
        int steps = 0;
        // No step count (or one below 1) samples as the default does; a huge one is cut, so a
        // file cannot make one rebuild endless.
        if (ParseInts(text, &steps, 1, nullptr) != 1 || steps <= 0) steps = 200;
        track->divide_factor = std::min(steps, int(kMaxTrackDivideFactor));
    }

    // One record carried from child to child: what a child leaves out it takes from the one
    // before.
    znTrackPoint record;
    // A child without a position repeats the previous one's place and still adds a point. One
    // whose position cannot be read adds none, yet its other values carry on to the next child.
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        bool hasPosition = true;
        if (const char* text = c->Attribute("pos")) {
            float v[3];
            hasPosition = ParseFloats(text, v, 3, nullptr) == 3;
            record.pos = D3DXVECTOR3(v[0], v[1], v[2]);
        }
        ReadVector(c, "tng", record.tng, D3DXVECTOR3(0, 0, 0));
        ReadVector(c, "dir", record.dir, D3DXVECTOR3(1, 0, 0));
        ReadVector(c, "up", record.up, D3DXVECTOR3(0, 1, 0));
        if (const char* text = c->Attribute("speed_ratio")) {
            float ratio;
            record.speed_ratio = ParseFloats(text, &ratio, 1, nullptr) == 1 ? ratio : 1.0f;
        }
        if (hasPosition) track->points.push_back(record);
    }
    // Sampling waits until the points, type, open flag and step count are all in place, since the
    // curve depends on them together.
    track->Rebuild();
    return true;
}

void znTrackManager::SetRunning(bool on)
{
    // Only tracks in the map at this moment are switched; one loaded later keeps its own flag
    // until the next call.
    for (auto& [key, track] : tracks) track->flags.Set(ZN_TRACK_RUNNING, on);
}

void znTrackManager::Update(uint32_t ms)
{
    if (!IsEnabled() || ms == 0) return;
    // The item callback runs inside this loop, so it must not call Clear, which would destroy the
    // map entries being walked.
    for (auto& [key, track] : tracks) track->Update(ms, itemCallback, callbackUser);
}

void znTrackManager::RemoveObject(NxActor* actor)
{
    for (auto& [key, track] : tracks) track->RemoveObject(actor);
}

void znTrackManager::Clear()
{
    std::map<std::u16string, znTrack*> old;
    // The map is emptied before the first release, so anything that reaches the manager while a
    // track is being deleted finds no dying entries. A track referenced elsewhere outlives this
    // call.
    old.swap(tracks);
    for (auto& [key, track] : old) track->Release();
}
