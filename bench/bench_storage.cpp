// Storage::scan of a generated home of about 100,000 files, against du -sk of the same tree.
#include "bench.h"

#include "core/globals.h"
#include "core/runner.h"
#include "storage/storage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Raised by fill and big, reset by makeScanHome and compared with the expected total in benchScan.
int filesMade = 0;

// count small files with real blocks, spread over subfolders of 100.
void fill(const QString& dir, int count) {
    static const QByteArray data(1500, 'x');
    for (int i = 0; i < count; ++i) {
        const QString sub = dir + QStringLiteral("/d%1").arg(i / 100);
        // A subfolder is made when its first file is due: a count of 250 makes d0 and d1 with 100
        // files each and d2 with 50.
        if (i % 100 == 0) QDir().mkpath(sub);
        const int fd = ::open(QFile::encodeName(sub + QStringLiteral("/f%1.txt").arg(i)).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A file that cannot be opened is skipped without being counted, which is how benchScan
        // learns that the fixture is incomplete.
        if (fd >= 0) {
            if (::write(fd, data.constData(), static_cast<size_t>(data.size())) < 0) std::perror("write");
            ::close(fd);
            ++filesMade;
        }
    }
}

void big(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        // Allocating reserves real blocks without writing the contents, so du counts the full
        // size; a sparse file would add almost nothing.
        if (::posix_fallocate(fd, 0, bytes) != 0)
            std::perror("fallocate");
        else
            ++filesMade;
        ::close(fd);
    }
}

} // namespace

int kb::makeScanHome(const QString& home) {
    // More than one benchmark can build a home in the same process, so the count starts afresh.
    filesMade = 0;
    for (int p = 0; p < 20; ++p) {
        fill(home + QStringLiteral("/Library/Developer/Xcode/DerivedData/Project%1-abcdef").arg(p), 2000);
        const QString project = home + QStringLiteral("/Developer/project%1").arg(p);
        fill(project + QStringLiteral("/node_modules"), 1500);
        fill(project + QStringLiteral("/src"), 500);
        // This copy does not raise filesMade, so the expected total stays at 100,005.
        QFile::copy(QStringLiteral("/dev/null"), project + QStringLiteral("/package.json"));
    }
    for (int c = 0; c < 10; ++c)
        fill(home + QStringLiteral("/Library/Caches/com.example.app%1").arg(c), 1000);
    fill(home + QStringLiteral("/.gradle/caches/transforms-3"), 5000);
    fill(home + QStringLiteral("/.gradle/caches/modules-2"), 5000);
    // A few items large enough to be listed.
    big(home + QStringLiteral("/Library/Caches/Homebrew/bottle.tar.gz"), 80LL << 20);
    // Shifting by 20 multiplies by 1,048,576, so this file is 62,914,560 bytes.
    big(home + QStringLiteral("/Developer/project0/node_modules/big.bin"), 60LL << 20);
    for (int i = 0; i < 3; ++i)
        big(home + QStringLiteral("/Developer/project1/build/App-%1.dmg").arg(i), 55LL << 20);
    return filesMade;
}

namespace {

// Builds the fixture under the real home's process values, switches to the fixture only once it is
// complete, and switches back at the end. The early returns come before the switch and so have
// nothing to restore.
void benchScan() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kelvrin-bench-XXXXXX"));
    if (!dir.isValid()) {
        kb::fail("no temporary folder for the fixture");
        return;
    }
    const QString savedHome = kv::home;
    const QString home = dir.path();
    // 20 x 4000 + 10 x 1000 + 2 x 5000 small files and 5 large ones.
    constexpr int expectedFiles = 20 * 4000 + 10 * 1000 + 2 * 5000 + 5;
    // A tree of another size would give times that cannot be held against the target, so nothing
    // is measured.
    if (const int made = kb::makeScanHome(home); made != expectedFiles) {
        std::printf("files made: %d of %d\n", made, expectedFiles);
        kb::fail("the fixture home could not be built");
        return;
    }
    kv::initProcessValues(home, false);

    qsizetype listed = 0;
    double duKB = 0;
    // One run of each first, so both read a warm cache.
    kv::Storage::scan(2);
    kv::run(QStringLiteral("/usr/bin/du"), {QStringLiteral("-sk"), home}, 120);
    const int runs = 5;
    const double scanMs = kb::medianMs(runs, [&] { listed = kv::Storage::scan(2).size(); });
    const double duMs = kb::medianMs(runs, [&] {
        const kv::RunResult r = kv::run(QStringLiteral("/usr/bin/du"), {QStringLiteral("-sk"), home}, 120);
        // du prints the size in KB and then the path, so the first field is the total. Without
        // output the value is 0, which the check below reports as a failure.
        duKB = kv::splitFields(r.output).value(0).toDouble();
    });
    std::printf("files: %d (du -sk: %.0f KB), items listed: %lld\n", filesMade, duKB,
                static_cast<long long>(listed));
    std::printf("Storage::scan median of %d: %.1f ms\n", runs, scanMs);
    std::printf("du -sk        median of %d: %.1f ms\n", runs, duMs);
    // Below 1 the scan is the faster: 300 ms against 200 ms for du gives 1.50, just within the
    // target. A du time of 0 prints 0 instead of dividing.
    std::printf("ratio scan/du: %.2f (target at most 1.5)\n", duMs > 0 ? scanMs / duMs : 0.0);
    // Reported without returning, so the home is still restored.
    if (listed == 0 || duKB <= 0) kb::fail("the scan or du measured nothing");

    kv::initProcessValues(savedHome, false);
}

} // namespace

KELVRIN_BENCH(storage, "storage-scan", benchScan)
