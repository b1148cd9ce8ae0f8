/*
 * Checks the loader of .x model files by giving it one small scene as text, as binary tokens and
 * as compressed blocks, and comparing the resulting trees. Load registers the standard templates,
 * opens the bytes from memory and has Dump turn the objects into indented text, so the forms can
 * be compared as strings. BinaryWriter and Compress build the other forms in memory, which lets
 * the tests vary separators, block sizes and damage. Other tests use the COM-style interfaces
 * directly for named members, references, templates declared in a file and input that must be
 * refused.
 */
#include "platform/xfile/dxfile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// BinaryModel repeats this scene token by token, so a change here needs the same change there and
// in the expected tree.
const char kTextModel[] =
    "xof 0303txt 0032\n"
    "// a material used by reference\n"
    "Material Red { 1.0;0.0;0.0;1.0;; 8.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;;\n"
    "  TextureFilename { \"red.png\"; } }\n"
    "Frame Body {\n"
    "  FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 2.0,3.0,4.0,1.0;; "
    "}\n"
    "  Mesh BodyMesh {\n"
    "    4; -1.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, -1.0;1.0;0.0;;\n"
    "    1; 4;0,1,2,3;;\n"
    "    MeshMaterialList { 1; 1; 0;; { Red } }\n"
    "  }\n"
    "  Frame Hand { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,5,0,1;; } }\n"
    "}\n"
    "AnimationSet Wave { Animation { { Hand }\n"
    "  AnimationKey { 2; 2; 0;3;0.0,0.0,0.0;;, 100;3;10.0,0.0,0.0;;; } } }\n";

// Emits the binary form token by token.
class BinaryWriter {
public:
    // The header is 16 bytes of plain characters, not tokens: magic, version, form and float size.
    // Compress relies on that length and on the form starting at byte 8.
    BinaryWriter() { Raw("xof 0303bin 0032"); }
    void Word(uint16_t v)
    {
        // Low byte first whatever the host's byte order, so 10 is stored as 0A 00.
        m_b.push_back(uint8_t(v));
        m_b.push_back(uint8_t(v >> 8));
    }
    void Dword(uint32_t v)
    {
        Word(uint16_t(v));
        Word(uint16_t(v >> 16));
    }
    void Raw(const std::string& s) { m_b.insert(m_b.end(), s.begin(), s.end()); }
    void Name(const std::string& s)
    {
        // Token 1, a four-byte length and the characters without a terminator, so "Red" takes 2 +
        // 4 + 3 = 9 bytes. Template names and object names are both written this way.
        Word(1);
        Dword(uint32_t(s.size()));
        Raw(s);
    }
    // The separator after a string as a double word (separator, zero word), the way this
    // project's files have it...
    void String(const std::string& s)
    {
        Word(2);
        Dword(uint32_t(s.size()));
        Raw(s);
        // Stored as 14 00 00 00, so a reader that takes the separator as a two-byte token finds a
        // zero word behind it and has to step over that too.
        Dword(20);
    }
    // ...and as an ordinary token of its own, the way exporters write it.
    void ExportedString(const std::string& s, uint16_t separator = 20)
    {
        Word(2);
        Dword(uint32_t(s.size()));
        Raw(s);
        // Just two bytes, so the next token starts right after them; reading four here would
        // swallow that token.
        Word(separator);
    }
    void Ints(std::vector<uint32_t> v)
    {
        // One token and one count cover the whole list. An empty vector still writes the token
        // with a count of 0, which the test of damaged files uses.
        Word(6);
        Dword(uint32_t(v.size()));
        for (auto x : v) Dword(x);
    }
    void Floats(std::vector<float> v)
    {
        Word(7);
        Dword(uint32_t(v.size()));
        for (float f : v) {
            uint32_t bits;
            // Copies the float's bit pattern instead of converting its value: 1.0f goes out as
            // 3F800000, not as the integer 1.
            std::memcpy(&bits, &f, 4);
            Dword(bits);
        }
    }
    // Tokens 10 and 11 are the opening and closing braces of the text form.
    void Open() { Word(10); }
    void Close() { Word(11); }
    const std::vector<uint8_t>& bytes() const { return m_b; }

private:
    std::vector<uint8_t> m_b;
};

// Must describe the same scene as kTextModel, since both are expected to give the same tree. Lists
// need not follow member borders: the loader has to share out one list over several members, or
// take one member from several lists.
std::vector<uint8_t> BinaryModel()
{
    BinaryWriter w;
    w.Name("Material");
    w.Name("Red");
    w.Open();
    // Eleven values in one list: four for the face colour, one for the power, and three each for
    // the two colours after it.
    w.Floats({1, 0, 0, 1, 8, 1, 1, 1, 0, 0, 0});
    w.Name("TextureFilename");
    w.Open();
    w.String("red.png");
    w.Close();
    w.Close();
    w.Name("Frame");
    w.Name("Body");
    w.Open();
    w.Name("FrameTransformMatrix");
    w.Open();
    w.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1});
    w.Close();
    w.Name("Mesh");
    w.Name("BodyMesh");
    w.Open();
    w.Ints({4});
    w.Floats({-1, 0, 0, 1, 0, 0, 1, 1, 0, -1, 1, 0});
    // One face, then its corner count 4 and the four vertex indices, all in a single list although
    // they belong to nested members.
    w.Ints({1, 4, 0, 1, 2, 3});
    w.Name("MeshMaterialList");
    w.Open();
    // One material, one face entry, and material index 0 for that face.
    w.Ints({1, 1, 0});
    // Braces around nothing but a name make a reference to an object defined elsewhere, here the
    // material at the top.
    w.Open();
    w.Name("Red");
    w.Close();
    w.Close();
    w.Close();
    w.Name("Frame");
    w.Name("Hand");
    w.Open();
    w.Name("FrameTransformMatrix");
    w.Open();
    w.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1});
    w.Close();
    w.Close();
    w.Close();
    w.Name("AnimationSet");
    w.Name("Wave");
    w.Open();
    w.Name("Animation");
    w.Open();
    w.Open();
    w.Name("Hand");
    w.Close();
    w.Name("AnimationKey");
    w.Open();
    // Key type 2 and two keys, then the first key's time 0 and its value count 3. The values are
    // floats and need a list of their own, so integer and float lists alternate from here on.
    w.Ints({2, 2, 0, 3});
    w.Floats({0, 0, 0});
    w.Ints({100, 3});
    w.Floats({10, 0, 0});
    w.Close();
    w.Close();
    w.Close();
    return w.bytes();
}

// The compressed form: blocks deflated with the previous block as dictionary.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& plain, size_t blockSize)
{
    // The header stays uncompressed; only its form field changes.
    std::vector<uint8_t> out(plain.begin(), plain.begin() + 16);
    std::memcpy(out.data() + 8, std::memcmp(plain.data() + 8, "txt ", 4) == 0 ? "tzip" : "bzip", 4);
    // The total counts the 16 header bytes too, because it is the size of the whole plain file.
    const uint32_t total = uint32_t(plain.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(total >> (8 * i)));
    // Blocks are cut from the bytes after the header, and the last one may be shorter. Both sizes
    // of a block are stored in 16 bits, so blockSize has to stay small enough for that.
    for (size_t at = 16; at < plain.size(); at += blockSize) {
        const size_t n = std::min(blockSize, plain.size() - at);
        z_stream z{};
        // Negative window bits give a raw deflate stream with no zlib header or checksum. Each
        // block is a complete stream of its own.
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // Every block with a predecessor follows a full one, so the dictionary is exactly
        // blockSize plain bytes. With blocks of 37, the second starts at 53 and uses bytes 16 to
        // 52. A reader must set the same dictionary before inflating.
        if (at > 16) deflateSetDictionary(&z, plain.data() + at - blockSize, uInt(blockSize));
        // The 64 spare bytes leave room for data that grows when deflated, since the single
        // deflate call below has to finish the block.
        std::vector<uint8_t> packed(n + 64);
        z.next_in = const_cast<Bytef*>(plain.data() + at);
        z.avail_in = uInt(n);
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(packed.size() - z.avail_out);
        deflateEnd(&z);
        // The stored packed size includes the two signature bytes CK in front of the deflate data,
        // while the plain size before it is just n.
        const size_t withSignature = packed.size() + 2;
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(withSignature));
        out.push_back(uint8_t(withSignature >> 8));
        out.push_back('C');
        out.push_back('K');
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

std::string TypeName(const GUID& g)
{
    struct {
        const GUID* id;
        const char* name;
    } kNames[] = {
        {&TID_D3DRMMaterial, "Material"},
        {&TID_D3DRMTextureFilename, "TextureFilename"},
        {&TID_D3DRMFrame, "Frame"},
        {&TID_D3DRMFrameTransformMatrix, "FrameTransformMatrix"},
        {&TID_D3DRMMesh, "Mesh"},
        {&TID_D3DRMMeshMaterialList, "MeshMaterialList"},
        {&TID_D3DRMAnimationSet, "AnimationSet"},
        {&TID_D3DRMAnimation, "Animation"},
        {&TID_D3DRMAnimationKey, "AnimationKey"},
    };
    // Compares GUID values, not addresses. A type missing from the table prints as "?", which
    // makes the tree comparison fail visibly.
    for (auto& n : kNames)
        if (*n.id == g) return n.name;
    return "?";
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this call, and the
// callers carry on with the next object.
void Dump(IDirectXFileObject* object, std::ostringstream& out, int depth)
{
    char name[64];
    // Passes the buffer's capacity in. An unnamed object gives an empty name, hence the two blanks
    // in a row in the expected tree.
    DWORD size = sizeof name;
    ASSERT_EQ(object->GetName(name, &size), DXFILE_OK);
    IDirectXFileData* data = nullptr;
    // A reference does not offer the data interface, which is how it is told apart here. It is
    // printed by name and not followed, so a shared material shows up in full just once.
    if (FAILED(object->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data)))) {
        out << std::string(size_t(depth) * 2, ' ') << "ref " << name << "\n";
        return;
    }
    const GUID* type = nullptr;
    data->GetType(&type);
    DWORD bytes = 0;
    void* raw = nullptr;
    // A null member name asks for the data of the whole object.
    data->GetData(nullptr, &bytes, &raw);
    out << std::string(size_t(depth) * 2, ' ') << TypeName(*type) << " " << name << " [";
    if (*type == TID_D3DRMTextureFilename) {
        // A string member is stored as a pointer to its characters, so the data has to be read as
        // a pointer first.
        out << *static_cast<const char* const*>(raw);
    } else if (*type == TID_D3DRMMesh || *type == TID_D3DRMMeshMaterialList ||
               *type == TID_D3DRMAnimationKey) {
        // These types mix integers with floats, so only the size and the first integer are
        // printed. BodyMesh gives 4 + 4 * 12 + 4 + 4 + 4 * 4 = 76 bytes: vertex count, four
        // vertices, face count, corner count and four indices.
        out << bytes << " bytes, first " << *static_cast<uint32_t*>(raw);
    } else {
        const float* f = static_cast<const float*>(raw);
        // The other types in the scene hold only floats or nothing. A frame has 0 bytes, so the
        // loop does not run and its pointer is not read.
        for (DWORD i = 0; i < bytes / 4; ++i) out << f[i] << " ";
    }
    out << "]\n";
    IDirectXFileObject* child = nullptr;
    // A failure code ends the list. Each child arrives with a reference that is given back after
    // the recursion.
    while (SUCCEEDED(data->GetNextObject(&child))) {
        Dump(child, out, depth + 1);
        child->Release();
    }
    // Gives back the reference taken by QueryInterface above; the caller still holds its own to
    // object.
    data->Release();
}

struct Loaded {
    // Starts as a failure, and tree stays empty for a refused file.
    HRESULT hr = E_FAIL;
    std::string tree;
};

Loaded Load(const std::vector<uint8_t>& bytes)
{
    Loaded result;
    IDirectXFile* file = nullptr;
    // EXPECT and not ASSERT, because this function returns a value.
    EXPECT_EQ(DirectXFileCreate(&file), DXFILE_OK);
    // Templates have to be registered before CreateEnumObject, which already parses the bytes and
    // reports a damaged file.
    EXPECT_EQ(file->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES),
              DXFILE_OK);
    DXFILELOADMEMORY memory{const_cast<uint8_t*>(bytes.data()), DWORD(bytes.size())};
    IDirectXFileEnumObject* objects = nullptr;
    result.hr = file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects);
    // The objects must outlive the file object that made them.
    file->Release();
    if (FAILED(result.hr)) return result;
    std::ostringstream out;
    IDirectXFileData* top = nullptr;
    while (SUCCEEDED(objects->GetNextDataObject(&top))) {
        Dump(top, out, 0);
        top->Release();
    }
    objects->Release();
    result.tree = out.str();
    return result;
}

// The minus 1 keeps the literal's terminating zero out of the file.
std::vector<uint8_t> TextModel() { return {kTextModel, kTextModel + sizeof kTextModel - 1}; }

TEST(DirectXFile, TextBinaryAndCompressedFormsGiveTheSameTree)
{
    // The text form is checked against a tree written by hand; the other forms are then compared
    // with it.
    const Loaded text = Load(TextModel());
    ASSERT_EQ(text.hr, DXFILE_OK);
    EXPECT_EQ(text.tree, "Material Red [1 0 0 1 8 1 1 1 0 0 0 ]\n"
                         "  TextureFilename  [red.png]\n"
                         "Frame Body []\n"
                         "  FrameTransformMatrix  [1 0 0 0 0 1 0 0 0 0 1 0 2 3 4 1 ]\n"
                         "  Mesh BodyMesh [76 bytes, first 4]\n"
                         "    MeshMaterialList  [12 bytes, first 1]\n"
                         "      ref Red\n"
                         "  Frame Hand []\n"
                         "    FrameTransformMatrix  [1 0 0 0 0 1 0 0 0 0 1 0 0 5 0 1 ]\n"
                         "AnimationSet Wave []\n"
                         "  Animation  []\n"
                         "    ref Hand\n"
                         "    AnimationKey  [48 bytes, first 2]\n");

    const Loaded binary = Load(BinaryModel());
    ASSERT_EQ(binary.hr, DXFILE_OK);
    EXPECT_EQ(binary.tree, text.tree);

    // Blocks of 37 bytes cut through names, numbers and tokens and need the dictionary; 4096 holds
    // the whole scene in one block.
    for (size_t block : {size_t(37), size_t(4096)}) {
        const Loaded packedText = Load(Compress(TextModel(), block));
        ASSERT_EQ(packedText.hr, DXFILE_OK) << block;
        EXPECT_EQ(packedText.tree, text.tree);
        const Loaded packedBinary = Load(Compress(BinaryModel(), block));
        ASSERT_EQ(packedBinary.hr, DXFILE_OK) << block;
        EXPECT_EQ(packedBinary.tree, text.tree);
    }
}

// A string's separator was always read as four bytes, so a file storing it as the two-byte token
// lost the next token and failed (a frame name in a skin's weights, a texture file name).
TEST(DirectXFile, ABinaryStringIsFollowedByItsSeparatorToken)
{
    // The string is followed by a number, so a separator read with the wrong width damages count
    // or loses it.
    const char kTemplate[] = "xof 0303txt 0032\n"
                             "template Weights { <6F0D123B-BAD2-4167-A0D0-80224F25FABB>\n"
                             "  STRING frame; DWORD count; }\n";
    struct Form {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Form> forms;
    const std::string text = std::string("xof 0303txt 0032\n") +
                             "Weights { \"Hand\"; 7; } TextureFilename { \"a.png\"; }\n";
    forms.push_back({"text", {text.begin(), text.end()}});
    // The first round writes the two-byte separator, the second the four-byte one; each is tried
    // plain and compressed.
    for (int padded = 0; padded < 2; ++padded) {
        BinaryWriter w;
        w.Name("Weights");
        w.Open();
        padded ? w.String("Hand") : w.ExportedString("Hand");
        w.Ints({7});
        w.Close();
        w.Name("TextureFilename");
        w.Open();
        padded ? w.String("a.png") : w.ExportedString("a.png");
        w.Close();
        forms.push_back(
            {padded ? "binary, padded separator" : "binary, separator token", w.bytes()});
        // Blocks of 16 bytes split even these short files several times.
        forms.push_back({padded ? "compressed, padded separator" : "compressed, separator token",
                         Compress(w.bytes(), 16)});
    }
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        IDirectXFile* file = nullptr;
        ASSERT_EQ(DirectXFileCreate(&file), DXFILE_OK);
        ASSERT_EQ(
            file->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES),
            DXFILE_OK);
        // Adds to the templates already registered: the input needs Weights from here and
        // TextureFilename from the standard set.
        ASSERT_EQ(file->RegisterTemplates(const_cast<char*>(kTemplate), sizeof kTemplate - 1),
                  DXFILE_OK);
        DXFILELOADMEMORY memory{const_cast<uint8_t*>(form.bytes.data()), DWORD(form.bytes.size())};
        IDirectXFileEnumObject* objects = nullptr;
        ASSERT_EQ(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects), DXFILE_OK);
        file->Release();
        std::vector<std::string> seen;
        IDirectXFileData* top = nullptr;
        while (SUCCEEDED(objects->GetNextDataObject(&top))) {
            DWORD bytes = 0;
            void* raw = nullptr;
            top->GetData(nullptr, &bytes, &raw);
            // Both types begin with a string member, so the data of either starts with a character
            // pointer.
            std::string entry = *static_cast<const char* const*>(raw);
            // Weights holds a pointer and directly behind it a four-byte count, 12 bytes in all
            // where pointers take 8. TextureFilename is the pointer alone and gets no number.
            if (bytes == sizeof(char*) + 4) {
                uint32_t count;
                std::memcpy(&count, static_cast<const uint8_t*>(raw) + sizeof(char*), 4);
                entry += " " + std::to_string(count);
            }
            seen.push_back(entry);
            top->Release();
        }
        objects->Release();
        EXPECT_EQ(seen, (std::vector<std::string>{"Hand 7", "a.png"}));
    }
}

// Follows the chain from the mesh to its material list, to the reference inside it and back to the
// material at the top of the file.
TEST(DirectXFile, NamedMemberDataAndReferencesResolve)
{
    IDirectXFile* file = nullptr;
    DirectXFileCreate(&file);
    file->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    // Kept in a variable because the memory description below only points at these bytes.
    auto bytes = TextModel();
    DXFILELOADMEMORY memory{bytes.data(), DWORD(bytes.size())};
    IDirectXFileEnumObject* objects = nullptr;
    ASSERT_EQ(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects), DXFILE_OK);
    IDirectXFileData* material = nullptr;
    ASSERT_EQ(objects->GetNextDataObject(&material), DXFILE_OK);
    DWORD size = 0;
    void* power = nullptr;
    // Naming a member gives just that member: one float of 4 bytes, the 8.0 that follows the four
    // colour values.
    ASSERT_EQ(material->GetData("power", &size, &power), DXFILE_OK);
    EXPECT_EQ(size, 4u);
    EXPECT_FLOAT_EQ(*static_cast<float*>(power), 8.0f);
    EXPECT_EQ(material->GetData("nosuch", &size, &power), DXFILEERR_BADDATAREFERENCE);

    DWORD nameSize = 0;
    // With no buffer, the call reports the size needed.
    EXPECT_EQ(material->GetName(nullptr, &nameSize), DXFILE_OK);
    EXPECT_EQ(nameSize, 4u);  // "Red" and its terminator
    // Two bytes cannot hold the name and its terminator, and the call has to fail instead of
    // reporting success.
    char tiny[2];
    nameSize = sizeof tiny;
    EXPECT_NE(material->GetName(tiny, &nameSize), DXFILE_OK);

    IDirectXFileData* body = nullptr;
    // The enumerator moves on with each call, so this is the second top-level object, Body.
    ASSERT_EQ(objects->GetNextDataObject(&body), DXFILE_OK);
    IDirectXFileObject* child = nullptr;
    // Children come in file order: the matrix, the mesh, then the frame Hand.
    body->GetNextObject(&child);  // matrix
    child->Release();
    body->GetNextObject(&child);  // mesh
    IDirectXFileData* mesh = nullptr;
    child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&mesh));
    child->Release();
    IDirectXFileObject* list = nullptr;
    mesh->GetNextObject(&list);
    IDirectXFileData* listData = nullptr;
    list->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&listData));
    IDirectXFileObject* ref = nullptr;
    ASSERT_EQ(listData->GetNextObject(&ref), DXFILE_OK);
    // Only this interface has Resolve, so the plain object has to be asked for it first.
    IDirectXFileDataReference* reference = nullptr;
    ASSERT_EQ(
        ref->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&reference)),
        S_OK);
    IDirectXFileData* resolved = nullptr;
    ASSERT_EQ(reference->Resolve(&resolved), DXFILE_OK);
    const GUID* type = nullptr;
    resolved->GetType(&type);
    EXPECT_TRUE(*type == TID_D3DRMMaterial);
    IDirectXFileObject* none = nullptr;
    // The list holds a single child, so the second call reports the end and leaves the pointer
    // null.
    EXPECT_EQ(listData->GetNextObject(&none), DXFILEERR_NOMOREOBJECTS);
    EXPECT_EQ(none, nullptr);

    // Each of these pointers owns one reference, so each is released once. The matrix and the
    // mesh's child pointer were already given back above.
    for (IDirectXFileObject* o : std::initializer_list<IDirectXFileObject*>{
             resolved, reference, ref, listData, list, mesh, body, material})
        o->Release();
    objects->Release();
    file->Release();
}

TEST(DirectXFile, DamagedFilesFailWithoutCrashing)
{
    const std::string model(kTextModel);
    // Each case has one defect and must end in a failure code. The vertex count 4000000000 at 12
    // bytes each comes to 48000000000, past what 32 bits hold. The compressed case claims a total
    // of 7FFFFFFF bytes with no block behind it.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no header", "Frame A { }"},
        {"wrong magic", "xaf 0303txt 0032 Frame A { }"},
        {"bad float size", "xof 0303txt 0016 Frame A { }"},
        {"unknown template", "xof 0303txt 0032 Nonsense A { 1; }"},
        {"unclosed object", "xof 0303txt 0032 Frame A { Frame B { }"},
        {"count past the file", "xof 0303txt 0032 Mesh M { 4000000000; 1.0;2.0;3.0;; 0;; }"},
        {"face index list too long", "xof 0303txt 0032 MeshFace F { 900; 1,2,3;; }"},
        {"string where a number belongs", "xof 0303txt 0032 Vector V { \"x\"; 1; 2; }"},
        {"unterminated string", "xof 0303txt 0032 TextureFilename T { \"abc"},
        {"reference without name", "xof 0303txt 0032 Frame A { { } }"},
        {"template member of unknown type",
         "xof 0303txt 0032 template T { <11111111-2222-3333-4444-555555555555> Nope n; }"},
        {"bad guid", "xof 0303txt 0032 template T { <1111-2222> DWORD n; }"},
        {"compressed with bad total",
         std::string("xof 0303tzip 0032") + std::string("\xff\xff\xff\x7f", 4)},
    };
    for (const Case& c : cases) {
        const Loaded r = Load(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        EXPECT_TRUE(FAILED(r.hr)) << c.what;
    }

    // Every prefix of good files is either parsed or refused; none may crash or hang.
    const auto text = TextModel();
    const auto binary = BinaryModel();
    const auto packed = Compress(binary, 50);
    for (const auto* whole : {&text, &binary, &packed}) {
        // Starts at 0, so an empty file is tried too. The result is not checked, because a cut
        // right after a complete object can leave a valid file.
        for (size_t n = 0; n < whole->size(); ++n) {
            Load(std::vector<uint8_t>(whole->begin(), whole->begin() + long(n)));
        }
    }

    // A binary list that claims more values than the file holds.
    BinaryWriter w;
    w.Name("Vector");
    w.Open();
    w.Word(7);
    // 40000000 hex floats of 4 bytes are exactly 2^32 bytes, so a size kept in 32 bits would wrap
    // to 0 and seem to fit.
    w.Dword(0x40000000);
    EXPECT_TRUE(FAILED(Load(w.bytes()).hr));

    // Empty binary lists carry no value; a long run of them before a value must not exhaust
    // the stack.
    BinaryWriter runs;
    runs.Name("Header");
    runs.Open();
    // A reader that called itself once per empty list would go 300000 levels deep here. The three
    // integers afterwards fill the members of Header, so the file is valid and must load.
    for (int i = 0; i < 300000; ++i) runs.Ints({});
    runs.Ints({1, 2, 3});
    runs.Close();
    EXPECT_EQ(Load(runs.bytes()).hr, DXFILE_OK);

    // Numbers beyond any member's range are refused or wrapped, never converted out of range.
    const auto Bytes = [](const std::string& t) {
        return std::vector<uint8_t>(t.begin(), t.end());
    };
    // 1e300 is a valid double but beyond a float's range of about 3.4e38, so the file is refused.
    EXPECT_TRUE(FAILED(Load(Bytes("xof 0303txt 0032 Vector V { 1e300; 0; 0; }")).hr));
    // The integer does not fit 64 bits either, yet the file must load. Only the result code is
    // checked, not the value stored.
    EXPECT_EQ(Load(Bytes("xof 0303txt 0032 Header H { 99999999999999999999999; 1; 2; }")).hr,
              DXFILE_OK);
}

TEST(DirectXFile, TemplatesDeclaredInTheFileAreUsed)
{
    // The length of v comes from the member n read before it: with n = 3 the array has three
    // two-byte values.
    const std::string file =
        "xof 0303txt 0032\n"
        "template Pair { <0A0B0C0D-1111-2222-3333-444455556666> DWORD n; array WORD v[n]; }\n"
        "Pair P { 3; 7, 8, 9;; }\n";
    IDirectXFile* dx = nullptr;
    // No templates are registered here, so Pair can be known only from its declaration in the
    // file.
    DirectXFileCreate(&dx);
    DXFILELOADMEMORY memory{const_cast<char*>(file.data()), DWORD(file.size())};
    IDirectXFileEnumObject* objects = nullptr;
    ASSERT_EQ(dx->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects), DXFILE_OK);
    IDirectXFileData* pair = nullptr;
    ASSERT_EQ(objects->GetNextDataObject(&pair), DXFILE_OK);
    DWORD size = 0;
    void* v = nullptr;
    ASSERT_EQ(pair->GetData("v", &size, &v), DXFILE_OK);
    // Three WORDs of 2 bytes each, packed without gaps.
    ASSERT_EQ(size, 6u);
    const uint16_t* words = static_cast<uint16_t*>(v);
    EXPECT_EQ(words[0], 7);
    EXPECT_EQ(words[2], 9);
    pair->Release();
    objects->Release();
    dx->Release();
}

}  // namespace
