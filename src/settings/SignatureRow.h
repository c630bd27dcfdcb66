#pragma once

#include "model/SendAsAlias.h"

#include <QWidget>

class LinkOpener;
class MessageWebView;
class SettingsLabel;

// One send-as identity with its Gmail signature: the address, a "Default" badge on the default
// identity, and the signature drawn by the message web view (remote images load), starting 30 px
// tall and then as tall as its content; without a signature a line saying so.
class SignatureRow : public QWidget
{
    Q_OBJECT
public:
    SignatureRow(const SendAsAlias &alias, LinkOpener *links, QWidget *parent = nullptr);

    const SendAsAlias &alias() const { return m_alias; }
    // The preview, or null when the identity has no signature.
    MessageWebView *preview() const { return m_preview; }
    int previewHeight() const { return m_height; }

private:
    void setPreviewHeight(qreal height);

    SendAsAlias m_alias;
    MessageWebView *m_preview = nullptr;
    int m_height = 30;
};
