#include "app/opengl_probe.h"
#include "app/app_log.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QThread>

namespace {
constexpr unsigned kGlMajorVersion = 0x821B;
constexpr unsigned kGlMinorVersion = 0x821C;
} // namespace

OpenGlProbe::OpenGlProbe() = default;

OpenGlProbe::~OpenGlProbe()
{
    if (m_thread)
        m_thread->wait();
}

QString OpenGlProbe::renderer() const
{
    return QString::fromLatin1(m_renderer);
}

bool OpenGlProbe::isUsable(int majorVersion, const QString &renderer)
{
    if (majorVersion != 3 && majorVersion != 4)
        return false;
    static const char *const kSoftware[] = { "llvmpipe", "softpipe", "swrast", "Software Rasterizer" };
    for (const char *name : kSoftware) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

void OpenGlProbe::start()
{
    // The surface may be a hidden window, which only the GUI thread may make and destroy; it can be made
    // current on another thread. The context is made and used on the probe's thread and handed back.
    m_surface = std::make_unique<QOffscreenSurface>();
    m_surface->create();
    QThread *gui = QThread::currentThread();
    m_thread.reset(QThread::create([this, gui] {
        probe();
        m_context->moveToThread(gui);
    }));
    m_thread->start();
}

void OpenGlProbe::probe()
{
    m_context = std::make_unique<QOpenGLContext>();
    if (!m_context->create() || !m_context->makeCurrent(m_surface.get()))
        return;
    if (QOpenGLFunctions *gl = m_context->functions()) {
        int major = 0, minor = 0;
        gl->glGetIntegerv(kGlMajorVersion, &major);
        gl->glGetIntegerv(kGlMinorVersion, &minor);
        m_major = major;
        m_renderer = reinterpret_cast<const char *>(gl->glGetString(GL_RENDERER));
        m_usable = isUsable(m_major, renderer());
    }
    m_context->doneCurrent();
}

bool OpenGlProbe::finish()
{
    if (m_finished || !m_thread)
        return m_usable;
    m_thread->wait();
    m_finished = true;
    if (!m_usable) {
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        // Qt::AA_UseSoftwareOpenGL only counts before the application object exists, and the probe needs that
        // object; the software scene graph above is what takes effect.
    }
    qCDebug(lcApp) << "OpenGL probe: version" << m_major << "renderer" << renderer()
                   << (m_usable ? "-> hardware rendering" : "-> software rendering");
    return m_usable;
}
