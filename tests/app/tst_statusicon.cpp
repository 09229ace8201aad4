// The status item's gauge: needle and arcs per level, the badge that carries the title, the tooltip.
#include "apptestutil.h"
#include "testmain.h"

#include "app/appdelegate.h"
#include "app/statusicon.h"
#include "app/statusitem.h"

#include <QPainter>
#include <QSystemTrayIcon>
#include <QtTest>
#include <cmath>
#include <numbers>

namespace {

// Image pixels per gauge unit. The images that pixelAt() samples must be drawn with this same
// scale, or the samples land on other parts of the gauge.
constexpr qreal scale = 10;

// The pixel at a point given in the gauge's own coordinates (y up from the bottom edge).
QColor pixelAt(const QImage& image, double x, double y) {
    // Image rows count from the top, so y is flipped. With a gauge of 22 units the point (11,
    // 10.2) is read at about pixel (110, 118).
    return image.pixelColor(static_cast<int>(x * scale), static_cast<int>((kv::gaugeSize - y) * scale));
}

// A point around the gauge's pivot at (11, 10.2), with degrees counted counterclockwise from the
// right. onCircle(3.8, 90) is straight above the pivot at (11, 14), and 180 degrees points left.
QPointF onCircle(double radius, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {11 + radius * std::cos(a), 10.2 + radius * std::sin(a)};
}

} // namespace

// Checks the gauge in two ways: the functions that give angle, strength and badge text are
// compared with fixed values, and the drawn images are sampled at points worked out from the same
// geometry. Further tests follow a level through AppDelegate and StatusItem to the tray icon.
class StatusIconTest : public QObject {
    Q_OBJECT

private slots:
    void init() { at::useLanguage("en"); }

    // The needle moves 72 degrees per level, from 162 over 90 to 18. A level outside 0 to 2 leaves
    // it at the nearest end, but then no arc is at full strength.
    void needleAndArcs_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("fullArc"); // -1: none at full strength
        QTest::newRow("green") << 0 << 162.0 << 0;
        QTest::newRow("yellow") << 1 << 90.0 << 1;
        QTest::newRow("red") << 2 << 18.0 << 2;
        QTest::newRow("below range") << -1 << 162.0 << -1;
        QTest::newRow("above range") << 3 << 18.0 << -1;
    }
    void needleAndArcs() {
        QFETCH(int, level);
        QFETCH(double, angle);
        QFETCH(int, fullArc);
        QCOMPARE(kv::gaugeNeedleAngle(level), angle);
        // With fullArc at -1 no index matches, so all three arcs are expected at 0.28.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(kv::gaugeArcAlpha(i, level), i == fullArc ? 1.0 : 0.28);

        // The drawing agrees: the needle's tip is white, and the arc of the level is bright
        // while the other arcs are faint over the dark tile.
        const QImage image = kv::gaugeImage(level, QString(), scale);
        // The sample lies 3.8 units from the pivot. For level 0 that is about (7.39, 11.37), read
        // at pixel (73, 106).
        const QPointF tip = onCircle(3.8, angle);
        const QColor needle = pixelAt(image, tip.x(), tip.y());
        QVERIFY2(needle.red() > 230 && needle.green() > 230 && needle.blue() > 230,
                 qPrintable(needle.name()));
        // Angles near the middle of each arc in index order: left, top, right.
        const double middles[3] = {178, 90, 2};
        for (int i = 0; i < 3; ++i) {
            // Off the needle: a point of the arc a little away from its middle.
            const QPointF p = onCircle(5.6, middles[i] + (i == 1 ? 20 : 12));
            // With the offsets the arcs are sampled at 190, 110 and 14 degrees, on a radius of
            // 5.6, farther out than the point where the needle was sampled.
            const QColor c = pixelAt(image, p.x(), p.y());
            const QColor want = kv::gaugeArcColor(i);
            // The arcs differ in hue, so the strongest channel serves as one measure of brightness
            // for all of them.
            const int bright = std::max({c.red(), c.green(), c.blue()});
            const int wantBright = std::max({want.red(), want.green(), want.blue()});
            // The two limits lie well apart, so blending at the edges cannot blur the result. For
            // an arc colour whose strongest channel is 255, the full arc must exceed 225 and a
            // faint one must stay below 153.
            if (i == fullArc)
                QVERIFY2(bright > wantBright - 30, qPrintable(QString("arc %1 %2").arg(i).arg(c.name())));
            else
                QVERIFY2(bright < wantBright * 0.6, qPrintable(QString("arc %1 %2").arg(i).arg(c.name())));
        }
    }

    // The icon gauges memory alone: a disk that is nearly full leaves it at the memory level.
    void theIconGaugesMemoryOnly_data() {
        // The kernel column holds the memory pressure as the snapshot carries it: 1, 2 and 4 stand
        // for the levels 0, 1 and 2.
        QTest::addColumn<qint64>("kernel");
        QTest::addColumn<double>("diskGB");
        QTest::addColumn<int>("level");
        QTest::newRow("green memory, red disk") << qint64(1) << 2.0 << 0;
        QTest::newRow("yellow memory, red disk") << qint64(2) << 2.0 << 1;
        QTest::newRow("green memory, yellow disk") << qint64(1) << 12.0 << 0;
        QTest::newRow("red memory, plenty of disk") << qint64(4) << 200.0 << 2;
    }
    void theIconGaugesMemoryOnly() {
        QFETCH(qint64, kernel);
        QFETCH(double, diskGB);
        QFETCH(int, level);
        kt::TempHome home;
        // The hooks keep their defaults here because the test needs a tray icon to look at.
        kv::AppDelegate::Hooks hooks;
        kv::AppDelegate d(false, hooks);
        kv::Snapshot s = at::calmSnapshot();
        s.kernel = kernel;
        // Both disk fields get the same value, so the level cannot stay low merely because one of
        // them still holds the calm machine's figure.
        s.disk = s.diskNow = diskGB * kv::bytesPerGB;
        d.setSnap(s);
        d.updateStatusItem();
        QCOMPARE(d.statusItem()->gaugeLevel(), level);
        // What the tray is handed is the drawing of that level.
        QVERIFY(d.statusItem()->tray());
        const QImage shown =
            d.statusItem()->tray()->icon().pixmap(QSize(kv::gaugeSize, kv::gaugeSize)).toImage();
        // Images of different formats never compare equal, so the tray's pixmap is first brought
        // to the format of the drawing.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), kv::gaugeImage(level, {}));
        // Guards the comparison above: if each level were drawn alike, it would pass for a wrong
        // level too.
        QVERIFY(kv::gaugeImage(2, {}) != kv::gaugeImage(0, {}));
    }

    // The title starts with a space and the badge drops it. " 120" still fits as "120", while "
    // 1500" is shortened to "99+" and a title without a number becomes a single ellipsis.
    void badgeText_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("badge");
        QTest::newRow("no waiting job") << QString() << QString();
        QTest::newRow("three waiting") << " 3"
                                       << "3";
        QTest::newRow("many waiting") << " 120"
                                      << "120";
        QTest::newRow("too many to show") << " 1500"
                                          << "99+";
        QTest::newRow("calculating") << " Calculating…"
                                     << "…";
    }
    void badgeText() {
        QFETCH(QString, title);
        QFETCH(QString, badge);
        QCOMPARE(kv::gaugeBadgeText(title), badge);
    }

    void theBadgeIsDrawnOnTheIconAndOnlyWithATitle() {
        const QImage plain = kv::gaugeImage(1, QString(), scale);
        const QImage three = kv::gaugeImage(1, QStringLiteral(" 3"), scale);
        // The badge sits in the bottom right corner; the gauge's middle is unchanged.
        const QColor corner =
            three.pixelColor(static_cast<int>(20.5 * scale), static_cast<int>(17.25 * scale));
        // The sampled point is given from the top here, not through pixelAt(): pixel (205, 172),
        // which is 4.75 units above the bottom edge. The badge is blue there, and the same pixel
        // of the plain icon must be dark.
        QVERIFY2(corner.blue() > 200 && corner.red() < 120, qPrintable(corner.name()));
        QVERIFY(plain.pixelColor(static_cast<int>(20.5 * scale), static_cast<int>(17.25 * scale)).blue() <
                60);
        QCOMPARE(pixelAt(three, 11, 10.2), pixelAt(plain, 11, 10.2));
    }

    void statusItemRedrawsForANewLevelOrBadge() {
        // Built this way the item reports no tray, yet it must still keep the level, title and
        // tooltip it is given.
        kv::StatusItem item(false);
        item.setGaugeLevel(2);
        item.setTitle(QStringLiteral(" 3"));
        item.setToolTip(kv::statusToolTip(41));
        QCOMPARE(item.gaugeLevel(), 2);
        QCOMPARE(item.title(), QStringLiteral(" 3"));
        QCOMPARE(item.toolTip(), QStringLiteral("Memory comfort score 41/100"));
        QVERIFY(!item.trayAvailable());
    }

    // The text is looked up at each call, so a language change shows at once. English comes last,
    // which leaves the language as init() set it.
    void toolTipInBothLanguages() {
        at::useLanguage("ko");
        QCOMPARE(kv::statusToolTip(87), QStringLiteral("메모리 쾌적 점수 87/100"));
        at::useLanguage("en");
        QCOMPARE(kv::statusToolTip(87), QStringLiteral("Memory comfort score 87/100"));
    }

    void picturesOfTheThreeLevels() {
        // Each level at its real size (22 and 44 pixels) and enlarged, with three waiting jobs.
        const int big = 8;
        // With a gauge of 22 units each enlarged icon is 176 pixels wide plus a gap of 24. The
        // strip is 3 * 200 + 24 = 624 wide and 280 high, and the icons start at x = 24, 224 and
        // 424.
        QImage strip(3 * (kv::gaugeSize * big + 24) + 24, kv::gaugeSize * big + 24 + 80,
                     QImage::Format_ARGB32);
        strip.fill(QColor(236, 236, 236));
        QPainter p(&strip);
        const char* names[3] = {"green", "yellow", "red"};
        for (int level = 0; level < 3; ++level) {
            const int x = 24 + level * (kv::gaugeSize * big + 24);
            p.drawImage(x, 12, kv::gaugeImage(level, QStringLiteral(" 3"), big));
            // The small icons share a row at y = 206. The one of 44 pixels starts 40 further
            // right, clear of the one of 22, and ends at 250, inside the strip.
            p.drawImage(x, kv::gaugeSize * big + 30, kv::gaugeImage(level, QStringLiteral(" 3"), 1));
            p.drawImage(x + 40, kv::gaugeSize * big + 30, kv::gaugeImage(level, QStringLiteral(" 3"), 2));
            QVERIFY(at::savePicture(kv::gaugeImage(level, QStringLiteral(" 3"), 4),
                                    QStringLiteral("status-icon-%1-3-waiting").arg(names[level])));
        }
        // The painter has to let go of the strip before the image is saved.
        p.end();
        QVERIFY(at::savePicture(strip, QStringLiteral("status-icon-levels")));
    }
};

KELVRIN_TEST(StatusIconTest)
#include "tst_statusicon.moc"
