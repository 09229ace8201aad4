/*
 * Turns picked files into text. Each file is judged by its suffix: text files are read here and
 * decoded as UTF-8, while PDFs and images go to a separate reader program whose standard output is
 * the text. A file that cannot be read yields no text and the rest of the pick goes on. The calls
 * block until the reading is done, and a cancel flag may be set from another thread meanwhile.
 */
#include "aihelp/attachtext.h"

#include "aihelp/aigate.h"
#include "core/runner.h"
#include "core/text/text.h"
#include "platform/readfile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>

namespace kv {
namespace {

const QStringList& textSuffixes() {
    static const QStringList list{"txt", "log", "md", "json", "csv", "text"};
    return list;
}

const QStringList& imageSuffixes() {
    static const QStringList list{"png", "jpg", "jpeg", "heic", "tiff"};
    return list;
}

// The image kinds this machine can decode (heic needs a plugin that may be missing).
bool canDecode(const QString& suffix) {
    const QByteArray format = suffix == u"jpg" ? QByteArray("jpeg") : suffix.toLatin1();
    return QImageReader::supportedImageFormats().contains(format);
}

std::optional<QString> decodeUtf8(const QByteArray& data) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    // The decoding happens when the result is turned into a QString, so the error can be asked for
    // only afterwards. One invalid byte, such as 0xFF, refuses the whole file.
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Zero means the normal time limits for PDFs and images apply.
std::atomic<double> readerTimeout = 0;

// The reader lies beside the program's own executable.
const QString& readerPath() {
    static const QString path =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path() +
        QStringLiteral("/kelvrin-attachtext");
    return path;
}

std::optional<QString> readInReader(bool pdf, const QString& path, const std::atomic<bool>* cancelled) {
    // Stands in when the caller gives no flag, as the runner is always handed one to watch.
    static const std::atomic<bool> never = false;
    const double override = readerTimeout;
    const double timeout = override > 0 ? override : double(pdf ? pdfReaderSeconds : imageReaderSeconds);
    const QStringList arguments{pdf ? QStringLiteral("pdf") : QStringLiteral("image"), path};
    const RunResult result = runStdout(readerPath(), arguments, timeout, cancelled ? *cancelled : never);
    if (result.status != 0) return std::nullopt;
    return result.output;
}

} // namespace

QStringList attachmentSuffixes() {
    QStringList list = textSuffixes();
    list << QStringLiteral("pdf");
    for (const QString& suffix : imageSuffixes())
        if (canDecode(suffix)) list << suffix;
    return list;
}

QString attachmentNameFilter() {
    QStringList patterns;
    for (const QString& suffix : attachmentSuffixes())
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    return L(QStringLiteral("스크린샷, 텍스트, PDF"), QStringLiteral("Screenshots, text and PDF")) +
           QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

std::optional<QString> readAttachmentText(const QString& path, const std::atomic<bool>* cancelled) {
    // Report.TXT counts as txt; a name without a suffix matches no list and gives nothing.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool text = textSuffixes().contains(suffix);
    const bool pdf = suffix == u"pdf";
    const bool image = imageSuffixes().contains(suffix);
    if (!(text || pdf || image)) return std::nullopt;
    if (cancelled && *cancelled) return std::nullopt;
    if (!text) return readInReader(pdf, path, cancelled);
    // A FIFO or a device never holds the reader.
    const std::optional<QByteArray> data = platform::readRegularFile(path, AIGate::maxFileBytes);
    if (!data) return std::nullopt;
    return decodeUtf8(*data);
}

void setAttachReaderTimeoutForTest(double seconds) {
    readerTimeout = seconds;
}

AttachPick readAttachments(const QStringList& paths, int attached, const QList<CancelFlag>& cancelled) {
    AttachPick pick;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // Tested before each file, so files past the limit are not even opened.
        if (attached >= AIGate::maxAttachments) {
            pick.limitReached = true;
            break;
        }
        const std::atomic<bool>* flag = i < cancelled.size() ? cancelled[i].get() : nullptr;
        AttachPick::File file{QFileInfo(paths[i]).fileName(), readAttachmentText(paths[i], flag)};
        // Asked after the reading, since the flag may be set while it runs; text that was still
        // read is then dropped.
        file.cancelled = flag && *flag;
        if (file.cancelled) file.text.reset();
        // Files without usable text take no place. With two attached and a limit of three, a pick
        // of a blank file, a note and a log reads the first two, reaches three with the note and
        // stops at the log.
        if (file.text && !file.text->trimmed().isEmpty()) ++attached;
        pick.files << file;
    }
    return pick;
}

} // namespace kv
