// What the particle tests share: descriptions made from one XML element, particle files in a
// scratch folder, and an effect stepped and filled on the CPU.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/xml_util.h"
#include "engine/effects/particle_instance.h"
#include "engine/effects/particle_manager.h"
#include "tests/support/test_support.h"

namespace zn::test {

// A description read from one "particle" element, e.g. R"(<particle type="smoke" num="3"/>)".
inline znRefPtr<znParticleDesc> MakeDesc(const std::string& element)
{
    TiXmlDocument document;
    ParseXmlText(document, element.c_str());
    const TiXmlElement* e = document.RootElement();
    znParticleType type;
    if (!e || !ParticleTypeFromName(e->Attribute("type"), &type)) return {};
    znRefPtr<znParticleDesc> desc(new znParticleDesc(type));
    desc->Read(e);
    return desc;
}

// An effect of that description, held by the test.
inline znRefPtr<znParticleInstanceDX> MakeEffect(const znRefPtr<znParticleDesc>& desc,
                                                 const D3DXVECTOR3* at = nullptr,
                                                 znParticlePositionCallback callback = nullptr,
                                                 void* user = nullptr)
{
    return znRefPtr<znParticleInstanceDX>(CreateParticleInstance(desc.Get(), at, callback, user));
}

// The live particles of the current list.
inline std::vector<znParticle*> Live(znParticleInstanceDX* effect)
{
    return std::vector<znParticle*>(effect->CurrentList(),
                                    effect->CurrentList() + effect->LiveCount());
}

// A camera at the origin looking along +z: right +x, up +y, forward +z.
inline D3DXMATRIX FrontView()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Everything the effect fills with room to spare; empty when the fill refused.
inline std::vector<znParticleVertex> FillAll(znParticleInstanceDX* effect,
                                             const D3DXMATRIX& inverseView = FrontView())
{
    std::vector<znParticleVertex> out(size_t(3 * effect->LiveCount()) + 3);
    znParticleVertex* write = out.data();
    int count = 0;
    if (!effect->Fill(&write, &count, int(out.size()), inverseView)) return {};
    out.resize(size_t(count));
    return out;
}

// Particle files in a scratch folder, and a manager that reads them.
class ParticleFolder {
public:
    explicit ParticleFolder(znTextureManager* textures = nullptr) : manager(textures)
    {
        const std::string root = dir.path().string() + "/";
        manager.GetFolder().SetRoot(std::u16string(root.begin(), root.end()));
    }
    void Write(const std::string& name, const std::string& particles) const
    {
        dir.Write(name, "<particles>" + particles + "</particles>");
    }

    TempDir dir;
    znParticleManagerDX manager;
};

inline uint32_t Alpha(D3DCOLOR c) { return c >> 24; }

}  // namespace zn::test
