// znVariant: one value in every form at once (bool, whole number, float, narrow and wide text),
// so each reader takes the form it needs. Every setter writes all five forms.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/windows.h"

class znVariant {
public:
    enum Type : int32_t { kNone = 0, kBool = 1, kInt = 2, kFloat = 3, kString = 4, kWString = 5 };

    znVariant() = default;
    explicit znVariant(bool b) { SetBool(b); }
    explicit znVariant(int v) { SetInt(v); }
    explicit znVariant(float x) { SetFloat(x); }
    explicit znVariant(const std::string& s) { SetString(s); }
    explicit znVariant(const char* s) { SetCString(s); }

    void SetBool(bool b);
    void SetInt(int v);
    // The whole number is the nearest integer, halves to the even neighbour.
    void SetFloat(float x);
    // Whole number and float are the first numbers of the text; bool is whole number != 0.
    void SetString(const std::string& s);
    void SetCString(const char* s);
    void SetWString(const std::u16string& s);

    int32_t GetType() const { return m_Type; }
    int32_t GetInt() const { return m_Int; }
    bool GetBool() const { return m_Bool; }
    float GetFloat() const { return m_Float; }
    const char* GetString() const { return m_String.c_str(); }
    const WCHAR* GetWString() const { return m_WString.c_str(); }
    const std::string& String() const { return m_String; }
    const std::u16string& WString() const { return m_WString; }

    int32_t m_Type = kNone;
    int32_t m_Int = 0;

private:
    void Clear(int32_t type);

    bool m_Bool = false;
    float m_Float = 0.0f;
    std::string m_String;
    std::u16string m_WString;
};
