#include "LabelOrder.h"

#include "model/MailLabel.h"
#include "model/SystemLabels.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <QLocale>

int labelRank(const MailLabel &label)
{
    static const QHash<QString, int> fixed{
        {QStringLiteral("INBOX"), 0}, {QStringLiteral("STARRED"), 1}, {QStringLiteral("IMPORTANT"), 2},
        {QStringLiteral("SENT"), 3},  {QStringLiteral("DRAFT"), 4},   {QStringLiteral("ALL"), 5},
        {QStringLiteral("SPAM"), 6},  {QStringLiteral("TRASH"), 7},
    };
    if (const auto it = fixed.constFind(label.id); it != fixed.cend())
        return *it;
    // Recognised by name: the label's id differs per account.
    if (label.name == snoozeLabelName())
        return 2;
    static const QSet<QString> categories{QStringLiteral("CATEGORY_SOCIAL"), QStringLiteral("CATEGORY_UPDATES"),
                                          QStringLiteral("CATEGORY_FORUMS"), QStringLiteral("CATEGORY_PROMOTIONS")};
    if (categories.contains(label.id))
        return 100;
    if (label.type != QLatin1String("user"))
        return 300;
    return 200;
}

bool labelOrder(const MailLabel &a, const MailLabel &b)
{
    const int ra = labelRank(a);
    const int rb = labelRank(b);
    if (ra != rb)
        return ra < rb;
    // Like a file manager: case-insensitive, digit runs by value ("Project 9" before "Project 10").
    // The locale is read once; a collator per comparison would dominate a label sort.
    static thread_local QCollator collator = [] {
        // The C locale (no LANG) collates bytewise with no numeric mode; English is the closest
        // locale-neutral order that has one.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        QCollator c{locale};
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a.name, b.name) < 0;
}
