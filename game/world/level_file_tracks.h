// The two sections at the end of a level file that belong to the track manager: the spline
// tracks, then the targets that carry objects along them.
//
// Until the track manager is in the game these sections are read through and checked against
// the file without keeping anything, so a level that carries tracks still loads and a damaged
// section is still told from a good one. The rules match the manager's own readers: any short
// read ends the section with false; the targets section names only tracks it has seen.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Reads the tracks section; the names of the tracks read are appended to names (may be null).
bool ReadTracksSection(FILE* file, std::vector<std::string>* names);
// Reads the targets section; a track name that is not in names fails it.
bool ReadTargetsSection(FILE* file, const std::vector<std::string>& names);
