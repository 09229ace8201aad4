// The plan confirmation sheet: its texts and buttons with and without work, the answer given exactly
// once, outside names shown as they are, and pictures in both languages and four translated ones.
#include "testmain.h"
#include "testutil.h"

#include "core/text/text.h"
#include "dashboard/plansheet.h"
#include "platform/userdefaults.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

// Writes the setting directly, so it has to run before a sheet or a translated plan is built;
// init() calls it once the temporary home is in place.
void useLanguage(const QString& code) {
    kv::defaults::setString(QStringLiteral("appLang"), code);
}

// Records every answer in order, so a test can tell no answer, one answer and a repeated one
// apart. The plans hold a pointer to this object through their callback: it must outlive the sheet
// and must not be moved, which is why each test declares it before Shown.
struct Answers {
    QList<bool> given;
    // With the defaults a plan has no gain text and is not permanent. Only the callback touches
    // the recorder, so one Answers can serve several plans in turn.
    kv::PendingPlan plan(const QList<kv::PendingPlanItem>& items, const QString& gain = {},
                         bool permanent = false) {
        kv::PendingPlan p;
        p.items = items;
        p.gain = gain;
        p.permanent = permanent;
        p.decide = [this](bool yes) { given.append(yes); };
        return p;
    }
};

// With the default null name findChildren() matches labels of any name. Empty labels are dropped,
// so a comparison sees just the texts a user could read.
QStringList labelTexts(QWidget* w, const QString& name = {}) {
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>(name))
        if (!l->text().isEmpty()) texts.append(l->text());
    return texts;
}

// Each item is a title, its lines of work and its skipped lines. This plan has three lines of work
// and one skipped; withWork() expects them in this order, the skipped one with a prefix added by
// the sheet.
kv::PendingPlan memoryPlan(Answers& a) {
    return a.plan({{"Shut down and tidy iOS simulators",
                    {"Shut down 2 running simulators", "Delete 3 unavailable simulators"},
                    {}},
                   {"End build and test tools idle for over 2 hours",
                    {"xcodebuild (process 4211, running 3h 5m, 1.2GB)"},
                    {"xctest (process 4300): used 4 minutes ago"}}},
                  "Memory about 1.2GB · Disk about 350MB");
}

// The Korean counterpart of memoryPlan(), with the same two items and the same split into work and
// skipped lines. Its texts are written out here and do not pass through the translation tables.
kv::PendingPlan koreanPlan(Answers& a) {
    return a.plan(
        {{"iOS 시뮬레이터 끄기·정리", {"켜진 시뮬레이터 2개 끄기", "쓸 수 없는 시뮬레이터 3개 삭제"}, {}},
         {"2시간 넘게 쉬는 빌드·시험 도구 끝내기",
          {"xcodebuild (번호 4211, 3시간 5분 됨, 1.2GB)"},
          {"xctest (번호 4300): 4분 전에 씀"}}},
        "메모리 약 1.2GB · 디스크 약 350MB");
}

// The plan the planner writes in a translated UI: its own texts through the tables.
kv::PendingPlan translatedPlan(Answers& a) {
    using kv::localizedFormat;
    using kv::translate;
    // The duration is formatted first and then goes into the longer line as a single argument, so
    // 3 and 5 read "3h 5m" in the English pattern. Both steps use the language current at the
    // call, so useLanguage() must come before this function.
    const QString running = localizedFormat(QStringLiteral("%@h %@m"), 3, 5);
    return a.plan({{translate(QStringLiteral("Shut down and tidy iOS simulators")),
                    {translate(QStringLiteral("Shut down: ")) + QStringLiteral("iPhone 15 Pro"),
                     localizedFormat(QStringLiteral("Delete %@ unavailable simulators (about %@)"), 3,
                                     QStringLiteral("2.1GB"))},
                    {translate(QStringLiteral(
                        "A test or build is running, so booted simulators stay on (press again when it "
                        "finishes)"))}},
                   {translate(QStringLiteral("End build and test tools idle for over 2 hours")),
                    {localizedFormat(QStringLiteral("%@ (process %@, running %@, %@)"),
                                     QStringLiteral("xcodebuild"), 4211, running, QStringLiteral("1.2GB"))},
                    {}}},
                  translate(QStringLiteral("Memory about ")) + QStringLiteral("1.2GB · ") +
                      translate(QStringLiteral("Disk about ")) + QStringLiteral("350MB"));
}

} // namespace

// Each test builds a plan through Answers, shows it with Shown, drives the sheet by key, click or
// close, and compares the recorded answers. Tests of looks read the labels by object name: title,
// sub, gain, warning and planLine. The sheet has to stay usable after it closes, since some checks
// touch it again afterwards.
class PlanSheetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;

    // The sheet over a window, as the dashboard shows it.
    struct Shown {
        // The sheet is a child of this window, which deletes it when Shown goes out of scope; the
        // raw pointer is good until then. The window's 800 pixels also set the limit for the
        // sheet's height.
        QWidget window;
        kv::PlanSheet* sheet;
        explicit Shown(const kv::PendingPlan& plan) {
            window.resize(1120, 800);
            window.show();
            sheet = new kv::PlanSheet(plan, &window);
            // open() returns at once, unlike exec(), so the test keeps control and can send keys
            // and clicks to the sheet.
            sheet->open();
        }
    };

private slots:
    void init() {
        home = std::make_unique<kt::TempHome>();
        useLanguage("en");
    }
    void cleanup() { home.reset(); }

    void withWork() {
        Answers a;
        Shown s(memoryPlan(a));
        QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
        QCOMPARE(s.sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(s.sheet->width(), kv::PlanSheet::sheetWidth);
        QCOMPARE(s.sheet->findChild<QLabel*>("title")->text(), QStringLiteral("Go ahead with this cleanup?"));
        QCOMPARE(s.sheet->findChild<QLabel*>("gain")->text(),
                 QStringLiteral("Memory about 1.2GB · Disk about 350MB"));
        // findChild() gives null when no such label exists, so this checks that the warning was
        // never created, not merely hidden.
        QVERIFY(!s.sheet->findChild<QLabel*>("warning"));
        // Within an item the work comes first and the skipped lines after it, marked with "Skipped
        // · ". The full list is compared, so an extra, lost or reordered line fails.
        QCOMPARE(labelTexts(s.sheet, "planLine"),
                 QStringList({"Shut down 2 running simulators", "Delete 3 unavailable simulators",
                              "xcodebuild (process 4211, running 3h 5m, 1.2GB)",
                              "Skipped · xctest (process 4300): used 4 minutes ago"}));
        QCOMPARE(s.sheet->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(s.sheet->goButton()->text(), QStringLiteral("Clean up"));

        // Return agrees, once; nothing afterwards answers again.
        QTest::keyClick(s.sheet, Qt::Key_Return);
        QCOMPARE(a.given, QList<bool>{true});
        QVERIFY(!s.sheet->isVisible());
        // The hidden sheet still exists, so its button and reject() can be called again; neither
        // may add a second entry.
        s.sheet->goButton()->click();
        s.sheet->reject();
        QCOMPARE(a.given, QList<bool>{true});
    }

    // Escape, closing the window and the Cancel button each count as a refusal. Every sheet lives
    // in its own block, so it is destroyed before the next opens, and the total of three also
    // shows that destroying an answered sheet adds nothing.
    void escapeAndTheCloseButtonRefuse() {
        Answers a;
        {
            Shown s(memoryPlan(a));
            QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
            QTest::keyClick(s.sheet, Qt::Key_Escape);
        }
        {
            Shown s(memoryPlan(a));
            QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
            s.sheet->close();
        }
        {
            Shown s(memoryPlan(a));
            QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
            QTest::mouseClick(s.sheet->cancelButton(), Qt::LeftButton);
        }
        QCOMPARE(a.given, (QList<bool>{false, false, false}));
        // A sheet that goes away unanswered (the window's content is dropped) answers nothing.
        { Shown s(memoryPlan(a)); }
        QCOMPARE(a.given.size(), 3);
    }

    // The work list is empty, so the sheet has no go button at all and the remaining button reads
    // OK. The plan does carry a gain text, to show that it is left out when there is nothing to
    // do. Return then answers false.
    void onlySkippedLinesOfferOnlyOk() {
        Answers a;
        Shown s(a.plan({{"End build and test tools idle for over 2 hours",
                         {},
                         {"xcodebuild (process 4211): used 3 minutes ago"}}},
                       "Memory about 1.0GB"));
        QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
        QCOMPARE(s.sheet->findChild<QLabel*>("title")->text(),
                 QStringLiteral("Nothing to clean up right now"));
        QVERIFY(s.sheet->findChild<QLabel*>("sub")->text().startsWith("Anything in use is left alone."));
        QVERIFY(!s.sheet->findChild<QLabel*>("gain")); // no gain row without work
        QVERIFY(!s.sheet->goButton());
        QCOMPARE(s.sheet->findChildren<QPushButton*>().size(), 1);
        QCOMPARE(s.sheet->cancelButton()->text(), QStringLiteral("OK"));
        QTest::keyClick(s.sheet, Qt::Key_Return);
        QCOMPARE(a.given, QList<bool>{false});
    }

    void theTrashIsPermanent() {
        Answers a;
        Shown s(a.plan({{"Empty the Trash", {"Permanently delete 12 items in the Trash (1.4GB)"}, {}}},
                       "Disk about 1.4GB", true));
        QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
        QCOMPARE(s.sheet->findChild<QLabel*>("warning")->text(),
                 QStringLiteral("Emptying the Trash cannot be undone."));
        QCOMPARE(s.sheet->goButton()->text(), QStringLiteral("Delete permanently"));
        // The colour is checked as well as the words, since the warning has to stand out from the
        // other lines.
        QVERIFY(at_red(s.sheet->findChild<QLabel*>("warning")));
        QTest::mouseClick(s.sheet->goButton(), Qt::LeftButton);
        QCOMPARE(a.given, QList<bool>{true});
    }

    // Emptying the Trash deletes for good: Return and Enter refuse it wherever the focus is, and
    // the sub-line does not promise that things go to the Trash.
    void returnNeverAgreesToThePermanentPlan_data() {
        // The key travels as an int and is turned back into Qt::Key at the keyClick() call.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("focusOnGo");
        QTest::newRow("return") << int(Qt::Key_Return) << false;
        QTest::newRow("enter") << int(Qt::Key_Enter) << false;
        QTest::newRow("return, focus on delete") << int(Qt::Key_Return) << true;
        QTest::newRow("enter, focus on delete") << int(Qt::Key_Enter) << true;
    }
    void returnNeverAgreesToThePermanentPlan() {
        QFETCH(int, key);
        QFETCH(bool, focusOnGo);
        Answers a;
        Shown s(a.plan({{"Empty the Trash", {"Permanently delete 12 items in the Trash (1.4GB)"}, {}}},
                       "Disk about 1.4GB", true));
        QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
        const QString sub = s.sheet->findChild<QLabel*>("sub")->text();
        QVERIFY2(!sub.contains("goes to the Trash"), qPrintable(sub));
        QVERIFY(sub.contains("for good"));
        // A focused push button in a dialog normally takes Return as its own click, so the delete
        // button is the hardest case. The key is sent straight to it, and the answer must still be
        // false.
        QWidget* target = s.sheet;
        if (focusOnGo) {
            s.sheet->goButton()->setFocus();
            target = s.sheet->goButton();
        }
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(a.given, QList<bool>{false});
    }

    // The sheet opens on the button Return answers with: agreeing for a plan that moves things to
    // the Trash, refusing for the one that deletes; never on the scrolling cards.
    void opensOnTheButtonReturnAnswersWith_data() {
        QTest::addColumn<bool>("permanent");
        QTest::newRow("to the Trash") << false;
        QTest::newRow("deletes for good") << true;
    }
    void opensOnTheButtonReturnAnswersWith() {
        QFETCH(bool, permanent);
        Answers a;
        // Both rows use the same texts and differ in the flag alone, so nothing but permanent can
        // decide where the focus goes.
        Shown s(a.plan({{"Empty the Trash", {"Permanently delete 12 items in the Trash (1.4GB)"}, {}}},
                       "Disk about 1.4GB", permanent));
        QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
        QPushButton* expected = permanent ? s.sheet->cancelButton() : s.sheet->goButton();
        // Focus arrives only once the window system has activated the sheet, so the comparison is
        // retried. The cast gives both sides the same type, which the macro needs.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(expected));
    }

    // An empty gain text drops the row, while the go button stays because there is work to do.
    // This is the other half of onlySkippedLinesOfferOnlyOk(), where the work is missing and the
    // gain is given.
    void noGainNoRow() {
        Answers a;
        Shown s(a.plan({{"Shut down and tidy iOS simulators", {"Shut down 1 running simulator"}, {}}}));
        QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
        QVERIFY(!s.sheet->findChild<QLabel*>("gain"));
        QVERIFY(s.sheet->goButton());
    }

    // A QLabel left on automatic format would read the tags in such a name as markup. text()
    // returns the same string in both cases, so the check of the format is the one that proves the
    // tags are shown literally.
    void namesFromOutsideAreShownAsTheyAre() {
        Answers a;
        Shown s(
            a.plan({{"Storage — default items to the Trash", {"<b>Evil</b> & <i>co</i>.dmg 1.2GB"}, {}}}));
        for (QLabel* l : s.sheet->findChildren<QLabel*>())
            if (!l->text().isEmpty()) QCOMPARE(l->textFormat(), Qt::PlainText);
        QVERIFY(labelTexts(s.sheet, "planLine").contains("<b>Evil</b> & <i>co</i>.dmg 1.2GB"));
    }

    // A long plan makes the sheet as tall as its window allows; beyond that everything above the
    // buttons scrolls as one, and the buttons stay in view.
    void aLongPlanScrollsAsAWholeAndTheButtonsStayInView() {
        Answers a;
        QStringList lines;
        // Sixty lines of 350MB make 21000MB, or about 20.5GB, which matches the gain text and is
        // far more than the window can show.
        for (int i = 0; i < 60; ++i)
            lines.append(QStringLiteral("node_modules of project %1 not opened for 200 days (350MB)").arg(i));
        Shown s(a.plan({{"Storage — default items to the Trash", lines, {}}}, "Disk about 20.5GB"));
        QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
        QCOMPARE(s.sheet->height(), s.window.height() - 2 * kv::PlanSheet::windowMargin);
        QScrollArea* scroll = s.sheet->scrollArea();
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The title and the gain must lie inside the scrolled content and the go button outside
        // it; otherwise a long plan could carry the buttons out of reach.
        QVERIFY(scroll->widget()->isAncestorOf(s.sheet->findChild<QLabel*>("title")));
        QVERIFY(scroll->widget()->isAncestorOf(s.sheet->findChild<QLabel*>("gain")));
        // The button may sit inside nested widgets, so its corner is mapped to the sheet before
        // the two rectangles are compared.
        const QRect go(s.sheet->goButton()->mapTo(s.sheet, QPoint(0, 0)), s.sheet->goButton()->size());
        QVERIFY(s.sheet->rect().contains(go));
        QVERIFY(!scroll->widget()->isAncestorOf(s.sheet->goButton()));

        // A lower window: the sheet follows it.
        s.window.resize(1120, 600);
        QCoreApplication::processEvents();
        QCOMPARE(s.sheet->height(), 600 - 2 * kv::PlanSheet::windowMargin);
    }

    // The usual plan, in every language, shows whole in a window of the usual size: no card is
    // cut and nothing needs scrolling.
    void theUsualPlanShowsWholeInEveryLanguage_data() {
        QTest::addColumn<QString>("lang");
        // The rows come from the program's own language list, so a newly supported language is
        // tested without a change here.
        for (const auto& language : kv::supportedLanguages())
            QTest::newRow(qPrintable(language.first)) << language.first;
    }
    void theUsualPlanShowsWholeInEveryLanguage() {
        QFETCH(QString, lang);
        useLanguage(lang);
        Answers a;
        // Korean and English have plans written out by hand; any other code, such as "de", gets
        // the one made from the translation tables.
        Shown s(lang == "ko" ? koreanPlan(a) : lang == "en" ? memoryPlan(a) : translatedPlan(a));
        QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
        // A maximum of zero means nothing scrolls. The next check wants the sheet strictly below
        // its height limit, so it stands at its natural height and does not merely happen to fill
        // the window.
        QCOMPARE(s.sheet->scrollArea()->verticalScrollBar()->maximum(), 0);
        QVERIFY(s.sheet->height() < s.window.height() - 2 * kv::PlanSheet::windowMargin);
        const QWidget* viewport = s.sheet->scrollArea()->viewport();
        for (QWidget* card : s.sheet->findChildren<QWidget*>("planCard")) {
            // Cards are mapped to viewport coordinates, where anything outside the viewport's
            // rectangle would be cut off on screen.
            const QRect shown(card->mapTo(viewport, QPoint(0, 0)), card->size());
            QVERIFY2(viewport->rect().contains(shown), qPrintable(lang));
        }
    }

    // Nine rows: five in English or Korean that cover the four kinds of plan, and four translated
    // ones that all use the memory plan. The kind must be one that pictures() knows, since
    // otherwise the plan stays empty.
    void pictures_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("kind");
        QTest::newRow("en") << "en"
                            << "memory";
        QTest::newRow("ko") << "ko"
                            << "memory";
        QTest::newRow("ko trash") << "ko"
                                  << "trash";
        QTest::newRow("en nothing") << "en"
                                    << "skips";
        QTest::newRow("en long") << "en"
                                 << "long";
        for (const char* lang : {"de", "ja", "ru", "vi"})
            QTest::newRow(lang) << lang << "memory";
    }
    void pictures() {
        QFETCH(QString, lang);
        QFETCH(QString, kind);
        useLanguage(lang);
        Answers a;
        kv::PendingPlan plan;
        if (kind == "memory")
            plan = lang == "ko" ? koreanPlan(a) : lang == "en" ? memoryPlan(a) : translatedPlan(a);
        if (kind == "trash")
            plan = a.plan({{"휴지통 비우기", {"휴지통 항목 12개 영구 삭제 (1.4GB)"}, {}}}, "디스크 약 1.4GB",
                          true);
        // Thirty lines of 350MB make 10500MB, about 10.3GB as the gain text says; enough lines to
        // picture the long form of the sheet.
        if (kind == "long") {
            QStringList lines;
            for (int i = 0; i < 30; ++i)
                lines << QStringLiteral("node_modules of project %1 not opened for 200 days (350MB)").arg(i);
            plan = a.plan({{"Storage — default items to the Trash", lines, {}}}, "Disk about 10.3GB");
        }
        if (kind == "skips")
            plan = a.plan({{"End build and test tools idle for over 2 hours",
                            {},
                            {"xcodebuild (process 4211): used 3 minutes ago"}}});
        Shown s(plan);
        QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
        // Language and kind make up the name, as in plan-sheet-ko-trash.png, so each row writes
        // its own picture.
        QVERIFY(s.sheet->grab().toImage().save(kt::screenshotDir() + "/plan-sheet-" + lang + "-" + kind +
                                               ".png"));
        // Every text fits its line at the sheet's width: labels that do not wrap are wide enough.
        for (QLabel* l : s.sheet->findChildren<QLabel*>())
            if (!l->wordWrap() && !l->text().isEmpty())
                QVERIFY2(l->sizeHint().width() <= l->width() + 1, qPrintable(l->text()));
    }

private:
    // Tests for a strong red by range rather than by exact value, so a shade such as 220, 60, 50
    // passes and plain black or white fails. Blue is not looked at.
    static bool at_red(QLabel* label) {
        const QColor c = label->palette().color(QPalette::WindowText);
        return c.red() > 200 && c.green() < 100;
    }
};

// As the test class is declared in this source file, its moc output is included right below.
KELVRIN_TEST(PlanSheetTest)
#include "tst_plansheet.moc"
