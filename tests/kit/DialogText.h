#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

// The text a dialog shows in its own body, whatever the window manager does with its title: the
// visible labels, top to bottom.
inline QString shownText(const QWidget *dialog)
{
    QStringList lines;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisibleTo(dialog) && !label->text().isEmpty())
            lines << label->text();
    return lines.join(u'\n');
}
