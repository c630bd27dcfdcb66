#pragma once

#include "model/AttachmentInfo.h"

#include <QAbstractButton>

class BusyIndicator;
class QFontMetrics;

// One attachment of a message card: a capsule with a paperclip (a spinning indicator while its download
// runs), the file name and the size. Clicking it asks for a download; it stays clickable meanwhile.
class AttachmentChip : public QAbstractButton
{
    Q_OBJECT
public:
    AttachmentChip(AttachmentInfo info, bool glass, QWidget *parent = nullptr);

    const AttachmentInfo &info() const { return m_info; }
    QString attachmentKey() const { return m_info.id(); }
    bool isBusy() const;
    void setBusy(bool busy);
    QString sizeText() const;

    // The chip's width is capped at `width` (the row's visible width), so one chip never runs
    // past the row; 0 leaves only the name's own cap.
    void setAvailableWidth(int width);
    // What the chip shows of the name: the whole name while it fits `width`, otherwise the name
    // shortened in its middle with its extension kept.
    static QString shownName(const QString &filename, const QFontMetrics &metrics, int width);
    QString shownName() const;
    // The widest a name is drawn before it is shortened.
    static constexpr int maxNameWidth = 220;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int nameWidth() const;

    AttachmentInfo m_info;
    int m_available = 0;
    bool m_glass;
    BusyIndicator *m_busy;
};
