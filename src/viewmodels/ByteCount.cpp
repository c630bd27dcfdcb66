/*
 * Formats a size in the default locale, a negative one as zero, without a zero decimal: 3000 gives
 * "3 kB".
 */
#include "ByteCount.h"

#include <QLocale>

QString ByteCount::text(qint64 bytes)
{
    const QLocale locale;
    QString text = locale.formattedDataSize(qMax<qint64>(0, bytes), 1, QLocale::DataSizeSIFormat);
    const QString zeroFraction = locale.decimalPoint() + locale.zeroDigit() + u' ';
    text.replace(zeroFraction, QStringLiteral(" "));
    return text;
}
