#pragma once

#include <QFont>

// Text of the main window: the desktop's general font, at the sizes the views give in points,
// taken as pixels (device-independent, so the layout matches at every scale).
namespace Fonts {

QFont system(qreal size, QFont::Weight weight = QFont::Normal);

// `font` with digits of one width for counts that change in place. Qt before 6.7 cannot ask
// for the OpenType feature, so the font's own digits are used there; hasTabularDigits() says
// whether they already share one width.
QFont tabularDigits(QFont font);
bool hasTabularDigits(const QFont &font);

} // namespace Fonts
