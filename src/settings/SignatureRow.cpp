/*
 * Shows one alias as an address line with an optional badge, and below it either a plain note or
 * the signature in a web view on a white box. The contents are settled in the constructor;
 * afterwards only the preview's height changes, as the view reports its content height and
 * setPreviewHeight applies it.
 */
#include "SignatureRow.h"

#include "SettingsLabel.h"
#include "reading/MessageWebView.h"
#include "ui/Palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The "Default" capsule.
class DefaultBadge : public SettingsLabel
{
public:
    // The class has no Q_OBJECT of its own, so the text is looked up in SignatureRow's translation
    // context.
    explicit DefaultBadge(QWidget *parent)
        : SettingsLabel(SignatureRow::tr("Default"), Tone::Secondary, 10, parent)
    {
        setObjectName(QStringLiteral("default-badge"));
        setContentsMargins(6, 2, 6, 2);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::muted.withOpacity(0.18).resolve(this));
        // A radius of half the height makes both ends half circles, such as 8 px for a badge 16 px
        // tall.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The capsule goes first so the text lands on top, and this painter must end before the
        // base class paints the same widget.
        p.end();
        SettingsLabel::paintEvent(event);
    }
};

} // namespace

SignatureRow::SignatureRow(const SendAsAlias &alias, LinkOpener *links, QWidget *parent)
    : QWidget(parent)
    , m_alias(alias)
{
    setObjectName(QStringLiteral("signature-row"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *email = new SettingsLabel(alias.email, SettingsLabel::Tone::Primary, 12, this);
    email->setObjectName(QStringLiteral("signature-email"));
    top->addWidget(email);
    if (alias.isDefault)
        top->addWidget(new DefaultBadge(this));
    top->addStretch(1);
    layout->addLayout(top);

    if (alias.signature.isEmpty()) {
        auto *none = new SettingsLabel(tr("No signature in Gmail settings"), SettingsLabel::Tone::Secondary, 11, this);
        none->setObjectName(QStringLiteral("no-signature"));
        layout->addWidget(none);
        return;
    }
    // Signatures are HTML with colours of their own: they show on white, as mail does.
    auto *paper = new QWidget(this);
    paper->setObjectName(QStringLiteral("signature-paper"));
    paper->setAttribute(Qt::WA_StyledBackground);
    paper->setStyleSheet(QStringLiteral("#signature-paper { background: #FFFFFF; border-radius: 6px; }"));
    auto *paperLayout = new QVBoxLayout(paper);
    paperLayout->setContentsMargins(8, 4, 8, 4);
    m_preview = new MessageWebView(links, true, false, paper);
    m_preview->setObjectName(QStringLiteral("signature-preview"));
    m_preview->setFixedHeight(m_height);
    // Connected before setBody, so no height reported while the body loads is missed.
    connect(m_preview, &MessageWebView::contentHeightChanged, this, &SignatureRow::setPreviewHeight);
    m_preview->setBody(alias.signature);
    paperLayout->addWidget(m_preview);
    layout->addWidget(paper);
}

void SignatureRow::setPreviewHeight(qreal height)
{
    // Rounding up keeps the last line from being cut: 57.2 becomes 58. A following 58.6 becomes
    // 59, only 1 px away, and is ignored, so a resize that nudges the reported height can't set
    // off another one. Zero and negative heights leave the old height in place.
    const int h = int(std::ceil(height));
    if (h <= 0 || std::abs(h - m_height) <= 1)
        return;
    m_height = h;
    m_preview->setFixedHeight(h);
}
