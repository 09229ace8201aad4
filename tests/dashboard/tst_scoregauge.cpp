/*
 * Checks a score gauge from three sides: the words and colours of its bands, the pixels of its
 * painted ring, and its movement from one score to the next. A gauge that is not on screen takes a
 * new score at once, so most tests read the result straight after setScore; only the last one
 * shows the widget and waits. The language is shared state kept in the user defaults, so the band
 * test sets it before each label it reads and ends on English.
 */
#include "dashboard/scoregauge.h"
#include "dashboard/style.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QImage>
#include <QtMath>
#include <QtTest>
#include <cmath>

class ScoreGaugeTest : public QObject {
    Q_OBJECT
    kt::TempHome home_;

    // The gauge's labels follow this stored value on the next call, with no restart or new widget.
    static void useLanguage(const QString& code) { kv::defaults::setString(QStringLiteral("appLang"), code); }

    // The ring's colour at a score position (0...100 along the ring), on its centre line.
    static QColor ringAt(const QImage& image, const QRectF& dial, qreal scorePosition) {
        // The ring covers 270 degrees and starts at 135. As y grows downwards in an image,
        // position 0 is at the lower left, 50 gives 270 degrees at the top, and 100 gives 405
        // degrees at the lower right.
        const qreal a = qDegreesToRadians(scorePosition / 100.0 * 270.0 + 135.0);
        const QPointF c = dial.center();
        const qreal r = dial.width() / 2;
        return image.pixelColor(QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a)).toPoint());
    }

private slots:
    // Rows stand on both sides of each boundary. The words change at 20, 40, 55, 70 and 90 but the
    // colour only at 40 and 70, so 19 and 20 differ in label and share red. Scores of -5 and 120
    // take the nearest band.
    void bandsAtTheBoundaries_data() {
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ko");
        QTest::addColumn<QColor>("color");
        const QColor red = kv::ui::red(), orange = kv::ui::orange(), green = kv::ui::green();
        QTest::newRow("-5") << -5 << "Very sluggish"
                            << "매우 답답" << red;
        QTest::newRow("0") << 0 << "Very sluggish"
                           << "매우 답답" << red;
        QTest::newRow("19") << 19 << "Very sluggish"
                            << "매우 답답" << red;
        QTest::newRow("20") << 20 << "Sluggish"
                            << "답답" << red;
        QTest::newRow("39") << 39 << "Sluggish"
                            << "답답" << red;
        QTest::newRow("40") << 40 << "A bit sluggish"
                            << "다소 답답" << orange;
        QTest::newRow("54") << 54 << "A bit sluggish"
                            << "다소 답답" << orange;
        QTest::newRow("55") << 55 << "Fair"
                            << "보통" << orange;
        QTest::newRow("69") << 69 << "Fair"
                            << "보통" << orange;
        QTest::newRow("70") << 70 << "Comfortable"
                            << "쾌적" << green;
        QTest::newRow("89") << 89 << "Comfortable"
                            << "쾌적" << green;
        QTest::newRow("90") << 90 << "Very comfortable"
                            << "매우 쾌적" << green;
        QTest::newRow("100") << 100 << "Very comfortable"
                             << "매우 쾌적" << green;
        QTest::newRow("120") << 120 << "Very comfortable"
                             << "매우 쾌적" << green;
    }
    void bandsAtTheBoundaries() {
        QFETCH(int, score);
        QFETCH(QString, en);
        QFETCH(QString, ko);
        QFETCH(QColor, color);
        useLanguage("en");
        QCOMPARE(kv::ScoreGauge::bandLabel(score), en);
        useLanguage("ko");
        QCOMPARE(kv::ScoreGauge::bandLabel(score), ko);
        QCOMPARE(kv::ScoreGauge::color(score), color);
        useLanguage("en");
    }

    // Only the drawn fraction is held between 0 and 1; score() still returns the number that was
    // set, 120 here.
    void outOfRangeDrawsClamped() {
        kv::ScoreGauge gauge;
        gauge.setScore(120);
        QCOMPARE(gauge.shownFraction(), 1.0);
        QCOMPARE(gauge.score(), 120);
        gauge.setScore(-5);
        QCOMPARE(gauge.shownFraction(), 0.0);
        QCOMPARE(gauge.shownColor(), kv::ui::red());
    }

    void arcFollowsTheScore() {
        // Painted: at 30 the arc is solid red up to 30 and only the faint bands lie beyond it.
        kv::ScoreGauge gauge;
        // The dial rectangle below is built from the gauge's constants, so the widget must have
        // its own preferred size for the samples to hit the ring.
        gauge.resize(gauge.sizeHint());
        gauge.setScore(30);
        QImage image(gauge.size(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels. White is also the ground the faint colours are
        // measured against.
        image.fill(Qt::white);
        gauge.render(&image);
        const QRectF dial(kv::ScoreGauge::outset, kv::ScoreGauge::outset, kv::ScoreGauge::dial,
                          kv::ScoreGauge::dial);
        // Position 15 is the middle of the filled part, well away from its end at 30.
        const QColor solid = ringAt(image, dial, 15);
        QVERIFY2(solid.red() > 200 && solid.green() < 120, qPrintable(solid.name()));
        // Position 55 is past the arc and inside the orange band, so a pale tint is expected: all
        // three channels are high.
        const QColor faintOrange = ringAt(image, dial, 55);
        QVERIFY2(faintOrange.red() > 230 && faintOrange.green() > 200 && faintOrange.blue() > 170,
                 qPrintable(faintOrange.name()));
        gauge.setScore(100);
        // Cleared again so that nothing from the first picture remains under the second.
        image.fill(Qt::white);
        gauge.render(&image);
        // At 100 the whole arc takes the colour of the top band, and 95 lies just inside its end.
        const QColor end = ringAt(image, dial, 95);
        QVERIFY2(end.green() > 150 && end.red() < 140, qPrintable(end.name()));
    }

    void changesAnimate() {
        kv::ScoreGauge gauge;
        // Set before the window is shown, so 30 is the settled starting point and only the step to
        // 80 moves.
        gauge.setScore(30);
        gauge.resize(gauge.sizeHint());
        gauge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gauge));
        gauge.setScore(80);
        QVERIFY(gauge.animating());
        QVERIFY(gauge.shownFraction() < 0.8);
        QTest::qWait(250);
        const qreal midway = gauge.shownFraction();
        // The bounds are just the two end values, so the check does not depend on the exact speed
        // or curve of the movement.
        QVERIFY2(midway > 0.3 && midway < 0.8, qPrintable(QString::number(midway)));
        // The colour moves along with the arc: partway it is neither the red of 30 nor the green
        // of 80.
        QVERIFY(gauge.shownColor() != kv::ui::red() && gauge.shownColor() != kv::ui::green());
        QTRY_VERIFY_WITH_TIMEOUT(!gauge.animating(), 2000);
        // The movement must end on the target itself, not on the last step before it.
        QCOMPARE(gauge.shownFraction(), 0.8);
        QCOMPARE(gauge.shownColor(), kv::ui::green());
    }
};

KELVRIN_TEST(ScoreGaugeTest)
#include "tst_scoregauge.moc"
