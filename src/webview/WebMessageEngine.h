#pragma once

#include "reading/MessageWebEngine.h"

// Message web views made of QWebEngineView and MessagePage on the mail profile. The mail scheme is
// registered on the first one when main() has not done it (the client loads this late, as a plugin).
class WebMessageEngine : public MessageWebEngine
{
public:
    WebMessageEngine();

    Parts create(QWidget *parent, const QString &body, const MessageDocument::Options &options,
                 std::function<void(const QUrl &)> onLink, std::function<void(qreal)> onHeight) override;
    void setPage(const Parts &parts) override;
    void scrollDocumentTo(MessagePage *page, int y) override;
};
