#pragma once

#include "reading/MessageWebEngine.h"

#include <QByteArray>

#include <optional>

// Message web views made of QWebEngineView and MessagePage on the mail profile. The mail scheme is
// registered on the first one when main() has not done it (the client loads this late, as a plugin).
class WebMessageEngine : public MessageWebEngine
{
public:
    WebMessageEngine();

    Parts create(QWidget *parent, const QByteArray &document, bool blockRemote,
                 std::function<void(const QUrl &)> onLink, std::function<void(qreal)> onHeight) override;
    void setPage(const Parts &parts) override;
    void scrollDocumentTo(MessagePage *page, int y) override;
    void drawInSoftware() override;

private:
    // The Chromium flags of the environment before drawInSoftware() added its own; put back once
    // the engine has read them, so programs the client starts do not inherit them.
    std::optional<QByteArray> m_savedFlags;
    bool m_restoreFlags = false;
};
