#pragma once

#include "FormSection.h"

class ComposeSession;
class QLabel;
class PushButton;
class QVBoxLayout;

// The attachments of the compose form: one row per attachment (symbol, name, size, a remove
// button; Delete removes the focused row), the buttons that open the photo and the file dialogs,
// and the "<size> of 25 MB." footer while there is any attachment.
class AttachmentsSection : public FormSection
{
    Q_OBJECT
public:
    AttachmentsSection(ComposeSession &session, QWidget *parent = nullptr);

    // The dialogs, window-modal and opened with open(); their choice goes to the session.
    void pickPhotos();
    void pickFiles();

    // "Photos and videos (*.jpg *.heic …)": every image and video type the system knows.
    static QString photoFilter();

private:
    void rebuild();

    ComposeSession &m_session;
    QVBoxLayout *m_rows;
    QLabel *m_footer;
    PushButton *m_addPhoto = nullptr;
    PushButton *m_addFile = nullptr;
};
