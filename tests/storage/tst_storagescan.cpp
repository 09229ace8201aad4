// Storage::scan on fixture homes: the categories with their age and size rules, the keep-newest
// rule, node_modules, simulators, running apps, links into protected folders and the final pass.
#include "plistbytes.h"
#include "storagefixture.h"
#include "testmain.h"

#include "core/settings.h"
#include "platform/procfs.h"
#include "platform/userdefaults.h"

#include <QFile>
#include <QtTest>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kst::day;
using kst::over;
using kst::under;
using kv::StorageItem;

namespace {

// A device.plist in either encoding.
bool writeDevicePlist(const QString& path, bool binary, std::optional<uint64_t> state, const char* name,
                      std::optional<double> lastBootedAt) {
    // Each value that is not given leaves its key out altogether, so a caller can make a plist
    // without a state, a name or a boot time. The dict owns every node put into it, so the nodes
    // are not freed here one by one.
    plist_t dict = plist_new_dict();
    if (state) plist_dict_set_item(dict, "state", plist_new_uint(*state));
    if (name) plist_dict_set_item(dict, "name", plist_new_string(name));
    // The caller gives seconds since 1970, but property list dates count from 1 January 2001 UTC.
    // The two starting points lie 11323 days of 86400 seconds apart, which is the 978307200 taken
    // off.
    if (lastBootedAt)
        plist_dict_set_item(dict, "lastBootedAt",
                            plist_new_date(static_cast<int32_t>(*lastBootedAt - 978307200), 0));
    const QByteArray bytes = kt::libplistBytes(dict, binary);
    // Empty bytes mean that the encoding failed. Reporting that here stops the test at its
    // fixture, instead of letting it go on with an empty plist file.
    return !bytes.isEmpty() && kt::writeFile(path, bytes);
}

// Makes every folder of a path given as bytes (names that need not be UTF-8).
bool makeRawDirs(const QByteArray& dir) {
    // The search starts at index 1 to pass over the leading slash. For /a/b/c the loop makes /a
    // and /a/b, and the last line makes /a/b/c. A folder that is already there counts as made, so
    // several fixtures can share their parents.
    for (qsizetype slash = dir.indexOf('/', 1); slash != -1; slash = dir.indexOf('/', slash + 1))
        if (::mkdir(dir.left(slash).constData(), 0700) != 0 && errno != EEXIST) return false;
    return ::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST;
}

// The age is in days before the fixed kst::now and not before the real clock, so the age rules
// give the same answer on each run. Fractions of a second are cut off. A link would get the time
// itself, not what it points to.
bool setRawMtime(const QByteArray& path, double ageDays) {
    const double t = kst::now - ageDays * day;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// A file of real blocks at a path given as bytes, last modified ageDays before the scans' now.
bool makeRawFile(const QByteArray& path, qint64 bytes, double ageDays) {
    // The parents come first because open() with O_CREAT makes the file but none of its folders.
    if (!makeRawDirs(path.left(path.lastIndexOf('/')))) return false;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    // posix_fallocate gives back the error number, with 0 for success, and does not set errno. It
    // reserves blocks on disk, where a file merely stretched to its length could be sparse and
    // measure as almost nothing in a count of used space.
    const bool ok = ::posix_fallocate(fd, 0, bytes) == 0;
    ::close(fd);
    // The time is set last, since creating and filling the file both move its modification time to
    // the real present.
    return ok && setRawMtime(path, ageDays);
}

// A folder holding one file of bytes, both last modified ageDays before now.
bool makeRawFolder(const QByteArray& dir, qint64 bytes, double ageDays) {
    // The order matters: creating blob inside the folder renews the folder's own time, so the
    // folder can only be aged once the file is there.
    return makeRawFile(dir + "/blob", bytes, ageDays) && setRawMtime(dir, ageDays);
}

// Looks at the name itself through lstat, so a link counts as present even when its target is
// gone. Taking bytes keeps apart two names that would read the same once turned into a QString.
bool existsRaw(const QByteArray& path) {
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Keeps the order of the list, so comparing the result with expected titles also checks the
// sorting and shows up duplicates.
QStringList titlesOf(const QList<StorageItem>& items) {
    QStringList titles;
    for (const StorageItem& item : items)
        titles.append(item.title);
    return titles;
}

} // namespace

// Each test builds a ScriptedHome, puts files and folders of chosen size and age into it, runs
// Storage::scan and compares the items. A slot ending in _data supplies the rows for the slot of
// the same name, which Qt Test then runs once for each row. Ages are measured against kst::now.
// QVERIFY and QCOMPARE return from the function on failure, so globals changed by a test have to
// be put back before its checks or by init().
class StorageScanTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. hasSimctl is a global that
    // simulators() and smallUnavailableSimulatorsDropped() switch on, and without the reset it
    // would leak into whichever test runs next.
    void init() { kv::hasSimctl = false; }

    // A scan that finds nothing is still remembered: lastScan() must hold a value with an empty
    // list, which differs from holding no value because no scan ran. Its time must equal the fixed
    // clock exactly.
    void emptyHome() {
        kst::ScriptedHome home;
        QVERIFY(home.isValid());
        // The argument is the number of newest installer builds to keep for each app. It plays no
        // part in an empty home.
        const QList<StorageItem> items = kv::Storage::scan(2);
        QVERIFY(items.isEmpty());
        const auto last = kv::Storage::lastScan();
        QVERIFY(last.has_value());
        QVERIFY(last->items.isEmpty());
        QCOMPARE(last->at, kst::now);
    }

    // One item per row: its folder or file of a given size and age, and what the scan makes of it.
    void thresholds_data() {
        // Relative to the fixture home. thresholds() uses it twice, to create the entry and to
        // pick the matching item out of the result.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<QString>("marker"); // a file whose time stands for the item's last use
        QTest::addColumn<double>("ageDays");
        QTest::addColumn<qint64>("bytes");
        // When this is false, thresholds() stops after checking that nothing was found, so the
        // include, category, title and note of such a row are only fillers.
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("include");
        QTest::addColumn<QString>("category");
        // An empty title or note in a listed row means that the text is not checked, not that it
        // is expected to be empty.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");

        // One minute expressed as a fraction of a day, because the ages are in days. Adding or
        // taking it off tests both sides of a limit closely, while staying well above the whole
        // seconds that file times may be cut to.
        const double minute = 60.0 / day;
        const QString dd = QStringLiteral("Library/Developer/Xcode/DerivedData/");
        const QString bc = QStringLiteral("엑스코드 빌드 캐시");
        // Exactly one day still counts as used within 24 hours. The title drops the dash and what
        // follows it, so App-abc becomes App.
        QTest::newRow("build cache 1.0 day")
            << dd + "App-abc" << false << "" << 1.0 << over << true << false << bc << "빌드 캐시 App"
            << "24시간 안에 씀";
        QTest::newRow("build cache just under 3 days")
            << dd + "App-abc" << false << "" << 3.0 - minute << over << true << false << bc << ""
            << "1~3일 전 사용 — 기본 제외";
        // Exactly three days belongs to the band that is not chosen. Together with the rows a
        // minute before and after, this pins the limit as strictly more than three days.
        QTest::newRow("build cache 3.0 days")
            << dd + "App-abc" << false << "" << 3.0 << over << true << false << bc << ""
            << "1~3일 전 사용 — 기본 제외";
        // The note gives whole days, so three days and one minute reads as 3.
        QTest::newRow("build cache just over 3 days")
            << dd + "App-abc" << false << "" << 3.0 + minute << over << true << true << bc << ""
            << "3일 안 씀";
        // A folder name without a dash is used whole in the title. At ten days the note also shows
        // that the number of days comes from the real age and is not a fixed text.
        QTest::newRow("build cache without dash")
            << dd + "Plain" << false << "" << 10.0 << over << true << true << bc << "빌드 캐시 Plain"
            << "10일 안 씀";
        // At ten days the age alone would get this folder chosen, so its absence comes from the
        // size.
        QTest::newRow("build cache under 50 MiB")
            << dd + "App-abc" << false << "" << 10.0 << under << false << false << ""
            << ""
            << "";
        // Same age and size as the row for Plain, which is listed and chosen. Only the name keeps
        // this folder out.
        QTest::newRow("module cache never")
            << dd + "ModuleCache.noindex" << false << "" << 10.0 << over << false << false << ""
            << ""
            << "";

        // Archives lie one level deeper than build caches, inside a folder named by date, so the
        // scan has to look through both levels.
        const QString ar = QStringLiteral("Library/Developer/Xcode/Archives/2024-01-01/");
        // Not chosen even at 100 days: an archive is a record of a release, so age never selects
        // it here. Unlike an Android device, it keeps its file ending in the title.
        QTest::newRow("archive") << ar + "App 1.xcarchive" << false << "" << 100.0 << over << true << false
                                 << "엑스코드 보관(Archives)"
                                 << "보관 App 1.xcarchive"
                                 << "배포용 기록 — 목록만";
        QTest::newRow("archive under 50 MiB")
            << ar + "App 1.xcarchive" << false << "" << 100.0 << under << false << false << ""
            << ""
            << "";

        const QString ds = QStringLiteral("Library/Developer/Xcode/iOS DeviceSupport/17.0 (21A1)");
        const QString dsc = QStringLiteral("기기 지원 파일");
        // Exactly 30 days still counts as recent. The title joins the name of the parent folder
        // with the version folder.
        QTest::newRow("device support 30.0 days")
            << ds << false << "" << 30.0 << over << true << false << dsc << "iOS DeviceSupport 17.0 (21A1)"
            << "30일 안에 씀 — 기본 제외";
        QTest::newRow("device support just over 30 days")
            << ds << false << "" << 30.0 + minute << over << true << true << dsc << ""
            << "30일 넘게 안 씀";
        QTest::newRow("device support under 50 MiB")
            << ds << false << "" << 40.0 << under << false << false << ""
            << ""
            << "";

        const QString gc = QStringLiteral("그레이들 캐시");
        // The note is the same on both sides of the 14 day limit, so the include flag is the only
        // thing that tells this row from the next.
        QTest::newRow("gradle transforms 14.0 days") << ".gradle/caches/transforms-3" << false << "" << 14.0
                                                     << over << true << false << gc << "그레이들 transforms-3"
                                                     << "다음 빌드 때 다시 만듦";
        QTest::newRow("gradle transforms just over 14 days")
            << ".gradle/caches/transforms-3" << false << "" << 14.0 + minute << over << true << true << gc
            << ""
            << "다음 빌드 때 다시 만듦";
        QTest::newRow("gradle build cache under 50 MiB")
            << ".gradle/caches/build-cache-1" << false << "" << 30.0 << under << false << false << ""
            << ""
            << "";
        // Far beyond the 14 days that get transforms chosen, yet left unchosen, because downloaded
        // libraries cannot be rebuilt without fetching them again.
        QTest::newRow("gradle modules") << ".gradle/caches/modules-2" << false << "" << 100.0 << over << true
                                        << false << gc << "그레이들 내려받은 라이브러리 modules-2"
                                        << "다시 내려받아야 해서 기본 제외";
        // Old and large enough, but its name matches none of the Gradle rules. An unknown folder
        // in .gradle/caches is left out altogether, not shown as list only.
        QTest::newRow("gradle other cache never")
            << ".gradle/caches/jars-9" << false << "" << 100.0 << over << false << false << ""
            << ""
            << "";
        QTest::newRow("gradle distribution") << ".gradle/wrapper/dists/gradle-8.5-bin" << false << "" << 100.0
                                             << over << true << false << gc << "그레이들 본체 gradle-8.5-bin"
                                             << "목록만";

        const QString avd = QStringLiteral("안드로이드 가상기기");
        // Holds the data of the emulated device, so it is shown but not chosen at any age tried
        // here. The .avd ending is cut from the title.
        QTest::newRow("android device") << ".android/avd/Pixel_7.avd" << false << "" << 100.0 << over << true
                                        << false << avd << "에뮬레이터 기기 Pixel_7"
                                        << "기기 안 자료가 있어 목록만";
        // The previous row's folder without its ending, which shows that the ending is what makes
        // an entry count as a device.
        QTest::newRow("android entry without .avd")
            << ".android/avd/Pixel_7" << false << "" << 100.0 << over << false << false << ""
            << ""
            << "";
        QTest::newRow("android device under 50 MiB")
            << ".android/avd/Pixel_7.avd" << false << "" << 100.0 << under << false << false << ""
            << ""
            << "";

        const QString br = QStringLiteral("브라우저 캐시");
        // Two days are enough for a browser cache, on condition that the browser is not running.
        // runningAppsKeepTheirCaches() covers the other case.
        QTest::newRow("browser cache 2 days") << "Library/Caches/Firefox" << false << "" << 2.0 << over
                                              << true << true << br << "브라우저 캐시 Firefox"
                                              << "브라우저가 다시 만듦 — 꺼져 있어 기본 비움";
        QTest::newRow("browser cache 1.0 day")
            << "Library/Caches/Firefox" << false << "" << 1.0 << over << true << false << br << ""
            << "24시간 안에 씀 — 기본 제외";
        // The limit is strict here as well: 1.0 day is not chosen, one minute more is. The note is
        // left empty because the row above already checks its text.
        QTest::newRow("browser cache just over 1 day")
            << "Library/Caches/Firefox" << false << "" << 1.0 + minute << over << true << true << br << ""
            << "";
        // Expects a browser item at the very folder the app cache rule would also see.
        // thresholds() demands exactly one item at the path, so listing it a second time as an app
        // cache would fail.
        QTest::newRow("browser root is no app cache") << "Library/Caches/BraveSoftware" << false << "" << 5.0
                                                      << over << true << true << br << "브라우저 캐시 Brave"
                                                      << "";
        QTest::newRow("browser cache under 50 MiB")
            << "Library/Caches/Firefox" << false << "" << 5.0 << under << false << false << ""
            << ""
            << "";

        const QString ac = QStringLiteral("앱 캐시");
        // A cache known by name as a developer's tool cache is chosen once it is over a day old.
        // The row for com.example.app shows that an unknown name is not chosen even at 90 days.
        QTest::newRow("developer cache") << "Library/Caches/Homebrew" << false << "" << 2.0 << over << true
                                         << true << ac << "캐시 Homebrew"
                                         << "지워도 다시 생김";
        QTest::newRow("developer cache within 24 hours")
            << "Library/Caches/Homebrew" << false << "" << 0.5 << over << true << false << ac << ""
            << "24시간 안에 씀 — 기본 제외";
        QTest::newRow("other app cache") << "Library/Caches/com.example.app" << false << "" << 90.0 << over
                                         << true << false << ac << "캐시 com.example.app"
                                         << "앱 캐시 — 목록만(그 앱을 끈 뒤 직접)";
        QTest::newRow("app cache under 50 MiB")
            << "Library/Caches/Homebrew" << false << "" << 5.0 << under << false << false << ""
            << ""
            << "";

        const QString ud = QStringLiteral("Library/Developer/Xcode/UserData/");
        const QString udc = QStringLiteral("엑스코드 사용자 자료");
        // Only the folders known to hold rebuilt data are chosen. The row for FontAndColorThemes
        // lies in the same parent, is far older and still stays list only, since it holds the
        // user's own settings.
        QTest::newRow("xcode previews")
            << ud + "Previews" << false << "" << 2.0 << over << true << true << udc << "엑스코드 Previews"
            << "미리 보기·화면 편집기 캐시 — 엑스코드가 다시 만듦";
        QTest::newRow("xcode previews within 24 hours")
            << ud + "Previews" << false << "" << 0.2 << over << true << false << udc << ""
            << "24시간 안에 씀 — 기본 제외";
        QTest::newRow("xcode IB support")
            << ud + "IB Support" << false << "" << 2.0 << over << true << true << udc << ""
            << "";
        QTest::newRow("xcode own settings")
            << ud + "FontAndColorThemes" << false << "" << 90.0 << over << true << false << udc << ""
            << "내 설정이 섞여 있어 목록만";
        QTest::newRow("xcode user data under 50 MiB")
            << ud + "Previews" << false << "" << 5.0 << under << false << false << ""
            << ""
            << "";

        const QString nm = QStringLiteral("node_modules");
        // What decides is the age of the marker file beside node_modules, standing for the last
        // time the project was opened. thresholds() gives the marker and the folder the same age.
        // The title takes the project's name, because node_modules itself says nothing.
        QTest::newRow("node_modules 61 days")
            << "Developer/app/node_modules" << false << "Developer/app/package.json" << 61.0 << over << true
            << true << nm << "node_modules app"
            << "61일 안 연 프로젝트 — npm install 로 다시 만듦";
        // Exactly 60 days still counts as a recently used project, so the limit is strictly more
        // than 60.
        QTest::newRow("node_modules 60.0 days")
            << "Developer/app/node_modules" << false << "Developer/app/package.json" << 60.0 << over << true
            << false << nm << ""
            << "최근 쓴 프로젝트 — 기본 제외";
        // Uses .git/HEAD as the only marker, so a project without a package.json is dated too.
        QTest::newRow("node_modules 59 days")
            << "Developer/app/node_modules" << false << "Developer/app/.git/HEAD" << 59.0 << over << true
            << false << nm << ""
            << "최근 쓴 프로젝트 — 기본 제외";
        // The project sits one folder further down, in group/web. The title names the nearest
        // project folder, web, and not the group.
        QTest::newRow("node_modules second level")
            << "Developer/group/web/node_modules" << false << "Developer/group/web/package-lock.json" << 70.0
            << over << true << true << nm << "node_modules web"
            << "";
        QTest::newRow("node_modules under 50 MiB")
            << "Developer/app/node_modules" << false << "Developer/app/package.json" << 90.0 << under << false
            << false << ""
            << ""
            << "";

        const QString dl = QStringLiteral("내려받기 폴더");
        // The size is exactly 50 times 1024 times 1024 bytes, so the size limit includes its own
        // value. The capital letters in .DMG show that the ending is matched without regard to
        // case.
        QTest::newRow("download 22 days") << "Downloads/setup.DMG" << true << "" << 22.0 << qint64(52428800)
                                          << true << false << dl << "setup.DMG"
                                          << "3주 넘음 — 다시 내려받아야 함";
        // The limit is strictly more than 21 days. Unlike a recent cache, which is listed
        // unchosen, a recent download is not listed at all.
        QTest::newRow("download 21.0 days")
            << "Downloads/setup.dmg" << true << "" << 21.0 << qint64(52428800) << false << false << ""
            << ""
            << "";
        QTest::newRow("download 20 days")
            << "Downloads/setup.dmg" << true << "" << 20.0 << qint64(60 * kst::mib) << false << false << ""
            << ""
            << "";
        // On disk this file could take up 12800 blocks of 4096 bytes, which is exactly 52428800.
        // The row therefore fails if the rounded space on disk is compared in place of the file's
        // length.
        QTest::newRow("download one byte under 50 MiB")
            << "Downloads/setup.dmg" << true << "" << 30.0 << qint64(52428799) << false << false << ""
            << ""
            << "";
        // An archive may hold anything, so it is listed but not chosen, while a disk image of the
        // same age is chosen.
        QTest::newRow("download zip")
            << "Downloads/data.zip" << true << "" << 30.0 << over << true << false << dl << ""
            << "압축·디스크 이미지 파일 — 내용을 알 수 없어 목록만";
        // A disk image old and large enough for the list, kept out by the start of its name alone.
        QTest::newRow("download _sv never")
            << "Downloads/_svtemp.dmg" << true << "" << 30.0 << over << false << false << ""
            << ""
            << "";
        QTest::newRow("download other type never")
            << "Downloads/movie.mkv" << true << "" << 30.0 << over << false << false << ""
            << ""
            << "";

        // Models can be fetched again, but only slowly, so they are list only even at 100 days.
        // The title ends with the path as seen from the home.
        QTest::newRow("ai model")
            << ".ollama/models" << false << "" << 100.0 << over << true << false << "AI 모델"
            << "Ollama 모델 — ~/.ollama/models"
            << "다시 받을 수 있지만 오래 걸림 — 목록만 보여 드립니다. 지울 모델은 직접 고르세요";
        QTest::newRow("ai model under 50 MiB")
            << ".cache/huggingface/hub" << false << "" << 100.0 << under << false << false << ""
            << ""
            << "";
    }

    void thresholds() {
        QFETCH(QString, path);
        QFETCH(bool, isFile);
        QFETCH(QString, marker);
        QFETCH(double, ageDays);
        QFETCH(qint64, bytes);
        QFETCH(bool, listed);
        QFETCH(bool, include);
        QFETCH(QString, category);
        QFETCH(QString, title);
        QFETCH(QString, note);

        kst::ScriptedHome home;
        // A row stands for a single file or for a folder with content. Both helpers set the age as
        // well, so the entry is complete after this step.
        if (isFile)
            QVERIFY(home.sizedFile(path, bytes, ageDays));
        else
            QVERIFY(home.folder(path, bytes, ageDays));
        // Only the node_modules rows have a marker. It is aged after it is written, since writing
        // gives it the present time and the project would look as if just opened.
        if (!marker.isEmpty()) {
            QVERIFY(kt::writeFile(home.file(marker), "{}"));
            QVERIFY(home.age(marker, ageDays));
        }
        // Looks only at the item for this path. The home may give further items, which are not
        // this test's concern.
        const QList<StorageItem> found = kst::itemsAt(kv::Storage::scan(2), home.file(path));
        if (!listed) {
            // value(0) gives a blank item when the list is empty, where first() would not be
            // allowed. On failure the message names the item that should not be there.
            QVERIFY2(found.isEmpty(), qPrintable(found.value(0).title));
            return;
        }
        // Checked before first() is used, and it also catches a path listed by two categories.
        QCOMPARE(found.size(), 1);
        const StorageItem& item = found.first();
        QCOMPARE(item.include, include);
        QCOMPARE(item.category, category);
        if (!title.isEmpty()) QCOMPARE(item.title, title);
        if (!note.isEmpty()) QCOMPARE(item.note, note);
        // Not an exact comparison, because the measured size of a folder may include more than the
        // bytes asked for, such as the folder's own blocks.
        QVERIFY(item.bytes >= bytes);
    }

    void keepNewestInstallers_data() {
        QTest::addColumn<qint64>("keep");
        QTest::addColumn<QStringList>("listed"); // largest first
        QTest::addColumn<QString>("note");
        // Both names differ from the others only in digits and punctuation. The 70 MiB build comes
        // before the 60 MiB one, as the scan puts larger items first.
        const QStringList older = {QStringLiteral("Shop_1.1.dmg"), QStringLiteral("Shop-1.0.dmg")};
        // Four builds minus the two newest, 1.3 and 1.2, leaves 1.1 and 1.0.
        QTest::newRow("keep 2") << qint64(2) << older << "같은 앱 최근 2개만 남김";
        QTest::newRow("keep 1") << qint64(1)
                                << QStringList{"Shop_1.1.dmg", "Shop-1.0.dmg", "Shop-1.2 (7).dmg"}
                                << "같은 앱 최근 1개만 남김";
        // More to keep than there are builds, so nothing is listed. The count must not run past
        // the end of the group.
        QTest::newRow("keep 5") << qint64(5) << QStringList{} << "";
        // Never "move every installer": a count below one is the default.
        QTest::newRow("keep -1 reads as 2") << qint64(-1) << older << "같은 앱 최근 2개만 남김";
        QTest::newRow("keep 0 reads as 2") << qint64(0) << older << "같은 앱 최근 2개만 남김";
    }

    // The sizes are chosen so that they do not follow the ages. The newest build has 65 MiB and
    // the second newest only 55, so keeping the largest two would leave 1.1 and 1.3 and give
    // another list than keeping the newest two.
    void keepNewestInstallers() {
        QFETCH(qint64, keep);
        QFETCH(QStringList, listed);
        QFETCH(QString, note);
        kst::ScriptedHome home;
        // One app's builds: names that differ only in digits and punctuation.
        const QString build = QStringLiteral("Developer/Shop/build/");
        QVERIFY(home.sizedFile(build + "Shop-1.0.dmg", 60 * kst::mib, 5));
        QVERIFY(home.sizedFile(build + "Shop_1.1.dmg", 70 * kst::mib, 4));
        // The space and the number in brackets, as added to a repeated download, must still leave
        // this build in the same group as the others.
        QVERIFY(home.sizedFile(build + "Shop-1.2 (7).dmg", 55 * kst::mib, 3));
        QVERIFY(home.sizedFile(build + "Shop-1.3.dmg", 65 * kst::mib, 2));
        QStringList titles;
        for (const StorageItem& item :
             kst::itemsOf(kv::Storage::scan(keep), QStringLiteral("옛 설치 파일"))) {
            titles.append(item.title);
            QVERIFY(item.include);
            QVERIFY(item.rebuildable);
            QCOMPARE(item.note, note);
            // The title is the bare file name, so joined to the build folder it has to give the
            // item's path.
            QCOMPARE(item.path, home.file(build + item.title));
        }
        // Compares names and order together: largest first, not oldest first.
        QCOMPARE(titles, listed);
    }

    // Passes the stored count through to the scan as the program would. The builds are 5, 4 and 3
    // days old, so the single item left, Shop-0, shows that -3 ended up as the default of two.
    void keepComesFromSettings() {
        kst::ScriptedHome home;
        kv::Settings::setKeep(-3);
        const QString build = QStringLiteral("Developer/Shop/dist/");
        for (int i = 0; i < 3; ++i)
            QVERIFY(home.sizedFile(build + QStringLiteral("Shop-%1.apk").arg(i), 60 * kst::mib, 5 - i));
        const QList<StorageItem> items =
            kst::itemsOf(kv::Storage::scan(kv::Settings::keep()), QStringLiteral("옛 설치 파일"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().title, QStringLiteral("Shop-0.apk"));
    }

    void installerPlaces_data() {
        QTest::addColumn<QString>("folder"); // three builds of one app in this folder
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("include");
        QTest::newRow("build output folder") << "Developer/Shop/build" << true << true;
        // The same three builds directly in the project folder are ignored: the walk takes
        // installers only from folders with an output name.
        QTest::newRow("project folder itself") << "Developer/Shop" << false << false;
        // The folder name is compared with regard to case, unlike the file ending of a download.
        QTest::newRow("Build in capitals") << "Developer/Shop/Build" << false << false;
        QTest::newRow("inside node_modules") << "Developer/Shop/node_modules/x/build" << false << false;
        // An app bundle is not entered, even when it lies inside an output folder that would
        // count.
        QTest::newRow("inside a bundle") << "Developer/Shop/build/Shop.app/Contents" << false << false;
        // Counted below Developer, p is level 1, 5 is level 5, build is level 6 and the file is
        // level 7, the deepest one taken. The next row adds one folder, which puts the file at
        // level 8.
        QTest::newRow("depth 7 file") << "Developer/p/2/3/4/5/build" << true << true;
        QTest::newRow("below depth 7") << "Developer/p/2/3/4/5/6/build" << false << false;
        // Upload and delivery folders are searched too, but a signed file that was sent out cannot
        // be made again. Such items are listed without being chosen or marked as rebuildable.
        QTest::newRow("upload folder") << "Developer/Shop/_upload" << true << false;
        QTest::newRow("delivery folder") << "Developer/Shop/_deliver" << true << false;
        QTest::newRow("Korean upload folder") << "Developer/Shop/업로드" << true << false;
    }

    void installerPlaces() {
        QFETCH(QString, folder);
        QFETCH(bool, listed);
        QFETCH(bool, include);
        kst::ScriptedHome home;
        // The ages are 10, 9 and 8 days, so with two kept App-0 is the one left over.
        for (int i = 0; i < 3; ++i)
            QVERIFY(home.sizedFile(folder + QStringLiteral("/App-%1.ipa").arg(i), 60 * kst::mib, 10 - i));
        const QList<StorageItem> items = kst::itemsOf(kv::Storage::scan(2), QStringLiteral("옛 설치 파일"));
        QCOMPARE(items.size(), listed ? 1 : 0);
        if (!listed) return;
        QCOMPARE(items.first().path, home.file(folder + "/App-0.ipa"));
        QCOMPARE(items.first().include, include);
        // In these folders the two flags go together: what can be built again is chosen, what
        // cannot is only shown.
        QCOMPARE(items.first().rebuildable, include);
        if (!include)
            QCOMPARE(items.first().note,
                     QStringLiteral("올린 서명 파일 — 되살릴 수 없어 목록만(기본 비움 아님)"));
    }

    void nestedNodeModules() {
        kst::ScriptedHome home;
        // The project's own node_modules, with more node_modules folders inside it.
        QVERIFY(home.folder("Developer/app/node_modules/node_modules", over, 90));
        QVERIFY(home.folder("Developer/app/node_modules/pkg/node_modules", over, 90));
        // Comes after the inner folders, because creating them renewed the time of the outer one.
        // It adds no bytes of its own.
        QVERIFY(home.folder("Developer/app/node_modules", 0, 90));
        QVERIFY(kt::writeFile(home.file("Developer/app/package.json"), "{}"));
        QVERIFY(home.age("Developer/app/package.json", 90));
        // A project without markers counts from its folder's time.
        QVERIFY(home.folder("Developer/old/node_modules", over, 90));
        // Aged last, since creating node_modules inside renewed the project folder's time. The 80
        // days differ from the 90 of node_modules, so the note tells which of the two was used.
        QVERIFY(home.age("Developer/old", 80));
        const QList<StorageItem> items = kst::itemsOf(kv::Storage::scan(2), QStringLiteral("node_modules"));
        // One item for each project. The two inner folders belong to the outer one and would count
        // their bytes twice if listed themselves. The app project comes first because it holds two
        // large folders against one.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].path, home.file("Developer/app/node_modules"));
        QCOMPARE(items[1].path, home.file("Developer/old/node_modules"));
        QCOMPARE(items[1].note, QStringLiteral("80일 안 연 프로젝트 — npm install 로 다시 만듦"));
    }

    // Mixes categories and sizes: 90 and 75 MiB fix the front of the list, and three entries of 60
    // MiB from different categories test the tie. A sort that is not stable could swap those three
    // from run to run.
    void sortOrder() {
        kst::ScriptedHome home;
        QVERIFY(home.folder("Library/Developer/Xcode/DerivedData/Small-1", 60 * kst::mib, 10));
        QVERIFY(home.folder("Library/Developer/Xcode/DerivedData/Big-1", 90 * kst::mib, 10));
        QVERIFY(home.folder(".gradle/caches/transforms-3", 60 * kst::mib, 30));
        QVERIFY(home.folder(".android/avd/Pixel.avd", 60 * kst::mib, 30));
        QVERIFY(home.folder("Library/Caches/Homebrew", 75 * kst::mib, 30));
        QStringList titles;
        for (const StorageItem& item : kv::Storage::scan(2))
            titles.append(item.title);
        // Largest first; equal sizes keep the order the categories found them in.
        QCOMPARE(titles, (QStringList{"빌드 캐시 Big", "캐시 Homebrew", "빌드 캐시 Small",
                                      "그레이들 transforms-3", "에뮬레이터 기기 Pixel"}));
        // The remembered scan must hold the same number of items as the one returned.
        QCOMPARE(kv::Storage::lastScan()->items.size(), 5);
    }

    void runningBuildKeepsItsCache() {
        kst::ScriptedHome home;
        QVERIFY(home.folder("Library/Developer/Xcode/DerivedData/App-abc", over, 10));
        // At ten days this cache would be chosen by age. The path of the folder in a running
        // build's command line overrules that, and the note gives the reason in place of the age.
        QVERIFY(home.running("/usr/bin/xcodebuild -derivedDataPath " +
                             home.file("Library/Developer/Xcode/DerivedData/App-abc") + " build"));
        const QList<StorageItem> items = kv::Storage::scan(2);
        QCOMPARE(items.size(), 1);
        QVERIFY(!items.first().include);
        QCOMPARE(items.first().note, QStringLiteral("돌고 있는 빌드가 씀"));
        // Command lines come from /proc: no process listing tool is started for them.
        for (const QString& call : std::as_const(home.tools().calls))
            QVERIFY2(!call.startsWith("/bin/ps"), qPrintable(call));
    }

    void runningAppsKeepTheirCaches_data() {
        // One command line per text line. The test turns it into the cmdline file of a fixture
        // process.
        QTest::addColumn<QString>("ps");
        QTest::addColumn<QString>("exe"); // an executable of a fixture process, or none
        QTest::addColumn<bool>("firefoxChosen");
        QTest::addColumn<bool>("xcodeChosen");
        // The baseline: an unrelated process leaves both caches chosen, so the false values in
        // later rows come from the program named there.
        QTest::newRow("nothing runs") << "/usr/bin/bash\n"
                                      << "" << true << true;
        QTest::newRow("mac bundle in ps") << "/Applications/Firefox.app/Contents/MacOS/firefox -foreground\n"
                                          << "" << false << true;
        QTest::newRow("xcode in ps") << "/Applications/Xcode.app/Contents/MacOS/Xcode\n"
                                     << "" << true << false;
        QTest::newRow("linux firefox executable") << ""
                                                  << "/usr/lib/firefox-esr/firefox-esr" << false << true;
        // Linux adds " (deleted)" to the exe link once the program's file was replaced, as after
        // an update during use. The browser still runs and must still be recognised.
        QTest::newRow("replaced firefox binary") << ""
                                                 << "/usr/lib/firefox/firefox (deleted)" << false << true;
        // Begins like firefox but is another program, so a comparison of the beginning alone would
        // be wrong here.
        QTest::newRow("other executable") << ""
                                          << "/usr/bin/firefoxctl" << true << true;
    }

    void runningAppsKeepTheirCaches() {
        QFETCH(QString, ps);
        QFETCH(QString, exe);
        QFETCH(bool, firefoxChosen);
        QFETCH(bool, xcodeChosen);
        kst::ScriptedHome home;
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        QVERIFY(QDir().mkpath(proc.filePath("4242")));
        // The link's target need not exist on the machine running the test, since a link can be
        // made to a missing file. Its text is what stands for the running program.
        if (!exe.isEmpty()) QVERIFY(QFile::link(exe, proc.filePath("4242/exe")));
        // Goes to a second process number, so a row exercises either the executable or the command
        // line, never both for one process.
        if (!ps.isEmpty()) QVERIFY(kt::writeFile(proc.filePath("4243/cmdline"), kst::cmdlineOf(ps)));
        // A named object, so that it lives until the end of the test. A temporary would be gone
        // before the scan runs.
        const kst::ProcRoot root(proc.path());
        QVERIFY(home.folder("Library/Caches/Firefox", over, 5));
        QVERIFY(home.folder(".cache/mozilla/firefox", over, 5));
        QVERIFY(home.folder("Library/Caches/com.apple.dt.Xcode", over, 5));
        const QList<StorageItem> items = kv::Storage::scan(2);
        const QList<StorageItem> xcode = kst::itemsAt(items, home.file("Library/Caches/com.apple.dt.Xcode"));
        QCOMPARE(xcode.size(), 1);
        // The Mac and the Linux cache of the same browser must get the same answer, whichever way
        // the running browser was found.
        for (const char* folder : {"Library/Caches/Firefox", ".cache/mozilla/firefox"}) {
            const QList<StorageItem> firefox = kst::itemsAt(items, home.file(folder));
            QCOMPARE(firefox.size(), 1);
            QCOMPARE(firefox.first().title, QStringLiteral("브라우저 캐시 Firefox"));
            // Both folders are five days old and well past the one day limit, so only the running
            // browser can make this false.
            QCOMPARE(firefox.first().include, firefoxChosen);
            QCOMPARE(firefox.first().note, firefoxChosen
                                               ? QStringLiteral("브라우저가 다시 만듦 — 꺼져 있어 기본 비움")
                                               : QStringLiteral("브라우저가 켜져 있어 기본 제외"));
        }
        QCOMPARE(xcode.first().include, xcodeChosen);
        QCOMPARE(xcode.first().note, xcodeChosen ? QStringLiteral("지워도 다시 생김")
                                                 : QStringLiteral("엑스코드가 켜져 있어 기본 제외"));
    }

    void googleFolderIsBothBrowserAndAppCache() {
        kst::ScriptedHome home;
        QVERIFY(home.folder("Library/Caches/Google/Chrome", over, 5));
        // Creating Chrome inside renewed the time of Google, so the parent has to be aged again
        // afterwards.
        QVERIFY(home.age("Library/Caches/Google", 5));
        // Here a folder and its parent are both listed. Chrome is the browser cache, while Google
        // may hold other programs' data as well.
        const QList<StorageItem> items = kv::Storage::scan(2);
        QCOMPARE(items.size(), 2);
        const QList<StorageItem> chrome = kst::itemsAt(items, home.file("Library/Caches/Google/Chrome"));
        const QList<StorageItem> google = kst::itemsAt(items, home.file("Library/Caches/Google"));
        QCOMPARE(chrome.size(), 1);
        QCOMPARE(chrome.first().title, QStringLiteral("브라우저 캐시 Chrome"));
        QCOMPARE(google.size(), 1);
        // The parent contains the Chrome folder, so choosing it would also take whatever else lies
        // beside Chrome.
        QVERIFY(!google.first().include);
        QCOMPARE(google.first().note, QStringLiteral("앱 캐시 — 목록만(그 앱을 끈 뒤 직접)"));
    }

    void simulators_data() {
        QTest::addColumn<bool>("simctl");
        QTest::newRow("xcrun simctl absent") << false;
        QTest::newRow("xcrun simctl present") << true;
    }

    void simulators() {
        QFETCH(bool, simctl);
        kst::ScriptedHome home;
        kv::hasSimctl = simctl;
        const QString devices = QStringLiteral("Library/Developer/CoreSimulator/Devices/");
        const QString gone1 = QStringLiteral("11111111-AAAA-BBBB-CCCC-000000000001");
        const QString gone2 = QStringLiteral("11111111-AAAA-BBBB-CCCC-000000000002");
        // Device ids have to be picked out of free text: headings without an id, a line with the
        // unavailable mark, one without it, and the first id a second time. The expected count of
        // two shows that the repeated id is counted once.
        home.tools().simctlUnavailable = "== Devices ==\n-- unavailable --\n    iPhone 8 (" + gone1 +
                                         ") (Shutdown) (unavailable)\n    iPhone X (" + gone2 +
                                         ") (Shutdown)\n    again " + gone1 + "\n\n";
        // The first line is not JSON and must be skipped. AAAABBBB-1111 is complete, CCCC lacks
        // version and platform, DDDD and EEEE are too small to list, and FFFF is not an object.
        // Only the first two may become items.
        home.tools().simctlRuntimes =
            "note: listing\n{\"AAAABBBB-1111\": {\"sizeBytes\": 8000000000, \"version\": \"17.2\","
            " \"platformIdentifier\": \"com.apple.platform.iphonesimulator\"},"
            " \"CCCC\": {\"sizeBytes\": 70000000},"
            " \"DDDD\": {\"sizeBytes\": 0, \"version\": \"1\"},"
            " \"EEEE\": {\"sizeBytes\": 1000, \"version\": \"2\"}, \"FFFF\": 3}";
        // Unavailable devices: sized together, never listed again as old simulators.
        for (const QString& id : {gone1, gone2}) {
            // Two folders of 55 MiB each, so the joint item must reach 110 MiB.
            QVERIFY(home.folder(devices + id, 55 * kst::mib, 400));
            QVERIFY(writeDevicePlist(home.file(devices + id + "/device.plist"), false, 1, "Gone",
                                     kst::now - 400 * day));
        }
        // Old devices in both encodings, a booted one, one of 30.0 days and one just under.
        QVERIFY(home.folder(devices + "OLD-XML", over, 1));
        // The folder was changed a day ago but the plist says 45 days, and the note must say 45.
        // The boot time in the plist goes before the folder's time.
        QVERIFY(writeDevicePlist(home.file(devices + "OLD-XML/device.plist"), false, 1, "iPhone 15",
                                 kst::now - 45 * day));
        QVERIFY(home.folder(devices + "OLD-BIN", over, 1));
        // Exactly 30 days is listed, so this limit includes its own value, unlike the age limits
        // in thresholds_data(). Without a name in the plist the title falls back to the folder's
        // name.
        QVERIFY(writeDevicePlist(home.file(devices + "OLD-BIN/device.plist"), true, 1, nullptr,
                                 kst::now - 30 * day));
        QVERIFY(home.folder(devices + "BOOTED", over, 1));
        // Last booted 400 days ago and large enough. The state of 3, against 1 in the others, is
        // what keeps it off the list.
        QVERIFY(writeDevicePlist(home.file(devices + "BOOTED/device.plist"), true, 3, "Booted",
                                 kst::now - 400 * day));
        QVERIFY(home.folder(devices + "RECENT", over, 1));
        // One minute less than 30 days, the other side of the limit tested by OLD-BIN.
        QVERIFY(writeDevicePlist(home.file(devices + "RECENT/device.plist"), false, 1, "Recent",
                                 kst::now - 30 * day + 60));
        // Without lastBootedAt the folder's time counts.
        QVERIFY(home.folder(devices + "NODATE", over, 1));
        QVERIFY(writeDevicePlist(home.file(devices + "NODATE/device.plist"), false, std::nullopt, "NoDate",
                                 std::nullopt));
        // Writing the plist renewed the folder's time, so the age is set after it. With no boot
        // time to read, these 100 days are what makes the device old.
        QVERIFY(home.age(devices + "NODATE", 100));
        // Large and old, but without a device.plist it is not taken for a simulator.
        QVERIFY(home.folder(devices + "NOPLIST", over, 400));
        QVERIFY(home.folder(devices + "BROKEN", over, 400));
        QVERIFY(kt::writeFile(home.file(devices + "BROKEN/device.plist"), "not a property list"));

        const QList<StorageItem> items = kv::Storage::scan(2);
        // Keyed by title for easy lookup. The two devices named Gone share one title and so one
        // entry, which is why the totals below are taken from items and not from this map.
        QHash<QString, StorageItem> byTitle;
        for (const StorageItem& item : items)
            byTitle.insert(item.title, item);
        QVERIFY(byTitle.contains("오래 안 쓴 시뮬레이터 iPhone 15"));
        QCOMPARE(byTitle.value("오래 안 쓴 시뮬레이터 iPhone 15").note,
                 QStringLiteral("45일 안 켬 — 목록만 (xcrun simctl delete OLD-XML)"));
        QVERIFY(byTitle.contains("오래 안 쓴 시뮬레이터 OLD-BIN"));
        QVERIFY(byTitle.contains("오래 안 쓴 시뮬레이터 NoDate"));
        QVERIFY(!byTitle.contains("오래 안 쓴 시뮬레이터 Booted"));
        QVERIFY(!byTitle.contains("오래 안 쓴 시뮬레이터 Recent"));
        QVERIFY(!byTitle.contains("오래 안 쓴 시뮬레이터 NOPLIST"));
        QVERIFY(!byTitle.contains("오래 안 쓴 시뮬레이터 BROKEN"));
        for (const StorageItem& item : items) {
            // Old simulators are list only without exception. The note gives the command for the
            // user to run instead.
            if (item.title.startsWith(QStringLiteral("오래 안 쓴 시뮬레이터 "))) {
                QCOMPARE(item.category, QStringLiteral("시뮬레이터"));
                QVERIFY(!item.include);
            }
        }
        // Without the simulator tool nothing is known to be unavailable: those devices are old ones.
        QCOMPARE(byTitle.contains("오래 안 쓴 시뮬레이터 Gone"), !simctl);
        if (!simctl) {
            // The five are iPhone 15, OLD-BIN, NoDate and the two devices named Gone, which now
            // count as old ones.
            QCOMPARE(items.size(), 5);
            // Without the tool no call to it may even be tried.
            QVERIFY(!home.tools().calls.join('\n').contains("xcrun"));
            return;
        }
        const StorageItem unavailable = byTitle.value("쓸 수 없게 된 시뮬레이터 2개");
        QCOMPARE(unavailable.kind, kv::StorageKind::unavailableSimulators);
        // The item stands for several devices and has no folder of its own, so its place is a
        // marker text and not a path.
        QCOMPARE(unavailable.place(), QStringLiteral("simctl:unavailable"));
        QVERIFY(unavailable.bytes >= 110 * kst::mib);
        QVERIFY(!unavailable.include);
        const StorageItem runtime = byTitle.value("런타임 iphonesimulator 17.2");
        QCOMPARE(runtime.kind, kv::StorageKind::simulatorRuntime);
        // The place carries the whole id, which is needed to address the runtime, while the note
        // shortens it to its first eight characters for reading.
        QCOMPARE(runtime.place(), QStringLiteral("simctl:runtime:AAAABBBB-1111"));
        QCOMPARE(runtime.bytes, 8000000000.0);
        QCOMPARE(runtime.note, QStringLiteral("옛 판이면 목록만 (xcrun simctl runtime delete AAAABBBB…)"));
        QVERIFY(byTitle.contains("런타임  ?"));
        // Two runtimes, one joint item for the unavailable devices, and the three old simulators
        // iPhone 15, OLD-BIN and NoDate.
        QCOMPARE(items.size(), 6);
        // The largest comes first.
        QCOMPARE(items.first().title, runtime.title);
    }

    void smallUnavailableSimulatorsDropped() {
        kst::ScriptedHome home;
        kv::hasSimctl = true;
        const QString id = QStringLiteral("22222222-AAAA-BBBB-CCCC-000000000001");
        home.tools().simctlUnavailable = "x (" + id + ")\n";
        QVERIFY(home.folder("Library/Developer/CoreSimulator/Devices/" + id, under, 400));
        // The joint item obeys the size limit too. Once dropped, the device must not come back as
        // an old simulator either, so the list is empty.
        QVERIFY(kv::Storage::scan(2).isEmpty());
    }

    // The Linux cache folder holds what ~/Library/Caches holds on the Mac: developer caches in
    // their Linux spelling, the browsers' caches in their Linux folders; the AI models there stay
    // AI models.
    void linuxCacheFolder_data() {
        QTest::addColumn<QString>("folder"); // under the home, 60 MB, five days old
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("include");
        const QString app = QStringLiteral("앱 캐시");
        const QString browser = QStringLiteral("브라우저 캐시");
        QTest::newRow("pip") << ".cache/pip" << app << "캐시 pip" << true;
        // The rule has to know this tool's folder in small letters as it is spelled on Linux.
        QTest::newRow("yarn in lower case") << ".cache/yarn" << app << "캐시 yarn" << true;
        QTest::newRow("go-build") << ".cache/go-build" << app << "캐시 go-build" << true;
        QTest::newRow("Homebrew on Linux") << ".cache/Homebrew" << app << "캐시 Homebrew" << true;
        // The counterpart to the tool caches above: same size and age, but an unknown name, so it
        // is listed and not chosen.
        QTest::newRow("another app's cache") << ".cache/thumbnails" << app << "캐시 thumbnails" << false;
        QTest::newRow("Chrome") << ".cache/google-chrome" << browser << "브라우저 캐시 Chrome" << true;
        QTest::newRow("Chromium") << ".cache/chromium" << browser << "브라우저 캐시 Chromium" << true;
        QTest::newRow("Firefox") << ".cache/mozilla/firefox" << browser << "브라우저 캐시 Firefox" << true;
        QTest::newRow("Edge") << ".cache/microsoft-edge" << browser << "브라우저 캐시 Microsoft Edge" << true;
        QTest::newRow("Brave") << ".cache/BraveSoftware/Brave-Browser" << browser << "브라우저 캐시 Brave"
                               << true;
        // Lies inside the cache folder but counts as a model, so it stays unchosen where a known
        // cache of that age would be chosen.
        QTest::newRow("Hugging Face models") << ".cache/huggingface/hub"
                                             << "AI 모델"
                                             << "허깅페이스 모델 — ~/.cache/huggingface/hub" << false;
        QTest::newRow("LM Studio models") << ".cache/lm-studio/models"
                                          << "AI 모델"
                                          << "LM Studio 모델(옛 위치) — ~/.cache/lm-studio/models" << false;
    }
    void linuxCacheFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, category);
        QFETCH(QString, title);
        QFETCH(bool, include);
        kst::ScriptedHome home;
        QVERIFY(home.folder(folder, over, 5));
        // Takes the first two parts of the path, so .cache/mozilla/firefox gives .cache/mozilla,
        // and .cache/pip gives itself. A root that differs from the folder is aged again, because
        // creating the inner folder renewed its time.
        const QString root = folder.section('/', 0, 1);
        if (root != folder) QVERIFY(home.age(root, 5));
        const QList<StorageItem> items = kv::Storage::scan(2);
        QCOMPARE(items.size(), 1); // the browser's or the models' root is no app cache of its own
        QCOMPARE(items.first().path, home.file(folder));
        QCOMPARE(items.first().category, category);
        QCOMPARE(items.first().title, title);
        QCOMPARE(items.first().include, include);
        // Chosen there, it is as safe as in ~/Library/Caches.
        const std::optional<kv::ItemExplanation> why = kv::storageItemExplanation(items.first());
        // An explanation exists for the chosen caches and for the models, but not for the unknown
        // app's cache. The next line may use why without a test of its own, since a chosen item
        // has just been shown to have one.
        QCOMPARE(why.has_value(), include || category == u"AI 모델");
        if (include) QCOMPARE(why->safety, kv::ItemSafety::safe);
    }

    // The Linux project folders are searched as ~/Developer is; one reached twice counts once.
    void projectFolders_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("link"); // another name for a folder, or none
        // Each name is its own row. projects and Projects are both there because they are two
        // different folders on a file system that respects case.
        for (const char* name :
             {"Developer", "src", "projects", "Projects", "code", "dev", "workspace", "git", "repos"})
            QTest::newRow(name) << name << "";
        QTest::newRow("~/code is a link to ~/src") << "src"
                                                   << "code";
        // Here a single project is linked, not the whole folder, so comparing only the top folders
        // would not notice the repetition.
        QTest::newRow("a project of ~/src linked into ~/git") << "src"
                                                              << "git/shop";
    }
    void projectFolders() {
        QFETCH(QString, folder);
        QFETCH(QString, link);
        kst::ScriptedHome home;
        QVERIFY(home.folder(folder + "/shop/node_modules", over, 90));
        QVERIFY(kt::writeFile(home.file(folder + "/shop/package.json"), "{}"));
        QVERIFY(home.age(folder + "/shop/package.json", 90));
        // Ages of 10, 9 and 8 days. With two kept, one build is left over. If a link made the same
        // builds count twice, the list of installers would differ.
        for (int i = 0; i < 3; ++i)
            QVERIFY(home.sizedFile(folder + QStringLiteral("/shop/build/Shop-%1.dmg").arg(i), 60 * kst::mib,
                                   10 - i));
        // A link name with a slash, as in git/shop, points to the project, and one without, as in
        // code, to the whole project folder. The parent of the link is made first, since git does
        // not exist yet.
        if (!link.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(home.file(link)).path()));
            QVERIFY(QFile::link(home.file(link.contains('/') ? folder + "/shop" : folder), home.file(link)));
        }
        const QList<StorageItem> items = kv::Storage::scan(2);
        const QList<StorageItem> modules = kst::itemsOf(items, QStringLiteral("node_modules"));
        QCOMPARE(modules.size(), 1);
        // The item is given under the real folder's path, not under the link's.
        QCOMPARE(modules.first().path, home.file(folder + "/shop/node_modules"));
        QVERIFY(modules.first().include);
        const QList<StorageItem> installers = kst::itemsOf(items, QStringLiteral("옛 설치 파일"));
        QCOMPARE(titlesOf(installers), QStringList{"Shop-0.dmg"});
        QVERIFY(installers.first().include);
    }

    // Names that are not UTF-8 for the installer walk: such a build holds its place among the
    // newest of its kind but is never listed, so the build moved is always the one named.
    void installerNamesThatAreNotText_data() {
        QTest::addColumn<QByteArrayList>("names"); // in Developer/App/build, newest first
        QTest::addColumn<QStringList>("listed");
        // All three names read as the same text once decoded. The valid one and the \xff one take
        // the two places kept, and the remaining \xfe one cannot be named, so nothing is listed.
        QTest::newRow("the valid name is the newest")
            << QByteArrayList{"X\xef\xbf\xbd.dmg", "X\xff.dmg", "X\xfe.dmg"} << QStringList{};
        // The \xff build takes the first place although it can never be listed, and the valid name
        // takes the second. The third, older one has a valid name and is listed. Ignoring the \xff
        // build would wrongly keep all of them.
        QTest::newRow("a name that is not text is the newest")
            << QByteArrayList{"X\xff.dmg", "X\xef\xbf\xbd.dmg", "X\xef\xbf\xbd 1.dmg"}
            << QStringList{QStringLiteral("X\ufffd 1.dmg")};
        // The names climb out of Developer/App/build and into Developer/P\xff. That works because
        // makeRawDirs makes the build folder before it reaches the dots.
        QTest::newRow("in a project folder whose name is not text")
            << QByteArrayList{"../../P\xff/build/A-3.dmg", "../../P\xff/build/A-2.dmg",
                              "../../P\xff/build/A-1.dmg"}
            << QStringList{};
    }
    void installerNamesThatAreNotText() {
        QFETCH(QByteArrayList, names);
        QFETCH(QStringList, listed);
        kst::ScriptedHome home;
        // Works in bytes from here on, since a QString cannot carry the invalid names without
        // changing them.
        const QByteArray build = QFile::encodeName(home.file("Developer/App/build/"));
        // Ages of 2, 5 and 8 days, so the order in the row is the order from newest to oldest.
        for (qsizetype i = 0; i < names.size(); ++i)
            QVERIFY(makeRawFile(build + names[i], 60 * kst::mib, 2.0 + 3 * i));
        const QList<StorageItem> items = kv::Storage::scan(2);
        QCOMPARE(titlesOf(items), listed);
        // Cleaning goes by the item's path as text. The check after it shows that this moved the
        // listed file and not another one whose name reads the same.
        kv::Storage::clean(items);
        // What stays: every build but the one listed, byte for byte.
        for (const QByteArray& name : names)
            QCOMPARE(existsRaw(build + name), !listed.contains(QFile::decodeName(name)));
    }

    // Names that are not UTF-8 in the folders the scan lists: never listed, and a valid name that
    // reads the same is listed once.
    void listedNamesThatAreNotText_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArrayList>("names"); // a 60 MB folder or file each, 30 days old
        QTest::addColumn<QString>("title");        // of the one item listed, or none
        // Both names decode to the same text. One item is expected, for the file whose name really
        // has those bytes.
        QTest::newRow("Downloads") << "Downloads" << QByteArrayList{"X\xff.dmg", "X\xef\xbf\xbd.dmg"}
                                   << "X\ufffd.dmg";
        QTest::newRow("Downloads, no valid name") << "Downloads" << QByteArrayList{"X\xfe.zip"} << "";
        QTest::newRow("Library/Caches")
            << "Library/Caches" << QByteArrayList{"c\xff", "c\xef\xbf\xbd"} << "캐시 c\ufffd";
        QTest::newRow("the Linux cache folder") << ".cache" << QByteArrayList{"c\xfe"} << "";
        // The invalid name belongs to the project and not to the node_modules folder in it, so the
        // whole path has to be checked, not just its last part.
        QTest::newRow("a project folder") << "Developer" << QByteArrayList{"p\xff/node_modules"} << "";
    }
    void listedNamesThatAreNotText() {
        QFETCH(QString, folder);
        QFETCH(QByteArrayList, names);
        QFETCH(QString, title);
        kst::ScriptedHome home;
        const QByteArray dir = QFile::encodeName(home.file(folder)) + '/';
        // A dot in the name decides whether a file or a folder is made. Only the name is looked
        // at, so .cache as the parent does not matter.
        for (const QByteArray& name : names)
            QVERIFY(name.contains('.') ? makeRawFile(dir + name, 60 * kst::mib, 30)
                                       : makeRawFolder(dir + name, 60 * kst::mib, 30));
        const QList<StorageItem> items = kv::Storage::scan(2);
        QCOMPARE(titlesOf(items), title.isEmpty() ? QStringList{} : QStringList{title});
        // Turning the path back into bytes must name something that exists. An item made from an
        // invalid name alone would fail here, as the replacement character encodes to other bytes.
        for (const StorageItem& item : items)
            QVERIFY(existsRaw(QFile::encodeName(item.path)));
    }

    // A link never takes what lies in a protected folder into the list.
    void linksIntoProtectedFolders() {
        kst::ScriptedHome home;
        // Old and large enough to be chosen if it were reached through Developer/proj, so only the
        // protection of Documents can keep it out.
        QVERIFY(home.folder("Documents/proj/node_modules", over, 90));
        QVERIFY(kt::writeFile(home.file("Documents/proj/package.json"), "{}"));
        QVERIFY(home.age("Documents/proj/package.json", 90));
        QVERIFY(QDir().mkpath(home.file("Developer")));
        QVERIFY(QFile::link(home.file("Documents/proj"), home.file("Developer/proj")));
        // An installer build that is a link to a file on the Desktop.
        for (int i = 0; i < 3; ++i) {
            const QString real = QStringLiteral("Desktop/App-%1.dmg").arg(i);
            // Ages of 10, 9 and 8 days: with ordinary files App-0 would be left over and listed.
            QVERIFY(home.sizedFile(real, 60 * kst::mib, 10 - i));
            QVERIFY(QDir().mkpath(home.file("Developer/Shop/build")));
            QVERIFY(QFile::link(home.file(real),
                                home.file(QStringLiteral("Developer/Shop/build/App-%1.dmg").arg(i))));
        }
        // A cache folder reached through a linked parent.
        QVERIFY(home.folder("Pictures/cache/Homebrew", over, 5));
        QVERIFY(QDir().mkpath(home.file("Library")));
        // Here the cache folder itself is the link, so Homebrew is an ordinary folder and only its
        // resolved path shows that it lies in Pictures.
        QVERIFY(QFile::link(home.file("Pictures/cache"), home.file("Library/Caches")));
        const QList<StorageItem> items = kv::Storage::scan(2);
        // One check for all three ways in. On failure the message names the path that got through.
        QVERIFY2(items.isEmpty(), qPrintable(items.value(0).path));
    }

    // A Korean desktop names its folders in user-dirs.dirs: ~/문서 is protected like ~/Documents
    // and the Downloads category reads ~/다운로드.
    void koreanPersonalFolders() {
        kst::ScriptedHome home;
        // Written before the scan, which has to take the folder names from it.
        QVERIFY(kt::writeFile(home.file(".config/user-dirs.dirs"),
                              "XDG_DOCUMENTS_DIR=\"$HOME/문서\"\nXDG_DOWNLOAD_DIR=\"$HOME/다운로드\"\n"));
        QVERIFY(home.folder("문서/proj/node_modules", over, 90));
        QVERIFY(kt::writeFile(home.file("문서/proj/package.json"), "{}"));
        QVERIFY(home.age("문서/proj/package.json", 90));
        QVERIFY(QDir().mkpath(home.file("Developer")));
        QVERIFY(QFile::link(home.file("문서/proj"), home.file("Developer/proj")));
        QVERIFY(home.sizedFile("다운로드/setup.dmg", 60 * kst::mib, 30));
        // Old and large enough to be listed, but once the file names another download folder, the
        // usual one is no longer read.
        QVERIFY(home.sizedFile("Downloads/other.dmg", 60 * kst::mib, 30));
        const QList<StorageItem> items = kv::Storage::scan(2);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().path, home.file("다운로드/setup.dmg"));
    }

    void homeReachedThroughALink() {
        kst::ScriptedHome home;
        QTemporaryDir links;
        const QString linkedHome = links.filePath("home");
        QVERIFY(QFile::link(home.path(), linkedHome));
        // The scan now sees the home under the link's name, while the fixture is still built
        // through the real path. Protection must hold although the two spellings of Documents
        // differ.
        kv::initProcessValues(linkedHome, false);
        QVERIFY(home.folder("Documents/proj/node_modules", over, 90));
        QVERIFY(QDir().mkpath(home.file("Developer")));
        QVERIFY(QFile::link(home.file("Documents/proj"), home.file("Developer/proj")));
        QVERIFY(home.folder("Developer/real/node_modules", over, 90));
        const QList<StorageItem> items = kv::Storage::scan(2);
        // Put back before the comparisons, because a failing one returns at once and would leave
        // the linked home set for later tests.
        kv::initProcessValues(home.path(), false);
        QCOMPARE(items.size(), 1);
        // The item keeps the spelling of the home the scan was given, not the resolved one. The
        // linked project in Documents is missing, the real one is there.
        QCOMPARE(items.first().path, linkedHome + "/Developer/real/node_modules");
    }

    // A folder whose time cannot be read is not taken for one untouched since 1970.
    void unreadableTimeIsNotChosen() {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // A home so deep that its Caches folder can be listed but the entries in it cannot be
        // looked at: the paths of the entries are longer than the system takes.
        const QByteArray top = QFile::encodeName(base.path());
        // With a PATH_MAX of 4096 the home is 4076 bytes long. Adding /Library/Caches gives 4091,
        // which fits with its closing null byte, and adding /Homebrew gives 4100, which does not.
        const int limit = PATH_MAX - 20; // home + "/Library/Caches" fits, home + ".../Homebrew" does not
        // The tree is built by stepping from one open folder to the next with single names, as the
        // last folder's full path could not be passed to the system.
        int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        QByteArray homePath = top;
        // The topmost folder made here, which is all that the removal at the end needs to find the
        // tree.
        QByteArray first;
        while (homePath.size() < limit) {
            // Name lengths that end exactly at the limit, never with a step of one.
            const int remaining = limit - static_cast<int>(homePath.size());
            // Each step uses up a slash and a name. With at most 201 bytes left the name fills
            // them exactly. Otherwise 200 is taken, unless that would leave one byte, enough for a
            // slash but no name. With 202 left it takes 100, which leaves 101 for a last name of
            // 100.
            const int length = remaining - 1 <= 200 ? remaining - 1 : (remaining - 201 >= 2 ? 200 : 100);
            const QByteArray name(length, 'd');
            if (first.isEmpty()) first = name;
            QVERIFY(::mkdirat(fd, name.constData(), 0700) == 0);
            // The next folder is opened relative to the current one, so the old descriptor may
            // only be closed afterwards.
            const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            QVERIFY(fd >= 0);
            homePath += '/' + name;
        }
        for (const char* name : {"Library", "Caches", "Homebrew"}) {
            QVERIFY(::mkdirat(fd, name, 0700) == 0);
            const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        ::close(fd);
        const QString homeDir = QFile::decodeName(homePath);
        const QString cache = homeDir + "/Library/Caches/Homebrew";
        // Confirms that the path is too long as intended, since the temporary folder's own length
        // differs between machines.
        QVERIFY(cache.toUtf8().size() >= PATH_MAX);
        // The condition the whole test rests on: if the time could be read after all, the checks
        // below would prove nothing.
        QVERIFY(!kv::modificationTime(cache).has_value());

        kst::ScriptedHome scripted;
        // The size comes from a prepared du answer for exactly this path, so the folder is large
        // enough to list although nothing in it can be measured.
        scripted.tools().du.insert(cache, QStringLiteral("61440\t") + cache + "\n");
        kv::initProcessValues(homeDir, false);
        const QList<StorageItem> items = kv::Storage::scan(2);
        // Home and folder tree are both put right before the first comparison, since a failing one
        // would skip the rest of the function.
        kv::initProcessValues(scripted.path(), false);
        const int baseFd = ::open(top.constData(), O_RDONLY | O_DIRECTORY);
        // Removed through a descriptor and the first name, for the same reason that the tree was
        // built that way: the deepest path is too long to use.
        kt::removeTreeAt(baseFd, first.constData());
        ::close(baseFd);

        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().path, cache);
        // Homebrew is a tool cache that would be chosen if it were old, so an unknown time must
        // count against choosing it.
        QVERIFY(!items.first().include);
        // An unknown time is taken as recent use. A zero in its place would mean 1970 and make the
        // folder look decades old.
        QVERIFY(kst::now - items.first().lastUsed < day);
    }
};

KELVRIN_TEST(StorageScanTest)
#include "tst_storagescan.moc"
