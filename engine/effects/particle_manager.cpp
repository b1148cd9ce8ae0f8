/*
 * Loads and caches particle descriptions, starts effects from them and draws the running ones
 * through one shared dynamic vertex buffer. Update advances the effects, adds up the vertices they
 * need and chooses a pass: batched when the sum is within the limit, otherwise one that flushes
 * the buffer whenever it is full. Render fills and draws by that choice and takes finished effects
 * off the list, so it depends on the live counts and sizes the preceding Update left. The cache
 * owns one reference to each description and the list one to each effect.
 */
#include "engine/effects/particle_manager.h"

#include <tinyxml.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/text.h"
#include "engine/core/texture_manager.h"
#include "engine/core/xml_util.h"

// The constructor only stores this address, so it does not matter which of the two globals is
// constructed first.
znParticleManagerDX g_ParticleManager(&g_TextureManager);

namespace {

// Particle files hold a few effects of a few hundred bytes each.
constexpr long kMaxParticleFileBytes = 1 << 20;

bool ReadParticleFile(const std::u16string& path, TiXmlDocument& document)
{
    FILE* file = _wfopen(path.c_str(), u"rb");
    if (!file) return false;
    // The shared loader takes only a plain file and bounds the nesting; this file's own size
    // bound is tighter still.
    struct stat info {};
    // The size is checked before anything is parsed. A file of exactly 1048576 bytes still passes;
    // one byte more is refused.
    const bool plain = fstat(fileno(file), &info) == 0 && info.st_size <= kMaxParticleFileBytes;
    const bool parsed = plain && LoadXmlFile(document, file);
    std::fclose(file);
    return parsed;
}

bool NameMatches(const TiXmlElement* element, const std::string& wanted)
{
    const char* name = element->Attribute("name");
    // An element without a name never matches, so it can be reached only by a request that takes
    // any element.
    return name && EqualsNoCase(name, wanted.c_str());
}

}  // namespace

znParticleManagerDX::znParticleManagerDX(znTextureManager* textures) : m_TextureManager(textures)
{
    // The bit set must have its size before ReleaseDeviceObjects or GetInverseView sets bit 0.
    m_ViewState.Resize(1, false);
}

znParticleManagerDX::~znParticleManagerDX()
{
    ReleaseBuffer();
    // Gives back only the manager's own references. An effect that someone else still holds lives
    // on, and keeps its description through its own reference.
    for (znParticleInstanceDX* instance : m_Instances) instance->Release();
    m_Instances.clear();
    for (auto& [key, desc] : m_Cache) desc->Release();
    m_Cache.clear();
}

// ---- descriptions

znParticleDesc* znParticleManagerDX::GetDesc(const char* name)
{
    if (!name) return nullptr;
    // Lowering the case first lets "Smoke/Big" and "smoke/big" share one cache entry. The pointer
    // returned from here belongs to the cache; no reference is added for the caller.
    const std::string request = ToLowerCopy(name);
    auto hit = m_Cache.find(request);
    if (hit != m_Cache.end()) return hit->second;
    // Checked after the cache, so descriptions already loaded are still found without a folder.
    if (request.empty() || !*m_Folder.GetCurrentPath()) return nullptr;

    const size_t separator = request.find_first_of("/\\");
    std::string file, key, element;
    // Both "fire" and "fire/" take the first usable element of fire.xml, while "fire/blue" takes
    // only one named "blue".
    const bool anyElement = separator == std::string::npos || separator + 1 == request.size();
    if (separator == std::string::npos) {
        file = request;
        key = request + "/" + request;
        // The file's first effect is kept under name/name: found there, the file is not read
        // again for every start of a bare name.
        hit = m_Cache.find(key);
        if (hit != m_Cache.end()) return hit->second;
    } else {
        // Only the first separator splits the request: "fire/a/b" means the element "a/b" of
        // fire.xml. The key keeps the separator as typed, so a backslash form is cached apart from
        // the slash form.
        file = request.substr(0, separator);
        key = request;
        element = request.substr(separator + 1);
    }

    std::u16string path;
    if (!ToWide(file + ".xml", path, CP_ACP)) return nullptr;
    // Joined without a separator, so the folder path has to end with one.
    path = m_Folder.GetCurrentPath() + path;
    TiXmlDocument document;
    if (!ReadParticleFile(path, document)) return nullptr;
    const TiXmlElement* root = document.RootElement();
    if (!XmlNameIs(root, "particles")) return nullptr;
    for (const TiXmlElement* child = root->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (!XmlNameIs(child, "particle")) continue;
        if (!anyElement && !NameMatches(child, element)) continue;
        // An element of unknown type gives null and the search moves on, so a bare name gets the
        // first element that can be used rather than strictly the first.
        if (znParticleDesc* desc = CreateDesc(key, child)) return desc;
    }
    // A failure is not remembered: the next request for the same name reads the file again.
    return nullptr;
}

znParticleDesc* znParticleManagerDX::CreateDesc(const std::string& key, const TiXmlElement* element)
{
    // The key must be absent before a new description is made, because emplace does not replace an
    // existing entry and the new object would then belong to nobody.
    auto hit = m_Cache.find(key);
    if (hit != m_Cache.end()) return hit->second;
    if (!element) return nullptr;
    znParticleType type;
    // The type is settled before the allocation, so a refused element leaves nothing to free.
    if (!ParticleTypeFromName(element->Attribute("type"), &type)) return nullptr;
    auto* desc = new znParticleDesc(type);
    desc->Read(element);
    desc->AddRef();  // the cache's
    m_Cache.emplace(key, desc);
    return desc;
}

// ---- effects

znParticleInstanceDX* znParticleManagerDX::CreateAt(const char* name, const D3DXVECTOR3* position)
{
    return Start(name, position, nullptr, nullptr);
}

znParticleInstanceDX* znParticleManagerDX::CreateAttached(const char* name,
                                                          znParticlePositionCallback callback,
                                                          void* user)
{
    // With no start position the effect sits at the origin until its callback is asked.
    return Start(name, nullptr, callback, user);
}

znParticleInstanceDX* znParticleManagerDX::Start(const char* name, const D3DXVECTOR3* position,
                                                 znParticlePositionCallback callback, void* user)
{
    znParticleDesc* desc = GetDesc(name);
    if (!desc) return nullptr;
    znParticleInstanceDX* instance = CreateParticleInstance(desc, position, callback, user);
    // Nothing has been added to the list at this point, so a refused description needs no undoing.
    if (!instance) return nullptr;
    instance->AddRef();  // the list's
    // The texture pointer is fetched at the start and again by SetDevice, as it is cleared
    // whenever the device objects are released.
    ResolveTexture(instance);
    m_Instances.push_back(instance);
    return instance;
}

void znParticleManagerDX::ResolveTexture(znParticleInstanceDX* instance)
{
    // Without a texture cache (or a texture it can give) the effect draws untextured.
    const std::string& name = instance->m_Desc->m_Texture;
    instance->m_Texture =
        m_TextureManager && !name.empty() ? m_TextureManager->GetTexture(name.c_str()) : nullptr;
}

void znParticleManagerDX::DetachOwner(void* user)
{
    // Effects started by CreateAt have a null user, so a null owner would match them all and stop
    // them.
    if (!user) return;
    for (znParticleInstanceDX* instance : m_Instances)
        if (instance->m_User == user) instance->Detach();
}

// ---- device

void znParticleManagerDX::SetDevice(IDirect3DDevice8* device)
{
    // Has to come before the assignment, since it clears m_Device and must drop what belongs to
    // the old device first.
    ReleaseDeviceObjects();
    m_Device = device;
    if (m_Device && m_TextureManager)
        for (znParticleInstanceDX* instance : m_Instances) ResolveTexture(instance);
}

// The effects themselves stay on the list. Without a device Update returns before advancing them,
// so they pause and go on once a new device is set.
void znParticleManagerDX::ReleaseDeviceObjects()
{
    for (znParticleInstanceDX* instance : m_Instances) instance->m_Texture = nullptr;
    m_ViewState.Set(0, true);
    ReleaseBuffer();
    m_Capacity = 0;
    m_VertexTotal = 0;
    m_Device = nullptr;
}

const znMatrix& znParticleManagerDX::GetInverseView()
{
    // Without a device, or when the view cannot be read, the caller gets the last matrix that was
    // worked out.
    if (!m_Device) return m_InverseView;
    D3DXMATRIX view;
    if (SUCCEEDED(m_Device->GetTransform(D3DTS_VIEW, &view))) {
        InvertMatrix(view);
        m_InverseView = view;
        m_ViewState.Set(0, false);
    }
    return m_InverseView;
}

// The buffer lives in the default pool, which does not survive a device reset, so
// ReleaseDeviceObjects must run before one. Creation needs a device; Update checks for it before
// coming here.
void znParticleManagerDX::CreateBuffer(int vertices)
{
    ReleaseBuffer();
    // A failed creation leaves no buffer: the passes then draw nothing and the next update tries
    // again.
    m_Device->CreateVertexBuffer(UINT(vertices) * sizeof(znParticleVertex),
                                 D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kParticleFVF,
                                 D3DPOOL_DEFAULT, &m_VertexBuffer);
}

void znParticleManagerDX::ReleaseBuffer()
{
    if (m_VertexBuffer) m_VertexBuffer->Release();
    // Cleared so that a second release does nothing and the null checks elsewhere see that there
    // is no buffer.
    m_VertexBuffer = nullptr;
}

// ---- frame

void znParticleManagerDX::UpdateAndRender(uint32_t ms)
{
    Update(ms);
    Render();
}

void znParticleManagerDX::Update(uint32_t ms)
{
    // Cleared ahead of the device check, so a call without a device leaves no total from an
    // earlier frame.
    m_VertexTotal = 0;
    if (!m_Device) return;
    const float step = float(ms);
    // Each effect needs at most three vertices per record, so the sum stays far inside 64 bits.
    int64_t total = 0;
    // Starting from the limit means the per-instance buffer is never smaller than the limit, even
    // when each single effect needs little.
    int largest = kBatchedVertexLimit;
    for (znParticleInstanceDX* instance : m_Instances) {
        const int need = instance->Advance(step);
        total += need;
        largest = std::max(largest, need);
    }
    if (total <= kBatchedVertexLimit) {
        m_VertexTotal = int32_t(total);
        if (m_VertexTotal > m_Capacity || !m_VertexBuffer) {
            // The spare 100 vertices save a new buffer for small growth: a need of 300 creates
            // 400, and later frames of up to 400 reuse it. The null test above also retries after
            // a failed creation.
            m_Capacity = m_VertexTotal + 100;
            CreateBuffer(m_Capacity);
        }
        m_Pass = Pass::Batched;
        return;
    }
    // Every effect fits a buffer of the largest need, kept while no effect needs more than the
    // limit.
    if (m_Pass != Pass::PerInstance || !m_VertexBuffer || largest != kBatchedVertexLimit) {
        m_Capacity = largest;
        CreateBuffer(m_Capacity);
    }
    // In this pass the total is the size of the buffer, not the sum of the needs.
    m_VertexTotal = m_Capacity;
    m_Pass = Pass::PerInstance;
}

bool znParticleManagerDX::Render()
{
    // The pass is still None until the first Update with a device has chosen one.
    if (m_Pass == Pass::None || !m_Device) return false;
    IDirect3DDevice8* d = m_Device;
    d->SetVertexShader(kParticleFVF);
    d->SetPixelShader(0);
    d->SetStreamSource(0, m_VertexBuffer, sizeof(znParticleVertex));
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Particles are tested against the scene's depth but do not write their own, so blended
    // triangles do not cut holes in those drawn after them.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Only a starting value: SetInstanceStates replaces the colour operation for each effect
    // before its draw.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    const bool result = m_Pass == Pass::Batched ? RenderBatched() : RenderEach();
    // These four go to fixed values, not to what they were before the pass. Culling and the depth
    // test vary by effect, so the last one drawn would otherwise decide them. Blending and the
    // texture stage are left as the pass set them.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    return result;
}

namespace {

BYTE* LockAll(IDirect3DVertexBuffer8* buffer)
{
    BYTE* data = nullptr;
    // Discard hands out fresh memory while draws already issued keep reading the old contents.
    // RenderEach relies on this when it locks again in mid-frame, and it means the whole batch is
    // written anew after each lock.
    if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD))) return nullptr;
    return data;
}

}  // namespace

bool znParticleManagerDX::FillInstance(znParticleInstanceDX* instance, znParticleVertex** write,
                                       int* count, int bound)
{
    const znMatrix& inverseView = GetInverseView();
    return instance->Fill(write, count, bound, inverseView);
}

bool znParticleManagerDX::RenderBatched()
{
    if (!m_Device || !m_VertexBuffer) return false;
    BYTE* data = LockAll(m_VertexBuffer);
    if (!data) {
        // Nothing can be drawn this frame; effects that played out still leave.
        RemoveFinished();
        return false;
    }
    auto* write = reinterpret_cast<znParticleVertex*>(data);
    int count = 0;
    m_Pending.clear();
    // The list is compacted in place. kept never passes i, so an entry is not overwritten before
    // it has been visited.
    size_t kept = 0;
    size_t i = 0;
    for (; i < m_Instances.size(); ++i) {
        znParticleInstanceDX* instance = m_Instances[i];
        // An effect that has not been through an Update also has a count of 0 and would be dropped
        // here, so an Update must run between starting an effect and a render pass.
        if (instance->LiveCount() <= 0) {
            instance->Release();
            continue;
        }
        m_Instances[kept++] = instance;
        if (!FillInstance(instance, &write, &count, m_VertexTotal)) {
            // This effect is already kept, so the tail loop must begin after it. With three
            // effects and the second not fitting, i becomes 2 and only the third is copied;
            // without the step the second would be listed twice.
            ++i;
            break;
        }
        m_Pending.push_back(instance);
    }
    // The ones the walk did not reach stay for the next frame.
    for (; i < m_Instances.size(); ++i) m_Instances[kept++] = m_Instances[i];
    m_Instances.resize(kept);
    // The buffer must be unlocked before anything is drawn from it.
    m_VertexBuffer->Unlock();
    DrawPending();
    return m_VertexTotal > 0;
}

bool znParticleManagerDX::RenderEach()
{
    if (!m_Device || !m_VertexBuffer) return false;
    BYTE* data = LockAll(m_VertexBuffer);
    if (!data) {
        RemoveFinished();
        return false;
    }
    bool result = false;
    auto* write = reinterpret_cast<znParticleVertex*>(data);
    int count = 0;
    m_Pending.clear();
    size_t kept = 0;
    size_t i = 0;
    // Turns false when locking again fails, so the end of the method neither unlocks nor draws.
    bool locked = true;
    for (; i < m_Instances.size(); ++i) {
        znParticleInstanceDX* instance = m_Instances[i];
        if (instance->LiveCount() <= 0) {
            instance->Release();
            continue;
        }
        m_Instances[kept++] = instance;
        result = true;
        if (FillInstance(instance, &write, &count, m_Capacity)) {
            m_Pending.push_back(instance);
            continue;
        }
        // One that does not fit even an empty buffer is skipped this frame rather than retried
        // for ever.
        if (count == 0) continue;
        // Full: draw what is there and start again from an empty buffer.
        m_VertexBuffer->Unlock();
        // With room for 300 vertices and three effects of 120, the first two are drawn as 240 and
        // the third is then written at the start of the emptied buffer.
        DrawPending();
        data = LockAll(m_VertexBuffer);
        if (!data) {
            locked = false;
            // The effect that could not be written is already in the kept part, so the tail loop
            // starts after it.
            ++i;
            break;
        }
        write = reinterpret_cast<znParticleVertex*>(data);
        count = 0;
        // Update made the capacity at least as large as the largest need, so one retry on an empty
        // buffer is enough. An effect that still does not fit stays listed and is left out of this
        // frame.
        if (FillInstance(instance, &write, &count, m_Capacity)) m_Pending.push_back(instance);
    }
    for (; i < m_Instances.size(); ++i) m_Instances[kept++] = m_Instances[i];
    m_Instances.resize(kept);
    if (locked) {
        m_VertexBuffer->Unlock();
        DrawPending();
    }
    return result;
}

void znParticleManagerDX::DrawPending()
{
    UINT start = 0;
    // Must follow the order in which the fills wrote, because only the running sum says where an
    // effect's vertices begin. Each fill has to write exactly three vertices per live entry:
    // counts of 10 and 4 start at vertices 0 and 30.
    for (znParticleInstanceDX* instance : m_Pending) {
        SetInstanceStates(instance);
        const int triangles = instance->LiveCount();
        m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, start, UINT(triangles));
        start += UINT(triangles) * 3;
    }
    // Emptied here so that the next batch of the same frame does not draw these again.
    m_Pending.clear();
}

znParticleDrawStates ParticleDrawStates(const znParticleInstanceDX& instance)
{
    // The starting values test depth, draw both sides, multiply the texture's alpha by the vertex
    // alpha and take the colour from the texture alone. The cases below change only what differs.
    znParticleDrawStates states{TRUE, D3DCULL_NONE, D3DTOP_MODULATE, D3DTA_DIFFUSE,
                                D3DTOP_SELECTARG1};
    // The beams and the fireworks' stars take their colour from the vertices, tinted by the
    // texture only when the file asks.
    const DWORD vertexColour =
        (instance.m_Desc->m_Flags & 1) ? DWORD(D3DTOP_MODULATE) : DWORD(D3DTOP_SELECTARG2);
    switch (instance.Type()) {
    case znParticleType::LeafFall:
        // Alpha comes from the texture alone, so the vertex alpha has no effect on falling leaves.
        states.alphaOp = D3DTOP_SELECTARG1;
        states.alphaArg2 = D3DTA_CURRENT;
        break;
    case znParticleType::Smoke:
    case znParticleType::Tornado:
        states.cullMode = D3DCULL_CW;
        break;
    case znParticleType::Oreol:
    case znParticleType::WaterBubble:
    case znParticleType::Flash:
    case znParticleType::LeafBlow:
        break;
    case znParticleType::Trail:
    case znParticleType::Firework:
        states.cullMode = D3DCULL_CW;
        states.colourOp = vertexColour;
        break;
    case znParticleType::Laser:
    case znParticleType::Lightning:
        states.colourOp = vertexColour;
        break;
    case znParticleType::Rain:
    case znParticleType::Snowfall:
        // Rain and snow are drawn without a depth test, over whatever the scene already shows.
        states.zEnable = FALSE;
        states.cullMode = D3DCULL_CW;
        states.colourOp = D3DTOP_MODULATE;
        break;
    }
    return states;
}

void znParticleManagerDX::SetInstanceStates(const znParticleInstanceDX* instance)
{
    IDirect3DDevice8* d = m_Device;
    d->SetTexture(0, instance->m_Texture);
    // The five states are set for each effect even when they match the starting values, because
    // the device keeps those of the effect before: after rain the depth test would otherwise stay
    // off.
    const znParticleDrawStates states = ParticleDrawStates(*instance);
    d->SetRenderState(D3DRS_ZENABLE, states.zEnable);
    d->SetRenderState(D3DRS_CULLMODE, states.cullMode);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, states.alphaArg2);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, states.alphaOp);
    d->SetTextureStageState(0, D3DTSS_COLOROP, states.colourOp);
}

// Stands in for the clean-up inside the render passes when the buffer cannot be locked; otherwise
// finished effects would pile up on the list while locking fails. It goes by the live counts, so
// it needs an Update before it just as they do.
void znParticleManagerDX::RemoveFinished()
{
    size_t kept = 0;
    for (znParticleInstanceDX* instance : m_Instances) {
        if (instance->LiveCount() <= 0)
            instance->Release();
        else
            m_Instances[kept++] = instance;
    }
    m_Instances.resize(kept);
}
