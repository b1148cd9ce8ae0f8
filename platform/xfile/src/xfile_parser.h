// The .X reader behind the file interface: templates and data objects from text, binary and
// MSZIP-compressed files, laid out in memory as the file interface hands them out.
//
// Everything counted in a file (array sizes, list lengths, string lengths, nesting) is checked
// against what is left of the input before anything is allocated, so a damaged file fails its
// load instead of taking the process down.
#pragma once

#include "platform/xfile/dxfile.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zn::xfile {

enum class MemberType { Word, Dword, Float, Double, Char, Uchar, Sword, Sdword, String, Template };

struct ArrayDim {
    uint32_t count = 0;  // used when member is empty
    std::string member;  // the name of an earlier member holding the count
};

struct Member {
    MemberType type = MemberType::Dword;
    std::string templateName;  // for MemberType::Template
    std::string name;
    std::vector<ArrayDim> dims;
};

struct Template {
    std::string name;
    GUID guid{};
    std::vector<Member> members;
    bool open = false;  // children of any template allowed
};

struct DataObject;

struct Child {
    std::shared_ptr<DataObject> data;  // a nested object
    std::weak_ptr<DataObject> target;  // a reference, once resolved (weak: it may name a parent)
    bool isReference = false;
    std::string referenceName;
    GUID referenceGuid{};
    bool hasReferenceGuid = false;
};

struct DataObject {
    const Template* type = nullptr;
    std::string name;
    GUID id{};
    std::vector<uint8_t> bytes;  // members, packed as declared
    std::vector<std::unique_ptr<std::string>> strings;  // what the string pointers point at
    struct Span {
        std::string name;
        size_t offset;
        size_t size;
    };
    std::vector<Span> members;  // top-level members within bytes
    std::vector<Child> children;
};

class TemplateSet {
public:
    TemplateSet();  // the intrinsic-free set; call AddStandard or Parse for declarations
    const Template* Find(const std::string& name) const;
    void Add(Template t);
    // Declarations parsed once and shared, read beneath this set's own (see RegisterTemplates).
    void Inherit(std::shared_ptr<const TemplateSet> base) { m_base = std::move(base); }

private:
    std::map<std::string, std::unique_ptr<Template>> m_templates;
    std::shared_ptr<const TemplateSet> m_base;
};

struct ParsedFile {
    std::vector<std::shared_ptr<DataObject>> objects;  // top-level data objects in file order
};

// Parses a whole .X image. Templates declared in the file are added to `templates`.
// Returns DXFILE_OK or a DXFILEERR_ code; on failure `out` holds nothing.
HRESULT ParseXFile(const uint8_t* data, size_t size, TemplateSet& templates, ParsedFile& out);

// Parses template declarations alone (RegisterTemplates): a full .X image or bare declarations.
HRESULT ParseTemplates(const uint8_t* data, size_t size, TemplateSet& templates);

// Undoes MSZIP compression of a "tzip"/"bzip" image into the plain form ("txt "/"bin ").
HRESULT Decompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace zn::xfile
