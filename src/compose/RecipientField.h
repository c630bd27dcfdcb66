#pragma once

#include <QLineEdit>

class ContactSuggestionModel;
class MailStore;
class QCompleter;

// A To or Cc field: while it has the focus, the contacts matching the address being typed show in
// a popup under it; choosing one completes that address and leaves ", " for the next one.
class RecipientField : public QLineEdit
{
    Q_OBJECT
public:
    RecipientField(MailStore &store, QWidget *parent = nullptr);

    ContactSuggestionModel *suggestions() const { return m_model; }
    QCompleter *completer() const { return m_completer; }

signals:
    // The text changed by typing or by a chosen suggestion (not by setText from the session).
    void edited(const QString &text);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void choose(const QModelIndex &index);

    ContactSuggestionModel *m_model;
    QCompleter *m_completer;
    bool m_dismissed = false; // Esc closed the rows; they stay closed until the text changes
};
