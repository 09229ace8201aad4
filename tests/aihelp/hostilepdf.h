#pragma once
// PDFs that cost their reader far more than their size, and a look at the reader processes this
// test has started.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

namespace kt {

// A one-page PDF whose page lists one Flate stream `times` times; content is what the stream
// inflates to.
inline bool writeInflatingPdf(const QString& path, const QByteArray& content, int times = 1) {
    const QByteArray stream = qCompress(content, 9).mid(4); // a zlib stream, without Qt's length
    QByteArray contents = "[";
    for (int i = 0; i < times; ++i)
        contents += " 5 0 R";
    contents += " ]";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents " +
            contents + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(stream.size()) + " /Filter /FlateDecode >>\nstream\n" + stream +
            "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

// Lines of text all drawn on one spot: the reader weighs every word against every other, so a
// few megabytes keep it busy for minutes.
inline QByteArray textOnOneSpot(int lines) {
    return QByteArray("BT /F1 12 Tf 72 720 Td (Hello world lorem ipsum dolor) Tj ET\n").repeated(lines);
}

// The attachment reader processes this process has started and not yet reaped.
inline QList<int> readerProcesses() {
    QList<int> pids;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (line.contains("(kelvrin-attacht") && fields.value(1) == self.toLatin1()) pids << entry.toInt();
    }
    return pids;
}

// What this process holds in memory now.
inline qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The soft limit named (e.g. "Max cpu time") from /proc/PID/limits; empty when it cannot be read.
inline QByteArray processLimit(int pid, const QByteArray& name) {
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : limits.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(name.size()).simplified().split(' ').value(0);
    return {};
}

} // namespace kt
