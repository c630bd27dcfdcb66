#pragma once

#include <QByteArray>

// How message web views draw, chosen once, right before the web engine starts.
//
// The engine needs a GL context that Qt shares with it. Qt makes one at start when
// Qt::AA_ShareOpenGLContexts is set, which loads the GL driver before the first paint; the client
// makes it here instead, with the first message. The same context tells which GL there is: on a
// software rasteriser (Mesa's llvmpipe, as on Xvfb) or without working GL, Chromium's GPU thread
// fails and windows composed through GL can stay black, so the engine then draws in software and
// no window goes through GL. A real GPU keeps GPU drawing.
class WebGraphics
{
public:
    enum class Mode { gpu, software };

    // Makes the shared GL context when there is none yet and chooses the mode; later calls return
    // the first answer. `ZORVEL_WEB_GRAPHICS` set to "gpu" or "software" overrides the choice.
    static Mode prepare();

    // Whether a GL_RENDERER string names a software rasteriser.
    static bool isSoftwareRenderer(const QByteArray &renderer);

    // The GL_RENDERER of the shared context, empty when it could not be made current.
    static QByteArray renderer();

    static inline const char overrideVariable[] = "ZORVEL_WEB_GRAPHICS";
};
