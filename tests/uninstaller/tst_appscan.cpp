// The app scan: bundles of both folders read from XML and binary Info.plist files, their order,
// skips and fallbacks, the running set from /proc, and the small wording functions.
#include "bundles.h"
#include "plistbytes.h"
#include "testmain.h"
#include "testutil.h"

#include "core/clock.h"
#include "uninstaller/appscan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

class AppScanTest : public ut::AppsHomeTest {
    Q_OBJECT

private slots:
    // Runs after each test row, failed ones included, so a fixed clock never reaches the next row.
    // The base cleanup is hidden by this one and has to be called by name to put the system
    // folders back.
    void cleanup() {
        kv::Clock::setForTest({});
        ut::AppsHomeTest::cleanup();
    }

    void scanReadsBundlesOfBothFoldersInOrder() {
        using ut::Format;
        // The binary copy carries every field the checks below read. The copy in the user folder
        // has the same identifier but XML and no names, and must stay an entry of its own.
        QVERIFY(ut::makeBundle(
            sys() + "/Zed.app", "com.zed.editor",
            {{"CFBundleDisplayName", "Zed Editor"},
             {"CFBundleName", "Zed"},
             {"CFBundleShortVersionString", "1.2"},
             {"NSHumanReadableCopyright", "Copyright © 2019-2024 Zed Industries, Inc. All rights reserved."},
             {"LSApplicationCategoryType", "public.app-category.developer-tools"}},
            Format::binary));
        QVERIFY(ut::makeBundle(sys() + "/alpha.app", "org.alpha.tool", {{"CFBundleName", "Alpha"}}));
        // No name at all, and a display name that is not a string: named after the entry.
        QVERIFY(
            ut::makeBundle(sys() + "/Beta.app", "net.beta", {{"CFBundleDisplayName", 7}}, Format::binary));
        // This and the next three are absent from the expected paths: an identifier under
        // com.apple, no identifier at all, an extension in upper case, and a plain file where a
        // folder is needed.
        QVERIFY(ut::makeBundle(sys() + "/Calc.app", "com.apple.calculator"));
        // A null identifier makes makeBundle leave the key out; an empty string would write it
        // with an empty value.
        QVERIFY(ut::makeBundle(sys() + "/NoId.app", QString(), {{"CFBundleName", "NoId"}}));
        QVERIFY(ut::makeBundle(sys() + "/Upper.APP", "com.upper"));
        QVERIFY(kt::writeFile(sys() + "/Plain.app", "not a bundle"));
        QVERIFY(ut::makeBundle(user() + "/Zed.app", "com.zed.editor", {}, Format::xml));
        // The receipt is the only thing that makes this copy count as a store app; the system copy
        // has none and is expected to read as a direct install.
        QVERIFY(kt::writeFile(user() + "/Zed.app/Contents/_MASReceipt/receipt", "r"));
        QVERIFY(kt::makeSizedFile(sys() + "/alpha.app/Contents/MacOS/alpha", 3 * 1024 * 1024));
        // Traces of Zed: its settings file and its cache folder.
        QVERIFY(kt::writeFile(home->file("Library/Preferences/com.zed.editor.plist"), "p"));
        QVERIFY(kt::setMtime(home->file("Library/Preferences/com.zed.editor.plist"), 1700000000));
        QVERIFY(kt::writeFile(home->file("Library/Caches/com.zed.editor/c"), "c"));
        // Set after the file inside is written, because creating an entry renews the folder's own
        // time. The file keeps the present time, so the expected trace date shows that the
        // folder's time counts and not its content's.
        QVERIFY(kt::setMtime(home->file("Library/Caches/com.zed.editor"), 1710000000));

        // The argument is the set of running bundle paths, which is why alpha alone is expected to
        // be running, without any process being started.
        const QList<kv::AppRec> apps = kv::scanApps({sys() + "/alpha.app"});
        QStringList paths;
        for (const kv::AppRec& app : apps)
            paths.append(app.path);
        // Upper-case entry names before lower-case ones; /Applications before ~/Applications.
        QCOMPARE(paths, (QStringList{sys() + "/Beta.app", sys() + "/Zed.app", sys() + "/alpha.app",
                                     user() + "/Zed.app"}));
        // A mismatch in the compare above ends the test, so indexes 0 to 3 exist from here on.
        const kv::AppRec& beta = apps[0];
        const kv::AppRec& zed = apps[1];
        const kv::AppRec& alpha = apps[2];
        const kv::AppRec& zedCopy = apps[3];
        QCOMPARE(beta.name, QStringLiteral("Beta"));
        QCOMPARE(beta.vendor, QStringLiteral("Beta"));
        QCOMPARE(beta.version, QString());
        // The display name wins over CFBundleName, which is just "Zed".
        QCOMPARE(zed.name, QStringLiteral("Zed Editor"));
        QCOMPARE(zed.version, QStringLiteral("1.2"));
        QCOMPARE(zed.vendor, QStringLiteral("Zed Industries"));
        QCOMPARE(zed.category, QStringLiteral("developer tools"));
        QVERIFY(!zed.fromStore);
        QVERIFY(zedCopy.fromStore);
        QCOMPARE(alpha.name, QStringLiteral("Alpha"));
        QVERIFY(alpha.running);
        QVERIFY(!zed.running);
        // At least, not exactly, since the Info.plist adds to the 3 MB file.
        QVERIFY(alpha.bytes >= 3 * 1024 * 1024);
        // Traces do not stand in for a use date: lastUsed stays unset although traceDate is known.
        QVERIFY(!zed.lastUsed);
        QVERIFY(zed.modified && zed.added);
        QVERIFY(zed.traces);
        // The later of the two trace times, here the cache folder's. prefTouched keeps the
        // settings file's own, earlier time.
        QCOMPARE(zed.traceDate->toSecsSinceEpoch(), 1710000000);
        QCOMPARE(zed.prefTouched->toSecsSinceEpoch(), 1700000000);
        QVERIFY(!alpha.traces && !alpha.traceDate);
        // Fields are joined by " \n " in a fixed order: name, entry name, identifier, version,
        // vendor. Adding or moving a field breaks this check.
        QVERIFY(zed.blob.contains("zed editor \n zed.app \n com.zed.editor \n 1.2 \n zed industries"));
        QVERIFY(zed.blob.contains("developer tools \n developer tools"));
        // The source is written in Korean and in English even though the test runs in English, so
        // a search in either language finds it.
        QVERIFY(zed.blob.contains("직접 설치 direct"));
        QVERIFY(zedCopy.blob.contains("앱스토어 app store mac app store \n 사용자 applications"));
    }

    void aMissingFolderAddsNothing() {
        // Only this folder is missing; the user folder is still read. The next init points the
        // setting back at a real one.
        kv::setSystemApplicationsDir(home->file("nowhere"));
        QVERIFY(ut::makeBundle(user() + "/One.app", "com.one.app"));
        const QList<kv::AppRec> apps = kv::scanApps({});
        QCOMPARE(apps.size(), 1);
        QCOMPARE(apps[0].name, QStringLiteral("One"));
    }

    // An Info.plist that is not a regular file (a FIFO, a link to /dev/zero, a folder), or one
    // nested 200,000 deep or damaged, neither holds nor ends the scan; the bundle beside it is
    // still read.
    void aHostileInfoPlistIsPassedOver_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        // Opening a FIFO for reading waits for a writer that never comes, and /dev/zero never
        // reaches an end, so the file's kind has to be known before its content is read.
        QTest::newRow("fifo") << "fifo" << QByteArray();
        QTest::newRow("link to /dev/zero") << "link to /dev/zero" << QByteArray();
        QTest::newRow("folder") << "folder" << QByteArray();
        // Depth is the trouble here, not size: a reader that calls itself once per level could run
        // out of stack.
        QTest::newRow("xml 200,000 deep") << "content" << kt::deepXmlPlist(200000, true);
        QTest::newRow("binary 200,000 deep") << "content" << kt::deepBinaryPlist(200000, true);
        QFile inserted(kt::fixture("plists/inserted-byte.bplist"));
        QVERIFY(inserted.open(QIODevice::ReadOnly));
        QTest::newRow("binary with a byte inserted into its offsets") << "content" << inserted.readAll();
    }
    void aHostileInfoPlistIsPassedOver() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QVERIFY(ut::makeBundle(user() + "/One.app", "com.one.app"));
        // Made by hand rather than with makeBundle, which would put a valid Info.plist where the
        // odd one has to go.
        QVERIFY(QDir().mkpath(user() + "/Odd.app/Contents"));
        if (kind == "content")
            QVERIFY(kt::writeFile(user() + "/Odd.app/Contents/Info.plist", content));
        else
            QVERIFY(kt::makeHostileEntry(user() + "/Odd.app/Contents/Info.plist", kind));
        QElapsedTimer timer;
        timer.start();
        const QList<kv::AppRec> apps = kv::scanApps({});
        // The limit also covers the deep files, which must be refused or read quickly and not
        // merely survived.
        QVERIFY(timer.elapsed() < 5000);
        QStringList names;
        for (const kv::AppRec& app : apps)
            names << app.name;
        // Only the good bundle is required; whether Odd.app is listed is left open.
        QVERIFY(names.contains(QStringLiteral("One")));
    }

    void vendorFromCopyright_data() {
        QTest::addColumn<QString>("copyright");
        QTest::addColumn<QString>("bid");
        QTest::addColumn<QString>("vendor");
        // The year range, here with an en dash, the company suffix and the rights sentence all go,
        // leaving the bare name.
        QTest::newRow("full sentence") << "Copyright © 2019–2024 Acme Widgets, Inc. All rights reserved."
                                       << "com.x.y"
                                       << "Acme Widgets";
        QTest::newRow("(c) and a year") << "(c) 2021 Jane Doe"
                                        << ""
                                        << "Jane Doe";
        QTest::newRow("Korean") << "저작권 2020 한빛. 모든 권리 보유."
                                << ""
                                << "한빛";
        QTest::newRow("empty, three parts") << ""
                                            << "com.jetbrains.goland"
                                            << "Jetbrains";
        // Once the year and the set phrases are gone nothing is left, so the identifier decides as
        // if the text were empty. The hyphen stays and the letter after it is capitalized too.
        QTest::newRow("only noise") << "Copyright 2020. All Rights Reserved"
                                    << "org.mozilla-firefox.x"
                                    << "Mozilla-Firefox";
        QTest::newRow("one part") << ""
                                  << "single"
                                  << "";
        // Empty parts go before the second one is picked. Counted with them, ".com..acme" would
        // give "Com".
        QTest::newRow("empty parts dropped") << ""
                                             << ".com..acme"
                                             << "Acme";
    }
    void vendorFromCopyright() {
        QFETCH(QString, copyright);
        QFETCH(QString, bid);
        QFETCH(QString, vendor);
        QCOMPARE(kv::vendorFromCopyright(copyright, bid), vendor);
    }

    void appCategoryName_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("name");
        QTest::newRow("ko games") << "ko"
                                  << "public.app-category.games"
                                  << "게임";
        QTest::newRow("en games") << "en"
                                  << "public.app-category.games"
                                  << "games";
        QTest::newRow("en two words") << "en"
                                      << "public.app-category.social-networking"
                                      << "social networking";
        // A key with no Korean name falls back to its own words, with hyphens turned into spaces,
        // rather than to an empty text.
        QTest::newRow("ko unknown key") << "ko"
                                        << "public.app-category.space-tools"
                                        << "space tools";
        // Only keys under public.app-category name a category; another public type gives an empty
        // text.
        QTest::newRow("other public") << "en"
                                      << "public.data"
                                      << "";
        QTest::newRow("empty") << "ko"
                               << ""
                               << "";
    }
    void appCategoryName() {
        QFETCH(QString, lang);
        QFETCH(QString, raw);
        QFETCH(QString, name);
        kt::useLanguage(lang);
        QCOMPARE(kv::appCategoryName(raw), name);
    }

    void lastUsedLabel_data() {
        QTest::addColumn<double>("agoDays");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ko");
        // Less than one full day counts as today, and so does a date in the future.
        QTest::newRow("23 hours") << 23.0 / 24 << "Used today"
                                  << "오늘 사용";
        QTest::newRow("future") << -3.0 << "Used today"
                                << "오늘 사용";
        QTest::newRow("one day") << 1.0 << "Used 1d ago"
                                 << "1일 전 사용";
        // Days are cut, not rounded: 29.9 gives 29. From 30 on the label counts months of 30 days.
        QTest::newRow("29.9 days") << 29.9 << "Used 29d ago"
                                   << "29일 전 사용";
        QTest::newRow("30 days") << 30.0 << "Used 1mo ago"
                                 << "1개월 전 사용";
        // 364 / 30 is 12.1, so twelve months can show just before the year label takes over at
        // 365.
        QTest::newRow("364 days") << 364.0 << "Used 12mo ago"
                                  << "12개월 전 사용";
        QTest::newRow("365 days") << 365.0 << "Unused for 1y+"
                                  << "1년 넘게 안 씀";
    }
    void lastUsedLabel() {
        QFETCH(double, agoDays);
        QFETCH(QString, en);
        QFETCH(QString, ko);
        const double now = 1750000000;
        // lastUsedLabel takes no present time as an argument but reads the shared clock, so the
        // clock is fixed before the first call.
        kv::Clock::setForTest([now] { return now; });
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64((now - agoDays * 86400) * 1000));
        // The English label has to be checked first, since the language stays Korean for the rest
        // of the row.
        QCOMPARE(kv::lastUsedLabel(date), en);
        kt::useLanguage("ko");
        QCOMPARE(kv::lastUsedLabel(date), ko);
        QCOMPARE(kv::lastUsedLabel(std::nullopt), QStringLiteral("사용 기록 없음"));
    }

    void datesAndExplanations() {
        QCOMPARE(kv::formatDateText(std::nullopt, true), QStringLiteral("-"));
        QCOMPARE(kv::formatDateText(std::nullopt, false), QStringLiteral("-"));
        // Given in local time and expected back in local time, so the text is the same in any time
        // zone.
        const QDateTime date(QDate(2024, 3, 5), QTime(7, 9));
        QCOMPARE(kv::formatDateText(date, true), QStringLiteral("2024-03-05 07:09"));
        QCOMPARE(kv::formatDateText(date, false), QStringLiteral("2024-03-05"));
        QVERIFY(!kv::latestDate({}));
        // The latest date stands in the middle, so taking the first or the last one would fail.
        QCOMPARE(*kv::latestDate({date, date.addDays(2), date.addDays(1)}), date.addDays(2));
        kv::AppRec app;
        // True asks for the short wording, false for the longer one. Without a use date, traces
        // decide whether the text says there is no record or that the date is unknown.
        QCOMPARE(app.lastUsedExplanation(true), QStringLiteral("No usage record"));
        app.traces = true;
        QCOMPARE(app.lastUsedExplanation(true), QStringLiteral("Last used unknown"));
        QVERIFY(app.lastUsedExplanation(false).startsWith("Last-used date unknown."));
    }

    void bundleOfExecutable_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("bundle");
        QTest::newRow("in the system folder") << "SYS/Foo.app/Contents/MacOS/Foo"
                                              << "SYS/Foo.app";
        QTest::newRow("in the user folder") << "USER/Foo.app/Contents/MacOS/Foo"
                                            << "USER/Foo.app";
        // The first bundle below the Applications folder is the answer, so a helper app inside
        // A.app counts as A.app.
        QTest::newRow("nested bundle counts as the outer") << "SYS/A.app/Contents/B.app/x"
                                                           << "SYS/A.app";
        // A bundle counts only directly inside one of the two folders; one level deeper gives an
        // empty path.
        QTest::newRow("in a subfolder") << "SYS/Tools/Foo.app/Contents/MacOS/Foo"
                                        << "";
        QTest::newRow("elsewhere") << "/usr/bin/Foo.app/x"
                                   << "";
    }
    void bundleOfExecutable() {
        QFETCH(QString, exe);
        QFETCH(QString, bundle);
        // Data functions run before init creates the row's home, so the rows carry SYS and USER as
        // marks and the real folders are put in here. An empty expectation stays empty.
        const auto fill = [&](QString s) { return s.replace("SYS", sys()).replace("USER", user()); };
        QCOMPARE(kv::bundleOfExecutable(fill(exe)), fill(bundle));
    }

    // A real process whose executable was copied into a bundle counts the bundle as running.
    void aRunningChildMarksItsBundle() {
        QVERIFY(ut::makeBundle(sys() + "/Foo.app", "com.foo.app"));
        QProcess child;
        // The program is copied, not linked: /proc shows a link's target, which would be
        // /bin/sleep outside the bundle. Thirty seconds keeps it alive until the running set is
        // read.
        QVERIFY(ut::startInBundle(child, sys() + "/Foo.app", "/bin/sleep", {"30"}));
        const QSet<QString> running = kv::runningAppPaths();
        // Ended before the checks, because a failing check returns at once and would leave the
        // child running. The set was read while it still lived.
        child.kill();
        child.waitForFinished();
        QVERIFY(running.contains(sys() + "/Foo.app"));
        // The match is by full path: a bundle of the same name in the other folder is not marked.
        QVERIFY(!running.contains(user() + "/Foo.app"));
    }

    // However often a scan is asked for while one runs, one scan runs and its result fills the cache.
    void oneScanAtATime() {
        QVERIFY(ut::makeBundle(sys() + "/One.app", "com.one.app"));
        // The cache outlives a single test, so an earlier result could otherwise pass for this
        // scan's.
        kv::cachedAppList().reset();
        kv::AppScanner* scanner = kv::AppScanner::instance();
        QSignalSpy done(scanner, &kv::AppScanner::finished);
        scanner->start();
        // start() returns while the scan is still under way. The two calls that follow therefore
        // meet a running scan and must neither start nor queue another.
        QVERIFY(scanner->scanning());
        scanner->start();
        scanner->start();
        QVERIFY(done.wait(20000));
        // One more scan, had it been queued, would need time to report; this wait keeps the event
        // loop going so that a second signal would be counted.
        QTest::qWait(100);
        QCOMPARE(done.size(), 1);
        QVERIFY(!scanner->scanning());
        QVERIFY(kv::cachedAppList());
        // Only One.app is found because init moved the system folders into the test home.
        QCOMPARE(kv::cachedAppList()->size(), 1);
    }
};

} // namespace

// The class is declared in a .cpp file, so its generated meta-object code has to be included
// below; Qt Test finds the private slots through it.
KELVRIN_TEST(AppScanTest)
#include "tst_appscan.moc"
