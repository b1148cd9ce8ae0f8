// Builds a level file from a level blueprint (see game/world/level_file_writer.h):
//
//   levelwriter BLUEPRINT OUTPUT [DATA_FOLDER]
//
// The scene files the blueprint spawns are read from DATA_FOLDER (the sample game's source
// folder at build time; the current folder when it is left out), through the game's own scene
// loader and object factory, and written with the game's own writers.
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/world/level_file_writer.h"
#include "game/world/physics_world.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BLUEPRINT OUTPUT [DATA_FOLDER]\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    const std::filesystem::path blueprint = std::filesystem::absolute(argv[1], ec);
    const std::filesystem::path output = std::filesystem::absolute(argv[2], ec);
    if (argc > 3)
        std::filesystem::current_path(argv[3], ec);
    if (ec) {
        std::fprintf(stderr, "levelwriter: %s\n", ec.message().c_str());
        return 1;
    }
    if (FAILED(CreatePhysics())) {
        std::fprintf(stderr, "levelwriter: no physics\n");
        return 1;
    }
    LevelBlueprint level;
    if (FAILED(BuildLevelFromBlueprint(blueprint.string().c_str(), level))) {
        std::fprintf(stderr, "levelwriter: %s does not build\n", blueprint.string().c_str());
        return 1;
    }
    std::filesystem::create_directories(output.parent_path(), ec);
    const std::string temporary = output.string() + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "levelwriter: cannot write %s\n", temporary.c_str());
        return 1;
    }
    const bool ok = SUCCEEDED(WriteLevelFile(file, level)) && std::fclose(file) == 0;
    if (!ok || std::rename(temporary.c_str(), output.string().c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "levelwriter: writing %s failed\n", output.string().c_str());
        return 1;
    }
    return 0;
}
