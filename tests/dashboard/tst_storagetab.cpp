// The Storage tab and its Trash sheet: what may go to the Trash, the confirmation and the move,
// the partial failure, a Clean during a scan, the Trash measurement and its failures, and the
// page going away while background work runs.
#include "core/globals.h"
#include "core/levels.h"
#include "core/text/text.h"
#include "dashboard/dashhooks.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/reveal.h"
#include "dashboard/storagetab.h"
#include "dashboard/trashsheet.h"
#include "platform/trash.h"
#include "scriptedrunner.h"
#include "storage/storage.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QtTest>

// Runs a StorageTab on a real DashStore and real files under kv::home, with the outside world
// replaced: alerts are recorded, and the file manager and the du command are faked where a test
// needs them. A test makes items, hands them to a Page, then presses a button or calls
// confirmClean, and reads the result from the store, the action codes and the disk. Moves and
// measurements finish through the event loop, so their results are awaited with QTRY macros. The
// fakes are process-wide, so a test that installs one must take it out again. The metatype lets
// TrashCheck be a test data column.
Q_DECLARE_METATYPE(kv::TrashCheck)

namespace {

// Binary megabytes, the unit the expected texts use: 310 * MB is shown as "310MB".
constexpr double MB = 1048576.0;

// Stands in for the alert dialog while it lives. The hook captures this, so the object must stay
// in place and outlive every click that may raise an alert.
struct Alerts {
    struct Shown {
        QString message, info;
        QStringList buttons;
    };
    QList<Shown> shown;
    // Index of the button to press. In the confirmation 0 is "Move to Trash" and 1 is "Cancel".
    int answer = 0;
    Alerts() {
        kv::DashHooks hooks;
        hooks.alert = [this](const QString& m, const QString& i, const QStringList& b) {
            shown.append({m, i, b});
            // A notice with a single button gets 0 whatever the answer is, so the index never
            // points past its buttons.
            return b.size() > 1 ? answer : 0;
        };
        kv::setDashHooks(hooks);
    }
    ~Alerts() { kv::setDashHooks({}); }
};

// Makes an item as a scan would list it. With makeFile false the folder is not created, which
// gives an item that is listed but cannot be moved.
kv::StorageItem cacheItem(const QString& name, double bytes, bool makeFile = true) {
    kv::StorageItem item;
    // Categories and some titles are Korean text (this one means app cache) although the tests
    // expect English on screen.
    item.category = QStringLiteral("앱 캐시");
    item.title = name;
    item.path = kv::home + QStringLiteral("/Library/Caches/") + name;
    item.bytes = bytes;
    item.include = true;
    item.rebuildable = true;
    // One byte on disk is enough: the sizes shown come from item.bytes, not from the folder. It is
    // written before realPath is taken, so the folder exists when it is resolved.
    if (makeFile) kt::writeFile(item.path + QStringLiteral("/data"), "x");
    item.realPath = kv::resolvedPath(item.path); // as the scan found it
    return item;
}

// Keeps the order of the list, so comparing with it checks the order of the items too.
QStringList paths(const QList<kv::StorageItem>& items) {
    QStringList list;
    for (const kv::StorageItem& item : items)
        list << item.path;
    return list;
}

// The page is never shown, so isVisible() would be false for its buttons. isVisibleTo(page) leaves
// out just those hidden within the page.
QList<QPushButton*> rowButtons(QWidget* page, const QString& name) {
    QList<QPushButton*> buttons;
    for (QPushButton* b : page->findChildren<QPushButton*>(name))
        if (b->isVisibleTo(page)) buttons << b;
    return buttons;
}

// Makes the Trash exist, which decides whether du is run at all. A failed QVERIFY here marks the
// test as failed but returns from this helper only.
void fillTrash(qint64 bytes) {
    QVERIFY(kt::makeSizedFile(kv::platform::trashFilesDir() + QStringLiteral("/old.dmg"), bytes));
}

// The command line a scripted answer is filed under. With -k du counts in units of 1024 bytes,
// hence the kb * 1024.0 in the tests.
QString duLine() {
    return QStringLiteral("/usr/bin/du -sk ") + kv::platform::trashFilesDir();
}

} // namespace

class StorageTabTest : public kt::EnglishHomeTest {
    Q_OBJECT

    struct Page {
        // Declared before the tab, so it is destroyed after it: the tab holds a pointer to the
        // store and a callback that writes to actions.
        kv::DashStore store;
        QList<int> actions;
        std::unique_ptr<kv::StorageTab> tab;
        explicit Page(const QList<kv::StorageItem>& items) {
            // The store is filled before the tab is made, so a page with items starts without
            // asking for a scan, and tests can compare actions with exactly {20}.
            store.setStorageItems(items);
            store.setStorageAt(QDateTime::currentDateTime());
            store.setDiskNow(42.0 * 1073741824.0);
            tab = std::make_unique<kv::StorageTab>(&store, [this](int code) { actions << code; });
            tab->resize(1000, 700);
        }
    };

private slots:
    void whatMayGoToTheTrash_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<kv::TrashCheck>("check");
        QTest::newRow("cache in the home") << "cache" << kv::TrashCheck::allowed;
        QTest::newRow("not chosen by default") << "unchosen" << kv::TrashCheck::refused;
        QTest::newRow("model folder, view only") << "model" << kv::TrashCheck::refused;
        QTest::newRow("outside the home") << "outside" << kv::TrashCheck::refused;
        QTest::newRow("through a linked folder outside the home") << "linkedOut" << kv::TrashCheck::refused;
        QTest::newRow("a link into Documents") << "linkDocs" << kv::TrashCheck::refused;
        QTest::newRow("swapped for a link after the scan") << "swapped" << kv::TrashCheck::changed;
    }
    // Each kind bends one allowed cache item in a single way, so a refusal can be traced to that
    // one difference.
    void whatMayGoToTheTrash() {
        QFETCH(QString, kind);
        QFETCH(kv::TrashCheck, check);
        QTemporaryDir outside;
        kv::StorageItem item = cacheItem(QStringLiteral("com.example.cache"), 50 * MB);
        if (kind == u"unchosen") item.include = false;
        // include and rebuildable stay true here, so it is the path alone that gets the item
        // refused.
        if (kind == u"model") item.path = kv::home + QStringLiteral("/.ollama/models");
        // The path has the usual /Library/Caches tail, which must not be enough without the home
        // in front of it.
        if (kind == u"outside") item.path = outside.path() + QStringLiteral("/Library/Caches/x");
        if (kind == u"linkedOut") {
            // The path reads as the home's cache folder, but the folder is elsewhere.
            QDir(kv::home + QStringLiteral("/Library/Caches")).removeRecursively();
            // cacheItem has already made a real Caches folder, and QFile::link fails when the name
            // is taken, so that folder is removed first.
            QVERIFY(QFile::link(outside.path(), kv::home + QStringLiteral("/Library/Caches")));
            kt::writeFile(outside.path() + QStringLiteral("/big/data"), "x");
            item.path = kv::home + QStringLiteral("/Library/Caches/big");
        }
        if (kind == u"linkDocs") {
            kt::writeFile(kv::home + QStringLiteral("/Documents/thesis.txt"), "mine");
            item.path = kv::home + QStringLiteral("/Library/Caches/docs");
            // Here the item itself is the link: its own path is inside the caches, but it resolves
            // to Documents.
            QVERIFY(QFile::link(kv::home + QStringLiteral("/Documents"), item.path));
        }
        // Taken again after the path was changed and before the swap below. The refused kinds are
        // then judged by where they lead, not by a stale realPath, while the swapped one keeps the
        // realPath of the scan.
        item.realPath = kv::resolvedPath(item.path);
        const QString other = kv::home + QStringLiteral("/Developer/other/cache");
        if (kind == u"swapped") {
            // Between the scan and the Clean the folder became a link to one never scanned.
            QVERIFY(kt::writeFile(other + QStringLiteral("/work"), "keep"));
            // The real folder moves aside so that the link can take its name. The path stays the
            // same but now resolves to other, which no longer matches item.realPath.
            QVERIFY(QDir().rename(item.path, item.path + QStringLiteral(".old")));
            QVERIFY(QFile::link(other, item.path));
        }
        QCOMPARE(kv::trashCheck(item, kv::home), check);

        // Pressing Clean on a refused item asks nothing and changes nothing; a changed one is
        // asked about and reported as not moved.
        Alerts alerts;
        Page page({item});
        page.tab->confirmClean(item);
        // The question comes up inside confirmClean itself, so it is counted at once. The failure
        // notice of a changed item needs the event loop and is not there yet.
        QCOMPARE(alerts.shown.size(), check == kv::TrashCheck::refused ? 0 : 1);
        if (check == kv::TrashCheck::allowed) QTRY_VERIFY(page.store.storageItems().isEmpty());
        if (check == kv::TrashCheck::changed) {
            QTRY_COMPARE(alerts.shown.size(), 2);
            QCOMPARE(alerts.shown[1].message, QStringLiteral("Some items could not be moved"));
            // Code 20, the request for a scan, goes out even though nothing was moved.
            QCOMPARE(page.actions, QList<int>{20});
            QVERIFY(QFile::exists(other + QStringLiteral("/work")));
            QVERIFY(QDir(kv::platform::trashFilesDir()).isEmpty());
        }
        if (check == kv::TrashCheck::refused) {
            // Nothing happening cannot be polled for, so the event loop runs for a moment to let a
            // wrongly started move show itself.
            QTest::qWait(50);
            QCOMPARE(page.store.storageItems().size(), 1);
            QVERIFY(page.actions.isEmpty());
        }
    }

    void cleanOneItem() {
        Alerts alerts;
        const kv::StorageItem item = cacheItem(QStringLiteral("com.google.Chrome"), 310 * MB);
        const kv::StorageItem other = cacheItem(QStringLiteral("com.example.other"), 20 * MB);
        Page page({item, other});
        QList<QPushButton*> cleans = rowButtons(page.tab.get(), QStringLiteral("cleanItem"));
        QCOMPARE(cleans.size(), 2);
        cleans.first()->click(); // the larger one comes first
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown[0].message,
                 QStringLiteral("Clean up \"%1\"?").arg(kv::storageItemTitle(item.title)));
        QCOMPARE(alerts.shown[0].info,
                 QStringLiteral("Moved to the Trash, so you can undo.\nSize: 310MB\nDisk "
                                "space is only freed once you empty the Trash."));
        QCOMPARE(alerts.shown[0].buttons, (QStringList{"Move to Trash", "Cancel"}));
        // The item leaves the store only once the move has finished, so this wait also makes the
        // checks on the disk below valid.
        QTRY_COMPARE(paths(page.store.storageItems()), QStringList{other.path});
        QCOMPARE(page.actions, QList<int>{20});
        QVERIFY(!QFile::exists(item.path));
        // The folder is moved whole and keeps its own name in the Trash, with its contents inside.
        QVERIFY(QFile::exists(kv::platform::trashFilesDir() + QStringLiteral("/com.google.Chrome/data")));
        QCOMPARE(alerts.shown.size(), 1); // no failure to report
    }

    void cleanAllSafeWithOneRefused() {
        Alerts alerts;
        const kv::StorageItem a = cacheItem(QStringLiteral("a.cache"), 300 * MB);
        // Its folder is never made, so the move of this one fails while the other two succeed.
        const kv::StorageItem gone = cacheItem(QStringLiteral("gone.cache"), 200 * MB, false);
        const kv::StorageItem b = cacheItem(QStringLiteral("b.cache"), 100 * MB);
        kv::StorageItem modules;
        modules.category = QStringLiteral("node_modules");
        modules.title = QStringLiteral("node_modules — web");
        modules.path = kv::home + QStringLiteral("/src/web/node_modules");
        modules.bytes = 900 * MB;
        modules.include = true;
        kt::writeFile(modules.path + QStringLiteral("/x"), "x");
        modules.realPath = kv::resolvedPath(modules.path);
        Page page({a, gone, b, modules});
        // 300 + 200 + 100 = 600 MB. The missing folder still counts, since the sum uses the listed
        // sizes; the 900 MB of node_modules do not.
        QCOMPARE(page.tab->reclaimableText(), kv::formatBytes(600 * MB)); // caution items are not counted
        page.tab->cleanAllButton()->click();
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown[0].message, QStringLiteral("Clean up all items marked Safe?"));
        QVERIFY(alerts.shown[0].info.contains(QStringLiteral("Size: 600MB")));
        // The first alert is the question, the second the report that follows once the moves have
        // been tried.
        QTRY_COMPARE(alerts.shown.size(), 2);
        QCOMPARE(alerts.shown[1].message, QStringLiteral("Some items could not be moved"));
        QCOMPARE(alerts.shown[1].info, QStringLiteral("They are in use or protected. The rest were moved."));
        // Moved items leave the list and the failed one stays, with the order of the rest
        // unchanged.
        QCOMPARE(paths(page.store.storageItems()), (QStringList{gone.path, modules.path}));
        // One request for the whole batch, not one for each item.
        QCOMPARE(page.actions, QList<int>{20});
        QVERIFY(QFile::exists(modules.path)); // a caution item goes only on its own Clean
    }

    void cancelChangesNothing() {
        Alerts alerts;
        // Picks the second button, "Cancel".
        alerts.answer = 1;
        const kv::StorageItem item = cacheItem(QStringLiteral("a.cache"), 300 * MB);
        Page page({item});
        page.tab->confirmClean(item);
        QCOMPARE(alerts.shown.size(), 1);
        QTest::qWait(100);
        QCOMPARE(page.store.storageItems().size(), 1);
        QVERIFY(page.actions.isEmpty());
        QVERIFY(QFile::exists(item.path));
    }

    // A scan that started before the move would list the item again: Clean waits for it.
    void cleanDuringAScan() {
        Alerts alerts;
        const kv::StorageItem item = cacheItem(QStringLiteral("a.cache"), 300 * MB);
        Page page({item});
        // Scanning hides the old figures and blocks what depends on the list, while the Trash and
        // the AI question stay available.
        page.store.setStorageScanning(true);
        QVERIFY(page.tab->showsScanningCard());
        QCOMPARE(page.tab->reclaimableText(), QStringLiteral("…"));
        QVERIFY(!page.tab->cleanAllButton()->isEnabled());
        QVERIFY(!page.tab->rescanButton()->isEnabled());
        QVERIFY(page.tab->trashButton()->isEnabled());
        for (QPushButton* clean : rowButtons(page.tab.get(), QStringLiteral("cleanItem")))
            QVERIFY(!clean->isEnabled());
        QVERIFY(rowButtons(page.tab.get(), QStringLiteral("askAI")).first()->isEnabled());

        // A question answered just as a scan began: the move waits for the scan's end, even when
        // the page is gone by then.
        page.tab->confirmClean(item);
        // confirmClean is called directly because the disabled buttons would ignore a click. The
        // question is still asked at once; only the move is held back.
        QCOMPARE(alerts.shown.size(), 1);
        // The waiting move must not depend on the tab. It still reports through the callback,
        // which writes to the Page, so the Page itself lives on.
        page.tab.reset();
        QTest::qWait(100);
        QVERIFY(QFile::exists(item.path));
        // The result is stored before the scanning flag drops. The other way round, the move could
        // finish first and this list would bring the item back.
        page.store.setStorageItems({item}); // the scan's result, still listing it
        page.store.setStorageScanning(false);
        QTRY_VERIFY(page.store.storageItems().isEmpty());
        QVERIFY(!QFile::exists(item.path));
        QCOMPARE(page.actions, QList<int>{20});
    }

    void phaseDisablesCleaningAndTheTrash() {
        const kv::StorageItem item = cacheItem(QStringLiteral("a.cache"), 300 * MB);
        Page page({item});
        page.store.setPhase(1);
        QVERIFY(!page.tab->cleanAllButton()->isEnabled());
        QVERIFY(!page.tab->trashButton()->isEnabled());
        QVERIFY(!rowButtons(page.tab.get(), QStringLiteral("cleanItem")).first()->isEnabled());
        page.store.setPhase(2);
        // Going from phase 1 to 2 asks for nothing; only the return to 0 does.
        QVERIFY(page.actions.isEmpty());
        page.store.setPhase(0); // the optimization ended: the disk is looked at again
        QCOMPARE(page.actions, QList<int>{20});
        page.store.setPhase(0); // no change, no second scan
        QCOMPARE(page.actions, QList<int>{20});
        QVERIFY(page.tab->cleanAllButton()->isEnabled());
    }

    void groupsAndTheirOrder() {
        QList<kv::StorageItem> items;
        // Nine items of 1 to 9 MB, 45 MB together, smallest first, so the sorting has work to do.
        for (int i = 0; i < 9; ++i)
            items << cacheItem(QStringLiteral("c%1").arg(i), (i + 1) * MB, false);
        kv::StorageItem big = cacheItem(QStringLiteral("big"), 0, false);
        big.category = QStringLiteral("Gradle 캐시");
        big.path = kv::home + QStringLiteral("/.gradle/caches/big");
        big.bytes = 100 * MB;
        items << big;
        // The same two steps are checked without a page first, then the page is checked for what
        // it shows of them.
        const QList<kv::StorageGroup> groups = kv::groupedStorageRows(kv::listedStorageRows(items));
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].rows.size(), 1); // 100 MB beats 45 MB
        // c8 has 9 MB, the largest of its group, although it was added last.
        QCOMPARE(groups[1].rows.first().item.title, QStringLiteral("c8"));
        QCOMPARE(groups[1].total, 45 * MB);
        Page page(items);
        // One row for the Gradle group and eight for the nine caches: the ninth is only counted in
        // the line below them.
        QCOMPARE(rowButtons(page.tab.get(), QStringLiteral("cleanItem")).size(), 1 + 8);
        auto* more = page.tab->findChild<QLabel*>(QStringLiteral("moreLine"));
        QVERIFY(more);
        QCOMPARE(more->text(), QStringLiteral("and 1 more"));
        // Drops c0, which leaves eight caches, just as many as the group shows.
        items.removeAt(0);
        page.store.setStorageItems(items);
        // Widgets released with deleteLater stay children of the page until this event is
        // delivered, and findChild would still return the old line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!page.tab->findChild<QLabel*>(QStringLiteral("moreLine")));
    }

    void beforeTheFirstScanAndWhenNothingIsListed() {
        kv::DashStore store;
        QList<int> actions;
        {
            kv::StorageTab tab(&store, [&](int code) { actions << code; });
            QCOMPARE(actions, QList<int>{20}); // an empty list asks for a scan
            QVERIFY(tab.showsScanningCard());
            QCOMPARE(tab.reclaimableText(), QStringLiteral("…"));
            // The time of the last scan tells "not scanned yet" from "scanned and found nothing":
            // the list is empty in both cases.
            store.setStorageAt(QDateTime::currentDateTime());
            QVERIFY(!tab.showsScanningCard());
            QVERIFY(tab.showsEmptyState());
            QCOMPARE(tab.reclaimableText(), QStringLiteral("0KB"));
        }
        // The fraction is kept within 0 and 1: 200 of 100 would be 2.0 and gives 1.0, a negative
        // amount gives 0.0, and a total of 0 gives 0.0 instead of a division by zero.
        QCOMPARE(kv::freeFraction(200, 100), 1.0);
        QCOMPARE(kv::freeFraction(50, 0), 0.0);
        QCOMPARE(kv::freeFraction(-5, 100), 0.0);
    }

    void askAIAndShowInTheFileManager() {
        kv::StorageItem model;
        model.category = QStringLiteral("AI 모델");
        model.title = QStringLiteral("Ollama 모델 — 4 models");
        model.path = kv::home + QStringLiteral("/.ollama/models");
        model.bytes = 9000 * MB;
        Page page({model});
        QCOMPARE(page.tab->reclaimableText(), QStringLiteral("0KB")); // view only counts for nothing
        QVERIFY(rowButtons(page.tab.get(), QStringLiteral("cleanItem")).isEmpty());
        QList<QPair<QUrl, bool>> opened;
        // The lambda writes to a local list, so it is taken out again right after the click.
        kv::setFileManagerForTest([&](const QUrl& url, bool reveal) { opened.append({url, reveal}); });
        rowButtons(page.tab.get(), QStringLiteral("showItem")).first()->click();
        kv::setFileManagerForTest({});
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].first, QUrl::fromLocalFile(model.path));
        QVERIFY(opened[0].second); // shown selected in its folder, never opened
        // The fallback is the folder that holds the item, here the parent of models.
        QCOMPARE(kv::revealFallbackFolder(model.path), kv::home + QStringLiteral("/.ollama"));

        rowButtons(page.tab.get(), QStringLiteral("askAI")).first()->click();
        QCOMPARE(page.store.selection(), kv::DashTab::ai);
        // The title is translated for the question and the home is shortened to ~, so the full
        // home path does not appear in it.
        QCOMPARE(*page.store.aiPrefill(),
                 QStringLiteral(
                     "Please explain in plain words what \"Ollama models — 4 models\" (~/.ollama/models) "
                     "on my Mac is, whether it is safe to delete, and what happens if I do."));
        kt::useLanguage(QStringLiteral("ko"));
        // In Korean the title is used just as it is stored.
        QCOMPARE(kv::storageAskAIQuestion(model),
                 QStringLiteral(
                     "내 맥에 있는 「Ollama 모델 — 4 models」(~/.ollama/models)가 무엇인지 초보자도 알 수 "
                     "있게 설명해 주세요. 지워도 되는지, 지우면 어떻게 되는지도 알려 주세요."));
    }

    // ---- The Trash sheet.

    void trashSizeAtTheEmptyLine_data() {
        QTest::addColumn<int>("kb");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("canEmpty");
        // The line lies between these two rows: 976 * 1024 is 999,424 bytes and counts as empty,
        // 977 * 1024 is 1,000,448 and does not.
        QTest::newRow("976 KB") << 976 << "Empty" << false;
        QTest::newRow("977 KB") << 977 << kv::formatBytes(977 * 1024.0) << true;
        QTest::newRow("2 GB") << 2097152 << "2.0GB" << true;
    }
    void trashSizeAtTheEmptyLine() {
        QFETCH(int, kb);
        QFETCH(QString, shown);
        QFETCH(bool, canEmpty);
        fillTrash(4096);
        kt::ScriptedRunner runner;
        // The form du prints: the size, a tab, the path. The size shown comes from this line and
        // not from the 4096-byte file, which only makes the Trash exist.
        runner.answer(duLine(), 0, QStringLiteral("%1\t%2\n").arg(kb).arg(kv::platform::trashFilesDir()));
        Page page({});
        page.tab->openTrash();
        kv::TrashSheet* sheet = page.tab->trashSheet();
        // openTrash returns before the answer is taken in, so the sheet can be seen measuring,
        // with nothing to empty yet.
        QVERIFY(sheet->measuring());
        QVERIFY(!sheet->emptyButton()->isEnabled());
        QTRY_VERIFY(!sheet->measuring());
        QCOMPARE(sheet->sizeText(), shown);
        QCOMPARE(sheet->emptyButton()->isEnabled(), canEmpty);
        QCOMPARE(*page.tab->trashBytes(), kb * 1024.0);
        if (!canEmpty) return;
        // Emptying closes the sheet and hands over to the Trash plan, which asks once more.
        sheet->emptyButton()->click();
        QVERIFY(!sheet->isVisible());
        // Code 5 starts the Trash plan. Only the last code is compared, so earlier requests do not
        // matter.
        QVERIFY(page.actions.endsWith(5));
        // While an optimization runs, nothing is offered for emptying.
        page.store.setPhase(1);
        // Sets the size without running du. It is above the line, so only the running phase can
        // keep the button disabled.
        sheet->setMeasurement(kb * 1024.0, false);
        QVERIFY(!sheet->emptyButton()->isEnabled());
    }

    void openTrashOpensTheTrash() {
        Page page({});
        QList<QUrl> opened;
        kv::setFileManagerForTest([&](const QUrl& url, bool) { opened << url; });
        page.tab->openTrash();
        page.tab->trashSheet()->openButton()->click();
        kv::setFileManagerForTest({});
        // The Trash is opened by its own address, not as the folder its files lie in.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("trash:///"))});
        QVERIFY(page.tab->trashSheet()->isVisible()); // the sheet stays open
    }

    void aFailedMeasurementSaysSo_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::newRow("du did not start") << -1 << "";
        QTest::newRow("du failed silently") << 1 << "";
        // A success status is not enough: output without a readable size counts as a failure, not
        // as 0 bytes.
        QTest::newRow("unreadable output") << 0 << "?? garbage";
    }
    void aFailedMeasurementSaysSo() {
        QFETCH(int, status);
        QFETCH(QString, output);
        fillTrash(4096);
        kt::ScriptedRunner runner;
        runner.answer(duLine(), status, output);
        Page page({});
        page.tab->openTrash();
        QTRY_VERIFY(!page.tab->trashSheet()->measuring());
        // A failure is kept apart from an empty Trash: the text says so and the button stays
        // enabled, where a size below the line would disable it.
        QVERIFY(page.tab->trashMeasureFailed());
        QCOMPARE(page.tab->trashSheet()->sizeText(), QStringLiteral("Could not measure"));
        // The Trash may hold something: the Trash plan reads it again before anything goes.
        QVERIFY(page.tab->trashSheet()->emptyButton()->isEnabled());
    }

    void aMissingTrashIsEmpty() {
        kt::ScriptedRunner runner; // du is not needed for a Trash that does not exist
        Page page({});
        page.tab->openTrash();
        QTRY_VERIFY(!page.tab->trashSheet()->measuring());
        QCOMPARE(page.tab->trashSheet()->sizeText(), QStringLiteral("Empty"));
        // No answer is scripted, and the empty call list proves that the result came without
        // running du.
        QVERIFY(runner.calls().isEmpty());
    }

    // The older of two measurements never overwrites the newer one, and a page left before its
    // measurement ends takes no result.
    void twoMeasurementsInARow() {
        fillTrash(4096);
        // These hold the first and the third measurement back until the test lets them go, which
        // fixes the order in which results arrive.
        QSemaphore firstMayEnd, thirdMayEnd;
        // Atomic because measurements overlap and the runner is called off the main thread.
        QAtomicInt calls = 0;
        kv::setRunnerForTest([&](const QString&, const QStringList&, double) {
            const int call = calls.fetchAndAddOrdered(1);
            if (call == 0) {
                firstMayEnd.acquire();
                // 976 KB would be shown as "Empty", so a late overwrite of the second result would
                // be plain to see.
                return kv::RunResult{0, QStringLiteral("976\t/x\n")};
            }
            if (call == 2) thirdMayEnd.acquire();
            return kv::RunResult{0, QStringLiteral("2097152\t/x\n")};
        });
        {
            Page page({});
            page.tab->openTrash();
            page.tab->trashSheet()->close();
            // Opening the sheet again starts a second measurement while the first still waits in
            // its runner.
            page.tab->openTrash();
            QTRY_VERIFY(!page.tab->trashSheet()->measuring());
            QCOMPARE(page.tab->trashSheet()->sizeText(), QStringLiteral("2.0GB"));
            // The older result is let through only after the newer one is on screen; the wait then
            // gives it time to arrive.
            firstMayEnd.release();
            QTest::qWait(200);
            QCOMPARE(page.tab->trashSheet()->sizeText(), QStringLiteral("2.0GB"));
            QCOMPARE(*page.tab->trashBytes(), 2097152 * 1024.0);

            // Leaving while measuring: the result finds no page and touches nothing.
            page.tab->openTrash();
            // The third run must have begun before the page goes, or leaving during a measurement
            // would not be tested.
            QTRY_COMPARE(calls.loadAcquire(), 3);
            page.tab.reset();
            // Without this the runner would wait on the semaphore for good.
            thirdMayEnd.release();
            QTest::qWait(100);
        }
        // The runner refers to locals of this function, so it is taken out before they go.
        kv::setRunnerForTest({});
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included here,
// after the class.
KELVRIN_TEST(StorageTabTest)
#include "tst_storagetab.moc"
