#pragma once
// Shared by the application's tests: processes and snapshots, the language switch, and saving
// a picture into build/screenshots/.
#include "testutil.h"

#include "core/types.h"
#include "platform/userdefaults.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace at {

using kt::useLanguage;

inline kv::ProcInfo proc(qint32 pid, const QString& comm, double bytes, qint32 ppid = 1,
                         qint64 ageSec = 100) {
    kv::ProcInfo p;
    p.pid = pid;
    p.ppid = ppid;
    p.comm = comm;
    p.ageSec = ageSec;
    p.footprint = bytes;
    p.rssKB = static_cast<qint64>(bytes / 1024);
    return p;
}

// A calm machine: normal pressure, 80 % free, plenty of disk.
inline kv::Snapshot calmSnapshot() {
    kv::Snapshot s;
    s.kernel = 1;
    s.freePct = 80;
    s.disk = 200 * kv::bytesPerGB;
    s.diskNow = s.disk;
    return s;
}

inline kv::Snapshot redSnapshot() {
    kv::Snapshot s = calmSnapshot();
    s.kernel = 4;
    s.freePct = 5;
    s.swapUsed = 6 * kv::bytesPerGB;
    return s;
}

inline bool savePicture(const QImage& image, const QString& name) {
    return image.save(kt::screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline bool saveWidget(QWidget* widget, const QString& name) {
    return savePicture(widget->grab().toImage(), name);
}

} // namespace at
