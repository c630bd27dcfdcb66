#pragma once

#include "reading/MessageWebView.h"

#include <QColor>
#include <QPalette>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cstdlib>
#include <memory>

// Runs `js` in the application's script world of `page` and returns its value.
inline QVariant evaluate(QWebEnginePage *page, const QString &js)
{
    // Shared with the callback, which a busy page may call after this returned, or on its destruction.
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    page->runJavaScript(js, QWebEngineScript::ApplicationWorld, [answer](const QVariant &v) {
        answer->value = v;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, 5000))
        return QStringLiteral("<no answer>");
    return answer->value;
}

inline bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A reading pane stand-in: a scroll area whose column holds one message above a stretch.
struct MessagePane
{
    QScrollArea area;
    QWidget *column = new QWidget;
    MessageWebView *view = nullptr;

    MessagePane(LinkOpener *links, bool isHTML, const QString &body, QSize size = { 600, 400 },
                const QColor &background = QColor(0xE0, 0xE4, 0xE8), bool blockRemote = false)
    {
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        QPalette p = column->palette();
        p.setColor(QPalette::Window, background);
        column->setAutoFillBackground(true);
        column->setPalette(p);
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        view = new MessageWebView(links, isHTML, blockRemote, column);
        layout->addWidget(view);
        layout->addStretch(1);
        area.setWidget(column);
        area.resize(size);
        area.show();
        view->setBody(body);
    }

    bool waitForHeight(qreal atLeast = 2, int timeout = 15000)
    {
        return QTest::qWaitFor([&] { return view->contentHeight() >= atLeast && view->height() >= atLeast - 1; },
                               timeout);
    }

    QWidget *renderWidget() const { return view->webView() ? view->webView()->focusProxy() : nullptr; }
};
