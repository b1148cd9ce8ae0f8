/*
 * Implements the test helpers, most of them tied to a scope: the constructor makes a folder,
 * installs a trace sink or opens a window, and the destructor undoes it. The free functions read a
 * file whole and give the two data folders fixed at build time.
 */
#include "tests/support/test_support.h"

#include "platform/win32/testing.h"

#include <fstream>
#include <random>
#include <sstream>

namespace zn::test {

TempDir::TempDir()
{
    std::random_device rd;
    for (;;) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("qrn-test-" + std::to_string(rd()) + std::to_string(rd()));
        // False means the name is already taken, so the loop draws another; a real error throws
        // and ends it.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
}

TempDir::~TempDir()
{
    // Taking an error code keeps the removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const
{
    auto full = m_path / name;
    std::filesystem::create_directories(full.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the caller gets the path.
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
}

TraceCapture::TraceCapture()
{
    // The sink keeps this pointer, so the destructor has to clear it.
    zn::win32::SetDebugOutputSink([this](const char* text) { m_lines.emplace_back(text); });
}

TraceCapture::~TraceCapture() { zn::win32::SetDebugOutputSink({}); }

bool TraceCapture::Contains(const std::string& text) const
{
    for (const auto& line : m_lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

ShownWindow::ShownWindow(int width, int height)
{
    // A window class name can be registered only once per process, so later windows reuse it.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ZnTestWindow";
        RegisterClassExA(&wc);
        registered = true;
    }
    m_Hwnd = CreateWindowExA(0, "ZnTestWindow", "test", WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                             nullptr, nullptr, nullptr, nullptr);
    if (m_Hwnd) ShowWindow(m_Hwnd, SW_SHOW);
    Pump();
}

ShownWindow::~ShownWindow()
{
    if (m_Hwnd) DestroyWindow(m_Hwnd);
    Pump();
}

void ShownWindow::Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

std::string ReadFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::filesystem::path SourceDir() { return ZN_SOURCE_DIR; }
std::filesystem::path SampleGameDir() { return ZN_SAMPLE_GAME_DIR; }

}  // namespace zn::test
