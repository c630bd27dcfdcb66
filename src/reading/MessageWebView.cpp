#include "MessageWebView.h"
#include "MessageBodyPage.h"
#include "MessageWebEngine.h"

#include "store/LinkOpener.h"
#include "ui/DynamicColor.h"

#include <QApplication>
#include <QChildEvent>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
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

void MessageWebView::setStartHeight(qreal height)
{
    m_startHeight = std::max<qreal>(0, height);
    if (!m_measured) {
        updateGeometry();
        placeView();
    }
}

int MessageWebView::shownHeight() const
{
    return int(std::ceil(m_measured ? m_contentHeight : m_startHeight));
}

QSize MessageWebView::sizeHint() const
{
    return { 0, shownHeight() };
}

QRect MessageWebView::webViewGeometry() const
{
    return m_widget ? m_widget->geometry() : QRect();
}

bool MessageWebView::applicationDark() const
{
    // The application's look, not this widget's: a card may paint its own surface.
    return isDarkAppearance(QGuiApplication::palette());
}

void MessageWebView::rebuild()
{
    delete m_widget;
    m_widget = nullptr;
    m_view = nullptr;
    m_page = nullptr;
    const int generation = ++m_generation;
    m_engine = MessageWebEngine::instance();
    if (!m_engine)
        return; // logged by instance(); the message stays blank rather than taking the window down
    m_builtDark = applicationDark();
    const MessageDocument::Options options { m_isHTML, m_blockRemote, m_builtDark };
    //: Shown above the text of a message whose formatting is too large to show.
    const MessageBodyPage::Notes notes { tr("This message is too large to show with its formatting; its text is shown "
                                            "instead."),
                                         //: Shown above a message text that was cut short.
                                         tr("Only its beginning is shown.") };
    if (m_body.size() <= MessageBodyPage::quickBuildLimit) {
        showDocument(MessageBodyPage::build(m_body, options, notes));
        return;
    }
    // A large body is built on a worker, so the window never waits for it; a newer body or look
    // started meanwhile wins.
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        const QByteArray document = watcher->result();
        if (generation == m_generation && !document.isEmpty())
            showDocument(document);
    });
    watcher->setFuture(QtConcurrent::run([body = m_body, options, notes]() -> QByteArray {
        try {
            return MessageBodyPage::build(body, options, notes);
        } catch (...) {
            return {}; // out of memory: the message stays blank
        }
    }));
}

void MessageWebView::showDocument(const QByteArray &document)
{
    QPointer<MessageWebView> self(this);
    const MessageWebEngine::Parts parts = m_engine->create(
        this, document, m_blockRemote,
        [self](const QUrl &url) {
            if (self && self->m_links)
                self->m_links->openLink(url);
        },
        [self](qreal height) {
            if (!self)
                return;
            self->m_contentHeight = height;
            self->m_measured = true;
            self->updateGeometry();
            self->placeView();
            emit self->contentHeightChanged(height);
        });
    m_widget = parts.widget;
    m_view = parts.view;
    m_page = parts.page;
    m_widget->setContextMenuPolicy(Qt::NoContextMenu);
    m_widget->setAcceptDrops(false);
    m_widget->installEventFilter(this);
    m_engine->setPage(parts);
    // The previous height stays until the new document reports its own, so the layout does not jump.
    m_top = 0;
    placeView();
    m_widget->show();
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
    if (!m_widget)
        return;
    const int content = shownHeight();
    if (content <= wholeViewLimit) {
        m_widget->setGeometry(0, 0, width(), std::max(content, 1));
        if (m_top != 0)
            m_engine->scrollDocumentTo(m_page, m_top = 0);
        return;
    }
    QRect seen = visibleArea();
    if (seen.isEmpty()) {
        // Out of sight: keep the view where it is; a first placement covers the message's top.
        if (m_widget->height() > 1 && m_widget->width() == width())
            return;
        seen = QRect(0, 0, width(), std::min(content, 1000));
    }
    // The seen part with as much again above and below; moved only when the seen part leaves it.
    const int span = std::min({ maxWebViewHeight, content, std::max(seen.height() * 3, 1) });
    const int current = m_widget->height();
    int top = m_top;
    if (span != current || seen.top() < top || seen.bottom() >= top + span)
        top = std::clamp(seen.top() - (span - seen.height()) / 2, 0, content - span);
    m_widget->setGeometry(0, top, width(), span);
    if (top != m_top)
        m_engine->scrollDocumentTo(m_page, m_top = top);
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
    if (watched == m_widget) {
        // The page's render widget arrives as a child of the view; its wheel events go to the pane.
        if (event->type() == QEvent::ChildAdded) {
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        } else if (event->type() == QEvent::Wheel) {
            forwardWheel(static_cast<QWheelEvent *>(event), m_widget);
            return true;
        }
        return false;
    }
    if (m_widget && watched->parent() == m_widget) {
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
    } else if ((event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) && m_widget
               && !m_isHTML && applicationDark() != m_builtDark) {
        rebuild();
    }
}

void MessageWebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeView();
}
