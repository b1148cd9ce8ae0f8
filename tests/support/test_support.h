// Small things every test program needs: scratch folders, captured trace lines, data paths.
#pragma once

#include "platform/win32/windows.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zn::test {

// A fresh folder under the system temp folder, removed with everything in it at scope end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    // Writes a file (creating its folders) and returns its full path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path m_path;
};

// Collects the diagnostic trace lines while it lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    const std::vector<std::string>& lines() const { return m_lines; }
    bool Contains(const std::string& text) const;

private:
    std::vector<std::string> m_lines;
};

// A plain shown window of the Win32 layer (activated, its messages pumped), destroyed at scope end.
class ShownWindow {
public:
    ShownWindow(int width = 320, int height = 240);
    ~ShownWindow();
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;
    HWND hwnd() const { return m_Hwnd; }
    static void Pump();

private:
    HWND m_Hwnd = nullptr;
};

std::string ReadFile(const std::filesystem::path& path);
std::filesystem::path SourceDir();  // the repository
std::filesystem::path SampleGameDir();  // the built sample game folder

}  // namespace zn::test
