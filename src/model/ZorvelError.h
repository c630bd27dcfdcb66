#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error the client throws: a sentence for the user and a text for the log.
// Neither may contain a token, code or Authorization value.
class ZorvelError : public std::exception
{
public:
    virtual QString userText() const = 0;
    virtual QString logText() const { return userText(); }
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// A JSON value (cache file, server answer) that does not have the expected shape.
class DecodingError : public ZorvelError
{
public:
    explicit DecodingError(QString path, QString reason);
    QString userText() const override;
    QString logText() const override;
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

    // Puts the path of the value that holds the failing one in front, as the error leaves it:
    // readers pass an empty path down and name the place only when something fails.
    void nestIn(const QString &outer);

private:
    QString m_path;
    QString m_reason;
};

// The operation was cancelled; the error sink ignores it.
class CancellationError : public ZorvelError
{
public:
    QString userText() const override;
};
