#pragma once

// Where the store shows the unread count on the application's launcher icon. Best effort:
// a desktop that shows no badge, or a missing bus, is no error.
class BadgeSink
{
public:
    virtual ~BadgeSink();
    // 0 removes the badge.
    virtual void setBadgeCount(long long count) = 0;
};
