#pragma once

#include <QUrl>

// Hands a link from mail content to the user's browser or mail and phone handlers. The
// application installs the real one; the store calls it for unsubscribe links it does not post
// itself. Implementations decide which schemes they open and ignore the rest.
class LinkOpener
{
public:
    virtual ~LinkOpener();
    virtual void openLink(const QUrl &url) = 0;
};
