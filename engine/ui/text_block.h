// The text block: a text whose parts carry styles from inline markup,
//   [color=0xFFFF0000;ani_type=jump;params=5 10 0.3]Hi[/] there
// with letters that jump, blink or appear, and three animations of the whole text: a running
// line that scrolls on endlessly, one that scrolls through once and reports it, and letters
// that appear one after another and report the last one. Each glyph is styled as the font
// draws it, through the font's per-glyph hook; the hook runs when the font manager flushes its
// queue, so what it reads is kept on the element until then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/form_element.h"

struct znTextStyle {
    enum Animation : int32_t { kNone = 0, kJump = 1, kBlink = 2, kAppear = 3 };

    D3DCOLOR colour = 0xFF000000;
    int32_t animation = kNone;
    // Jump: amplitude in px, speed, lag per letter (0: eased); blink: phases per second.
    float p1 = 0, p2 = 0, p3 = 0;
    float v = 0;  // jump offset, blink or appear alpha
    int32_t state = 0;  // 0 not started, 1 rising, 2 falling (an appear style: 1 running, 2 done)
};

class znFormDXTextBlock : public znFormDXElement {
public:
    enum TextAnimation : int32_t {
        kStill = 0,
        kRunningLine = 1,
        kRunningLineOnce = 2,
        kAppearLetters = 3,
    };

    explicit znFormDXTextBlock(znFormDXManager* manager);
    ~znFormDXTextBlock() override;

    void FinishLoad(int imageParamsRead) override;
    void Update(uint32_t ms, znFormDXEventCallback callback, void* user) override;
    void Layout() override;
    void DrawText() override;
    void ReadXML(const TiXmlElement* xml, int encoding, znLanguageManager* localisation) override;
    void WriteXML(TiXmlElement* xml) const override;
    // Takes the loaded text as the markup source and makes the visible text of it.
    void OnLoaded() override;
    void CopyFrom(const znFormDXElement& other) override;
    znFormDXElement* Clone() const override;

    // Appear mode only: a new text appears letter by letter from the start.
    void SetAppearText(const std::u16string& text);
    // The markup source (the text mask member) to the visible text and the letters' styles.
    void ParseMarkup();
    static bool GlyphCallback(int counter, D3DCOLOR* colour, float* pen, float* width,
                              float* height, float* right, float* down, void* user);

    std::vector<znTextStyle> m_Styles;  // 0: the element's own
    std::vector<int32_t> m_StyleOfLetter;  // per character of the visible text
    std::vector<int32_t> m_RunPosition;  // place inside its run of one style
    int32_t m_TextAnimation = kStill;
    float m_TextSpeed = 0;  // px per second, or appear progress per second
    float m_CopyOffset[2][2] = {{0, 0}, {0, 0}};  // px from the text position
    float m_CopyDistance[2] = {0, 0};  // px left before the copy jumps back
    float m_TextWidth = 0;  // px
    int32_t m_ShownRows = 0;  // the row the hook is in while rows are drawn

private:
    // The text layout of the block: the element's own, then the running copies or the appear
    // styles. Clears FDXF_DIRTY.
    void LayoutBlockText();
    static void ApplyMarkupPair(znTextStyle& style, const std::string& key,
                                const std::string& value);
    // The letter of the visible text the hook's counter stands for, or -1.
    int LetterOf(int counter);
    bool DrawsRows() const;

    // For a text drawn in one call: the hook's counter to the letter, line feeds being skipped.
    std::vector<int32_t> m_LetterOfGlyph;
};
