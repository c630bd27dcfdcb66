#pragma once

#include "DynamicColor.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

// The icons named by the symbol names the views use ("archivebox", "trash", "clock" …): the first
// freedesktop icon name the current theme has (its "-symbolic" form first), else the drawing
// bundled with the application, so the window is complete on a desktop without an icon theme.
// An unknown name gives an empty icon.
QIcon symbolIcon(const QString &symbol);

// The bundled drawing alone; empty when there is none.
QIcon bundledSymbolIcon(const QString &symbol);

// Parses every bundled drawing on a worker: the first time one is drawn then only renders it.
// Called once the application object exists.
void parseSymbolsAhead();

// Every symbol name the map knows.
QStringList symbolNames();

// The symbol as one colour at `pixelSize` logical pixels: the controls tint their symbols like
// text, so a full-colour theme icon takes the same tint. Null for an unknown name.
QPixmap symbolPixmap(const QString &symbol, int pixelSize, const QColor &color, qreal devicePixelRatio = 1.0);

// The symbol as an icon in one colour that is resolved each time it is drawn, so an open menu
// follows a theme switch: `tint` normally, the palette's highlighted text on a highlighted entry,
// faded when disabled. Menus use it; a theme's full-colour or dark icon would vanish on a dark menu.
QIcon tintedSymbolIcon(const QString &symbol, DynamicColor tint);

// Draws the tinted symbol centred in `box` at `pixelSize`.
void drawSymbol(QPainter &painter, const QRectF &box, const QString &symbol, int pixelSize, const QColor &color);
