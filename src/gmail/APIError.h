#pragma once

#include "model/ZorvelError.h"

// A Gmail answer that was not a success: "Gmail <status>: <message>".
class APIError : public ZorvelError
{
public:
    APIError(int status, QString message);

    int status() const { return m_status; }
    const QString &message() const { return m_message; }

    QString userText() const override;

private:
    int m_status;
    QString m_message;
};

// An id that cannot stand as one URL path segment ("", ".", ".."); nothing was sent.
class InvalidIdError : public ZorvelError
{
public:
    explicit InvalidIdError(QString id);
    const QString &id() const { return m_id; }
    QString userText() const override;
    QString logText() const override;

private:
    QString m_id;
};
