#pragma once

#include <QPointer>
#include <QWidget>

// The process-wide weak reference to the main window, so code outside the view tree (the Delete
// key handling) can tell whether the main window is the active one. A Tracker placed anywhere in
// the main window's content fills it.
class MainWindow
{
public:
    MainWindow() = delete;

    // Empty at start, and again once the tracked window is destroyed.
    static QWidget *current();
    static void setCurrent(QWidget *window);

    // An invisible widget that records the window it is placed in; leaving a window changes nothing.
    class Tracker : public QWidget
    {
    public:
        explicit Tracker(QWidget *parent = nullptr);

    protected:
        bool event(QEvent *event) override;

    private:
        void track();
    };

private:
    static QPointer<QWidget> &reference();
};
