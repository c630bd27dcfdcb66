#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class MailStore;
class MasterStore;

// What the start gate shows: the application's content only while the own account is signed in,
// otherwise the welcome screen, the account picker or the code screen; nothing until the stored
// sign-in has been read.
class GateModel : public QObject
{
    Q_OBJECT
public:
    enum class Screen { Loading, Code, Content, PickAccount, Welcome };
    Q_ENUM(Screen)

    GateModel(MailStore &store, MasterStore &master, QObject *parent = nullptr);

    Screen screen() const;
    static Screen choose(bool loaded, bool pending, bool session, bool hasAccounts);

    // The own-account message, or while that is empty the mail store's error reported during a
    // sign-in started on the gate (the Google sign-in's failure). What the store reports on its
    // own behind the gate (an account's lost token, a failed refresh) points at screens the gate
    // keeps closed, so it is left out.
    std::optional<QString> message() const;
    bool busy() const;
    // "We emailed a 6-digit code to <e-mail>." ("your account" with nothing pending).
    QString codePrompt() const;
    // Exactly six characters once spaces and tabs around them are removed, and nothing running.
    static bool canVerify(const QString &code, bool busy);

    QUrl termsUrl() const;
    QUrl privacyUrl() const;

    MailStore &store() const { return m_store; }
    MasterStore &master() const { return m_master; }

signals:
    void screenChanged();
    void messageChanged();
    void busyChanged();
    void pendingChanged();

private:
    void update();
    void busyChange();
    void storeErrorChange();

    MailStore &m_store;
    MasterStore &m_master;
    Screen m_screen;
    std::optional<QString> m_signInError;
};
