/*
 * Runs the start checks, then joins the arguments with single spaces into one command line for
 * WinMain.
 */
#include "app/start_checks.h"
#include "app/winmain.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (const int refused = CheckStartConditions(stderr)) return refused;
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(nullptr, nullptr, commandLine.data(), 1);
}
