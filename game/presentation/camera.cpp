/*
 * Builds the view matrix for the board, reads the mouse through DirectInput and passes drawing and
 * mouse events to the active child of an item container. Camera commands change the stored eye,
 * target, up vector and angles; each update then turns a copy of the eye by those angles, adds any
 * shake and hands the matrix to the device. The mouse needs the DirectInput object to be created
 * before its device, and each read returns a complete state, even when the device gave nothing.
 */
#include "game/presentation/camera.h"

#include "game/state/game_state.h"

#include <algorithm>
#include <cmath>

CCamera g_Camera;
CInput g_Input;
qvBaseTree qvTree("qvTree");

namespace {

const D3DXVECTOR3 kDefaultEye(0.0f, 42.816f, -57.534f);
const D3DXVECTOR3 kDefaultTarget(0.0f, 4.217f, -3.314f);
// Not of unit length, which the look-at matrix allows because it uses only the direction.
const D3DXVECTOR3 kDefaultUp(0.0f, 1.0f, 1.0f);
constexpr float kPi = 3.14159265358979f;
constexpr float kPitchMin = -kPi / 16, kPitchMax = kPi / 8;
constexpr float kYawLimit = kPi / 4;

// A zero vector has no direction: the up vector keeps the one it had.
void NormaliseInto(D3DXVECTOR3& up, const D3DXVECTOR3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0f && std::isfinite(length)) up = v / length;
}

D3DXVECTOR3 Orbit(D3DXVECTOR3 d, const D3DXVECTOR3& v)
{
    D3DXMATRIX r;
    if (v.x != 0.0f) {
        D3DXMatrixRotationY(&r, v.x);
        D3DXVec3TransformCoord(&d, &d, &r);
    }
    if (v.y != 0.0f) {
        D3DXMatrixRotationX(&r, v.y);
        D3DXVec3TransformCoord(&d, &d, &r);
    }
    return d;
}

}  // namespace

CCamera::CCamera()
{
    SetDefaults();
    m_ShakePhase = 0.0f;
    D3DXMatrixIdentity(&m_View);
}

// Leaves a running shake and the last view matrix as they are; the new values show at the next
// Update.
void CCamera::SetDefaults()
{
    m_Eye = kDefaultEye;
    m_Target = kDefaultTarget;
    m_Up = kDefaultUp;
    m_Yaw = m_Pitch = m_Roll = 0.0f;
}

void CCamera::Shake() { m_ShakePhase = kPi; }

void CCamera::Command(int op, const D3DXVECTOR3& v)
{
    switch (op) {
    case 17:
        m_Eye = v;
        break;
    case 18:
        m_Target = v;
        break;
    case 20:
        NormaliseInto(m_Up, v);
        break;
    case 33:
        m_Eye += v;
        break;
    case 34:
        m_Target += v;
        break;
    case 36:
        NormaliseInto(m_Up, m_Up + v);
        break;
    case 49:
        m_Eye = m_Target + Orbit(m_Eye - m_Target, v);
        break;
    case 50:
        m_Target = m_Eye + Orbit(m_Target - m_Eye, v);
        break;
    // Eye and target shift by the same vector, so the viewing direction and distance do not
    // change.
    case 64:
        m_Eye += v;
        m_Target += v;
        break;
    case 4096:
        m_Yaw += v.x;
        m_Pitch += v.y;
        m_Roll += v.z;
        // The limits apply to the running sums, so movement beyond them is dropped and turning
        // back responds at once.
        m_Pitch = std::clamp(m_Pitch, kPitchMin, kPitchMax);
        m_Yaw = std::clamp(m_Yaw, -kYawLimit, kYawLimit);
        break;
    default:
        break;
    }
}

void CCamera::Update(IDirect3DDevice8* device, uint32_t step)
{
    // The angles turn this copy about the world origin, not about the target, so m_Eye never
    // accumulates them.
    D3DXVECTOR3 e = m_Eye;
    D3DXMATRIX r;
    if (m_Yaw != 0.0f) {
        D3DXMatrixRotationY(&r, m_Yaw);
        D3DXVec3TransformCoord(&e, &e, &r);
        if (g_GameFlags & GF_CAMERA_CENTRING) {
            // Yaw returns to 0 by 0.0005 radians per unit of step: a step of 16 takes off 0.008.
            // The max and min stop it at 0 without crossing over. Pitch is not centred.
            const float back = float(step) * 0.0005f;
            m_Yaw = m_Yaw > 0.0f ? std::max(0.0f, m_Yaw - back) : std::min(0.0f, m_Yaw + back);
        }
    }
    if (m_Pitch != 0.0f) {
        D3DXMatrixRotationX(&r, m_Pitch);
        D3DXVec3TransformCoord(&e, &e, &r);
    }
    D3DXVECTOR3 at = m_Target;
    if (m_ShakePhase > 0.0f) {
        // With a step of 16 the phase falls by 1.2: from 3.14 to 1.94, 0.74 and -0.46, three
        // updates that move the target by about 0.93, 0.67 and -0.44. After that the stored target
        // is used unchanged.
        m_ShakePhase -= float(step) * 0.075f;
        at.y += std::sin(m_ShakePhase);
    }
    D3DXMatrixLookAtLH(&m_View, &e, &at, &m_Up);
    if (device) device->SetTransform(D3DTS_VIEW, &m_View);
}

CInput::~CInput()
{
    // The devices go before the DirectInput object that made them, each unacquired first.
    for (auto*& device : m_Devices) {
        if (!device) continue;
        device->Unacquire();
        device->Release();
        device = nullptr;
    }
    if (m_DirectInput) m_DirectInput->Release();
    m_DirectInput = nullptr;
}

HRESULT CInput::Create()
{
    return DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                              reinterpret_cast<void**>(&m_DirectInput), nullptr);
}

HRESULT CInput::CreateMouse(HWND window, bool exclusive)
{
    if (!m_DirectInput) return E_FAIL;
    IDirectInputDevice8*& mouse = m_Devices[0];
    HRESULT hr = m_DirectInput->CreateDevice(GUID_SysMouse, &mouse, nullptr);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = mouse->SetDataFormat(&c_dfDIMouse2))) return hr;
    const DWORD level = DISCL_FOREGROUND | (exclusive ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE);
    if (FAILED(hr = mouse->SetCooperativeLevel(window, level))) return hr;
    // The data format, cooperative level and buffer size must be set before Acquire. A buffer size
    // of 0 means no event queue: ReadMouse polls the current state.
    DIPROPDWORD buffer{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 0};
    if (FAILED(hr = mouse->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph))) return hr;
    return mouse->Acquire();
}

CMouseState CInput::ReadMouse()
{
    CMouseState state{};
    IDirectInputDevice8* mouse = m_Devices[0];
    if (mouse) {
        DIMOUSESTATE2 raw{};
        const HRESULT hr = mouse->GetDeviceState(sizeof raw, &raw);
        if (SUCCEEDED(hr)) {
            state.dx = raw.lX;
            state.dy = -raw.lY;
            state.wheel = raw.lZ;
            std::copy(std::begin(raw.rgbButtons), std::end(raw.rgbButtons), state.buttons);
            return state;
        }
        // A mouse lost to another window is taken back while that succeeds; a window without
        // the focus refuses at once, so this never waits for the focus to come back.
        if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
            for (int attempt = 0; attempt < 4 && mouse->Acquire() == DIERR_INPUTLOST; ++attempt) {}
        }
    }
    // Also reached after a successful reacquire, so that read still reports no movement and the
    // next one brings data.
    state.buttons[7] = 0xFF;
    return state;
}

// Takes ownership; the first child becomes active unless an index was already set.
void qvBaseTree::Add(std::unique_ptr<qvBaseTree> child)
{
    m_Children.push_back(std::move(child));
    if (m_Active < 0) m_Active = 0;
}

void qvBaseTree::Draw(IDirect3DDevice8* device, int x, int y)
{
    if (m_Active >= 0 && m_Active < int(m_Children.size()))
        m_Children[size_t(m_Active)]->Draw(device, x + m_OffsetX, y + m_OffsetY);
}

// Draw adds the offset and this takes it off again, giving the child its own coordinates. Results
// other than 4 are reported as 0, and a closing child is not removed here.
int qvBaseTree::OnMouse(int x, int y, int buttons)
{
    if (m_Active < 0 || m_Active >= int(m_Children.size())) return 0;
    const int result = m_Children[size_t(m_Active)]->OnMouse(x - m_OffsetX, y - m_OffsetY, buttons);
    return result == 4 ? 4 : 0;
}
