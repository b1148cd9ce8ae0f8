#include "app/winmain.h"

int WinMain(void*, void*, LPSTR, int)
{
    return 0;
}
