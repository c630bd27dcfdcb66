#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QLineEdit;
class PushButton;

// Shown while a Google sign-in waits whose page no browser could open: a short text, the page's
// address as selectable text and "Copy Address", so a user without a default browser can still
// sign in. Hidden while the address is empty. Its parts are named "<prefix>-address-box",
// "<prefix>-address-text", "<prefix>-address" and "<prefix>-copy-address".
class SignInAddressBox : public QWidget
{
    Q_OBJECT
public:
    SignInAddressBox(const QString &prefix, Qt::Alignment textAlignment, QWidget *parent = nullptr);

    QUrl address() const { return m_url; }
    void setAddress(const QUrl &address);

    QLineEdit *field() const { return m_field; }
    PushButton *copyButton() const { return m_copy; }

private:
    QUrl m_url;
    QLabel *m_text;
    QLineEdit *m_field;
    PushButton *m_copy;
};
