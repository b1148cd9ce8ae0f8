// The one camera that looks at the board (eye, target, up set by commands; yaw and pitch from the
// mouse; a short vertical shake from blasts) and the mouse, read once per pass.
#pragma once

#include "platform/d3d8/d3dx8.h"
#include "platform/dinput/dinput.h"

#include <memory>
#include <string>
#include <vector>

class CCamera {
public:
    CCamera();

    void SetDefaults();
    // Restarts the shake: its phase runs from pi down.
    void Shake();
    // op: 17 eye, 18 target, 20 up; 33, 34, 36 add to them; 49 orbits the eye about the target,
    // 50 the target about the eye; 64 moves both; 4096 adds to the view angles (clamped).
    void Command(int op, const D3DXVECTOR3& v);
    void Update(IDirect3DDevice8* device, uint32_t step);

    D3DXVECTOR3 m_Eye, m_Target, m_Up;
    D3DXMATRIX m_View;
    float m_Yaw = 0, m_Pitch = 0, m_Roll = 0;  // radians; roll is kept and not used
    float m_ShakePhase = 0;
};

// 20 bytes, filled per read.
struct CMouseState {
    int32_t dx, dy;  // dy positive upward
    int32_t wheel;
    BYTE buttons[8];  // 0x80 pressed; buttons[7] == 0xFF marks a read that returned nothing
};
static_assert(sizeof(CMouseState) == 20, "the mouse state is 20 bytes");

class CInput {
public:
    CInput() = default;
    ~CInput();
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    HRESULT Create();
    HRESULT CreateMouse(HWND window, bool exclusive);
    CMouseState ReadMouse();

private:
    IDirectInput8* m_DirectInput = nullptr;
    IDirectInputDevice8* m_Devices[3] = {};  // only the mouse slot (0) is used
};

// A named container of items: drawing goes to its active child at an offset, the mouse too,
// and a child that closes is reported as 4.
class qvBaseTree {
public:
    explicit qvBaseTree(std::string name) : m_Name(std::move(name)) {}
    virtual ~qvBaseTree() = default;
    virtual void Draw(IDirect3DDevice8* device, int x, int y);
    virtual int OnMouse(int x, int y, int buttons);
    // The child signals closing by returning 4 from OnMouse.
    void Add(std::unique_ptr<qvBaseTree> child);
    void SetActive(int index) { m_Active = index; }
    int Active() const { return m_Active; }

    std::string m_Name;
    int m_OffsetX = 0, m_OffsetY = 0;

private:
    std::vector<std::unique_ptr<qvBaseTree>> m_Children;
    int m_Active = -1;
};

extern CCamera g_Camera;
extern CInput g_Input;
extern qvBaseTree qvTree;
