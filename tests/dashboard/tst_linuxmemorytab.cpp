// The Memory page and the Apps page of a Linux desktop: the store filled from a sample of a
// fixture /proc whose processes run installed apps (firefox, chrome, code, chromium, two
// terminals), a 1.7 GB python3 script and the session's own programs under Xvfb, the way the
// application fills it.
#include "core/culprits.h"
#include "core/globals.h"
#include "core/levels.h"
#include "core/reboot.h"
#include "core/snapshot.h"
#include "dashboard/appspage.h"
#include "dashboard/dashboardview.h"
#include "dashboard/groupicon.h"
#include "dashboard/memorytab.h"
#include "dashboard/procrows.h"
#include "desktopfixture.h"
#include "pageshots.h"
#include "platform/systemprograms.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QtTest>

namespace {
constexpr qint64 MB = 1024 * 1024;

// Turns one snapshot into the store's contents. Rows keep the order of the culprit list, and the
// process lists join them by culprit name. The hero is the first entry that isn't the background
// label, so with only background programs it stays unset.
void fillFrom(kv::DashStore& store, const kv::Snapshot& s) {
    const kv::CulpritList found = kv::culprits(s);
    store.setAppPaths(found.appPaths);
    store.setScore(kv::comfortScore(s.kernel, s.freePct, s.swapoutRecent, s.compressed, 16e9, s.swapUsed));
    store.setLevelRaw(0);
    for (const kv::Culprit& c : found.list)
        if (c.name != kv::backgroundProgramsLabel) {
            store.setHeroRaw(c.name);
            store.setHeroBytes(c.bytes);
            store.setHeroCount(c.count);
            break;
        }
    store.setRebootNeeded(kv::rebootAdvice(s).need);
    const QHash<QString, QList<kv::DashProc>> procs = kv::procsByCulprit(s);
    QList<kv::DashRow> rows;
    for (const kv::Culprit& c : found.list) {
        kv::DashRow row;
        // A name missing from the hash yields an empty process list, so such a culprit still gets
        // its row.
        row.procs = procs.value(c.name);
        row.raw = c.name;
        row.bytes = c.bytes;
        row.count = c.count;
        rows.append(row);
    }
    store.setRows(rows);
}

// Rendered to a QImage because its comparison goes by pixels, which QPixmap doesn't offer. Size,
// colour and scale are fixed, so two results differ only through the label or the paths.
QImage iconImage(const QString& label, const kv::LabelPaths& paths) {
    return kv::groupIcon(label, paths, Qt::gray, 16, 1.0).toImage();
}
} // namespace

class LinuxMemoryTabTest : public QObject {
    Q_OBJECT
    kt::TempHome home_;
    std::unique_ptr<kt::DesktopFixture> desktop_;
    kv::Snapshot snapshot_;

private slots:
    // Builds the processes and samples them once. The tests share the resulting snapshot and only
    // read it, so a change to one process here reaches all of them.
    void initTestCase() {
        desktop_ = std::make_unique<kt::DesktopFixture>();
        auto& d = *desktop_;
        d.process(2001, "/usr/lib/firefox/firefox", 900 * MB);
        d.process(2002, "/usr/lib/firefox/firefox", 350 * MB);
        d.process(2101, "/opt/google/chrome/chrome", 700 * MB);
        d.process(2102, "/opt/google/chrome/chrome", 300 * MB);
        d.process(2103, "/opt/google/chrome/chrome_crashpad_handler", 20 * MB);
        d.process(2201, "/usr/share/code/code", 600 * MB);
        // The length is given because the command line holds NUL separators: 7 + 1 + 8 + 1 = 17
        // bytes. Without it the text would end at the first NUL, after "python3".
        d.process(2301, "/usr/bin/python3", 1740 * MB, QByteArray("python3\0train.py\0", 17));
        d.process(2401, "/usr/bin/gnome-shell", 650 * MB);
        d.process(2402, "/usr/lib/xorg/Xorg", 300 * MB);
        d.process(2403, "/usr/bin/pipewire", 40 * MB);
        d.process(2404, "/usr/bin/Xvfb", 120 * MB);
        d.process(2501, "/usr/bin/xfce4-terminal", 70 * MB);
        d.process(2601, "/usr/lib/chromium/chromium", 520 * MB);
        // The length again covers both NULs: 26 for the path, 15 for the option and 2 separators
        // make 43. The last argument makes 2601 its parent.
        d.process(2602, "/usr/lib/chromium/chromium", 310 * MB,
                  QByteArray("/usr/lib/chromium/chromium\0--type=renderer\0", 43), 2601);
        d.process(2603, "/usr/lib/chromium/chrome_crashpad_handler", 9 * MB, {}, 2601);
        const QByteArray terminal = "app-org.gnome.Terminal.slice/";
        d.process(2701, "/usr/libexec/gnome-terminal-server", 95 * MB, {}, 1,
                  kt::ProcessExtra::inUnit(terminal + "gnome-terminal-server.service"));
        // The shell is a child of the terminal server and its unit sits under the same slice, but
        // its scope is its own.
        d.process(2702, "/usr/bin/bash", 6 * MB, {}, 2701,
                  kt::ProcessExtra::inUnit(terminal + "vte-spawn-1.scope"));
        // The fixture has to be in force before sample() runs, as the snapshot is taken from it.
        d.useProc();
        kv::TrackTable tracks;
        snapshot_ = kv::sample(tracks, std::nullopt, false);
        // Changed in the sampled data, before any store is filled from it. Adding 1 gives an owner
        // that differs from the current user whoever runs the test.
        for (kv::ProcInfo& p : snapshot_.procs)
            if (p.pid == 2402) p.uid = kv::platform::currentUid() + 1; // Xorg runs as root
    }
    void cleanupTestCase() {
        // The picture tests end with Korean set, so the language goes back to English here.
        desktop_.reset();
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
    }

    void eachAppHasItsOwnRowAndIcon() {
        kv::DashStore store;
        fillFrom(store, snapshot_);
        QStringList raws;
        for (const kv::DashRow& r : store.rows())
            raws << r.raw;
        // These are raw labels, matched as stored and not as translated for display, hence the
        // Korean name for Chrome.
        for (const char* app : {"Firefox", "크롬", "VS Code", "Chromium", "Xfce Terminal", "Terminal"}) {
            QVERIFY2(raws.contains(QString::fromUtf8(app)), qPrintable(raws.join(", ")));
            // The app's own picture, not the group's symbol.
            QVERIFY2(iconImage(QString::fromUtf8(app), store.appPaths()) !=
                         iconImage(QString::fromUtf8(app), {}),
                     app);
        }
        // python3 is no app: it is counted with the other background programs, apart from the apps.
        QVERIFY(raws.contains(kv::backgroundProgramsLabel));
        QVERIFY(!raws.contains("python3"));
        // Firefox leads with 900 + 350 = 1250 MB, ahead of at most 1020 MB for Chrome. The
        // script's 1740 MB would beat both, but it counts as background, which the hero passes
        // over.
        QCOMPARE(store.heroRaw(), QStringLiteral("Firefox"));
        QVERIFY(!store.rebootNeeded());
    }

    void pictures_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ko") << "ko";
    }
    // Saves two pictures for each language, for example memory-linux-en.png and
    // memory-linux-en-narrow.png. The language is set before the view is built.
    void pictures() {
        QFETCH(QString, language);
        kv::defaults::setString(QStringLiteral("appLang"), language);
        kv::DashStore store;
        fillFrom(store, snapshot_);
        kv::DashboardView view(&store, [](int) {});
        for (const QSize size : {QSize(1120, 800), QSize(1000, 560)}) {
            view.resize(size);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            // Handles pending layout and paint events, so that the picture and the widths below
            // are taken from a settled page.
            QCoreApplication::processEvents();
            const QString suffix = size.width() == 1000 ? QStringLiteral("-narrow") : QString();
            QVERIFY(view.grab().save(kt::screenshotDir() +
                                     QStringLiteral("/memory-linux-%1%2.png").arg(language, suffix)));
            // Hidden rows are skipped because a layout gives them no space, so their width says
            // nothing.
            for (auto* row : view.findChildren<kv::MemoryRow*>())
                if (row->isVisibleTo(&view)) QVERIFY(row->width() >= row->minimumSizeHint().width());
        }
    }

    void appsPagePictures_data() { pictures_data(); }
    void appsPagePictures() {
        QFETCH(QString, language);
        kv::defaults::setString(QStringLiteral("appLang"), language);
        kv::DashStore store;
        fillFrom(store, snapshot_);
        // Selected before the window is made, so that currentPage() is the Apps page. With another
        // page the cast below gives null and the test stops there.
        store.setSelection(kv::DashTab::apps);
        kv::DashboardView window(&store, [](int) {});
        auto* page = qobject_cast<kv::AppsView*>(window.currentPage());
        QVERIFY(page);
        page->toggleSelection(QStringLiteral("Terminal")); // gnome-terminal-server and its shell
        kt::shootWindow(window, QStringLiteral("apps-linux-%1").arg(language));
    }
};

KELVRIN_TEST(LinuxMemoryTabTest)
#include "tst_linuxmemorytab.moc"
