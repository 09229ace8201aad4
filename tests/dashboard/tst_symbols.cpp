// Every symbol a page, a sidebar row or a memory user's group names has a drawing of our own
// under resources/icons/, and a name without one is not drawn as some other symbol.
#include "core/grouptexts.h"
#include "dashboard/dashstore.h"
#include "dashboard/guidepage.h"
#include "dashboard/helptopics.h"
#include "dashboard/symbols.h"
#include "dashboard/tipspage.h"
#include "testmain.h"
#include "testutil.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Names written at the call sites: symbolPixmap(QStringLiteral("name"), ...) and symbolIcon(...).
QStringList literalSymbolNames() {
    // Finds a name only where it is a literal and the first argument; one passed through a
    // variable is not seen. The \s* also accepts a call broken over two lines.
    static const QRegularExpression call(
        QStringLiteral("symbol(?:Pixmap|Icon)\\(\\s*QStringLiteral\\(\"([^\"]+)\"\\)"));
    QStringList names;
    // Reads the source tree itself, at a path fixed when the test is built, so the sources must be
    // present when it runs.
    QDirIterator it(QStringLiteral(KELVRIN_SOURCE_DIR "/main"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = call.globalMatch(text); match.hasNext();)
            names << match.next().captured(1) + QStringLiteral("  (") +
                         QFileInfo(file.fileName()).fileName() + ")";
    }
    return names;
}

} // namespace

// One test collects the names and draws each of them; the other checks what an unknown name gives.
class SymbolsTest : public kt::EnglishHomeTest {
    Q_OBJECT
private slots:
    // Each entry is the name, two spaces and its origin in brackets, so a failing row tells where
    // the name is used.
    void everyNamedSymbolHasADrawing_data() {
        QTest::addColumn<QString>("name");
        QStringList named;
        for (kv::DashTab tab : kv::allDashTabs())
            named << kv::dashTabSymbol(tab) + QStringLiteral("  (sidebar)");
        for (const QString& name : kv::allGroupSymbols())
            named << name + QStringLiteral("  (group)");
        for (int i = 0; i < kv::helpTopicCount; ++i)
            named << kv::helpTopicSymbol(i) + QStringLiteral("  (help topic)");
        for (const kv::InfoItem& item : kv::habitTips())
            named << item.icon + QStringLiteral("  (tip)");
        for (const kv::InfoItem& item : kv::guideItems())
            named << item.icon + QStringLiteral("  (guide)");
        const QStringList literal = literalSymbolNames();
        QVERIFY2(!literal.isEmpty(), "no symbol call sites found: the pattern no longer matches the code");
        named << literal;
        // Only equal entries are merged: a name used twice in one file gives one row, but used by
        // a tip and the sidebar it keeps two.
        named.removeDuplicates();
        // Cuts the origin off again: "star  (tip)" gives "star".
        for (const QString& entry : std::as_const(named))
            QTest::newRow(qPrintable(entry)) << entry.section(QStringLiteral("  ("), 0, 0);
    }
    void everyNamedSymbolHasADrawing() {
        QFETCH(QString, name);
        // Looks for the file in the source tree first, so a drawing that was never added is told
        // apart from one the program does not find.
        QVERIFY2(QFile::exists(QStringLiteral(KELVRIN_SOURCE_DIR "/resources/icons/") + name + ".svg"),
                 qPrintable("resources/icons/" + name + ".svg is missing"));
        QVERIFY(kv::hasSymbol(name));
        const QImage image = kv::symbolPixmap(name, Qt::black, 24).toImage();
        bool drawn = false;
        // Stops at the first pixel that is not fully transparent. A drawing that loads but paints
        // nothing fails here.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(drawn, qPrintable(name + " draws nothing"));
    }

    void anUnknownNameDrawsNothingAndWarns() {
        // Must come before the call that warns. The test also fails if the expected warning does
        // not appear.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("no icon for the symbol \"no.such.symbol\"")));
        const QImage image = kv::symbolPixmap(QStringLiteral("no.such.symbol"), Qt::black, 16).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }
};

KELVRIN_TEST(SymbolsTest)
#include "tst_symbols.moc"
