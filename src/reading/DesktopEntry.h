#pragma once

#include <QString>
#include <QStringList>

// The launch command of an installed application, read from its .desktop file.
class DesktopEntry
{
public:
    // Looks for `fileName` in the XDG application folders (or in `folders` when given), in order.
    static DesktopEntry find(const QString &fileName, const QStringList &folders = {});
    static DesktopEntry parse(const QByteArray &contents);

    bool isValid() const { return !m_exec.isEmpty(); }

    // The Exec line split into program and arguments with `url` as one argument: in place of the
    // %u/%U/%f/%F field code, or appended when there is none. Other field codes are dropped.
    QStringList commandFor(const QString &url) const;

    // The Exec line's words, quoting and escapes resolved, field codes still in place.
    QStringList execWords() const { return m_exec; }

private:
    QStringList m_exec;
};
