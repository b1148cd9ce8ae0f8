// The small element kinds: a clock and a counter drawn as glyphs of a digit sheet, the pointer
// that follows the mouse, a centred logo, a cross-fade between random frames, and an eight-cell
// digit entry. The digit sheets hold frames 0 to 9 for the digits and 10 for the separator.
#pragma once

#include <cstdint>

#include "engine/ui/form_element.h"

class znTimer;

class znFormDXClock : public znFormDXElement {
public:
    // Bits of m_ClockBits.
    enum : uint8_t { kShowAll = 1, kLap = 2 };

    explicit znFormDXClock(znFormDXManager* manager);
    ~znFormDXClock() override;
    void Draw() override;
    void CopyFrom(const znFormDXElement& other) override;
    znFormDXElement* Clone() const override;

    // Set by whoever owns the clock; without a timer the digits stay as they are.
    znTimer* m_Timer = nullptr;  // borrowed
    // Tens of hours, hours, tens of minutes, minutes, tens of seconds, seconds.
    int32_t m_Digits[6] = {0, 0, 0, 0, 0, 0};
    uint8_t m_ClockBits = 0;
    uint32_t m_LapId = 0;
};

// Its value is the element's int value.
class znFormDXCounter : public znFormDXElement {
public:
    explicit znFormDXCounter(znFormDXManager* manager);
    ~znFormDXCounter() override;
    void Draw() override;
    void ReadXML(const TiXmlElement* xml, int encoding, znLanguageManager* localisation) override;
    void WriteXML(TiXmlElement* xml) const override;
    void CopyFrom(const znFormDXElement& other) override;
    znFormDXElement* Clone() const override;
};

// The mouse pointer: the manager moves it with every pointer move and draws it last, on the
// screen as it is (never mapped into the intro's letterbox).
class znFormDXCursor : public znFormDXElement {
public:
    explicit znFormDXCursor(znFormDXManager* manager);
    ~znFormDXCursor() override;
    bool OnMouseMove(int x, int y, znFormDXEventCallback callback, void* user,
                     znFormDXElement** hover) override;
    void Layout() override;
    void Draw() override;

    // "hit_point": the hot spot as fractions of the sprite from its left and top edges.
    float m_HotSpot[2] = {0, 0};
    // From the pointer to the sprite's centre, px.
    float m_PointerOffset[2] = {1, 1};
};

// An image centred on its pos, or at its own pixel size in the middle of the screen when it is
// given no size.
class znFormDXLogo : public znFormDXElement {
public:
    explicit znFormDXLogo(znFormDXManager* manager);
    ~znFormDXLogo() override;
    void Layout() override;
    void StoreRelativePos() override;
    znFormDXElement* Clone() const override;
};

// Cross-fades from one frame of its sheet to another picked at random; "ani_params" gives the
// sheet, the first frame and the number of frames to pick from.
class znFormDXMerge : public znFormDXElement {
public:
    explicit znFormDXMerge(znFormDXManager* manager);
    ~znFormDXMerge() override;
    void Update(uint32_t ms, znFormDXEventCallback callback, void* user) override;
    void Draw() override;
    void ReadXML(const TiXmlElement* xml, int encoding, znLanguageManager* localisation) override;
    void WriteXML(TiXmlElement* xml) const override;
    void CopyFrom(const znFormDXElement& other) override;
    znFormDXElement* Clone() const override;

    int32_t m_OldFrame = 0, m_NewFrame = 0;
    float m_Progress = 1.0f;  // 0 to 1
    float m_MergeSpeed = 1.0f;  // cross-fades per second
};

// Eight digit cells typed from the right end to the left one; cells 2 and 5 are separators.
class znFormDXPDAPassword : public znFormDXElement {
public:
    explicit znFormDXPDAPassword(znFormDXManager* manager);
    ~znFormDXPDAPassword() override;
    bool OnKey(UINT key, LPARAM lParam, bool down, znFormDXEventCallback callback,
               void* user) override;
    void Draw() override;
    void ReadXML(const TiXmlElement*, int, znLanguageManager*) override {}
    void WriteXML(TiXmlElement*) const override {}
    void CopyFrom(const znFormDXElement& other) override;
    znFormDXElement* Clone() const override;

    // Sheet frame of each cell; cell 0 is the rightmost.
    int32_t m_Cells[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t m_Cursor = 7;  // the cell the next digit goes to
};
