#pragma once
// Text read on this machine from an attached file: a UTF-8 text file, the text layer of a PDF, or
// the text recognised in a screenshot. Only that text travels with a question; the file never does.
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

namespace kv {

// The file's text, or nothing when it is not a regular file, larger than AIGate::maxFileBytes, of a
// kind that cannot be read, unreadable, or when cancelled turns true meanwhile. Blocks while a PDF
// is read or an image recognised: call it off the main thread.
std::optional<QString> readAttachmentText(const QString& path, const std::atomic<bool>* cancelled = nullptr);

// A PDF or a picture is read by kelvrin-attachtext, a process of its own beside the program, under
// these limits of what one file may cost; a file that needs more gives no text. The seconds bound
// both the wall time the program waits and the reader's own processor time.
inline constexpr qint64 attachReaderMemoryBytes = 512ll << 20;
inline constexpr int pdfReaderSeconds = 15;
inline constexpr int imageReaderSeconds = 60; // a full screen of dense text takes half of it
// The most characters one file hands back: far past what a question carries, so a page read
// whole stays whole in any real case, while a page of endless text costs nothing more.
inline constexpr int maxAttachTextChars = 100000;
// Tests change the wall time; 0 gives back the limits above.
void setAttachReaderTimeoutForTest(double seconds);

// The file name extensions that can be read, lowercased; the picker offers exactly these.
QStringList attachmentSuffixes();
// The picker's name filter for them.
QString attachmentNameFilter();

// Images larger than this are refused before they are decoded.
inline constexpr int maxImageSide = 16384;
inline constexpr qint64 maxImagePixels = 50'000'000;

// The outcome of one pick: for each file read, its name and text (nothing when it failed), in the
// order chosen, and whether the pick ran into the attachment limit.
struct AttachPick {
    struct File {
        QString name;
        std::optional<QString> text;
        bool cancelled = false; // removed by the user while it was read: neither added nor noted
    };
    QList<File> files;
    bool limitReached = false;
};
// Reads the chosen files in order while there is room next to the `attached` files already held:
// a file that gives no text takes no room, and the files after the limit are not read. A file
// whose flag in cancelled (one per path, when given) is set is not read, or stops being read.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
AttachPick readAttachments(const QStringList& paths, int attached, const QList<CancelFlag>& cancelled = {});

} // namespace kv
