// Saving a gateway image where the user chooses, with the "打开文件夹" notice, and the form dialog
// whose save runs an asynchronous action.

#include "../core/fake_image_downloads.h"
#include "action_bottom_notice.h"
#include "blocking_wait.h"
#include "bottom_notice.h"
#include "frontend_dialog.h"
#include "frontend_save_dialog.h"
#include "image_save_flow.h"
#include "widget_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kUrl = u"https://gw.example/files/result.png"_s;

/// An action that takes a little while and then fails with the next of its messages, or succeeds
/// once they are used up.
class ScriptedAction
{
public:
    // One message is taken from the front per run, so the list's length is the number of failing
    // runs before the first success.
    QStringList failures;
    int runs = 0;

    SaveAction action()
    {
        // The lambda captures this, and the coroutine touches the members again after its pause,
        // so the ScriptedAction has to outlive every save started from it. The tests declare it
        // before the dialog's task for that reason.
        return [this] { return run(); };
    }

private:
    QCoro::Task<void> run()
    {
        // Counted before the pause, so a second run started while one is pending would show up in
        // the total.
        ++runs;
        // The pause is what makes the saving state observable: control returns to the test while
        // the action is pending, and the 40 ms only pass once an event loop runs.
        co_await QCoro::sleepFor(std::chrono::milliseconds(40));
        if (!failures.isEmpty())
            throw GatewayException(failures.takeFirst());
    }
};

FrontendDialogRoute *openRoute(QWidget *window)
{
    return window->findChild<FrontendDialogRoute *>();
}

} // namespace

class TestImageSaveFlow final : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the window goes before the cache, the cache
    // before the downloads and the folder, and the app last.
    std::unique_ptr<ThemedApp> m_app;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDownloads> m_fake;
    std::unique_ptr<ImageCacheService> m_cache;
    std::unique_ptr<QWidget> m_window;

private Q_SLOTS:
    void initTestCase() { m_app = std::make_unique<ThemedApp>(); }

    // Runs before each test function and each data row, so the cache folder is empty and the
    // recorded calls start from none.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_fake = std::make_unique<FakeDownloads>();
        m_fake->bodies[kUrl] = pngBytes();
        m_cache = std::make_unique<ImageCacheService>(m_fake->downloader(), m_dir->filePath(u"cache"_s));
        m_window = openWindow({600, 400});
    }

    // The window goes first, while the cache its widgets may use is still there.
    void cleanup() { m_window.reset(); }

    void blankOrCancelledSavesNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("dialogShown");
        QTest::newRow("blank url") << u"  "_s << false;
        QTest::newRow("cancelled") << kUrl << true;
    }
    void blankOrCancelledSavesNothing()
    {
        QFETCH(QString, url);
        QFETCH(bool, dialogShown);
        bool asked = false;
        const SaveLocationChooser cancel = [&](const SaveFileRequest &) {
            asked = true;
            return std::optional<QString>();
        };
        QVERIFY(!blockingWait(saveImageWithUserFlow(m_window.get(), *m_cache, url, cancel)));
        QCOMPARE(asked, dialogShown);
        // This holds for the cancelled row too, so the flow must ask for a location before it
        // starts a download.
        QVERIFY(m_fake->calls.isEmpty());
        QVERIFY(!m_window->findChild<ActionBottomNotice *>());
    }

    void savedFileOffersTheFolder()
    {
        const QString chosen = m_dir->filePath(u"我的图片.png"_s);
        const SaveLocationChooser choose = [&](const SaveFileRequest &) { return std::optional<QString>(chosen); };
        const std::optional<SavedImage> saved =
            blockingWait(saveImageWithUserFlow(m_window.get(), *m_cache, u" "_s + kUrl + u" "_s, choose));
        QVERIFY(saved);
        QCOMPARE(saved->file, chosen);
        QVERIFY(QFile::exists(chosen));
        // Comparing the whole list also proves that there was exactly one download.
        QCOMPARE(m_fake->calls, QStringList{kUrl}); // the trimmed URL

        auto *notice = m_window->findChild<ActionBottomNotice *>();
        QVERIFY(notice);
        QCOMPARE(notice->message(), u"已保存："_s + QDir::toNativeSeparators(chosen));
        QCOMPARE(notice->actionButton()->text(), u"打开文件夹"_s);
        // It stays until dismissed or replaced: a failure bar takes its place.
        QTest::qWait(100);
        QVERIFY(m_window->findChild<ActionBottomNotice *>());
        showBottomNotice(m_window.get(), u"图片下载失败，请稍后重试。"_s);
        QTRY_VERIFY(!m_window->findChild<ActionBottomNotice *>());
    }

    void saveDialogKeepsFailuresInside()
    {
        ScriptedAction action;
        // Two messages for three attempts: the loop's two saves fail, and the press after it finds
        // the list empty and succeeds.
        action.failures = {u"名称已被占用"_s, u"网络连接中断，请检查网络后重试。"_s};
        auto *field = new QLineEdit(u"黄昏下的灯塔"_s);
        // A QCoro task starts running at once, so the route can be looked up before the result is
        // awaited. The task is kept to be awaited at the end.
        QCoro::Task<bool> result = FrontendSaveDialog::open(m_window.get(), u"重命名作品"_s, {field}, action.action());
        FrontendDialogRoute *route = openRoute(m_window.get());
        QVERIFY(route);
        auto *dialog = qobject_cast<FrontendSaveDialog *>(route->page());
        QVERIFY(dialog);

        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
            // These checks follow the click with no event loop turn between them, so the action is
            // still in its pause.
            QVERIFY(dialog->saving());
            QCOMPARE(dialog->saveButton()->text(), u"保存中…"_s);
            QVERIFY(!dialog->cancelButton()->isEnabled());
            QVERIFY(!field->isEnabled());
            // Neither Escape nor a second press does anything meanwhile.
            QTest::keyClick(route, Qt::Key_Escape);
            // Called directly because the button may ignore a click while saving; the guard has to
            // be in the save itself.
            dialog->_save();
            QVERIFY(!route->isClosing());
            QTRY_VERIFY(!dialog->saving());
        }
        // The loop asked for four saves, two by click and two by direct call, and only the clicks
        // ran the action.
        QCOMPARE(action.runs, 2);
        // The second failure has replaced the first one's message.
        QCOMPARE(dialog->error(), std::optional<QString>(u"网络连接中断，请检查网络后重试。"_s));
        QVERIFY(dialog->errorLabel()->isVisible());
        QCOMPARE(field->text(), u"黄昏下的灯塔"_s);
        QVERIFY(field->isEnabled());

        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(!dialog->errorLabel()->isVisible()); // a new attempt clears the old failure
        // The third run throws nothing, so the dialog closes with true. The task is move-only,
        // hence the move.
        QVERIFY(blockingWait(std::move(result)));
    }

    void cancelGivesFalse()
    {
        ScriptedAction action;
        QCoro::Task<bool> result =
            FrontendSaveDialog::open(m_window.get(), u"重命名作品"_s, {new QLineEdit}, action.action());
        FrontendDialogRoute *route = openRoute(m_window.get());
        QVERIFY(route);
        auto *dialog = qobject_cast<FrontendSaveDialog *>(route->page());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QVERIFY(!blockingWait(std::move(result)));
        // Cancelling ends the dialog without starting the action at all.
        QCOMPARE(action.runs, 0);
    }
};

QTEST_MAIN(TestImageSaveFlow)
#include "tst_image_save_flow.moc"
