// The Settings page: each control starts from the value in force, writes only a real change, and
// goes back to the value in force when the change could not be made; the build-queue section's
// actions and notes; pictures in English and Korean.
#include "buildqueue/buildqueue.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/text/text.h"
#include "dashboard/buildqueuesection.h"
#include "dashboard/dashhooks.h"
#include "dashboard/formrows.h"
#include "dashboard/settingspage.h"
#include "pageshots.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

// A missing or unreadable file gives an empty array, so comparing with expected text also proves
// that the file exists.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Picks the entry with the given value as a user would (the activated signal), or the index.
void pick(QComboBox* picker, const QVariant& value) {
    // An unknown value gives -1. The check then ends only this helper: the test is marked as
    // failed but its remaining lines still run.
    const int index = picker->findData(value);
    QVERIFY2(index >= 0, qPrintable(value.toString()));
    // Changing the index from code does not emit activated, so the signal is sent by hand. It is
    // sent even if the index stays the same, which lets a test choose the current entry again and
    // see that nothing is written.
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

// processEvents() alone leaves objects waiting in deleteLater() alive, and findChildren() would
// still find them. The second call deletes them, so lookups afterwards see only the current
// widgets.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Visibility is judged relative to the parent, so this works even when the parent itself was never
// shown. It returns null when each match is hidden or there is none.
template <class T> T* shownChild(QWidget* parent, const QString& name) {
    for (auto* w : parent->findChildren<T*>(name))
        if (w->isVisibleTo(parent)) return w;
    return nullptr;
}

} // namespace

// Before each test init() installs hooks that touch only the members below, so a test can count
// requests to reopen and play the login service without affecting the real system. The settings
// and the build-queue script are real files under the test's home.
class SettingsPageTest : public kt::EnglishHomeTest {
    Q_OBJECT
    kv::DashHooks saved_;
    int relaunches_ = 0;
    bool loginOn_ = false;
    bool loginWorks_ = true;

private slots:
    void initTestCase() { saved_ = kv::dashHooks(); }
    // The hooks capture this object, so they must not stay installed after it is gone.
    void cleanupTestCase() {
        kv::setDashHooks(saved_);
        kv::BuildQueue::setResourcePathForTest(QString());
    }
    void init() {
        // Qt Test calls the slot named init on this class, so the base class's preparation runs
        // only because it is called here.
        kt::EnglishHomeTest::init();
        relaunches_ = 0;
        loginOn_ = false;
        loginWorks_ = true;
        kv::DashHooks hooks;
        hooks.confirmRelaunch = [this] { ++relaunches_; };
        hooks.loginItemEnabled = [this] { return loginOn_; };
        // A refusal leaves loginOn_ untouched, so a test can compare the switch with the state the
        // service really has.
        hooks.setLoginItem = [this](bool on) {
            if (!loginWorks_) return false;
            loginOn_ = on;
            return true;
        };
        kv::setDashHooks(hooks);
    }

    void aLimitOfFourChoosesNoEntryUntilTheUserPicks() {
        // Four is accepted as a limit but is not among the picker's three entries.
        QVERIFY(kv::writeMaxHeavy(4));
        kv::SettingsView view;
        QCOMPARE(view.heavyPicker()->count(), 3);
        QCOMPARE(view.heavyPicker()->currentIndex(), -1);
        // Building the page must not write: the limit stays at 4 although the picker has no entry
        // for it.
        QCOMPARE(readAll(kv::heavyDir + "/max"), QByteArray("4\n"));
        pick(view.heavyPicker(), 2);
        QCOMPARE(readAll(kv::heavyDir + "/max"), QByteArray("2\n"));
    }

    // The limit file cannot be written (its name is taken by a folder): the picker shows the
    // limit heavy.sh still reads.
    void aFailedLimitWriteKeepsThePickerAtTheOldValue() {
        // A folder at this path makes both reading and writing the limit fail.
        QVERIFY(QDir().mkpath(kv::heavyDir + "/max"));
        kv::SettingsView view;
        // With no limit to read, the value in force is 1.
        QCOMPARE(view.heavyPicker()->currentData().toInt(), 1);
        pick(view.heavyPicker(), 3);
        // pick() has already moved the picker to 3, so finding 1 here shows that the page put it
        // back after the failed write.
        QCOMPARE(view.heavyPicker()->currentData().toInt(), 1);
        QCOMPARE(kv::readMaxHeavy(), 1);
        // Once the file can be written, a pick takes effect.
        QVERIFY(QDir(kv::heavyDir + "/max").removeRecursively());
        // The same page is used on purpose: an earlier failure must not stop later picks from
        // being written.
        pick(view.heavyPicker(), 3);
        QCOMPARE(view.heavyPicker()->currentData().toInt(), 3);
        QCOMPARE(kv::readMaxHeavy(), 3);
    }

    void installersToKeepStartAtTwoAndWriteOnlyAChange() {
        kv::SettingsView view;
        // Nothing is stored yet, so 2 is the built-in value.
        QCOMPARE(view.keepPicker()->currentData().toInt(), 2);
        pick(view.keepPicker(), 2);
        // Picking the value already in force stores nothing, so the key stays absent.
        QVERIFY(!kv::defaults::hasValue(QStringLiteral("keepInstallers")));
        pick(view.keepPicker(), 1);
        QCOMPARE(kv::defaults::intValue(QStringLiteral("keepInstallers")), 1);
    }

    void languagePickerStoresTheCodeAndAsksToReopen() {
        // The key has to be absent, so that the picker starts at auto and an unwanted write can be
        // noticed.
        kv::defaults::remove(QStringLiteral("appLang"));
        {
            kv::SettingsView view;
            QCOMPARE(view.languagePicker()->currentData().toString(), QStringLiteral("auto"));
            // A fixed count: adding or removing a language means changing this number.
            QCOMPARE(view.languagePicker()->count(), 14);
            QCOMPARE(view.languagePicker()->itemText(1), QStringLiteral("한국어"));
            pick(view.languagePicker(), QStringLiteral("auto")); // already chosen: nothing happens
            QCOMPARE(relaunches_, 0);
            QVERIFY(!kv::defaults::hasValue(QStringLiteral("appLang")));
            pick(view.languagePicker(), QStringLiteral("de"));
            QCOMPARE(kv::defaults::stringValue(QStringLiteral("appLang")), QStringLiteral("de"));
            QCOMPARE(relaunches_, 1);
            pick(view.languagePicker(), QStringLiteral("auto"));
            // Going back to auto stores the word itself instead of removing the key, and it asks
            // to reopen like any other change.
            QCOMPARE(kv::defaults::stringValue(QStringLiteral("appLang")), QStringLiteral("auto"));
            QCOMPARE(relaunches_, 2);
        }
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("xx"));
        kv::SettingsView view;
        // A stored code that the list does not know selects no entry, so the page does not claim a
        // language that was never chosen.
        QCOMPARE(view.languagePicker()->currentIndex(), -1);
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
    }

    void aRefusedLoginItemChangeLeavesTheSwitchAsItWas_data() {
        QTest::addColumn<bool>("works");
        QTest::newRow("service refuses") << false;
        QTest::newRow("service agrees") << true;
    }
    void aRefusedLoginItemChangeLeavesTheSwitchAsItWas() {
        QFETCH(bool, works);
        // The hook reads this member when it is called, so setting it after init() has installed
        // the hooks still takes effect.
        loginWorks_ = works;
        kv::SettingsView view;
        view.resize(900, 700);
        view.show();
        // A simulated mouse click goes to a position, so the switch must be laid out in a visible
        // window first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.loginSwitch()->isChecked());
        QTest::mouseClick(view.loginSwitch(), Qt::LeftButton);
        // The click is the same in both rows; the switch stays on only if the service agreed, and
        // otherwise returns to off.
        QCOMPARE(view.loginSwitch()->isChecked(), works);
        QCOMPARE(loginOn_, works);
        // No hooks at all (a window without the application): the switch stays off.
        kv::setDashHooks({});
        kv::SettingsView bare;
        QVERIFY(!bare.loginSwitch()->isChecked());
        bare.loginSwitch()->click();
        QVERIFY(!bare.loginSwitch()->isChecked());
    }

    void switchesWriteTheirSettings() {
        // The registered value applies while nothing is stored, so alerts start on. Automatic
        // killing has no such entry here and starts off.
        kv::defaults::registerDefaults({{QStringLiteral("alerts"), true}});
        kv::SettingsView view;
        QVERIFY(view.alertsSwitch()->isChecked());
        QVERIFY(!view.autoKillSwitch()->isChecked());
        view.alertsSwitch()->click();
        view.autoKillSwitch()->click();
        // The stored false must win over the registered true.
        QVERIFY(!kv::Settings::alerts());
        QVERIFY(kv::Settings::autoKill());
        // Registered defaults outlive the page, so they are removed to keep them out of the tests
        // that follow.
        kv::defaults::clearRegisteredForTest();
    }

    // The page opens with its title, as the other pages do.
    void theTitleComesFirst_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << "en"
                            << "Settings";
        QTest::newRow("ko") << "ko"
                            << "설정";
        QTest::newRow("de") << "de"
                            << "Einstellungen";
    }
    void theTitleComesFirst() {
        QFETCH(QString, language);
        QFETCH(QString, title);
        kt::useLanguage(language);
        kv::SettingsView view;
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* label = view.findChild<QLabel*>(QStringLiteral("title"));
        QVERIFY(label);
        QCOMPARE(label->text(), title);
        QCOMPARE(label->font().pixelSize(), 26);
        // The labels may have different parents, so both positions are mapped to the page before
        // comparing. Each header's top edge must lie below the title's bottom edge.
        for (auto* header : view.findChildren<QLabel*>(QStringLiteral("sectionHeader")))
            QVERIFY(header->mapTo(&view, QPoint(0, 0)).y() >
                    label->mapTo(&view, QPoint(0, label->height())).y());
    }

    void aboutShowsTheProjectVersionInEveryLanguage() {
        // Exactly three numbers after the name: "Kelvrin 1.2.3" would match, "Kelvrin 1.2" would
        // not.
        const QRegularExpression form(QStringLiteral("^Kelvrin \\d+\\.\\d+\\.\\d+$"));
        QVERIFY2(form.match(kv::SettingsView::aboutText()).hasMatch(),
                 qPrintable(kv::SettingsView::aboutText()));
        kt::useLanguage(QStringLiteral("ko"));
        kv::SettingsView view;
        // The form is checked under English; the Korean page then has to show what aboutText()
        // returns at that moment.
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("aboutText"))->text(), kv::SettingsView::aboutText());
    }

    void buildQueueForeignFileIsLeftAloneAndTheSectionStaysOff() {
        // The content differs from the program's own script, which marks the file as someone
        // else's.
        QVERIFY(kt::writeFile(kv::BuildQueue::scriptPath(), "#!/bin/sh\necho mine\n"));
        kv::BuildQueueSection section;
        QVERIFY(!section.isOn());
        section.turnOn();
        settle();
        QVERIFY(!section.isOn());
        QCOMPARE(*section.note(),
                 QStringLiteral("A different file with the same name is already there, so it was "
                                "left alone: ~/.local/bin/heavy.sh"));
        // Compared byte for byte: turning on must not replace, extend or reformat the user's file.
        QCOMPARE(readAll(kv::BuildQueue::scriptPath()), QByteArray("#!/bin/sh\necho mine\n"));
        QVERIFY(shownChild<QLabel>(&section, QStringLiteral("note")));
    }

    // One pass through the section's life: turn on, copy, update, turn off. Each stage starts from
    // the files and buttons the previous one left, so the order matters.
    void buildQueueOnUpdateOffAndCopy() {
        kv::BuildQueueSection section;
        section.show();
        settle();
        QVERIFY(shownChild<QPushButton>(&section, QStringLiteral("turnOnButton")));
        shownChild<QPushButton>(&section, QStringLiteral("turnOnButton"))->click();
        settle();
        QVERIFY(section.isOn());
        QVERIFY(!section.note());
        QCOMPARE(shownChild<QLabel>(&section, QStringLiteral("onLabel"))->text(),
                 QStringLiteral("On: ~/.local/bin/heavy.sh"));
        // The script was installed a moment ago and equals the copy the program carries, so there
        // is nothing to update.
        QVERIFY(!shownChild<QPushButton>(&section, QStringLiteral("updateButton")));

        // Searched again on each call, because a click can redraw the row. The copy buttons share
        // one object name and their text changes to "Copied", so the tool property is what tells
        // them apart.
        auto copyButton = [&](const QString& tool) -> QPushButton* {
            for (auto* b : section.findChildren<QPushButton*>(QStringLiteral("copyButton")))
                if (b->isVisibleTo(&section) && b->property("tool").toString() == tool) return b;
            return nullptr;
        };
        QCOMPARE(copyButton("Cursor")->text(), QStringLiteral("Copy for Cursor (.cursorrules)"));
        copyButton("Cursor")->click();
        settle();
        QCOMPARE(copyButton("Cursor")->text(), QStringLiteral("Copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), kv::BuildQueue::rulesText());
        copyButton("Codex")->click();
        settle();
        QCOMPARE(copyButton("Codex")->text(), QStringLiteral("Copied"));
        // Only the tool copied last is marked, so the first button must have its normal text back.
        QVERIFY(copyButton("Cursor")->text() != QStringLiteral("Copied"));
        // Both tools get the same rules, so the clipboard cannot show which button was pressed;
        // the button texts above do that.
        QCOMPARE(QGuiApplication::clipboard()->text(), kv::BuildQueue::rulesText());

        // The program now carries a newer copy: Update shows the next time the row is drawn.
        const QString newer = home->file("newer-heavy.sh");
        QVERIFY(kt::writeFile(newer, readAll(QStringLiteral(":/heavy.sh")) + "# newer\n"));
        kv::BuildQueue::setResourcePathForTest(newer);
        // Changing the resource path does not tell the section anything. Hiding and showing it
        // makes it compare the two scripts again.
        section.hide();
        section.show();
        settle();
        QVERIFY(shownChild<QPushButton>(&section, QStringLiteral("updateButton")));
        // This is the section's own action rather than a repaint: afterwards the installed script
        // has to equal the newer copy.
        section.update();
        settle();
        QCOMPARE(readAll(kv::BuildQueue::scriptPath()), readAll(newer));
        QVERIFY(!shownChild<QPushButton>(&section, QStringLiteral("updateButton")));
        kv::BuildQueue::setResourcePathForTest(QString());

        // Deleted by hand, then turned off: that is fine, and the section offers Turn on again.
        QVERIFY(QFile::remove(kv::BuildQueue::scriptPath()));
        shownChild<QPushButton>(&section, QStringLiteral("turnOffButton"))->click();
        settle();
        QVERIFY(!section.isOn());
        // The file to remove was already gone, and that must not be reported as a problem.
        QVERIFY(!section.note());
        QVERIFY(shownChild<QPushButton>(&section, QStringLiteral("turnOnButton")));
    }

    // Each row gives one picture; the two queue rows have the script installed and show that
    // section instead of the top of the page.
    void pictures_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("queueOn");
        QTest::newRow("en") << QStringLiteral("en") << false;
        QTest::newRow("ko") << QStringLiteral("ko") << false;
        QTest::newRow("en-queue") << QStringLiteral("en") << true;
        QTest::newRow("ko-queue") << QStringLiteral("ko") << true;
        // Languages whose words run long or use other scripts.
        for (const char* language : {"de", "ja", "ru", "vi"})
            QTest::newRow(language) << QString::fromLatin1(language) << false;
    }
    void pictures() {
        QFETCH(QString, language);
        QFETCH(bool, queueOn);
        kt::useLanguage(language);
        // Set before the window is built, because the switches take their state when the page is
        // created.
        loginOn_ = true;
        kv::Settings::setAlerts(true);
        // Installed directly, without a section, so the page already finds the queue on when it
        // opens.
        if (queueOn) QCOMPARE(kv::BuildQueue::install(), kv::BuildQueue::Result::ok);
        kv::DashStore store;
        store.setSelection(kv::DashTab::settings);
        kv::DashboardView window(&store, [](int) {});
        // The tab was chosen in the store before the window existed, and the window has to open on
        // it.
        QVERIFY(qobject_cast<kv::SettingsView*>(window.currentPage()));
        // The Korean queue row gives "settings-ko-queue", the plain one "settings-ko", so no two
        // rows share a picture name.
        const QString name = QStringLiteral("settings-%1%2").arg(language, queueOn ? "-queue" : "");
        kt::shootWindow(window, name, [&] {
            if (!queueOn) return;
            // The build-queue section in view.
            auto* section = window.currentPage()->findChild<kv::BuildQueueSection*>();
            auto* scroll = window.currentPage()->findChild<QScrollArea*>();
            scroll->ensureWidgetVisible(section, 0, 0);
            // Places the section's top 20 pixels below the top of the view. The scroll bar limits
            // the value to its own range, so a section near the end simply sits lower.
            scroll->verticalScrollBar()->setValue(section->y() - 20);
        });
        // The language is shared by the whole test program, so it is set back to English.
        kt::useLanguage(QStringLiteral("en"));
    }
};

KELVRIN_TEST(SettingsPageTest)
#include "tst_settingspage.moc"
