// DriftwoodScene: the sky and the sea, drawn with the module's two fragment
// shaders (Resources/shaders/sky.frag, waves.frag) over one triangle that
// covers the picture.
//
// Without a GPU every pixel costs processor time, so the scene is drawn at
// a fraction of the window's size (Scale) into an off-screen picture and
// then stretched onto the window; the flat bands of the scene lose nothing
// by it.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "DriftwoodPalette.h"

class DriftwoodScene {
  public:
    DriftwoodScene() = default;
    ~DriftwoodScene();
    DriftwoodScene(const DriftwoodScene&) = delete;
    DriftwoodScene& operator=(const DriftwoodScene&) = delete;

    // Compiles the shaders found in shaderFolder; needs a current context.
    bool Build(const std::string& shaderFolder);
    const std::string& Error() const { return m_error; }

    struct Settings {
        float speed = 1.0f;  // 0.25 .. 2.0
        bool sun = true;
        float scale = 0.4f;  // the drawn picture's size against the window's
    };

    // Draws the scene at time seconds into a window of width x height.
    void Draw(const DriftwoodPalette& palette, const Settings& settings, double seconds, int width,
              int height);

  private:
    GLuint Compile(GLenum kind, const std::string& source, const std::string& name);
    GLuint Link(GLuint vertex, GLuint fragment, const std::string& name);
    void Resize(int width, int height);

    GLuint m_sky = 0;
    GLuint m_waves = 0;
    GLuint m_vertexArray = 0;
    GLuint m_framebuffer = 0;
    GLuint m_picture = 0;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    std::string m_error;
};
