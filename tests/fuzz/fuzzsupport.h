#pragma once
// What the fuzz targets share: the input as bytes, a check that ends the run loudly (so libFuzzer
// keeps the input), and a temporary home that no target sees past.
#include <QByteArrayView>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kf {

inline QByteArrayView bytesOf(const uint8_t* data, size_t size) {
    return QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A broken promise of a reader is a finding like a crash.
inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// A temporary home for the whole run: HOME and the XDG folders point into it before anything reads
// them, so no target reads or writes the real home. Made on first use, removed at exit.
inline const QString& temporaryHome() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kelvrin-fuzz-XXXXXX"));
    static const QString path = [] {
        check(dir.isValid(), "a temporary home");
        const QByteArray home = QFile::encodeName(dir.path());
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
        qputenv("XDG_DATA_DIRS", home + "/share");
        qputenv("XDG_RUNTIME_DIR", home + "/.run");
        qputenv("LANG", "C.UTF-8");
        qunsetenv("LANGUAGE");
        return dir.path();
    }();
    return path;
}

} // namespace kf
