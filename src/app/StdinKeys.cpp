#include "StdinKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

// The shown window of that object name.
QWidget *shownWindow(const QString &name)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == name)
            return window;
    }
    return nullptr;
}

} // namespace

StdinKeys::StdinKeys(QObject *parent)
    : QObject(parent)
    , m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &StdinKeys::readInput);
}

void StdinKeys::readInput()
{
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) { // end of input or an error: nothing more comes
        m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(buffer, n);
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            press(line);
    }
}

void StdinKeys::press(const QString &line)
{
    const qsizetype colon = line.indexOf(QLatin1String(": "));
    const QString text = colon > 0 ? line.mid(colon + 2).trimmed() : line;
    const QKeySequence sequence(text, QKeySequence::PortableText);
    QWidget *window = colon > 0 ? shownWindow(line.left(colon)) : QApplication::activeWindow();
    // Shortcuts answer only in the active window. A window system without a keyboard (a headless
    // compositor) activates none: the named window is made active as a click on it would.
    if (window && window != QApplication::activeWindow())
        QApplication::setActiveWindow(window);
    QWidget *target = window && window->focusWidget() ? window->focusWidget() : window;
    if (sequence.isEmpty() || !target) {
        std::fprintf(stdout, "key %s not pressed: %s\n", qPrintable(line), sequence.isEmpty() ? "unknown" : "no such window");
        std::fflush(stdout);
        return;
    }
    std::fprintf(stdout, "key %s pressed in %s\n", qPrintable(sequence.toString(QKeySequence::PortableText)),
        qPrintable(window->objectName()));
    std::fflush(stdout);
    const QPointer<QWidget> receiver(target);
    for (int i = 0; i < sequence.count() && receiver; ++i) {
        const QKeyCombination key = sequence[i];
        // Sent, not posted: a key press that does not come from the window system is offered to
        // the shortcuts first, as a real one is.
        QKeyEvent down(QEvent::KeyPress, key.key(), key.keyboardModifiers());
        QCoreApplication::sendEvent(receiver, &down);
        if (!receiver) // the key closed its window
            return;
        QKeyEvent up(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
        QCoreApplication::sendEvent(receiver, &up);
    }
}
