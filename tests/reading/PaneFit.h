#pragma once

#include <QAbstractScrollArea>
#include <QLabel>
#include <QStringList>
#include <QWidget>

// Every shown widget inside `pane`'s message column whose right edge runs past the visible width
// of the column, named by class and object name. The content of inner scroll areas (the
// attachment row) may scroll, so only the scroll areas themselves are checked.
inline QStringList overflowing(QAbstractScrollArea *messages)
{
    QStringList out;
    QWidget *viewport = messages->viewport();
    const int right = viewport->width();
    const auto visit = [&](auto &&self, QWidget *w) -> void {
        for (QObject *o : w->children()) {
            auto *child = qobject_cast<QWidget *>(o);
            if (!child || !child->isVisibleTo(viewport) || child->isWindow())
                continue;
            const QRect r(child->mapTo(viewport, QPoint()), child->size());
            if (r.right() >= right || r.left() < 0)
                out << QStringLiteral("%1 '%2' %3..%4 of %5")
                           .arg(child->metaObject()->className(), child->objectName())
                           .arg(r.left())
                           .arg(r.right())
                           .arg(right);
            if (!qobject_cast<QAbstractScrollArea *>(child))
                self(self, child);
        }
    };
    visit(visit, viewport);
    return out;
}

// Whether `label` shows its whole text inside `messages`' visible width.
inline bool wholeAndInside(QLabel *label, QAbstractScrollArea *messages)
{
    const QRect r(label->mapTo(messages->viewport(), QPoint()), label->size());
    return label->isVisible() && label->width() >= label->sizeHint().width() && r.left() >= 0
        && r.right() < messages->viewport()->width();
}
