#pragma once

// The creation screens' fixture: a signed-in user of the in-process local gateway, the shared
// state and a window with a page stack, and the small steps the tests of those screens share.

#include "app_context.h"
#include "blocking_wait.h"
#include "frontend_multi_line_edit.h"
#include "gateway_sim.h"
#include "page_stack.h"
#include "providers.h"
#include "task_helpers.h"
#include "widget_fixture.h"

#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace kavrel::test {

/// Commits `text` into the field as an input method does.
inline void typeInto(FrontendMultiLineEdit *field, const QString &text)
{
    field->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

/// Control+V with the focus on `widget`.
inline void pasteInto(QWidget *widget)
{
    widget->setFocus();
    QTest::keySequence(widget, QKeySequence::Paste);
}

/// A signed-in user of the local gateway, the shared state and a window with a page stack.
struct CreationShell
{
    explicit CreationShell(ThemedApp &app, bool signIn = true, QSize size = {1400, 900})
    {
        if (sim.listen() == 0)
            qFatal("the local gateway did not start");
        sim.imageFaults().requestRecovery = false;
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{sim.origin(), prefs.dir.filePath(".cookies")});
        store->gatewayClient().init();
        if (signIn)
            store->publishSignedInUser(
                blockingWait(store->gatewayClient().login(QStringLiteral("demo"), QStringLiteral("Kavrel-demo-1")))
                    .value(QLatin1String("user")).toObject());
        context = std::make_unique<AppContext>(AppContext{*store, app.brands, app.theme, app.motion, {}, {}});
        pages = new PageStack(app.motion, &window);
        window.resize(size);
        pages->resize(size);
        window.show();
        activate(&window);
    }
    ~CreationShell()
    {
        // The screens go first; the pictures they were still fetching finish while the session
        // store (and its image cache) is alive.
        delete pages;
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests still in flight at the end of the test");
    }
    Q_DISABLE_COPY_MOVE(CreationShell)

    template <typename Screen>
    Screen *open()
    {
        auto *screen = new Screen(*context);
        pages->push(screen);
        QTest::qWait(50);
        return screen;
    }

    sim::GatewaySim sim;
    TempPreferences prefs;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<AppContext> context;
    QWidget window;
    PageStack *pages = nullptr;
};

/// A plain picture file of `colour` in `folder`.
inline QString picture(const QString &folder, const QString &name, QColor colour, QSize size = {640, 480})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(folder).filePath(name);
    image.save(path);
    return path;
}

/// Waits until the screen's kind has no task running.
inline bool waitForTaskEnd(const CreationShell &shell, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&shell] { return !shell.store->activeImageTaskProvider.value(); }, timeoutMs);
}

} // namespace kavrel::test
