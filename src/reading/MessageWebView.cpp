#include "MessageWebView.h"

#include "store/LinkOpener.h"
#include "ui/DynamicColor.h"
#include "web/MessagePage.h"

#include <QApplication>
#include <QChildEvent>
#include <QWebEngineView>
#include <QWheelEvent>

#include <cmath>

namespace {

// Messages up to this height get one web view over the whole of them: no scrolling in step.
constexpr int wholeViewLimit = 4096;

} // namespace

MessageWebView::MessageWebView(LinkOpener *links, bool isHTML, bool blockRemoteImages, QWidget *parent)
    : QWidget(parent)
    , m_links(links)
    , m_isHTML(isHTML)
    , m_blockRemote(blockRemoteImages)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    watchAncestors();
}

MessageWebView::~MessageWebView() = default;

void MessageWebView::setBody(const QString &body)
{
    if (m_loaded && body == m_body)
        return;
    m_body = body;
    m_loaded = true;
    rebuild();
}

QSize MessageWebView::sizeHint() const
{
    return { 0, int(std::ceil(m_contentHeight)) };
}

QRect MessageWebView::webViewGeometry() const
{
    return m_view ? m_view->geometry() : QRect();
}

bool MessageWebView::applicationDark() const
{
    // The application's look, not this widget's: a card may paint its own surface.
    return isDarkAppearance(QGuiApplication::palette());
}

void MessageWebView::rebuild()
{
    delete m_view;
    m_view = new QWebEngineView(this);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    m_view->installEventFilter(this);
    m_builtDark = applicationDark();
    m_page = new MessagePage(m_body, { m_isHTML, m_blockRemote, m_builtDark }, m_view);
    connect(m_page, &MessagePage::linkRequested, this, [this](const QUrl &url) {
        if (m_links)
            m_links->openLink(url);
    });
    connect(m_page, &MessagePage::heightChanged, this, [this](qreal height) {
        m_contentHeight = height;
        updateGeometry();
        placeView();
        emit contentHeightChanged(height);
    });
    m_view->setPage(m_page);
    // The previous height stays until the new document reports its own, so the layout does not jump.
    m_top = 0;
    placeView();
    m_view->show();
}

void MessageWebView::watchAncestors()
{
    for (const auto &w : std::as_const(m_ancestors))
        if (w)
            w->removeEventFilter(this);
    m_ancestors.clear();
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_ancestors << w;
        if (w->isWindow())
            break;
    }
}

QRect MessageWebView::visibleArea() const
{
    // This widget's rectangle clipped by every ancestor up to the window, in this widget's coordinates.
    QRect area = rect();
    QPoint offset;
    for (const QWidget *w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->pos();
        area &= QRect(-offset, w->parentWidget()->size());
    }
    return area;
}

void MessageWebView::placeView()
{
    if (!m_view)
        return;
    const int content = int(std::ceil(m_contentHeight));
    if (content <= wholeViewLimit) {
        m_view->setGeometry(0, 0, width(), std::max(content, 1));
        if (m_top != 0)
            m_page->scrollDocumentTo(m_top = 0);
        return;
    }
    QRect seen = visibleArea();
    if (seen.isEmpty()) {
        // Out of sight: keep the view where it is; a first placement covers the message's top.
        if (m_view->height() > 1 && m_view->width() == width())
            return;
        seen = QRect(0, 0, width(), std::min(content, 1000));
    }
    // The seen part with as much again above and below; moved only when the seen part leaves it.
    const int span = std::min({ maxWebViewHeight, content, std::max(seen.height() * 3, 1) });
    const int current = m_view->height();
    int top = m_top;
    if (span != current || seen.top() < top || seen.bottom() >= top + span)
        top = std::clamp(seen.top() - (span - seen.height()) / 2, 0, content - span);
    m_view->setGeometry(0, top, width(), span);
    if (top != m_top)
        m_page->scrollDocumentTo(m_top = top);
}

void MessageWebView::forwardWheel(QWheelEvent *event, QWidget *from)
{
    event->accept();
    // Qt does not pass a synthesised wheel event on to parents, so walk them as it does for real ones.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        const QPointF pos = from->mapTo(w, event->position());
        QWheelEvent copy(pos, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                         event->modifiers(), event->phase(), event->inverted(), event->source());
        copy.ignore();
        QApplication::sendEvent(w, &copy);
        if (copy.isAccepted() || w->isWindow())
            break;
    }
}

bool MessageWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        // The page's render widget arrives as a child of the view; its wheel events go to the pane.
        if (event->type() == QEvent::ChildAdded) {
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        } else if (event->type() == QEvent::Wheel) {
            forwardWheel(static_cast<QWheelEvent *>(event), m_view);
            return true;
        }
        return false;
    }
    if (m_view && watched->parent() == m_view) {
        if (event->type() != QEvent::Wheel)
            return false;
        forwardWheel(static_cast<QWheelEvent *>(event), static_cast<QWidget *>(watched));
        return true;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        placeView();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        placeView();
        break;
    default:
        break;
    }
    return false;
}

void MessageWebView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        watchAncestors();
        placeView();
    } else if ((event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) && m_view
               && !m_isHTML && applicationDark() != m_builtDark) {
        rebuild();
    }
}

void MessageWebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeView();
}
