/*
 * Stores the look as a dynamic property on a widget and finds it again by walking up the parents.
 * Setting it also notifies the whole subtree, so that widgets can recompute what they derived from
 * it.
 */
#include "WindowStyle.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char *property = "zorvelWindowStyleGlass";
}

WindowStyle WindowStyle::chosen(const AppSettings &settings)
{
    return { settings.appearanceStyle == AppSettings::AppearanceStyle::liquidGlass };
}

WindowStyle WindowStyle::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant glass = w->property(property);
        if (glass.isValid())
            return { glass.toBool() };
        // The window itself is still asked before the walk stops, but its parent is not, even when
        // it has one.
        if (w->isWindow())
            break;
    }
    return {};
}

void WindowStyle::set(QWidget *widget, WindowStyle style)
{
    if (!widget)
        return;
    widget->setProperty(property, style.glass);
    QList<QWidget *> all { widget };
    all += widget->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // sendEvent delivers at once, so each widget has adapted its margins before its geometry
        // is updated and a repaint is scheduled.
        QEvent changed(changedEventType());
        QCoreApplication::sendEvent(w, &changed);
        w->updateGeometry();
        w->update();
    }
}

QEvent::Type WindowStyle::changedEventType()
{
    // Registered once: a second registration would return another number, and comparisons with the
    // first would fail.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool isKeyboardFocusReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}
