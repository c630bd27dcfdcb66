#pragma once

#include "FormSection.h"

#include <functional>

class ComposeSession;
class LinkOpener;
class QCheckBox;
class QLabel;

// The signature of the chosen identity: a "Signature" switch, the signature drawn by the message
// web view while the switch is on, and where the signature comes from. Shown only while the
// chosen identity has a signature in effect.
class SignatureSection : public FormSection
{
    Q_OBJECT
public:
    // Makes the preview of an HTML signature, which calls `heightChanged` with its content's height.
    // Tests that cannot start Chromium install a stand-in.
    using PreviewFactory = std::function<QWidget *(
        LinkOpener *links, const QString &signature, QWidget *parent, std::function<void(qreal)> heightChanged)>;
    static void setPreviewFactory(PreviewFactory factory);

    SignatureSection(ComposeSession &session, LinkOpener *links, QWidget *parent = nullptr);

    QCheckBox *toggle() const { return m_toggle; }
    QWidget *preview() const { return m_preview; }
    QLabel *caption() const { return m_caption; }

    // Follows the session's sender and switch: shows or hides itself, rebuilds the preview when
    // the identity or its signature changed.
    void refresh();

private:
    void setPreviewHeight(qreal height);

    ComposeSession &m_session;
    LinkOpener *m_links;
    QCheckBox *m_toggle;
    QWidget *m_paper = nullptr;
    QWidget *m_preview = nullptr;
    QString m_previewKey;
    QLabel *m_caption;
};
