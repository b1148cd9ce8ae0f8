// Lit drawing through a vertex program that follows Direct3D's fixed-function lighting where
// GL's fixed function cannot (directional lights alone with GL's kind of colour material stay
// with GL's fixed function): a spot light fades between its inner and outer cone (GL has only
// a cut-off and an exponent), a point or spot light gives nothing past its range, and each of
// the four material colours may come from the material or either vertex colour (GL follows one
// at a time). Everything else is GL's: the light colours, positions (in eye space, as given to
// glLight under the view), attenuation factors and the material stay in GL state, the program
// only reads them, and the fragment stage stays fixed function (textures, fog, colour sum).
// The colours are worked out per vertex, as Direct3D does.
#include <cmath>
#include <string>

#include "platform/d3d8/src/device.h"

namespace zn::d3d8 {

namespace {

// Light kinds as the program sees them; 0 is a light switched off.
constexpr int kProgramPoint = 1, kProgramSpot = 2, kProgramDirectional = 3;

std::string VertexSource(int units)
{
    std::string s = R"(#version 120
uniform int znType[8];
uniform float znRange[8];
uniform vec3 znCone[8];  // cos(Theta / 2), cos(Phi / 2), Falloff
uniform ivec4 znSource;  // diffuse, ambient, specular, emissive: 0 material, 1 diffuse, 2 specular
uniform bool znNormalize;
uniform bool znLocalViewer;
uniform bool znSpecular;
uniform float znPower;

vec4 Pick(int source, vec4 material)
{
    if (source == 1) return gl_Color;
    if (source == 2) return gl_SecondaryColor;
    return material;
}

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = ftransform();
    gl_ClipVertex = eye;
    gl_FogFragCoord = abs(eye.z);
    vec3 n = gl_NormalMatrix * gl_Normal;
    if (znNormalize && dot(n, n) > 0.0) n = normalize(n);
    vec3 toViewer = znLocalViewer ? normalize(-eye.xyz) : vec3(0.0, 0.0, 1.0);
    vec3 ambient = gl_LightModel.ambient.rgb;
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        if (znType[i] == 0) continue;
        vec3 l;
        float factor = 1.0;
        if (znType[i] == 3) {
            l = normalize(gl_LightSource[i].position.xyz);
        } else {
            vec3 d = gl_LightSource[i].position.xyz - eye.xyz;
            float dist = length(d);
            if (dist > znRange[i]) continue;
            l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
            float a = gl_LightSource[i].constantAttenuation +
                      gl_LightSource[i].linearAttenuation * dist +
                      gl_LightSource[i].quadraticAttenuation * dist * dist;
            factor = a > 0.0 ? 1.0 / a : 1.0;
            if (znType[i] == 2) {
                float rho = dot(normalize(gl_LightSource[i].spotDirection), -l);
                vec3 cone = znCone[i];
                if (rho <= cone.y) continue;
                if (rho < cone.x) factor *= pow((rho - cone.y) / (cone.x - cone.y), cone.z);
            }
        }
        ambient += gl_LightSource[i].ambient.rgb * factor;
        float nl = dot(n, l);
        if (nl > 0.0) {
            diffuse += gl_LightSource[i].diffuse.rgb * nl * factor;
            if (znSpecular) {
                float nh = max(dot(n, normalize(l + toViewer)), 0.0);
                float shine = znPower > 0.0 ? pow(nh, znPower) : 1.0;
                specular += gl_LightSource[i].specular.rgb * shine * factor;
            }
        }
    }
    vec4 md = Pick(znSource.x, gl_FrontMaterial.diffuse);
    vec4 ma = Pick(znSource.y, gl_FrontMaterial.ambient);
    vec4 ms = Pick(znSource.z, gl_FrontMaterial.specular);
    vec4 me = Pick(znSource.w, gl_FrontMaterial.emission);
    gl_FrontColor = vec4(me.rgb + ma.rgb * ambient + md.rgb * diffuse, md.a);
    gl_FrontSecondaryColor = vec4(ms.rgb * specular, 0.0);
    gl_BackColor = gl_FrontColor;
    gl_BackSecondaryColor = gl_FrontSecondaryColor;
)";
    for (int t = 0; t < units; ++t)
        s += "    gl_TexCoord[" + std::to_string(t) + "] = gl_MultiTexCoord" + std::to_string(t) +
             ";\n";
    s += "}\n";
    return s;
}

GLuint Build(int units)
{
    const std::string source = VertexSource(units);
    const char* text = source.c_str();
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);  // freed with the program
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

// GL's fixed function lights directional lights as Direct3D does, and is quicker than the
// program on a software rasteriser: the program is kept for what GL cannot do.
bool Device::NeedsLightingProgram(int diffuse, int ambient, int specular, int emissive) const
{
    for (int i = 0; i < D3DMAXLIGHTS_; ++i)
        if (m_lightEnabled[i] && m_lights[i].Type != D3DLIGHT_DIRECTIONAL) return true;
    // GL's colour material follows the diffuse vertex colour into one of these sets at a time.
    if (specular != 0 || diffuse == 2 || ambient == 2 || emissive == 2) return true;
    const int followed = (diffuse ? 1 : 0) | (ambient ? 2 : 0) | (emissive ? 4 : 0);
    return !(followed == 0 || followed == 1 || followed == 2 || followed == 3 || followed == 4);
}

bool Device::UseLightingProgram(int diffuse, int ambient, int specular, int emissive)
{
    if (!NeedsLightingProgram(diffuse, ambient, specular, emissive)) {
        glUseProgram(0);
        return false;
    }
    if (!m_lighting.tried) {
        m_lighting.tried = true;
        m_lighting.program = Build(m_units);
        if (m_lighting.program) {
            const GLuint p = m_lighting.program;
            m_lighting.type = glGetUniformLocation(p, "znType");
            m_lighting.range = glGetUniformLocation(p, "znRange");
            m_lighting.cone = glGetUniformLocation(p, "znCone");
            m_lighting.source = glGetUniformLocation(p, "znSource");
            m_lighting.normalize = glGetUniformLocation(p, "znNormalize");
            m_lighting.localViewer = glGetUniformLocation(p, "znLocalViewer");
            m_lighting.specular = glGetUniformLocation(p, "znSpecular");
            m_lighting.power = glGetUniformLocation(p, "znPower");
        }
    }
    if (!m_lighting.program) return false;  // GL's fixed function instead, as near as it gets
    glUseProgram(m_lighting.program);
    GLint types[D3DMAXLIGHTS_];
    GLfloat ranges[D3DMAXLIGHTS_], cones[D3DMAXLIGHTS_ * 3];
    for (int i = 0; i < D3DMAXLIGHTS_; ++i) {
        const D3DLIGHT8& l = m_lights[i];
        types[i] = !m_lightEnabled[i]               ? 0
                   : l.Type == D3DLIGHT_DIRECTIONAL ? kProgramDirectional
                   : l.Type == D3DLIGHT_SPOT        ? kProgramSpot
                                                    : kProgramPoint;
        ranges[i] = std::isfinite(l.Range) ? l.Range : 0.f;
        // Theta is the inner cone, Phi the outer one; an inner cone as wide as the outer one
        // leaves a hard edge.
        const float outer = std::cos(std::fmin(std::fmax(l.Phi, 0.f), 3.14159265f) * 0.5f);
        const float inner = std::cos(std::fmin(std::fmax(l.Theta, 0.f), 3.14159265f) * 0.5f);
        cones[i * 3 + 0] = std::fmax(inner, outer + 1e-6f);
        cones[i * 3 + 1] = outer;
        cones[i * 3 + 2] = std::isfinite(l.Falloff) ? std::fmax(l.Falloff, 0.f) : 1.f;
    }
    glUniform1iv(m_lighting.type, D3DMAXLIGHTS_, types);
    glUniform1fv(m_lighting.range, D3DMAXLIGHTS_, ranges);
    glUniform3fv(m_lighting.cone, D3DMAXLIGHTS_, cones);
    glUniform4i(m_lighting.source, diffuse, ambient, specular, emissive);
    glUniform1i(m_lighting.normalize, m_rs[D3DRS_NORMALIZENORMALS] ? 1 : 0);
    glUniform1i(m_lighting.localViewer, m_rs[D3DRS_LOCALVIEWER] ? 1 : 0);
    glUniform1i(m_lighting.specular, m_rs[D3DRS_SPECULARENABLE] ? 1 : 0);
    glUniform1f(m_lighting.power, std::isfinite(m_material.Power) ? m_material.Power : 0.f);
    return true;
}

void Device::ReleaseLightingProgram()
{
    if (m_lighting.program) glDeleteProgram(m_lighting.program);
    m_lighting = {};
}

}  // namespace zn::d3d8
