#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;

// Decides between hardware (OpenGL 3 or 4) and software rendering of the screens. The surface and context
// it makes live as long as the probe.
class OpenGlProbe
{
public:
    OpenGlProbe();
    ~OpenGlProbe();

    // Answers true when a usable hardware context exists; otherwise switches Qt Quick to its software
    // renderer first.
    bool run();
    int majorVersion() const { return m_major; }
    QString renderer() const;

    // A context is usable when its major version is 3 or 4 and it is not a software rasterizer, which draws
    // the screens more slowly than Qt Quick's own software renderer.
    static bool isUsable(int majorVersion, const QString &renderer);

private:
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    int m_major = 0;
    QByteArray m_renderer;
};
