// The Uninstall page in the dashboard window: the list and the detail with leftovers, the
// confirmation, one scan however often the page is made, late results, two copies of one app,
// Delete waiting for the leftover search, and pictures in English and Korean.
#include "../dashboard/pageshots.h"
#include "linuxapps.h"
#include "testmain.h"
#include "testutil.h"

#include "dashboard/dashboardview.h"
#include "dashboard/dashhooks.h"
#include "dashboard/paragraph.h"
#include "uninstaller/uninstallpage.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

// One recorded call of the alert hook. The tests read it afterwards to check the wording and the
// order of the buttons, whose positions are what answers_ refers to.
struct AlertCall {
    QString message;
    QString info;
    QStringList buttons;
};

// Each test builds its apps on disk, opens a page or a whole dashboard, and drives it through the
// page's methods. Alerts never block on a user: the hook set in init() records them in alerts_ and
// replies from answers_.
class UninstallPageTest : public ut::LinuxAppsTest {
    Q_OBJECT

    QList<AlertCall> alerts_;
    QList<int> answers_; // the answers of the next alerts; -1 when none is left
    // Runs inside the alert, after it is recorded and before its answer is taken, so a test can
    // act while the question is still open. Its lambdas capture locals of the test by reference,
    // which is why init() empties it again.
    std::function<void(const AlertCall&)> onAlert_;

    // Three apps with different traces: Orbit Notes leaves four, Pixel Forge one, Tiny Timer none.
    // The sizes are chosen so that the Delete label can be checked in whole megabytes; changing
    // one changes the expected texts in several tests.
    void fixtureApps() {
        QVERIFY(ut::makeBundle(sys() + "/Orbit Notes.app", "com.orbit.notes",
                               {{"CFBundleDisplayName", "Orbit Notes"},
                                {"CFBundleShortVersionString", "4.2.1"},
                                {"NSHumanReadableCopyright", "© 2021 Orbit Labs, Inc."},
                                {"LSApplicationCategoryType", "public.app-category.productivity"}},
                               ut::Format::binary));
        QVERIFY(kt::makeSizedFile(sys() + "/Orbit Notes.app/Contents/MacOS/Orbit", 48 * 1024 * 1024));
        QVERIFY(ut::makeBundle(sys() + "/Pixel Forge.app", "io.pixelforge.app",
                               {{"CFBundleName", "Pixel Forge"}, {"CFBundleShortVersionString", "2.0"}}));
        QVERIFY(kt::makeSizedFile(sys() + "/Pixel Forge.app/Contents/MacOS/Pixel", 120 * 1024 * 1024));
        // Only an identifier and no version or name entries, so the text checked in
        // searchGroupsAndAskAI() has an empty version.
        QVERIFY(ut::makeBundle(home->file("Applications/Tiny Timer.app"), "net.tiny.timer"));
        QVERIFY(kt::makeSizedFile(lib("Caches/com.orbit.notes/cache.db"), 6 * 1024 * 1024));
        QVERIFY(kt::writeFile(lib("Preferences/com.orbit.notes.plist"), "p"));
        QVERIFY(kt::writeFile(lib("Preferences/ByHost/com.orbit.notes.0A1B2C.plist"), "h"));
        // The largest trace and the one that starts unticked. It is row 3 of the leftovers, the
        // index that setLeftoverOn() is given in the confirmation test.
        QVERIFY(kt::makeSizedFile(lib("Application Support/com.orbit.notes/notes.sqlite"), 12 * 1024 * 1024));
        QVERIFY(kt::writeFile(lib("Caches/io.pixelforge.app/c"), "c"));
    }

    // The window darkened with the alert as a message box over it, saved as file.
    static void saveAlertOver(QWidget& view, const AlertCall& call, const QString& file) {
        // Shown with show() and not exec(), which would wait for a click that never comes.
        QMessageBox box(QMessageBox::Warning, QString(), call.message, QMessageBox::NoButton, &view);
        box.setInformativeText(call.info);
        for (const QString& b : call.buttons)
            box.addButton(b, QMessageBox::AcceptRole);
        box.setTextFormat(Qt::PlainText);
        box.show();
        // Lets the box be laid out and painted before it is grabbed below.
        QCoreApplication::processEvents();
        // Grabbing the view leaves out the message box, which is a window of its own, so the box
        // is grabbed separately and painted on top.
        QPixmap shot = view.grab();
        QPainter painter(&shot);
        painter.fillRect(shot.rect(), QColor(0, 0, 0, 60));
        const QPixmap dialog = box.grab();
        // Centred across and 60 pixels from the top: a shot 1120 wide and a dialog 400 wide give x
        // = 360.
        painter.drawPixmap((shot.width() - dialog.width()) / 2, 60, dialog);
        painter.end();
        shot.save(file);
    }

    // A Flatpak app of each installation (the system's with its data folder), an AppImage with
    // an entry inside and its menu entry, one without, and a bundle.
    void linuxFixtureApps() {
        // Five apps in all: two Flatpaks, two AppImages and the Zed bundle. linuxPictures() counts
        // on 5, and the Flatpak test on 4 after its uninstall.
        const QString studio = ut::makeFlatpak(
            sysFlatpak(), {"io.pixelforge.Studio",
                           ut::desktopEntry("Pixel Forge Studio", "io.pixelforge.Studio",
                                            "Categories=Graphics;2DGraphics;\n"),
                           ut::metainfo("Pixel Forge Team", "Paint and retouch", "3.1.2", "Graphics"),
                           ut::svgIcon("#7b3fe4", "#ffd23f"), 0});
        QVERIFY(kt::makeSizedFile(studio + "/files/lib/studio.so", 180 * 1024 * 1024));
        // The data folder of the system Flatpak, outside its installation. It is the single
        // leftover that the Flatpak test expects, first unticked, then moved.
        QVERIFY(
            kt::makeSizedFile(home->file(".var/app/io.pixelforge.Studio/data/brushes.db"), 24 * 1024 * 1024));
        ut::makeFlatpak(userFlatpak(),
                        {"org.orbit.Notes",
                         ut::desktopEntry("Orbit Notes", "org.orbit.Notes", "Categories=Office;\n"),
                         ut::metainfo("Orbit Labs", "Notes that sync", "4.2", "Office"),
                         ut::svgIcon("#f5a623", "#ffffff"), 40 * 1024 * 1024});
        // Without the squashfs tools a plain file of 12MB takes the same path, so the number of
        // apps and the path to select stay the same; only what can be read from inside the
        // AppImage is missing.
        if (ut::haveSquashfsTools()) {
            const QString dir = home->file("AppDir");
            QVERIFY(ut::makeAppDir(dir, "net.tiny.Timer",
                                   ut::desktopEntry("Tiny Timer", "net.tiny.Timer",
                                                    "Categories=Utility;\nX-AppImage-Version=1.4\n"),
                                   ut::svgIcon("#0f9d58", "#ffffff")));
            QByteArray program(3 * 1024 * 1024, '\0'); // does not compress away, as a real one
            // The fixed seed gives the same bytes on every run. fillRange counts 32-bit words,
            // hence the division: 3145728 bytes are 786432 words.
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(program.data()), program.size() / 4);
            QVERIFY(kt::writeFile(dir + "/usr/bin/timer", program));
            QVERIFY(ut::makeAppImage(tinyTimer(), dir));
        } else {
            QVERIFY(kt::makeSizedFile(tinyTimer(), 12 * 1024 * 1024));
        }
        // The entry is tied to the AppImage by the path in Exec, and to its picture by the Icon
        // name, which has to equal the name of the svg file written next without its suffix.
        QVERIFY(kt::writeFile(home->file(".local/share/applications/appimagekit_7c1e-Tiny_Timer.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Tiny Timer\nExec=" +
                                  tinyTimer().toUtf8() + " %U\nIcon=appimagekit_7c1e_net.tiny.Timer\n"));
        QVERIFY(kt::writeFile(
            home->file(".local/share/icons/hicolor/scalable/apps/appimagekit_7c1e_net.tiny.Timer.svg"),
            ut::svgIcon("#0f9d58", "#ffffff")));
        // The AppImage without a menu entry or readable contents, in another folder than Tiny
        // Timer, so it has little more than its file name to go by.
        QVERIFY(kt::makeSizedFile(home->file(".local/bin/sketchpad.AppImage"), 5 * 1024 * 1024));
        QVERIFY(ut::makeBundle(sys() + "/Zed.app", "dev.zed.Zed", {{"CFBundleName", "Zed"}}));
    }
    // This path and studio() are what selectApp() is given; an app is picked by its path, not by
    // its name.
    QString tinyTimer() const { return user() + "/Tiny-Timer-1.4-x86_64.AppImage"; }
    QString studio() const { return sysFlatpak() + "/app/io.pixelforge.Studio"; }

    // Null when the dashboard shows a page of another type, so callers check the result before
    // using it.
    kv::UninstallView* pageOf(kv::DashboardView& view) {
        return qobject_cast<kv::UninstallView*>(view.currentPage());
    }

    // Keeps the order of the rows, so comparing the result with a list checks count, order and
    // paths at once.
    static QStringList leftPaths(const kv::UninstallView* page) {
        QStringList paths;
        for (const kv::LeftRec& rec : page->left())
            paths.append(rec.path);
        return paths;
    }

private slots:
    // Done once, before the first test: the picture tests need the dashboard to make this page,
    // and pageOf() casts to its type.
    void initTestCase() { kv::registerUninstallPage(); }

    void init() {
        // This init() hides the one of the base class, so that one has to be called by name;
        // cleanup() does the same.
        ut::LinuxAppsTest::init();
        // The cached list belongs to the process and not to a page. Left filled, it would make the
        // next page show the apps of the previous test instead of scanning.
        kv::cachedAppList().reset();
        alerts_.clear();
        answers_.clear();
        onAlert_ = {};
        kv::DashHooks hooks;
        hooks.alert = [this](const QString& message, const QString& info, const QStringList& buttons) {
            alerts_.append({message, info, buttons});
            if (onAlert_) onAlert_(alerts_.last());
            // The answer is the index of a button: 0 is Delete and 1 is Cancel in the
            // confirmation. With answers_ = {0} the confirmation takes the 0, and the closing
            // "Done" alert finds the list empty and gets -1.
            return answers_.isEmpty() ? -1 : answers_.takeFirst();
        };
        kv::setDashHooks(hooks);
    }
    void cleanup() {
        // Scans and uninstalls can outlive the page that started them. Both must end before the
        // hooks and the cache are cleared, or a late result would reach the next test.
        QTRY_VERIFY(!kv::AppScanner::instance()->scanning());
        QTRY_VERIFY(!kv::uninstallRunning());
        kv::setDashHooks({});
        kv::cachedAppList().reset();
        ut::LinuxAppsTest::cleanup();
    }

    void pictures_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::newRow("en wide") << "en" << QSize(1120, 800);
        QTest::newRow("en narrow") << "en" << QSize(1000, 560);
        QTest::newRow("ko wide") << "ko" << QSize(1120, 800);
        QTest::newRow("ko narrow") << "ko" << QSize(1000, 560);
    }
    // The list with the detail of the app of most leftovers, then its confirmation over the window.
    void pictures() {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        kt::useLanguage(lang);
        fixtureApps();
        kv::DashStore store;
        // Set before the view is made, so that the dashboard opens on the Uninstall page and
        // pageOf() finds it.
        store.setSelection(kv::DashTab::uninstall);
        kv::DashboardView view(&store, [](int) {});
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        kv::UninstallView* page = pageOf(view);
        QVERIFY(page);
        // The scan runs in the background; it gets 20 seconds instead of the 5 that QTRY_VERIFY
        // allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(!page->scanning(), 20000);
        QCOMPARE(page->apps().size(), 3);
        page->selectApp(sys() + "/Orbit Notes.app");
        QTRY_VERIFY(!page->leftoversLoading());
        QCOMPARE(page->left().size(), 4);
        // Gives the rebuilt pane time to be laid out and painted before the picture is taken.
        QTest::qWait(50);
        // Language and size keep the files of the four rows apart, as in "en-1120x800".
        const QString tag = lang + "-" + QString::number(size.width()) + "x" + QString::number(size.height());
        QVERIFY(view.grab().save(kt::screenshotDir() + "/uninstall-" + tag + ".png"));

        // The confirmation as the application shows it: a message box over the window.
        onAlert_ = [&](const AlertCall& call) {
            saveAlertOver(view, call, kt::screenshotDir() + "/uninstall-confirm-" + tag + ".png");
        };
        // Cancel: the picture is taken while the question is open, and the checks below confirm
        // that nothing was started.
        answers_ = {1};
        page->confirmUninstall();
        QCOMPARE(alerts_.size(), 1);
        QVERIFY(!page->busy());
        QVERIFY(QFileInfo::exists(sys() + "/Orbit Notes.app"));
    }

    void confirmationNamesWhatMovesAndDeleteMovesIt() {
        fixtureApps();
        kv::DashStore store;
        kv::UninstallView page(&store);
        QTRY_VERIFY_WITH_TIMEOUT(!page.scanning(), 20000);
        page.selectApp(sys() + "/Orbit Notes.app");
        QTRY_VERIFY(!page.leftoversLoading());
        // Caches, settings and ByHost ticked; App data (a caution) not.
        QCOMPARE(page.deleteLabel(), QStringLiteral("Delete (54MB)"));
        // The label adds the app and its ticked rows: 48MB and 6MB of cache make 54, and the 12MB
        // of App data make 66. The two settings files hold one byte each and don't show in the
        // rounded sum.
        page.setLeftoverOn(3, true);
        QCOMPARE(page.deleteLabel(), QStringLiteral("Delete (66MB)"));
        // Unticked again, so that the uninstall has a leftover it must not touch; notes.sqlite is
        // checked for that further down.
        page.setLeftoverOn(3, false);
        answers_ = {0};
        page.confirmUninstall();
        QCOMPARE(alerts_.size(), 1);
        QCOMPARE(alerts_[0].message, QStringLiteral("Delete \"Orbit Notes\"?"));
        QVERIFY(alerts_[0].info.startsWith("The app and 3 selected items go to the Trash (about 54MB)."));
        QCOMPARE(alerts_[0].buttons, (QStringList{"Delete", "Cancel"}));
        // confirmUninstall() returns while the files are still being moved, so busy() has to be
        // checked before the event loop runs again.
        QVERIFY(page.busy());
        QVERIFY(!page.deleteButton()->isEnabled());
        QTRY_VERIFY(!page.busy());
        QCOMPARE(alerts_.size(), 2);
        QCOMPARE(alerts_[1].message, QStringLiteral("Done"));
        QVERIFY(!QFileInfo::exists(sys() + "/Orbit Notes.app"));
        QVERIFY(!QFileInfo::exists(lib("Caches/com.orbit.notes")));
        QVERIFY(QFileInfo::exists(lib("Application Support/com.orbit.notes/notes.sqlite")));
        // The page's own list and the shared cache must both lose the app; otherwise a page made
        // later would show it again.
        QCOMPARE(page.apps().size(), 2);
        QCOMPARE(kv::cachedAppList()->size(), 2);
        // The first visible app is shown now, with its own leftovers.
        QTRY_VERIFY(!page.leftoversLoading());
        // (no traces at all comes before traces only)
        QCOMPARE(page.effectiveSelection(),
                 std::optional<QString>(home->file("Applications/Tiny Timer.app")));
        QVERIFY(page.left().isEmpty());
    }

    void cancelLeavesEverything() {
        fixtureApps();
        kv::DashStore store;
        kv::UninstallView page(&store);
        QTRY_VERIFY_WITH_TIMEOUT(!page.scanning(), 20000);
        // Delete is disabled during the leftover search, and a click on a disabled button does
        // nothing.
        QTRY_VERIFY(!page.leftoversLoading());
        // A rescan that finishes while the question is open rebuilds the pane under the button.
        onAlert_ = [&](const AlertCall&) {
            // The spy is made before the scan starts so that it can't miss the signal. Its wait()
            // runs an event loop inside the alert, so the scan's result is handled while the click
            // is still on the stack.
            QSignalSpy done(kv::AppScanner::instance(), &kv::AppScanner::finished);
            page.startScan();
            done.wait(20000);
        };
        answers_ = {1};
        // QPointer turns null when the button is destroyed, which is how the last check sees that
        // the pane was really rebuilt.
        QPointer<QPushButton> button = page.deleteButton();
        // A real click and not confirmUninstall(), so that the button is the sender of the signal
        // still being handled when the pane replaces it.
        button->click();
        QCOMPARE(alerts_.size(), 1);
        QVERIFY(!page.busy());
        QCOMPARE(page.apps().size(), 3);
        // Retried, as the old button may be deleted only once control is back in the event loop.
        QTRY_VERIFY(!button);
    }

    // While the search runs the pane says so and Delete waits; a superseded search is dropped.
    void deleteWaitsForTheLeftoverSearch() {
        fixtureApps();
        kv::DashStore store;
        kv::UninstallView page(&store);
        QTRY_VERIFY_WITH_TIMEOUT(!page.scanning(), 20000);
        QTRY_VERIFY(!page.leftoversLoading());
        page.selectApp(sys() + "/Orbit Notes.app");
        // No event loop runs between the two selections, so the result for Orbit Notes can't have
        // been delivered when the search for Pixel Forge replaces it.
        page.selectApp(sys() + "/Pixel Forge.app");
        QVERIFY(page.leftoversLoading());
        QVERIFY(page.left().isEmpty());
        QVERIFY(!page.deleteButton()->isEnabled());
        bool saysSo = false;
        for (kv::Paragraph* p : page.findChildren<kv::Paragraph*>())
            if (p->text() == QStringLiteral("Looking for related files…")) saysSo = true;
        QVERIFY(saysSo);
        // Delete is ready as the answer, so the empty alerts_ below shows that the question was
        // never asked, not that it was cancelled.
        answers_ = {0};
        page.confirmUninstall();
        QVERIFY(alerts_.isEmpty());
        QTRY_VERIFY(!page.leftoversLoading());
        QTest::qWait(100); // Orbit's result, had it been kept, would have come by now
        QCOMPARE(leftPaths(&page), QStringList{lib("Caches/io.pixelforge.app")});
        QVERIFY(page.deleteButton()->isEnabled());
    }

    // Picking another app while an uninstall runs: afterwards that app's leftovers are shown.
    void afterAnUninstallThePaneShowsTheSelectedAppsLeftovers() {
        fixtureApps();
        kv::DashStore store;
        kv::UninstallView page(&store);
        QTRY_VERIFY_WITH_TIMEOUT(!page.scanning(), 20000);
        page.selectApp(sys() + "/Orbit Notes.app");
        QTRY_VERIFY(!page.leftoversLoading());
        answers_ = {0};
        page.confirmUninstall();
        QVERIFY(page.busy());
        // Selected while the uninstall of Orbit Notes is still under way. When that app leaves the
        // list, this choice must hold and not fall back to the first visible app.
        page.selectApp(sys() + "/Pixel Forge.app");
        QTRY_VERIFY(!page.busy());
        QTRY_VERIFY(!page.leftoversLoading());
        QCOMPARE(page.effectiveSelection(), std::optional<QString>(sys() + "/Pixel Forge.app"));
        QCOMPARE(leftPaths(&page), QStringList{lib("Caches/io.pixelforge.app")});
    }

    // Two copies of one app: the shared leftovers start unticked, and removing one copy leaves the
    // other copy running.
    void twoCopiesShareLeftoversAndKeepRunning() {
        const QString mine = home->file("Applications/Twin.app");
        const QString other = sys() + "/Twin.app";
        QVERIFY(ut::makeBundle(mine, "com.twin.app"));
        QVERIFY(ut::makeBundle(other, "com.twin.app"));
        QVERIFY(kt::writeFile(lib("Caches/com.twin.app/c"), "c"));
        QVERIFY(kt::writeFile(lib("Preferences/com.twin.app.plist"), "p"));
        QProcess otherRuns;
        // The process runs from the copy that stays. Its 60 seconds outlast the usual scan and
        // uninstall, so an early end means that the uninstall stopped it.
        QVERIFY(ut::startInBundle(otherRuns, other, "/bin/sleep", {"60"}));
        kv::DashStore store;
        kv::UninstallView page(&store);
        QTRY_VERIFY_WITH_TIMEOUT(!page.scanning(), 20000);
        QCOMPARE(page.apps().size(), 2);
        QVERIFY(page.apps()[0].running);
        page.selectApp(mine);
        QTRY_VERIFY(!page.leftoversLoading());
        QCOMPARE(page.left().size(), 2);
        // The other copy still uses these files, so none is offered for removal by default; the
        // confirmation then counts 0 items.
        for (const kv::LeftRec& rec : page.left())
            QVERIFY(!rec.on);
        answers_ = {0};
        page.confirmUninstall();
        QVERIFY(alerts_[0].info.startsWith("The app and 0 selected items"));
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), 15000);
        // The state is read first and the process ended before the checks that follow, since a
        // failing check leaves the function at once.
        const bool stillRunning = otherRuns.state() == QProcess::Running;
        otherRuns.kill();
        otherRuns.waitForFinished();
        QCOMPARE(alerts_.last().message, QStringLiteral("Done"));
        QVERIFY(stillRunning);
        QVERIFY(!QFileInfo::exists(mine));
        QVERIFY(QFileInfo::exists(lib("Caches/com.twin.app/c")));
        // The copy that remains owns its leftovers again: ticked as usual.
        QTRY_VERIFY(!page.leftoversLoading());
        QCOMPARE(page.effectiveSelection(), std::optional<QString>(other));
        QCOMPARE(page.left().size(), 2);
        QVERIFY(page.left()[0].on);
    }

    // A page made again while a scan runs starts no second scan; the result reaches the cache
    // and the newest page, and a page made afterwards shows the cache without scanning.
    void oneScanAcrossPagesAndLateResults() {
        fixtureApps();
        kv::DashStore store;
        // Created before the first page, because making a page without a cached list already
        // starts the scan.
        QSignalSpy done(kv::AppScanner::instance(), &kv::AppScanner::finished);
        auto* first = new kv::UninstallView(&store);
        QVERIFY(first->scanning());
        delete first; // left before the scan ended
        kv::UninstallView second(&store);
        // The second page joins the scan that is already running and reports it as its own.
        QVERIFY(second.scanning());
        QTRY_VERIFY_WITH_TIMEOUT(!second.scanning(), 20000);
        // Time for a second scan, had one been started, to send its finished signal and raise the
        // count.
        QTest::qWait(100);
        QCOMPARE(done.size(), 1);
        QCOMPARE(second.apps().size(), 3);
        QCOMPARE(kv::cachedAppList()->size(), 3);
        kv::UninstallView third(&store);
        QVERIFY(!third.scanning());
        QCOMPARE(third.apps().size(), 3);
        QVERIFY(third.leftoversLoading()); // only the leftovers of its selection are loaded
        QTRY_VERIFY(!third.leftoversLoading());
        QTest::qWait(100);
        QCOMPARE(done.size(), 1);
    }

    // An uninstall whose page is gone still updates the cached list and reports its outcome.
    void anUninstallOutlivesItsPage() {
        fixtureApps();
        kv::DashStore store;
        auto* page = new kv::UninstallView(&store);
        QTRY_VERIFY_WITH_TIMEOUT(!page->scanning(), 20000);
        page->selectApp(home->file("Applications/Tiny Timer.app"));
        QTRY_VERIFY(!page->leftoversLoading());
        answers_ = {0};
        page->confirmUninstall();
        // Deleted straight after the confirmation, with the uninstall still running. From here
        // only uninstallRunning() can tell when it ends.
        delete page;
        QTRY_VERIFY(!kv::uninstallRunning());
        // The confirmation and the outcome. The second arrives through the alert hook although the
        // page that asked is gone.
        QCOMPARE(alerts_.size(), 2);
        QCOMPARE(alerts_[1].message, QStringLiteral("Done"));
        QCOMPARE(kv::cachedAppList()->size(), 2);
        kv::UninstallView again(&store);
        QCOMPARE(again.apps().size(), 2);
    }

    void linuxPictures_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << "en";
        QTest::newRow("ko") << "ko";
    }
    // The list with Flatpak apps and AppImages: the system Flatpak's detail and confirmation,
    // then the AppImage's, each checked for cut or overlapping texts.
    void linuxPictures() {
        QFETCH(QString, lang);
        kt::useLanguage(lang);
        linuxFixtureApps();
        kv::DashStore store;
        store.setSelection(kv::DashTab::uninstall);
        kv::DashboardView view(&store, [](int) {});
        view.resize(1120, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        kv::UninstallView* page = pageOf(view);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->scanning(), 20000);
        QCOMPARE(page->apps().size(), 5);
        // The path selects the app, the name goes into the file names. Both passes run in one
        // window, so the second also shows the pane after a change of selection.
        for (const auto& [path, name] :
             {std::pair{studio(), QString("flatpak")}, std::pair{tinyTimer(), QString("appimage")}}) {
            page->selectApp(path);
            QTRY_VERIFY(!page->leftoversLoading());
            QTest::qWait(50);
            const QString file = "uninstall-" + name + "-" + lang;
            kt::checkPageTexts(&view, file);
            QVERIFY(view.grab().save(kt::screenshotDir() + "/" + file + ".png"));
            // Set anew in each pass, since it refers to the name of the current one.
            onAlert_ = [&](const AlertCall& call) {
                saveAlertOver(view, call,
                              kt::screenshotDir() + "/uninstall-" + name + "-confirm-" + lang + ".png");
            };
            answers_ = {1};
            page->confirmUninstall();
            QCOMPARE(alerts_.size(), 1);
            // Emptied so that the count of 1 holds in the second pass too.
            alerts_.clear();
        }
        QVERIFY(QFileInfo::exists(tinyTimer()));
    }

    void aFlatpakIsUninstalledThroughThePage() {
        // Puts a substitute flatpak command into bin() that records its arguments, so the test can
        // check the exact call without a real uninstall.
        QVERIFY(ut::makeFakeFlatpak(bin()));
        linuxFixtureApps();
        kv::DashStore store;
        kv::UninstallView page(&store);
        QTRY_VERIFY_WITH_TIMEOUT(!page.scanning(), 20000);
        page.selectApp(studio());
        QTRY_VERIFY(!page.leftoversLoading());
        QCOMPARE(leftPaths(&page), QStringList{home->file(".var/app/io.pixelforge.Studio")});
        QVERIFY(!page.left()[0].on); // the app's data: a caution, off until ticked
        page.setLeftoverOn(0, true);
        answers_ = {0};
        page.confirmUninstall();
        QCOMPARE(alerts_.size(), 1);
        QVERIFY(alerts_[0].info.startsWith("Flatpak uninstalls the app; 1 selected items go to the Trash"));
        // The app lives in the system installation, hence the password notice here and "--system"
        // in the recorded arguments below.
        QVERIFY(alerts_[0].info.endsWith("so the system asks for an administrator password."));
        QTRY_VERIFY(!page.busy());
        QCOMPARE(alerts_.size(), 2);
        QCOMPARE(alerts_[1].message, QStringLiteral("Done"));
        QVERIFY(alerts_[1].info.startsWith("\"Pixel Forge Studio\" was uninstalled with Flatpak."));
        QCOMPARE(ut::fakeFlatpakArgs(bin()),
                 (QStringList{"uninstall", "--noninteractive", "--system", "io.pixelforge.Studio"}));
        QVERIFY(!QFileInfo::exists(home->file(".var/app/io.pixelforge.Studio")));
        QCOMPARE(page.apps().size(), 4);
        // Either nothing is selected or another app is; the empty case is tested first because the
        // optional may only be read when it has a value.
        QVERIFY(!page.effectiveSelection() || *page.effectiveSelection() != studio());
    }

    void searchGroupsAndAskAI() {
        fixtureApps();
        kv::DashStore store;
        kv::UninstallView page(&store);
        QTRY_VERIFY_WITH_TIMEOUT(!page.scanning(), 20000);
        // Blanks alone count as no query, so all three apps stay visible.
        page.setQuery("  ");
        QCOMPARE(page.visible().size(), 3);
        page.setQuery("orbit LABS");
        QCOMPARE(page.visible().size(), 1);
        page.setQuery("nothing-like-this");
        QVERIFY(!page.effectiveSelection());
        // Cleared before a group is chosen, so that the counts below come from the group alone.
        page.setQuery({});
        page.setGroup(3); // traces only: Orbit and Pixel Forge left files behind
        QCOMPARE(page.visible().size(), 2);
        page.setGroup(4);
        QCOMPARE(page.visible().size(), 1);
        QCOMPARE(page.visible()[0].name, QStringLiteral("Tiny Timer"));
        // The text for the AI page states the number and size of the leftovers, so the search has
        // to be finished first.
        QTRY_VERIFY(!page.leftoversLoading());
        page.askAI();
        QCOMPARE(store.selection(), kv::DashTab::ai);
        QVERIFY(store.aiPrefill());
        // Checked in two parts around the size of the app, whose value is left open.
        QVERIFY(store.aiPrefill()->contains("(App Tiny Timer, ID net.tiny.timer, version , vendor Tiny, kind "
                                            "unknown, size "));
        QVERIFY(store.aiPrefill()->contains(
            ", last used No usage record, installed directly, leftovers 0 kinds 0KB)"));
    }
};

} // namespace

KELVRIN_TEST(UninstallPageTest)
#include "tst_uninstallpage.moc"
