// The profile tab as the user sees it, over the scripted gateway: the console section, sign-out that
// fails, the avatar crop (its square, its output, cancelling, orientation, unreadable files) and the
// pictures of the tab, the details sheet, the update offer and the crop dialog in two skins.

#include "action_bottom_notice.h"
#include "blocking_wait.h"
#include "app_context.h"
#include "bottom_sheet.h"
#include "desktop_avatar_crop.h"
#include "form_dialog_scroll_view.h"
#include "frontend_dialog.h"
#include "gateway_exception.h"
#include "page_stack.h"
#include "profile_controller.h"
#include "profile_dialogs.h"
#include "profile_screen.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "task_outcome.h"
#include "ui_test_support.h"
#include "task_helpers.h"
#include "widget_fixture.h"

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// As in a real record, used and remaining add up to total: 3 + 27 = 30 and 1 + 9 = 10. Only the
// edit entry spells out is_unlimited, so the screen meets a quota with the key and one without.
const QJsonObject kQuota{{"generate", QJsonObject{{"remaining", 27}, {"total", 30}, {"used", 3}}},
                         {"edit", QJsonObject{{"remaining", 9}, {"total", 10}, {"used", 1}, {"is_unlimited", false}}}};

// Builds the record that serves both as the login answer and as the published user. With console
// set, the role is named administrator and the permission list is added.
QJsonObject user(bool console)
{
    QJsonObject record{{"id", "7"},
                       {"username", "lin_wu"},
                       {"display_name", "林雾"},
                       {"email", "lin@qq.com"},
                       {"email_verified", true},
                       {"role", QJsonObject{{"name", console ? "管理员" : "普通用户"}}},
                       {"group", QJsonObject{{"name", "默认分组"}}},
                       {"points", 120},
                       {"level_info", QJsonObject{{"label", "LV2"}}},
                       {"quota_summary", kQuota}};
    // An ordinary user has no permissions key at all, rather than an empty list, so the screen has
    // to cope with its absence.
    if (console)
        record["permissions"] = QJsonArray{"settings.view"};
    return record;
}

/// A window whose page stack shows the profile tab of a signed-in user.
struct ProfileShell
{
    // Signs in and publishes the user before the screen is built, so the tab starts with a user to
    // show. The gateway must listen first, because its origin goes into the client's config.
    explicit ProfileShell(bool console = false, QSize size = {900, 1100})
    {
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        gateway.on("POST", "/api/auth/login",
                   ScriptedReply::json(200, QJsonObject{{"user", user(console)}}).withCookie("session=s1; Path=/"));
        // The manifest is scripted as missing, so no update offer from the server can appear over
        // the tab in the middle of a test.
        gateway.on("GET", "/tarnwick-desktop/manifest.json", ScriptedReply::empty(404));
        store = std::make_unique<SessionStore>(*app.preferences.store,
                                               GatewayClient::Config{gateway.origin(), cookies.path()});
        store->gatewayClient().init();
        blockingWait(store->gatewayClient().login("lin_wu", "pw"));
        store->publishSignedInUser(user(console));
        context = std::make_unique<AppContext>(AppContext{*store, app.brands, app.theme, app.motion, {}, {}});
        // Stands in for the login page. The object name is how the sign-out test recognises that
        // the window has moved on to it.
        context->makeLogin = [] {
            auto *login = new QLabel(u"登录"_s);
            login->setObjectName(u"loginStandIn"_s);
            return login;
        };
        // The window is the parent of the page stack, but no layout manages it; that is why the
        // stack is given the window's size by hand below.
        pages = new PageStack(app.motion, &window);
        window.resize(size);
        pages->resize(size);
        screen = new ProfileScreen(*context, reloads);
        pages->push(screen);
        // The window must really be shown: isVisible() is false for children of a hidden window.
        // It is activated as well, since the key presses go to the widget that has the focus.
        window.show();
        activate(&window);
    }

    // Deleting the stack by hand also takes it off the window's list of children, so the window
    // does not delete it a second time when it is destroyed after this body.
    ~ProfileShell()
    {
        // The screen goes first; the requests it started (the daily statuses among them) end while
        // the client is alive, so no coroutine is left waiting on a reply that never finishes.
        delete pages;
        // A request that does not settle in time is reported as a warning and does not fail the
        // test.
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests still in flight at the end of the test");
    }
    // The destructor deletes through a raw pointer, so a copied shell would delete the same stack
    // twice.
    Q_DISABLE_COPY_MOVE(ProfileShell)

    void picture(const QString &name)
    {
        // Lets pending layout and paint events run, then waits a moment for what they set off, so
        // the picture shows the finished state.
        QApplication::processEvents();
        QTest::qWait(50);
        // QVERIFY returns only from this helper. A picture that cannot be saved marks the test as
        // failed, but the calling test goes on to its next step.
        QVERIFY(window.grab().save(QDir(screensFolder()).filePath(name)));
    }

    // Destruction runs from the bottom up: the window goes first, then the context and the store,
    // and the gateway and the app after them. Whatever a widget refers to has to be declared above
    // the window.
    ThemedApp app;
    ScriptedGateway gateway;
    QTemporaryDir cookies;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<AppContext> context;
    Observable<int> reloads{0};
    QWidget window;
    PageStack *pages = nullptr;
    ProfileScreen *screen = nullptr;
};

// The file format follows from the suffix of the path. A rotation leaves the pixels as they are
// and is stored beside them, so size is the stored size: 400 x 200 with a quarter turn is meant to
// be seen as 200 x 400.
QString writePicture(const QString &path, QSize size, std::optional<QImageIOHandler::Transformation> rotation = {})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A red band across the top of the upright picture.
    painter.fillRect(QRect(0, 0, size.width(), size.height() / 4), Qt::red);
    // The painter must let go of the image before the image is written.
    painter.end();
    QImageWriter writer(path);
    if (rotation)
        writer.setTransformation(*rotation);
    writer.write(image);
    return path;
}

// Lists the crop results in the system's temporary folder. QDir sorts by name by default, so two
// listings of the same files compare equal.
QStringList avatarFiles()
{
    return QDir(QDir::tempPath()).entryList({u"kavrel-avatar-*.png"_s}, QDir::Files);
}

} // namespace

class ProfileScreenTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Kept in a member so that the setting lasts for the tests that follow; a local variable
        // would end with this function.
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        QVERIFY(QDir().mkpath(screensFolder()));
    }

    // The section exists for both users and is merely hidden for the ordinary one, so findChild
    // succeeds in both cases and visibility is what counts.
    void consoleSectionOnlyWithAccess()
    {
        ProfileShell plain(false);
        QVERIFY(!plain.screen->findChild<QWidget *>(u"adminSection"_s)->isVisible());
        ProfileShell admin(true);
        QVERIFY(admin.screen->findChild<QWidget *>(u"adminSection"_s)->isVisible());
    }

    void failedSignOutOffersToLeaveAnyway()
    {
        ProfileShell shell;
        shell.gateway.on("POST", "/api/auth/logout", ScriptedReply::empty(503));
        QTest::mouseClick(shell.screen->findChild<QWidget *>(u"entryLogout"_s), Qt::LeftButton);
        ActionBottomNotice *notice = nullptr;
        // The assignment stands inside the macro because QTRY_VERIFY evaluates its expression
        // again until it holds; a search made once before it would miss a notice that appears
        // later.
        QTRY_VERIFY((notice = shell.window.findChild<ActionBottomNotice *>()) != nullptr);
        QCOMPARE(notice->actionButton()->text(), u"仍然退出"_s);
        // The refused sign-out has not touched the session. The user is signed out only by the
        // action of the notice, which does not need the server.
        QVERIFY(shell.store->authStateProvider.value());
        QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
        QTRY_VERIFY(shell.window.findChild<QLabel *>(u"loginStandIn"_s));
        QCOMPARE(shell.store->authStateProvider.value(), std::nullopt);
    }

    // The square's side is the shorter side divided by the zoom, and without an offset it is
    // centred. For 1000 x 600 at zoom 1 the side is 600 and left is (1000 - 600) / 2 = 200. At
    // zoom 4 the side is 150, left (1000 - 150) / 2 = 425 and top (600 - 150) / 2 = 225.
    void cropSquare_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<qreal>("zoom");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QRectF>("square");
        QTest::newRow("centred") << QSizeF(1000, 600) << 1.0 << QPointF() << QRectF(200, 0, 600, 600);
        // A negative offset moves the square to the left and a positive one to the right. It stops
        // at the picture's edges, so left stays between 0 and 1000 - 600 = 400.
        QTest::newRow("far right stops at the left edge")
            << QSizeF(1000, 600) << 1.0 << QPointF(-5000, 0) << QRectF(0, 0, 600, 600);
        QTest::newRow("far left stops at the right edge")
            << QSizeF(1000, 600) << 1.0 << QPointF(5000, 0) << QRectF(400, 0, 600, 600);
        QTest::newRow("zoom 4") << QSizeF(1000, 600) << 4.0 << QPointF() << QRectF(425, 225, 150, 150);
        // In a portrait the width sets the side: 300 / 2 = 150, left (300 - 150) / 2 = 75. The
        // offset of 999 is cut to the lowest place, top 500 - 150 = 350.
        QTest::newRow("portrait, down") << QSizeF(300, 500) << 2.0 << QPointF(0, 999) << QRectF(75, 350, 150, 150);
    }

    void cropSquare()
    {
        QFETCH(QSizeF, picture);
        QFETCH(qreal, zoom);
        QFETCH(QPointF, offset);
        QFETCH(QRectF, square);
        QCOMPARE(_source(picture, zoom, offset), square);
    }

    // Steps build on each other: the arrow key starts from the left edge reached by the drag, and
    // the zoom keys from zoom 1.
    void dragFollowsThePointer()
    {
        QTemporaryDir dir;
        AvatarCropView view(decodeAvatarPicture(writePicture(dir.filePath("wide.png"), {1000, 600}), 1440));
        // Dragging the picture to the right shows more of its left side, until the edge.
        view.dragBy({60, 0});
        // The view shows 600 picture pixels across viewSide, so a drag in view pixels is
        // multiplied by 600 / viewSide. The square starts at 200 and moves against the drag.
        QCOMPARE(view.source().left(), 200 - 60 * (600.0 / AvatarCropView::viewSide));
        view.dragBy({10000, 0});
        // Stops at the edge exactly. The excess of the drag must not be remembered, or the arrow
        // key below would first have to work it off.
        QCOMPARE(view.source().left(), 0.0);
        // The arrows move the picture: Left shows more of its right side.
        QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
        // With Shift an arrow key moves by 40 view pixels, converted like a drag.
        QCOMPARE(view.source().left(), 40 * (600.0 / AvatarCropView::viewSide));
        QTest::keyClick(&view, Qt::Key_Plus);
        QCOMPARE(view.zoom(), 1.1);
        // The slider holds whole tenths, so zoom 1.1 is 11.
        QCOMPARE(view.slider()->value(), 11);
        QTest::keyClick(&view, Qt::Key_Minus);
        QTest::keyClick(&view, Qt::Key_Minus);
        // The first press goes from 1.1 back to 1.0, the second has no effect. Below 1 the square
        // would be larger than the picture's shorter side.
        QCOMPARE(view.zoom(), 1.0);
    }

    // The source is only 300 pixels wide, so the crop has to be enlarged: the output size is fixed
    // and does not depend on the picture.
    void outputIsA512Png()
    {
        QTemporaryDir dir;
        const AvatarCropPicture small = decodeAvatarPicture(writePicture(dir.filePath("small.png"), {300, 300}), 1440);
        const QString file = renderAvatar(small.picture, _source(small.picture.size(), 1.0, {}));
        QImageReader reader(file);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(512, 512));
        // renderAvatar chooses the place of its file itself, outside dir, so the temporary folder
        // does not clean it up.
        QFile::remove(file);
    }

    void rotatedJpegComesUpright()
    {
        QTemporaryDir dir;
        // Stored sideways with an orientation tag that turns it upright.
        const QString path = writePicture(dir.filePath("turned.jpg"), {400, 200}, QImageIOHandler::TransformationRotate90);
        const AvatarCropPicture decoded = decodeAvatarPicture(path, 1440);
        // The stored 400 x 200 comes back as 200 x 400, which shows that the orientation was
        // applied. QImageReader does not do that unless told to.
        QCOMPARE(decoded.picture.size(), QSize(200, 400));
    }

    // Covers a file that exists but holds no picture, despite its suffix, and a path with no file.
    // Both end in the same LocalError, so a caller has one failure to handle.
    void unreadableFileFails()
    {
        QTemporaryDir dir;
        QFile junk(dir.filePath("junk.png"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        // Closing writes the buffered bytes out before the decoder opens the file.
        junk.close();
        QVERIFY_THROWS_EXCEPTION(LocalError, decodeAvatarPicture(junk.fileName(), 1440));
        QVERIFY_THROWS_EXCEPTION(LocalError, decodeAvatarPicture(dir.filePath("missing.png"), 1440));
    }

    void cancellingWritesNothing()
    {
        ProfileShell shell;
        QTemporaryDir dir;
        const QStringList before = avatarFiles();
        const QString path = writePicture(dir.filePath("p.png"), {800, 500});
        // The outer optional tells whether the crop has ended, Settled whether it failed, and the
        // inner optional whether a file was made. Cancelling is therefore a success with an empty
        // value, not a failure.
        std::optional<Settled<std::optional<QString>>> outcome;
        // settled turns a failure into a result, so a crop that throws also ends the wait below
        // and shows up in the check of failure.
        QCoro::connect(settled(cropDesktopAvatar(shell.screen, path)), shell.screen,
                       [&outcome](const auto &result) { outcome = result; });
        QPushButton *cancel = nullptr;
        QTRY_VERIFY((cancel = shell.window.findChild<QPushButton *>(u"avatarCropCancel"_s)) != nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(outcome);
        QVERIFY(!outcome->failure);
        QCOMPARE(*outcome->value, std::nullopt);
        // Compares whole listings instead of expecting none, as other crops may have left files in
        // the shared folder.
        QCOMPARE(avatarFiles(), before);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("kavrel") << "kavrel";
        QTest::newRow("quenfield") << "quenfield";
    }

    // Each dialog is opened, pictured and closed, and the test waits until it is gone before it
    // opens the next. Otherwise an old dialog could lie over the next picture.
    void pictures()
    {
        QFETCH(QString, skin);
        ProfileShell shell(true);
        // The skin is put on after the screen was built, so the picture also shows whether the
        // finished widgets follow a change of skin.
        shell.app.wear(skin);
        shell.picture(u"profile-%1.png"_s.arg(skin));

        // The details sheet.
        shell.screen->_showProfileDetails();
        QTRY_VERIFY(shell.window.findChild<BottomSheet *>());
        QTest::qWait(100);
        shell.picture(u"profile-details-%1.png"_s.arg(skin));
        // Goes to the widget with the focus, as a real key press would, so the sheet must have
        // taken the focus when it opened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!shell.window.findChild<BottomSheet *>());

        // The update offer.
        AppUpdateInfo info;
        info.versionName = "1.2.43";
        info.versionCode = 10243;
        info.hasUpdate = true;
        // 8 * 1024 * 1024 bytes, a round 8 MB.
        info.fileSize = 8388608;
        // Seven lines, two more than _briefReleaseNotes keeps.
        info.releaseNotes = "新增头像裁剪\n个人资料页\n应用内更新\n安装包校验\n缓存清理更快\n对比度修复\n稳定性改进";
        QCoro::connect(offerUpdateDialog(shell.screen, info), shell.screen, [](bool) {});
        QTRY_VERIFY(shell.window.findChild<QWidget *>(u"confirmationDialog"_s));
        QTest::qWait(100);
        shell.picture(u"profile-update-%1.png"_s.arg(skin));
        QTest::mouseClick(shell.window.findChild<QPushButton *>(u"confirmationDialogCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!shell.window.findChild<QWidget *>(u"confirmationDialog"_s));

        // The e-mail binding dialog sits in the middle of a wide window.
        QCoro::connect(bindEmailDialog(shell.screen, *shell.store, shell.screen->controller(), QString()),
                       shell.screen, [](bool) {});
        QTRY_VERIFY(shell.window.findChild<QWidget *>(u"bindEmailDialog"_s));
        QTest::qWait(100);
        {
            auto *dialog = shell.window.findChild<QWidget *>(u"bindEmailDialog"_s);
            // The dialog's position is relative to its parent, so it is mapped to the window
            // before the centres are compared. The two pixels of play absorb rounding to whole
            // pixels.
            const QRect shown(dialog->mapTo(&shell.window, QPoint()), dialog->size());
            QVERIFY(qAbs(shown.center().x() - shell.window.width() / 2) <= 2);
            // A tall window holds the whole form: the body does not scroll.
            const auto *body = dialog->findChild<FormDialogScrollView *>();
            QVERIFY(body);
            // A scroll bar with maximum 0 has no range, which means that the content fits into the
            // view.
            QCOMPARE(body->verticalScrollBar()->maximum(), 0);
        }
        shell.picture(u"profile-bind-email-%1.png"_s.arg(skin));
        QTest::mouseClick(shell.window.findChild<QPushButton *>(u"bindEmailCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!shell.window.findChild<QWidget *>(u"bindEmailDialog"_s));

        // The crop dialog, zoomed and moved.
        QTemporaryDir dir;
        const QString photo = dir.filePath("photo.jpg");
        QImage image(1200, 800, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1200, 800);
        gradient.setColorAt(0, QColor(40, 90, 160));
        gradient.setColorAt(1, QColor(230, 160, 60));
        // Fills the whole image first, because a new QImage starts with undefined pixels.
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(QColor(250, 250, 240));
        painter.drawEllipse(QPointF(600, 380), 180, 180);
        painter.end();
        image.save(photo);
        bool done = false;
        QCoro::connect(settled(cropDesktopAvatar(shell.screen, photo)), shell.screen, [&done](const auto &) { done = true; });
        AvatarCropView *view = nullptr;
        QTRY_VERIFY((view = shell.window.findChild<AvatarCropView *>()) != nullptr);
        // The shorter side is 800, so zoom 1.6 gives a square of 800 / 1.6 = 500 pixels, centred
        // at left 350 and top 150. The drag then moves it to the right and up, with both edges
        // still away from the border.
        view->setZoom(1.6);
        view->dragBy({-40, 10});
        QTest::qWait(100);
        shell.picture(u"profile-crop-%1.png"_s.arg(skin));
        QTest::mouseClick(shell.window.findChild<QPushButton *>(u"avatarCropCancel"_s), Qt::LeftButton);
        // The callback writes to the local variable done, so the test must not return before it
        // has run.
        QTRY_VERIFY(done);

        // Checked once per skin, with the font the screen has after the change. An empty result
        // means that the font can show every character of the text.
        for (const QString &text : {u"上传或更换头像"_s, u"检查更新"_s, u"当前版本 1.2.42"_s, u"裁剪头像"_s})
            QCOMPARE(missingGlyphs(shell.screen->font(), text), QString());
    }

private:
    std::unique_ptr<ScopedEnv> m_reduced;
};

// Widgets need a QApplication, which this macro creates when the test is built with Qt Widgets.
QTEST_MAIN(ProfileScreenTest)
#include "tst_profile_screen.moc"
