/*
 * Shows the signature of the session's current sender under a switch, and builds the preview on
 * demand through a replaceable factory. The switch writes to the session, and the session's
 * signals run refresh(), which reads everything again, so the widgets only mirror the session's
 * state. A built preview is kept while hidden and thrown away when the sender or the signature
 * text changes. The preview reports its content height back through a callback, which sets its
 * fixed height.
 */
#include "SignatureSection.h"

#include "reading/MessageWebView.h"
#include "viewmodels/ComposeSession.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int initialPreviewHeight = 40;

// One factory shared by every section, made on first use. It is returned by reference so that
// setPreviewFactory() can assign to it; previews already built stay as they are.
SignatureSection::PreviewFactory &previewFactory()
{
    static SignatureSection::PreviewFactory factory
        = [](LinkOpener *links, const QString &signature, QWidget *parent, std::function<void(qreal)> heightChanged) {
              auto *view = new MessageWebView(links, true, false, parent);
              // The view is also the context object, so the connection and the callback it holds
              // end with the view.
              QObject::connect(view, &MessageWebView::contentHeightChanged, view, std::move(heightChanged));
              view->setBody(signature);
              return static_cast<QWidget *>(view);
          };
    return factory;
}

} // namespace

void SignatureSection::setPreviewFactory(PreviewFactory factory)
{
    previewFactory() = std::move(factory);
}

SignatureSection::SignatureSection(ComposeSession &session, LinkOpener *links, QWidget *parent)
    : FormSection(parent)
    , m_session(session)
    , m_links(links)
    , m_toggle(new QCheckBox(tr("Signature"), this))
{
    setObjectName(QStringLiteral("compose-signature-section"));
    m_toggle->setObjectName(QStringLiteral("compose-signature"));
    content()->addWidget(m_toggle);
    m_caption = addFooter(QStringLiteral("signature-caption"));
    connect(m_toggle, &QCheckBox::toggled, &session, &ComposeSession::setUseSignature);
    connect(&session, &ComposeSession::useSignatureChanged, this, &SignatureSection::refresh);
    connect(&session, &ComposeSession::fromChanged, this, &SignatureSection::refresh);
    refresh();
}

void SignatureSection::refresh()
{
    const std::optional<SendAsAlias> &from = m_session.from();
    const QString signature = from ? m_session.effectiveSignature(*from) : QString();
    // Without a sender or a signature the section only hides: the switch, caption and preview keep
    // their last state until there is something to show.
    setVisible(from && !signature.isEmpty());
    if (!from || signature.isEmpty())
        return;
    {
        // Unblocked, setChecked() would emit toggled and write the value just read back into the
        // session.
        const QSignalBlocker quiet(m_toggle);
        m_toggle->setChecked(m_session.useSignature());
    }
    m_caption->setText(m_session.signatureCaption(*from));

    // The account and address are part of the key, so two identities with the same signature text
    // still get separate previews.
    const QString key = from->account + u'|' + from->email + u'|' + signature;
    if (m_preview && m_previewKey != key) {
        // Deleting the paper takes the preview, its child, along. The deletion waits for the event
        // loop, so both pointers are cleared now and the next block can build a new pair.
        m_paper->deleteLater();
        m_paper = nullptr;
        m_preview = nullptr;
    }
    if (m_session.useSignature() && !m_preview) {
        m_previewKey = key;
        // The preview calls back only while it exists, and it is a child of this section.
        // Signatures are HTML with colours of their own: they show on white, as mail does.
        m_paper = new QWidget(this);
        m_paper->setObjectName(QStringLiteral("signature-paper"));
        m_paper->setAttribute(Qt::WA_StyledBackground);
        m_paper->setStyleSheet(QStringLiteral("#signature-paper { background: #FFFFFF; border-radius: 6px; }"));
        auto *paperLayout = new QVBoxLayout(m_paper);
        paperLayout->setContentsMargins(8, 4, 8, 4);
        m_preview = previewFactory()(m_links, signature, m_paper, [this](qreal h) { setPreviewHeight(h); });
        m_preview->setObjectName(QStringLiteral("signature-preview"));
        m_preview->setFixedHeight(initialPreviewHeight);
        paperLayout->addWidget(m_preview);
        content()->insertWidget(1, m_paper);
    }
    // Switching off only hides the paper; switching on again with the same key shows the same
    // preview without loading it anew.
    if (m_paper)
        m_paper->setVisible(m_session.useSignature());
}

void SignatureSection::setPreviewHeight(qreal height)
{
    // Rounds up so that a fraction of a pixel is not cut off: 57.2 gives 58. A height of zero or
    // less is ignored and the previous one stays.
    if (m_preview && height > 0)
        m_preview->setFixedHeight(int(std::ceil(height)));
}
