#pragma once

#include <QString>

// The computer's name as the user knows it, for device lists at the relay.
class HostName
{
public:
    // systemd-hostnamed's pretty name, else the machine host name, else "Linux"; read once.
    static QString deviceName();
    // The choice above from given candidates; "localhost" names no computer.
    static QString choose(const QString &prettyName, const QString &machineName);
};
