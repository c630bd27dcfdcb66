#include "ThreadListView.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"
#include "viewmodels/Roles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// A mouse wheel tilted sideways gives angle steps only: one notch moves the row this far.
constexpr qreal pixelsPerNotch = 40;

DynamicColor swipeColor(const SwipeButton &button)
{
    if (button.destructive)
        return Colors::destructiveColor;
    switch (button.tint) {
    case SwipeTint::Green:
        return Colors::swipeGreenColor;
    case SwipeTint::Blue:
        return Colors::swipeBlueColor;
    case SwipeTint::Orange:
        return Colors::swipeOrangeColor;
    case SwipeTint::Indigo:
        return Colors::swipeIndigoColor;
    case SwipeTint::None:
        break;
    }
    return Palette::muted;
}

} // namespace

ThreadListView::ThreadListView(QWidget *parent)
    : QListView(parent)
{
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection); // the list column decides what counts as selected
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setFrameShape(QFrame::NoFrame);
    m_pause.setSingleShot(true);
    m_pause.setInterval(180);
    connect(&m_pause, &QTimer::timeout, this, &ThreadListView::endSwipe);
}

void ThreadListView::setModel(QAbstractItemModel *model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QListView::setModel(model);
    if (!model)
        return;
    // Connected after the view's own handlers: the rows are laid out anew when these run. The
    // anchor was taken when the view last scrolled or painted (during the change itself the
    // view's layout is already in flux).
    connect(model, &QAbstractItemModel::rowsInserted, this, &ThreadListView::restoreAnchor);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ThreadListView::restoreAnchor);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ThreadListView::restoreAnchor);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_swipe.close();
        m_anchorId.clear();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_swipe.isOpen() && !swipeIndex().isValid())
            m_swipe.close();
    });
}

void ThreadListView::setFooter(QWidget *footer)
{
    delete m_footer;
    m_footer = footer;
    if (footer) {
        footer->setParent(viewport());
        footer->show();
    }
    updateGeometries();
}

void ThreadListView::setBottomMargin(int margin)
{
    if (margin == m_bottomMargin)
        return;
    m_bottomMargin = margin;
    updateGeometries();
}

void ThreadListView::relayout()
{
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void ThreadListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // QListView lays every row out again on any data change, a cost that grows with the list: skip
    // it, and lay out only when a changed row's height changed (a snippet that came or went).
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || !bottomRight.isValid() || !itemDelegate())
        return;
    if (bottomRight.row() - topLeft.row() > 64) {
        scheduleDelayedItemsLayout();
        return;
    }
    // A row's laid-out height is the distance to the next row's top (rectForIndex gives the height
    // the row asks for now, not the one it was laid out with); the last row has no next: lay out.
    const int rows = model()->rowCount(rootIndex());
    if (bottomRight.row() + 1 >= rows) {
        scheduleDelayedItemsLayout();
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int top = rectForIndex(topLeft).top();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const int next = rectForIndex(model()->index(row + 1, 0, rootIndex())).top();
        if (itemDelegateForIndex(index)->sizeHint(option, index).height() != next - top) {
            scheduleDelayedItemsLayout();
            return;
        }
        top = next;
    }
}

int ThreadListView::contentHeight() const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows == 0)
        return 0;
    return rectForIndex(model()->index(rows - 1, 0, rootIndex())).bottom() + 1;
}

void ThreadListView::updateGeometries()
{
    // The footer and the margin scroll with the rows: the range covers them too. The bar's policy
    // follows that whole height: left to QListView, it shows or hides the bar for the rows alone,
    // and where the rows fit but the margin does not, it flipped on every layout without end.
    const int footer = m_footer && !m_footer->isHidden() ? m_footer->sizeHint().height() : 0;
    const int total = contentHeight() + footer + m_bottomMargin;
    const Qt::ScrollBarPolicy policy = total > viewport()->height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (policy != verticalScrollBarPolicy())
        setVerticalScrollBarPolicy(policy);
    QListView::updateGeometries();
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, qMax(0, total - viewport()->height()));
    bar->setPageStep(viewport()->height());
    placeFooter();
}

void ThreadListView::placeFooter()
{
    if (!m_footer)
        return;
    const int h = m_footer->sizeHint().height();
    m_footer->setGeometry(0, contentHeight() - verticalOffset(), viewport()->width(), h);
}

void ThreadListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeFooter();
    rememberAnchor();
}

void ThreadListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    m_swipe.setRowWidth(viewport()->width());
    placeFooter();
}

void ThreadListView::rememberAnchor()
{
    m_anchorId.clear();
    if (verticalOffset() <= 0 || !model())
        return; // at the top, new rows show above
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 1));
    if (!top.isValid())
        return;
    m_anchorId = top.data(Roles::Id).toString();
    m_anchorTop = visualRect(top).top();
}

QModelIndex ThreadListView::indexOfId(const QString &id) const
{
    if (!model() || id.isEmpty())
        return {};
    if (m_rowLookup) {
        const int row = m_rowLookup(id);
        return row >= 0 ? model()->index(row, 0) : QModelIndex();
    }
    for (int i = 0, n = model()->rowCount(); i < n; ++i) {
        const QModelIndex index = model()->index(i, 0);
        if (index.data(Roles::Id).toString() == id)
            return index;
    }
    return {};
}

void ThreadListView::restoreAnchor()
{
    if (m_anchorId.isEmpty())
        return;
    const QModelIndex anchor = indexOfId(m_anchorId);
    if (!anchor.isValid())
        return;
    executeDelayedItemsLayout();
    updateGeometries();
    const int top = m_anchorTop;
    verticalScrollBar()->setValue(rectForIndex(anchor).top() - top);
}

QModelIndex ThreadListView::swipeIndex() const
{
    return indexOfId(m_swipe.rowId());
}

std::optional<SwipeButton> ThreadListView::buttonFor(const QModelIndex &index, SwipeTracker::Edge edge) const
{
    if (!m_swipeButtons || !index.isValid() || edge == SwipeTracker::Edge::None)
        return std::nullopt;
    const auto [leading, trailing] = m_swipeButtons(index);
    return edge == SwipeTracker::Edge::Leading ? leading : trailing;
}

std::optional<SwipeButton> ThreadListView::openSwipeButton() const
{
    return buttonFor(swipeIndex(), m_swipe.edge());
}

QRect ThreadListView::swipeButtonRect() const
{
    const QModelIndex index = swipeIndex();
    if (!index.isValid() || m_swipe.offset() == 0)
        return {};
    const QRect row = visualRect(index).adjusted(8, 1, -8, -1);
    const int width = qMin(qAbs(qRound(m_swipe.offset())), row.width());
    if (m_swipe.offset() > 0)
        return QRect(row.left(), row.top(), width, row.height());
    return QRect(row.right() - width + 1, row.top(), width, row.height());
}

void ThreadListView::closeSwipe()
{
    m_pause.stop();
    if (!m_swipe.isOpen() && !m_swipe.isTracking())
        return;
    m_swipe.close();
    viewport()->update();
}

void ThreadListView::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const qreal dx = !pixels.isNull() ? pixels.x() : angle.x() / 120.0 * pixelsPerNotch;
    const qreal dy = !pixels.isNull() ? pixels.y() : angle.y() / 120.0 * pixelsPerNotch;
    const bool horizontal = qAbs(dx) > qAbs(dy);
    if (event->phase() == Qt::ScrollEnd) {
        if (m_swipe.isTracking())
            endSwipe();
        event->accept();
        return;
    }
    if (event->phase() == Qt::ScrollMomentum && m_swipe.isTracking()) {
        event->accept(); // the fling after the fingers left: the gesture has ended already
        return;
    }
    if (!horizontal && !m_swipe.isTracking()) {
        closeSwipe();
        QListView::wheelEvent(event);
        return;
    }
    const QModelIndex index = m_swipe.isTracking() ? swipeIndex() : indexAt(event->position().toPoint());
    if (!index.isValid() || !index.data(Roles::SectionTitle).toString().isEmpty()) {
        event->accept();
        return;
    }
    const bool hasLeading = buttonFor(index, SwipeTracker::Edge::Leading).has_value();
    const bool hasTrailing = buttonFor(index, SwipeTracker::Edge::Trailing).has_value();
    m_swipe.setRowWidth(viewport()->width());
    m_swipe.scroll(index.data(Roles::Id).toString(), dx, hasLeading, hasTrailing);
    // Without scroll phases (X11) nothing says the fingers left: a short pause ends the gesture.
    if (event->phase() == Qt::NoScrollPhase)
        m_pause.start();
    viewport()->update();
    event->accept();
}

void ThreadListView::endSwipe()
{
    m_pause.stop();
    const QModelIndex index = swipeIndex();
    const std::optional<SwipeButton> button = buttonFor(index, m_swipe.edge());
    const SwipeTracker::Outcome outcome = m_swipe.end();
    viewport()->update();
    if (outcome == SwipeTracker::Outcome::FullSwipe) {
        m_swipe.close();
        if (button)
            emit swipeTriggered(index, *button);
    }
}

void ThreadListView::mousePressEvent(QMouseEvent *event)
{
    if (m_swipe.isOpen()) {
        const QRect buttonRect = swipeButtonRect();
        const QModelIndex index = swipeIndex();
        const std::optional<SwipeButton> button = openSwipeButton();
        closeSwipe();
        // A click on the open button runs it; any other click only closes the row.
        if (buttonRect.contains(event->position().toPoint()) && button)
            emit swipeTriggered(index, *button);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ThreadListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    rememberAnchor();
    const QModelIndex index = swipeIndex();
    if (!index.isValid() || m_swipe.offset() == 0)
        return;
    const std::optional<SwipeButton> button = openSwipeButton();
    const QRect row = visualRect(index);
    const QRectF shape = QRectF(row).adjusted(8, 1, -8, -1);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(row);
    painter.fillRect(row, Palette::windowBackground.resolve(this));
    // The button fills the row's shape; the row slides over it.
    if (button) {
        const QColor fill = swipeColor(*button).resolve(this);
        QPainterPath path;
        path.addRoundedRect(shape, 10, 10);
        painter.fillPath(path, fill);
        const QRectF strip = swipeButtonRect();
        const QColor on = Colors::onSwipeColor.resolve(this);
        const QFont font = Fonts::system(11, QFont::Medium);
        const qreal iconSize = 18;
        const QRectF iconBox(strip.center().x() - iconSize / 2, strip.center().y() - iconSize + 2, iconSize, iconSize);
        drawSymbol(painter, iconBox, button->icon, int(iconSize), on);
        painter.setFont(font);
        painter.setPen(on);
        const QRectF textBox(strip.left(), iconBox.bottom() + 3, strip.width(), 16);
        painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
            QFontMetricsF(font).elidedText(button->title, Qt::ElideRight, strip.width() - 6));
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = row.translated(qRound(m_swipe.offset()), 0);
    option.widget = this;
    if (selectionModel() && selectionModel()->isSelected(index))
        option.state |= QStyle::State_Selected;
    // Under the sliding row, the list's own surface, so the button shows only beside it.
    QPainterPath rowShape;
    rowShape.addRoundedRect(QRectF(option.rect).adjusted(8, 1, -8, -1), 10, 10);
    painter.fillPath(rowShape, Palette::windowBackground.resolve(this));
    itemDelegateForIndex(index)->paint(&painter, option, index);
}
