// OpenGL for the device: the compatibility profile's fixed-function calls, with the prototypes
// of the 1.2+ entry points that Mesa's libGL exports directly.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
