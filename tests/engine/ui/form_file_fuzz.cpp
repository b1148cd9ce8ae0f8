// Any bytes as a form file and as an intro file: read as forms by every kind of path, as a
// cursor and as a slide show, the forms shown, updated, handed pointer and keys, copied and
// hidden again. Nothing may crash, hang or grow without bound; what loads is whatever the file
// held that the reader could use.
#include <cstdint>
#include <string>

#include "engine/core/random.h"
#include "engine/ui/form.h"
#include "engine/ui/form_manager.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int g_Events = 0;

void Count(znFormDXElement*, znFormDXElement* element, int, void*)
{
    if (!element) __builtin_trap();
    ++g_Events;
}

void Exercise(znFormDXManager& manager, znFormDX* form)
{
    if (!form) return;
    manager.ShowForm(form, true);
    for (uint32_t ms : {17u, 0u, 250u, 1000u, 17u}) manager.Update(ms);
    manager.OnMouseMove(10, 10);
    manager.OnMouseButton(0, true, 10, 10);
    manager.OnMouseButton(0, false, 500, 400);
    manager.OnKey('1', 0, true);
    manager.OnKey(VK_BACK, 0, true);
    manager.OnKey('A', 0, false);
    delete form->Clone();
    manager.HideAll();
    manager.Update(5000);
    manager.DrawForms();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zn::fuzz::WriteScratch("f.xml", data, size);
    zn::srand(unsigned(size));
    g_Events = 0;
    znFormDXManager manager(nullptr);
    manager.m_FormsFolder.SetRoot(zn::fuzz::ScratchDirWide());
    manager.m_Callback = &Count;
    for (const char* path : {"f", "F/a", "f\\main", "f/", "f\\a/b"})
        Exercise(manager, manager.GetForm(path));
    manager.m_Flags.Set(FDXM_KEEP_SYSTEM_CURSOR, true);
    for (const char* path : {"f", "f\\default", "F/"}) manager.SetCursor(path);
    if (manager.PlayIntro("f")) {
        // Without a device no image is loaded, so only slides of forms without images start.
        for (int i = 0; i < 8 && manager.m_Flags.Test(FDXM_INTRO); ++i) manager.Update(1000);
        manager.OnMouseButton(0, true, 1, 1);
        manager.Update(17);
    }
    manager.Clear(false);
    return 0;
}
