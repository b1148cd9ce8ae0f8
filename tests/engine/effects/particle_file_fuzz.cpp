// Any bytes as a particle file: reading it by a bare name, by element names and with a trailing
// separator must neither crash nor hang nor allocate without bound, and every effect it describes
// must run, stop and fill only the room it asked for.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/effects/particle_manager.h"

namespace {

void Owner(float* position, float* box, void*)
{
    position[0] = 1, position[1] = 2, position[2] = 3;
    position[3] = -4, position[4] = 5, position[5] = 6;
    if (box)
        for (int i = 0; i < 6; ++i) box[i] = i < 3 ? -1.0f : 1.0f;
}

void Exercise(znParticleDesc* desc, bool attached)
{
    const D3DXVECTOR3 at(0, 1, 0);
    znRefPtr<znParticleInstanceDX> effect(CreateParticleInstance(
        desc, attached ? nullptr : &at, attached ? Owner : nullptr, nullptr));
    if (!effect) return;
    effect->SetTarget(D3DXVECTOR3(3, 20, -2));
    D3DXMATRIX inverseView;
    D3DXMatrixIdentity(&inverseView);
    std::vector<znParticleVertex> vertices;
    const float steps[] = {17, 0, 34, 1000, 17, 17, 5000, 17};
    for (int i = 0; i < 8; ++i) {
        if (i == 5) effect->Stop();
        const int need = effect->Advance(steps[i]);
        if (need < 0 || need != 3 * effect->LiveCount()) __builtin_trap();
        vertices.resize(size_t(need) + 1);
        znParticleVertex* write = vertices.data();
        int count = 0;
        effect->Fill(&write, &count, need, inverseView);
        if (count > need || write != vertices.data() + count) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qrn-particle-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    FILE* file = std::fopen((folder / "f.xml").c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    zn::srand(unsigned(size));
    znParticleManagerDX manager(nullptr);
    const std::string root = folder.string() + "/";
    manager.GetFolder().SetRoot(std::u16string(root.begin(), root.end()));
    const char* names[] = {"f", "F/a", "f/b", "f/", "f\\a/b"};
    for (const char* name : names) {
        if (znParticleDesc* desc = manager.GetDesc(name)) {
            if (desc->m_Num < 1 || desc->m_Num > desc->MaxCount()) __builtin_trap();
            // The arithmetic of an effect is the same for a few particles as for many; a few keep
            // each input quick.
            desc->m_Num = std::min(desc->m_Num, 24);
            Exercise(desc, false);
            Exercise(desc, true);
        }
    }
    return 0;
}
