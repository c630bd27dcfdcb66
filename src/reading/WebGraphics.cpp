#include "WebGraphics.h"

#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

// QtGui's own hooks for the context that every GL context of the application shares with; the web
// engine reads it when it starts (it calls the same pair when initialised after the application).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

Q_LOGGING_CATEGORY(lcGraphics, ZORVEL_APP_ID ".graphics", QtInfoMsg)

// The shared context, made now when Qt did not make one at start. It is kept even when it cannot
// be created: without any, the engine does not start at all.
QOpenGLContext *sharedContext()
{
    if (QOpenGLContext *context = qt_gl_global_share_context())
        return context;
    auto *context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
    return context;
}

QByteArray rendererOf(QOpenGLContext *context)
{
    if (!context->isValid())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid() || !context->makeCurrent(&surface))
        return {};
    const auto *text = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    QByteArray renderer(text ? text : "");
    context->doneCurrent();
    return renderer;
}

} // namespace

bool WebGraphics::isSoftwareRenderer(const QByteArray &renderer)
{
    const QByteArray r = renderer.toLower();
    for (const char *name : { "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader" })
        if (r.contains(name))
            return true;
    return false;
}

QByteArray WebGraphics::renderer()
{
    return rendererOf(sharedContext());
}

WebGraphics::Mode WebGraphics::prepare()
{
    static const Mode mode = [] {
        const QByteArray forced = qgetenv(overrideVariable);
        const QByteArray name = renderer();
        Mode chosen = name.isEmpty() || isSoftwareRenderer(name) ? Mode::software : Mode::gpu;
        if (forced == "gpu")
            chosen = Mode::gpu;
        else if (forced == "software")
            chosen = Mode::software;
        qCInfo(lcGraphics).noquote() << "message views draw"
                                     << (chosen == Mode::gpu ? "through the GPU" : "in software") << "on"
                                     << (name.isEmpty() ? QByteArray("no usable GL") : name);
        return chosen;
    }();
    return mode;
}
