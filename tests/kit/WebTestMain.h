#pragma once

#include "web/MailScheme.h"

#include <QByteArray>
#include <QList>
#include <QTest>

// main() for tests that show web content: registers the mail scheme before the application object
// and maps the test host name img.test to 127.0.0.1 inside Chromium (whether or not it draws in software). With `useDisplay` the test runs
// on the X server in DISPLAY when there is one (xvfb-run gives it one; GL grabs need it), and
// offscreen otherwise. `appArguments` go to the application only.
template<class TestClass, class AppClass>
int runWebTest(int argc, char **argv, bool useDisplay = false, const QList<QByteArray> &appArguments = {})
{
    registerMailScheme();
    if (useDisplay && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QList<QByteArray> args;
    for (int i = 0; i < argc; ++i)
        args << argv[i];
    // In the environment, not after --webEngineArgs: Qt ignores those arguments once
    // QTWEBENGINE_CHROMIUM_FLAGS is set, as drawing in software sets it, and that keeps what it finds.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--host-resolver-rules"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --host-resolver-rules=\"MAP img.test 127.0.0.1\"");
    args << appArguments;
    QList<char *> appArgv;
    for (QByteArray &a : args)
        appArgv << a.data();
    int appArgc = int(appArgv.size());
    appArgv << nullptr;
    AppClass app(appArgc, appArgv.data());
    TestClass test;
    // QTest reads only its own options.
    return QTest::qExec(&test, argc, argv);
}
