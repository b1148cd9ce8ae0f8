/*
 * Defines the one shared hook table, with every hook unset at first.
 */
#include "game/objects/app_hooks.h"

CAppHooks g_AppHooks;
