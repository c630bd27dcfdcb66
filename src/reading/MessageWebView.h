#pragma once

#include <QPointer>
#include <QWidget>

class LinkOpener;
class MessagePage;
class MessageWebEngine;
class QWebEngineView;

// One message body (or signature) in the fixed message document, as part of the surrounding
// layout: the widget is as tall as the content (up to 200,000 px) and the enclosing scroll area
// scrolls it; wheel events over it scroll that area, never the page. Links go to the link opener.
//
// A web view taller than 16,384 px renders black under GL, so the web view inside never covers a
// whole long message: it covers the part of the widget that can be seen, with some margin, and
// the document is scrolled in step.
//
// isHTML and blockRemoteImages are fixed for the widget's life (a caller that changes them makes a
// new one); setBody reloads only when the text differs. A plain-text body is built for the
// application's light or dark look, and re-created when that changes.
class MessageWebView : public QWidget
{
    Q_OBJECT
public:
    MessageWebView(LinkOpener *links, bool isHTML, bool blockRemoteImages, QWidget *parent = nullptr);
    ~MessageWebView() override;

    void setBody(const QString &body);
    QString body() const { return m_body; }
    bool isHTML() const { return m_isHTML; }
    bool blockRemoteImages() const { return m_blockRemote; }

    // The measured height of the content (0 before the first measurement).
    qreal contentHeight() const { return m_contentHeight; }
    // How tall the widget is until the first measurement, so a surrounding card keeps its height
    // while a body loads; 0 unless set.
    void setStartHeight(qreal height);
    // The height the widget asks for: the measured one, or the start height before it.
    int shownHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The web view and its page, for callers that grab it and for tests; none before the first body.
    QWebEngineView *webView() const { return m_view; }
    MessagePage *page() const { return m_page; }
    // Where the web view currently sits inside this widget.
    QRect webViewGeometry() const;

    // Tallest web view made for a long message; well under the 16,384 px GL limit.
    static constexpr int maxWebViewHeight = 8192;

signals:
    void contentHeightChanged(qreal height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void showDocument(const QByteArray &document);
    void watchAncestors();
    void placeView();
    QRect visibleArea() const;
    bool applicationDark() const;
    void forwardWheel(QWheelEvent *event, QWidget *from);

    LinkOpener *m_links;
    const bool m_isHTML;
    const bool m_blockRemote;
    QString m_body;
    bool m_loaded = false;
    bool m_builtDark = false;
    qreal m_contentHeight = 0;
    qreal m_startHeight = 0;
    bool m_measured = false;
    MessageWebEngine *m_engine = nullptr;
    QWidget *m_widget = nullptr; // the web view, as a widget
    QWebEngineView *m_view = nullptr;
    MessagePage *m_page = nullptr;
    int m_top = 0;
    int m_generation = 0; // of the document being built; a newer build drops an older one's result
    QList<QPointer<QWidget>> m_ancestors;
};
