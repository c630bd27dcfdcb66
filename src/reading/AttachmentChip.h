#pragma once

#include "model/AttachmentInfo.h"

#include <QAbstractButton>

class QTimer;

// One attachment of a message card: a capsule with a paperclip (a spinning arc while its download
// runs), the file name and the size. Clicking it asks for a download; it stays clickable meanwhile.
class AttachmentChip : public QAbstractButton
{
    Q_OBJECT
public:
    AttachmentChip(AttachmentInfo info, bool glass, QWidget *parent = nullptr);

    const AttachmentInfo &info() const { return m_info; }
    QString attachmentKey() const { return m_info.id(); }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    QString sizeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AttachmentInfo m_info;
    bool m_glass;
    bool m_busy = false;
    int m_angle = 0;
    QTimer *m_spin;
};
