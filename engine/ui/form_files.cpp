// Form files and intro files. A form file is "<file>.xml" in the forms folder:
//   <forms>
//     <form name="MainMenu" ...> <button name="Exit" .../> ... </form>
//     <cursor name="Default" img_name="cursors/arrow.png" hit_point="0 0" .../>
//   </forms>
// a form path "file", "file/form" or "file\form" (the last separator counts) names one entry.
// An intro file "<intro>.xml" beside them lists the slides:
//   <intro> <slide src="personal\bg" show_time_msec="3000" fade_time_msec="500"
//                  mouse_exit="yes"/> </intro>
//
// Files are opened by their full path in the forms folder; the process's current folder is
// never changed while reading. A damaged file loads what it can: elements without a name or
// with an unknown tag are left out with everything inside them.
#include <tinyxml.h>

#include <cstdlib>
#include <string>

#include "engine/core/parsing.h"
#include "engine/core/text.h"
#include "engine/core/xml_util.h"
#include "engine/ui/form.h"
#include "engine/ui/form_kinds.h"
#include "engine/ui/form_manager.h"
#include "engine/ui/text_block.h"

namespace {

// No form of the game comes near this many elements; a file with more is damaged, and reading
// on would only cost time and memory.
constexpr int kMaxElementsPerForm = 1024;

}  // namespace

bool znFormDXManager::ReadFormsFile(const std::string& fileName, TiXmlDocument& document,
                                    int& encoding)
{
    const char* path = nullptr;
    if (!m_FormsFolder.FindFileA(&path, fileName.c_str(), true) || !path) return false;
    std::u16string widePath;
    if (!ToWide(path, widePath, CP_ACP)) return false;
    FILE* file = _wfopen(widePath.c_str(), u"rb");
    if (!file) return false;
    encoding = DetectTextEncoding(file);
    // Told the file is UTF-8, TinyXML turns character references into UTF-8 as well.
    const bool parsed = LoadXmlFile(
        document, file, encoding == ZN_ENCODING_UTF8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
    std::fclose(file);
    return parsed;
}

znFormDXElement* znFormDXManager::MakeElement(int kind)
{
    switch (kind) {
    case FDXK_CURSOR:
        return new znFormDXCursor(this);
    case FDXK_TEXTBLOCK:
        return new znFormDXTextBlock(this);
    case FDXK_CLOCK:
        return new znFormDXClock(this);
    case FDXK_COUNTER:
        return new znFormDXCounter(this);
    case FDXK_MERGE:
        return new znFormDXMerge(this);
    case FDXK_PDAPASSWORD:
        return new znFormDXPDAPassword(this);
    case FDXK_LOGO:
        return new znFormDXLogo(this);
    default:
        // A "form" inside a form is a plain container.
        return new znFormDXElement(kind, this);
    }
}

znFormDXElement* znFormDXManager::ReadElement(const TiXmlElement* xml, int encoding, float depth,
                                              znFormDXElement* made)
{
    if (!xml) return nullptr;
    const char* name = xml->Attribute("name");
    const int kind = TagToKind(xml->Value());
    if (!name || kind < 0) return nullptr;
    if (!made && m_ElementsLeft <= 0) return nullptr;
    --m_ElementsLeft;
    znFormDXElement* e = made ? made : MakeElement(kind);
    e->m_Name = ToLowerCopy(name);
    if (kind == FDXK_SLIDER) {
        e->SetDepth(depth - 0.06f);
    } else if (kind == FDXK_CURSOR) {
        if (auto* cursor = dynamic_cast<znFormDXCursor*>(e))
            if (const char* v = xml->Attribute("hit_point"))
                ParseFloats(v, cursor->m_HotSpot, 2, nullptr);
    } else {
        e->SetDepth(depth - 0.03f);
    }
    const int imageParams = e->ReadCommonAttributes(xml, encoding, m_Localisation);
    e->ReadXML(xml, encoding, m_Localisation);
    for (const TiXmlElement* c = xml->FirstChildElement(); c; c = c->NextSiblingElement()) {
        znFormDXElement* child = ReadElement(c, encoding, depth - 0.03f, nullptr);
        if (!child) continue;
        e->AddChild(child);
        child->m_FontDesc.InheritFrom(e->m_FontDesc);
        child->OnLoaded();
    }
    e->FinishLoad(imageParams);
    return e;
}

znFormDXElement* znFormDXManager::LoadForm(std::string& path, int kind)
{
    const size_t separator = path.find_last_of("/\\");
    const bool named = separator != std::string::npos;
    const std::string filePart = named ? path.substr(0, separator) : path;
    const std::string formName = named ? path.substr(separator + 1) : std::string();
    if (filePart.empty()) return nullptr;

    TiXmlDocument document;
    int encoding = ZN_ENCODING_ANSI;
    if (!ReadFormsFile(filePart + ".xml", document, encoding)) return nullptr;
    const TiXmlElement* root = document.RootElement();
    if (!XmlNameIs(root, "forms")) return nullptr;

    const char* tag = kind == kLoadCursor ? "cursor" : "form";
    for (const TiXmlElement* entry = root->FirstChildElement(); entry;
         entry = entry->NextSiblingElement()) {
        if (!XmlNameIs(entry, tag)) continue;
        const char* name = entry->Attribute("name");
        if (!name) continue;
        if (!formName.empty() && !EqualsNoCase(name, formName.c_str())) continue;
        znFormDXElement* made = kind == kLoadCursor
                                    ? static_cast<znFormDXElement*>(new znFormDXCursor(this))
                                    : new znFormDX(this);
        m_ElementsLeft = kMaxElementsPerForm;
        if (!ReadElement(entry, encoding, 1.0f, made)) {
            delete made;
            return nullptr;
        }
        // A path naming no form stands for the first entry, which is known by both names; a path
        // ending in its separator keeps only its own.
        if (!named) path += "\\" + ToLowerCopy(name);
        made->m_Name = path;
        return made;
    }
    return nullptr;
}

void znFormDXManager::ReadIntro(const char* name)
{
    if (!name || !*name) return;
    TiXmlDocument document;
    int encoding = ZN_ENCODING_ANSI;
    if (!ReadFormsFile(std::string(name) + ".xml", document, encoding)) return;
    const TiXmlElement* root = document.RootElement();
    if (!XmlNameIs(root, "intro")) return;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!XmlNameIs(e, "slide")) continue;
        const char* src = e->Attribute("src");
        if (!src) continue;
        int times[2] = {0, 0};
        if (const char* v = e->Attribute("show_time_msec")) ParseInts(v, &times[0], 1, nullptr);
        if (const char* v = e->Attribute("fade_time_msec")) ParseInts(v, &times[1], 1, nullptr);
        const char* exit = e->Attribute("mouse_exit");
        znFormDX* form = GetForm(src);
        if (!form) continue;
        znIntroSlide slide;
        slide.form = form;
        slide.showTime = float(std::abs(static_cast<long long>(times[0])));
        slide.fadeTime = float(std::abs(static_cast<long long>(times[1])));
        if (!(slide.showTime > 0) && !(slide.fadeTime > 0)) continue;
        if (!form->IsReady()) continue;
        // A slide that never hides itself must end at a click, or the intro would never end.
        slide.bits.Set(znIntroSlide::kCloseOnClick,
                       (exit && ParseBoolTrue(exit)) || !(slide.showTime > 0));
        m_Slides.push_back(slide);
    }
}
