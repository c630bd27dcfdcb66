#pragma once

#include <QWidget>

#include <functional>

class MailStore;
class QScrollArea;
class QVBoxLayout;
class SettingsSection;

// One page of the settings window: a scrolling column of sections under a navigation title. It
// shows the store's values and follows every change of the settings, accounts, labels, aliases
// and push token: `track`ed refreshers run at once (they only show values, never write), and
// `rebuild` runs once per event-loop turn for pages whose rows depend on lists.
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    SettingsPage(MailStore &store, const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    MailStore &store() const { return m_store; }

    // Opens `page` above the page stack this page is on; the stack owns it.
    void push(SettingsPage *page);

    SettingsSection *addSection(const QString &header = {}, const QString &footer = {});
    // A widget in the column outside any section.
    void addWidget(QWidget *widget);
    // Runs `refresher` now and on every store change, for as long as this page lives.
    void track(std::function<void()> refresher);

    // The column's layout and the scroll area around it.
    QVBoxLayout *column() const { return m_column; }
    QScrollArea *scrollArea() const { return m_scroll; }

signals:
    void titleChanged(const QString &title);

protected:
    void setTitle(const QString &title);
    // Asks for rebuild() on the next turn of the event loop (at most once).
    void scheduleRebuild();
    virtual void rebuild() { }
    // Called whenever the page is shown again (also when coming back to it).
    void showEvent(QShowEvent *event) override;
    // The settings canvas, so a page looks the same inside the window and on its own.
    void paintEvent(QPaintEvent *event) override;
    virtual void shown() { }

private:
    void refresh();

    MailStore &m_store;
    QString m_title;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QList<std::function<void()>> m_refreshers;
    bool m_rebuildQueued = false;
};
