// The track manager: the one cache of spline tracks by name, loaded from track files ("file/track"
// requests read "<tracks folder><file>.xml") and from the two track sections at the end of a
// level file; it switches every track between running and stopped and, while enabled, lets each
// track move its targets once per simulation step with the game's item callback.
//
// Track files and level files are data from disk: every count and length of a level section is
// checked against the bytes left before anything is made, and a damaged section gives false
// with what was read before it kept. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "engine/core/bitset.h"
#include "engine/core/folder.h"
#include "engine/effects/track.h"

class TiXmlElement;

// Turns an object id stored in a level file into the actor to carry (null: an item without one).
using znTrackResolveCallback = NxActor* (*)(int id, void* context);

class znTrackManager {
public:
    znTrackManager();
    ~znTrackManager();
    znTrackManager(const znTrackManager&) = delete;
    znTrackManager& operator=(const znTrackManager&) = delete;

    // The track under the lower-cased name, loading it from its file when it is not cached; with
    // create, an empty track is made for a name no file holds. The caller takes no reference.
    znTrack* GetTrack(const WCHAR* name, bool create);
    // A new track read from the track file (no reference taken), or null.
    znTrack* LoadTrack(const WCHAR* request);
    // Reads one track element into the track and rebuilds it; false without a "name".
    bool ParseTrack(const TiXmlElement* element, int encoding, znTrack* track);

    // The level file's tracks section, then its targets section (whose items find their actors
    // through the resolver). False on the first short read or refused record.
    bool LoadTracks(FILE* file);
    bool LoadTargets(FILE* file, znTrackResolveCallback resolver, void* context);

    // Sets or clears the running bit of every track.
    void SetRunning(bool on);
    // The manager moves tracks only while enabled; the game sets this next to SetRunning.
    void SetEnabled(bool on) { flags.Set(0, on); }
    bool IsEnabled() const { return flags.Test(0); }
    // Once per simulation step: every track's update, while enabled and for a step above 0.
    void Update(uint32_t ms);
    // Takes the actor off every track.
    void RemoveObject(NxActor* actor);
    // Releases every track.
    void Clear();

    znFolder folder;  // the tracks folder; start-up roots it at the game folder
    znBitSet flags;  // bit 0 enabled
    std::map<std::u16string, znTrack*> tracks;
    znTrackItemCallback itemCallback = nullptr;
    void* callbackUser = nullptr;
};

extern znTrackManager g_TrackManager;
