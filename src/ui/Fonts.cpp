/*
 * Derives fonts from the application's font and measures whether a font's digits share one width.
 */
#include "Fonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace Fonts {

QFont system(qreal size, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    // setPixelSize needs a value above zero, hence the floor: 12.5 becomes 13, 0.3 becomes 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

QFont tabularDigits(QFont font)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    return font;
}

bool hasTabularDigits(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char c = '1'; c <= '9'; ++c) {
        // Advances are fractional, so they are compared with tolerance; one digit unlike 0 settles
        // the answer.
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(c)), zero))
            return false;
    }
    return true;
}

} // namespace Fonts
