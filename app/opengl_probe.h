#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QThread;

// Decides between hardware (OpenGL 3 or 4) and software rendering of the screens. The surface and context
// it makes live as long as the probe.
//
// Making a context can take a noticeable part of the start (a software GL driver compiles its pipeline), so
// the probe can run on its own thread while the start goes on: start() right after the application object
// exists, finish() before the first window is made.
class OpenGlProbe
{
public:
    OpenGlProbe();
    ~OpenGlProbe();

    // Makes the surface here (the GUI thread), then the context on the probe's thread.
    void start();
    // Waits for the probe; when no usable hardware context was found, switches Qt Quick to its software
    // renderer. Answers whether hardware rendering stays on.
    bool finish();
    bool run()
    {
        start();
        return finish();
    }
    int majorVersion() const { return m_major; }
    QString renderer() const;

    // A context is usable when its major version is 3 or 4 and it is not a software rasterizer, which draws
    // the screens more slowly than Qt Quick's own software renderer.
    static bool isUsable(int majorVersion, const QString &renderer);

private:
    void probe();

    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QThread> m_thread;
    bool m_finished = false;
    bool m_usable = false;
    int m_major = 0;
    QByteArray m_renderer;
};
