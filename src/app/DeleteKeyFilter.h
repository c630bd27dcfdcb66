#pragma once

#include <QObject>

#include <functional>

class MailStore;
class QKeyEvent;

// The application-wide Delete key: Backspace (the key Mac keyboards call Delete) or Delete with
// none of Shift, Ctrl, Alt and Meta, pressed while the tracked main window is active and shows the mail, with no
// popup or sheet open and the focus outside any text field, is taken from the event stream and
// counted in MailStore::deleteRequests. Every other key press passes untouched.
class DeleteKeyFilter : public QObject
{
    Q_OBJECT
public:
    explicit DeleteKeyFilter(MailStore &store, QObject *parent = nullptr);

    // Whether the main window shows the mail at all (the start gate hides it); unset: always.
    void setMailShown(std::function<bool()> mailShown) { m_mailShown = std::move(mailShown); }

    // Whether the key and its modifiers are a Delete press; the keypad flag does not count.
    static bool isDeleteKey(const QKeyEvent &event);
    // Takes the key when the window state allows it; true when it was counted.
    bool handleDeleteKey();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MailStore &m_store;
    std::function<bool()> m_mailShown;
};
