#pragma once

#include <QIcon>
#include <QString>

// The themed icon for one of the symbol names the views use ("archivebox", "trash", "clock" …):
// the first freedesktop icon name the current theme has, or an empty icon.
QIcon symbolIcon(const QString &symbol);
