#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;
class SettingsPage;

// The settings window's one page stack: a bar with the back button and the top page's title over
// the pages. Going back deletes the page left; the root page stays.
class SettingsNavigation : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsNavigation(SettingsPage *root, QWidget *parent = nullptr);

    void push(SettingsPage *page);
    void pop();
    void popToRoot();

    SettingsPage *currentPage() const;
    int depth() const;
    QString title() const;
    QToolButton *backButton() const { return m_back; }

signals:
    void currentPageChanged(SettingsPage *page);

protected:
    void changeEvent(QEvent *event) override;

private:
    void showTop();
    void paintBack();

    QToolButton *m_back;
    QLabel *m_title;
    QStackedWidget *m_stack;
};
