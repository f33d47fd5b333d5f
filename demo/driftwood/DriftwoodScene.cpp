/*
 * Draws a sky-and-sea scene with two fragment-shader programs that share one vertex shader, which
 * generates a single oversized triangle. Build reads and compiles the shaders and creates the
 * vertex array, framebuffer and texture. Draw then renders into a texture-backed framebuffer
 * smaller than the window, with the sky above the horizon and the sea below it, each under a
 * scissor rectangle, and stretches the result onto the default framebuffer. Build must succeed
 * with a current context before Draw is called, and the destructor needs that context too.
 */
#include "DriftwoodScene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// One triangle larger than the picture; vUV runs from (0, 0) at the lower
// left to (1, 1) at the upper right of the picture.
const char kVertexShader[] = R"(#version 330 core
out vec2 vUV;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The horizon's height as a fraction of the picture, measured from its bottom; the scissor split
// and both shaders use it.
constexpr float kHorizon = 0.42f;

bool ReadText(const std::string& path, std::string* text) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// Flattens count RGB colours into 3 × count floats for one vec3 array uniform; glUniform sets the
// program in use, so the caller must have made program current first.
void SetColours(GLuint program, const char* name, const DriftwoodPalette::Colour* colours,
                int count) {
    std::vector<float> values;
    for (int i = 0; i < count; ++i) {
        values.insert(values.end(), colours[i].begin(), colours[i].end());
    }
    glUniform3fv(glGetUniformLocation(program, name), count, values.data());
}

}  // namespace

// The glDelete calls ignore names that are still 0 after a failed or skipped Build.
DriftwoodScene::~DriftwoodScene() {
    glDeleteProgram(m_sky);
    glDeleteProgram(m_waves);
    glDeleteVertexArrays(1, &m_vertexArray);
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteTextures(1, &m_picture);
}

// Returns 0 on failure, with at most 1023 characters of the compile log in m_error.
GLuint DriftwoodScene::Compile(GLenum kind, const std::string& source, const std::string& name) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        m_error = name + " does not compile: " + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Only the fragment shader is deleted here, because the vertex shader is shared by both programs
// and Build deletes it after both links; GL frees an attached shader only once its program is
// deleted.
GLuint DriftwoodScene::Link(GLuint vertex, GLuint fragment, const std::string& name) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        m_error = name + " does not link";
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool DriftwoodScene::Build(const std::string& shaderFolder) {
    std::string sky, waves;
    if (!ReadText(shaderFolder + "/sky.frag", &sky) ||
        !ReadText(shaderFolder + "/waves.frag", &waves)) {
        m_error = "cannot read the shaders in " + shaderFolder;
        return false;
    }
    // Each step runs only if the one before it succeeded, so m_error names the first failure.
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader, "the vertex shader");
    const GLuint skyShader = vertex ? Compile(GL_FRAGMENT_SHADER, sky, "sky.frag") : 0;
    const GLuint wavesShader = skyShader ? Compile(GL_FRAGMENT_SHADER, waves, "waves.frag") : 0;
    if (wavesShader != 0) {
        m_sky = Link(vertex, skyShader, "sky.frag");
        m_waves = m_sky ? Link(vertex, wavesShader, "waves.frag") : 0;
    }
    glDeleteShader(vertex);
    if (m_sky == 0 || m_waves == 0) {
        return false;
    }
    // These objects get their storage and their attachment later, in Resize during the first Draw.
    glGenVertexArrays(1, &m_vertexArray);
    glGenFramebuffers(1, &m_framebuffer);
    glGenTextures(1, &m_picture);
    return true;
}

void DriftwoodScene::Resize(int width, int height) {
    // The texture is reallocated only when the size changes; the zero starting sizes make the
    // first Draw allocate it.
    if (width == m_pictureWidth && height == m_pictureHeight) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, m_picture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_picture, 0);
    m_pictureWidth = width;
    m_pictureHeight = height;
}

void DriftwoodScene::Draw(const DriftwoodPalette& palette, const Settings& settings, double seconds,
                          int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // A 1920 × 1080 window at scale 0.4 gives a 768 × 432 picture; the clamp keeps scale between
    // 0.05 and 1, and max(1, …) keeps a tiny window from producing a zero-sized picture.
    const float scale = std::clamp(settings.scale, 0.05f, 1.0f);
    const int pictureWidth = std::max(1, static_cast<int>(static_cast<float>(width) * scale));
    const int pictureHeight = std::max(1, static_cast<int>(static_cast<float>(height) * scale));
    Resize(pictureWidth, pictureHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, pictureWidth, pictureHeight);
    glBindVertexArray(m_vertexArray);

    // Each shader draws only its own part of the picture (the rest it would
    // discard pixel by pixel): the sky above the horizon, the sea below.
    const int horizonRow = static_cast<int>(static_cast<float>(pictureHeight) * kHorizon);
    glEnable(GL_SCISSOR_TEST);
    // With 432 rows, horizonRow is 181: the sky covers rows 180 and up and the sea covers rows 0
    // to 181, so the two bands overlap by two rows and leave no gap at the horizon.
    glScissor(0, std::max(0, horizonRow - 1), pictureWidth, pictureHeight);

    glUseProgram(m_sky);
    glUniform1f(glGetUniformLocation(m_sky, "uHorizon"), kHorizon);
    SetColours(m_sky, "uSky", palette.sky.data(), 6);
    SetColours(m_sky, "uSun", &palette.sun, 1);
    // The sun sinks slowly towards the horizon and rises again.
    const float sunHeight = kHorizon + 0.2f + 0.08f * static_cast<float>(std::cos(seconds / 40.0));
    // sunHeight swings between 0.54 and 0.70 of the picture height, with a period of 80π, about
    // 251 seconds.
    glUniform2f(glGetUniformLocation(m_sky, "uSunCentre"), 0.68f, sunHeight);
    glUniform1f(glGetUniformLocation(m_sky, "uSunRadius"), 0.09f);
    glUniform1f(glGetUniformLocation(m_sky, "uAspect"),
                static_cast<float>(width) / static_cast<float>(height));
    glUniform1i(glGetUniformLocation(m_sky, "uShowSun"), settings.sun ? 1 : 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    glScissor(0, 0, pictureWidth, std::min(pictureHeight, horizonRow + 1));
    glUseProgram(m_waves);
    glUniform1f(glGetUniformLocation(m_waves, "uTime"), static_cast<float>(seconds));
    glUniform1f(glGetUniformLocation(m_waves, "uHorizon"), kHorizon);
    SetColours(m_waves, "uSea", palette.sea.data(), 4);
    glUniform4f(glGetUniformLocation(m_waves, "uCrest"), palette.crest[0], palette.crest[1],
                palette.crest[2], palette.crestAlpha);
    // The speed is clamped to the 0.25 to 2.0 range that the Settings comment gives.
    glUniform1f(glGetUniformLocation(m_waves, "uSpeed"), std::clamp(settings.speed, 0.25f, 2.0f));
    glDrawArrays(GL_TRIANGLES, 0, 3);

    glDisable(GL_SCISSOR_TEST);

    // Stretch the picture onto the window.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    // Framebuffer 0 is the window's default framebuffer; the blit scales the small picture up to
    // the window with linear filtering.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glBlitFramebuffer(0, 0, pictureWidth, pictureHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
}
