#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

// What an update check found, shown in one dialog whether the menu or the About page asked.
// Feed texts are plain text; the feed's link opens only when clicked, and only an https link.
class UpdateDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Outcome { UpToDate, Available, NoFeed, Failed };
    using LinkOpener = std::function<void(const QUrl &)>;

    explicit UpdateDialog(QWidget *parent = nullptr);

    // Fills the dialog; shows it (raised) when hidden.
    void showResult(Outcome outcome, const QString &version, const QString &notes, const QUrl &link);

    // The user-initiated check, as the menu command and the About page ask for it; the
    // application installs what runs it. Without one nothing happens.
    static void setCheckHandler(std::function<void()> handler);
    static void checkForUpdates();

    // Default: QDesktopServices, the user's default browser.
    void setLinkOpener(LinkOpener opener) { m_open = std::move(opener); }

    QString headline() const;
    QString notes() const;

private:
    QLabel *m_headline;
    QLabel *m_notes;
    QPushButton *m_link;
    QUrl m_url;
    LinkOpener m_open;
};
