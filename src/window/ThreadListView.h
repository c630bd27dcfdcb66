#pragma once

#include "viewmodels/SwipeButton.h"
#include "viewmodels/SwipeTracker.h"

#include <QListView>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

// The scrolling part of the conversation list: rows painted by ThreadRow, a footer widget after
// the last row and a bottom margin inside the scroll range, a scroll position that stays on the
// same rows when rows above them come or go, and the swipe gesture on a row (horizontal wheel or
// touchpad scroll). The list column decides what the footer shows and what a swipe does.
class ThreadListView : public QListView
{
    Q_OBJECT
public:
    explicit ThreadListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

    // Shown right after the last row; the view owns it from here on.
    void setFooter(QWidget *footer);
    QWidget *footer() const { return m_footer; }
    void setBottomMargin(int margin);
    // Lays every row out again: their heights changed (the preview setting, the font).
    void relayout();
    // Finds a row by its id without walking the model; unset: the view walks it.
    void setRowLookup(std::function<int(const QString &)> lookup) { m_rowLookup = std::move(lookup); }
    int bottomMargin() const { return m_bottomMargin; }

    // The swipe buttons of a row: leading (a swipe to the right) and trailing.
    using SwipeButtons
        = std::function<std::pair<std::optional<SwipeButton>, std::optional<SwipeButton>>(const QModelIndex &)>;
    void setSwipeButtons(SwipeButtons buttons) { m_swipeButtons = std::move(buttons); }
    SwipeTracker &swipe() { return m_swipe; }
    // Time without a scroll step that ends a gesture where the desktop gives no scroll phases.
    void setSwipePause(int ms) { m_pause.setInterval(ms); }
    // The open (or tracking) row's revealed button and where it is drawn; empty rect when closed.
    QRect swipeButtonRect() const;
    std::optional<SwipeButton> openSwipeButton() const;
    void closeSwipe();

signals:
    // A full swipe, or a click on an open button.
    void swipeTriggered(const QModelIndex &index, const SwipeButton &button);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeFooter();
    int contentHeight() const;
    QModelIndex swipeIndex() const;
    QModelIndex indexOfId(const QString &id) const;
    std::optional<SwipeButton> buttonFor(const QModelIndex &index, SwipeTracker::Edge edge) const;
    void endSwipe();
    void rememberAnchor();
    void restoreAnchor();

    QPointer<QWidget> m_footer;
    int m_bottomMargin = 0;
    SwipeButtons m_swipeButtons;
    std::function<int(const QString &)> m_rowLookup;
    SwipeTracker m_swipe;
    QTimer m_pause;
    // The first row in sight and its distance from the top, kept across a change above it.
    QString m_anchorId;
    int m_anchorTop = 0;
};
