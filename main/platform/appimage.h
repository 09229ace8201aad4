#pragma once
// AppImages (the Linux stand-in for an app bundle that is one file): where the image's squashfs
// starts, the desktop entry and icon inside it read with unsquashfs without running the image,
// the menu entries and icons that integration tools wrote for it, and the processes running it.
// Tools are started by the caller's function, so they go through the program's tool runner.
#include "platform/procfs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv::platform {

// Whether a file name ends in ".AppImage", in any case, with something before it.
bool isAppImageName(const QString& name);

// Where the image's squashfs starts: the end of its ELF runtime (the section header table or the
// last section, whichever ends later), when a squashfs superblock stands there. Absent for a
// file that is not a regular file (never opened through a link, never blocking on a FIFO), has
// no ELF header, or holds no squashfs at that place.
std::optional<qint64> appImageOffset(const QString& path);

struct ToolAnswer {
    int status = -1;
    QString output; // standard output only
};
using ToolCall =
    std::function<ToolAnswer(const QString& program, const QStringList& arguments, double timeout)>;

// unsquashfs on PATH; empty when squashfs-tools is not installed.
QString unsquashfsProgram();

struct AppImageEntry {
    QString entryId; // the desktop entry's file name without ".desktop"
    QString name;
    QString version; // X-AppImage-Version (the entry's Version is the format's, not the app's)
    QString genericName;
    QString comment;
    QStringList categories;
    QString iconFile; // a copy in iconDir of the icon the entry names, else of .DirIcon; may be empty
};

// The desktop entry at the top of the image and its icon: one listing of the image, then one
// extraction of those files into a temporary folder (links inside the image followed within it,
// never out of it; sizes bounded). Absent when unsquashfs is missing or the image, its listing
// or its entry cannot be read.
std::optional<AppImageEntry> readAppImage(const QString& path, const QString& iconDir, const ToolCall& call);

// The desktop entries in dataHome/applications whose Exec program or TryExec is exactly image
// (regular files, links left out), in name order.
QStringList appImageMenuEntries(const QString& image, const QString& dataHome);
// The icon files those entries name: an absolute Icon inside dataHome's icons or pixmaps folder,
// or a theme name's files there (hicolorIconFiles). An icon that a desktop entry of dataDirs
// other than these entries names too is not theirs alone and is left out.
QStringList appImageMenuIcons(const QStringList& entries, const QString& dataHome,
                              const QStringList& dataDirs);

// The processes of a running image among processes: the runtime (whose executable is the image;
// it serves the image's files and ends by itself once the app has quit) and the app (whose
// executable lies in the folder the runtime mounted the image at, named on its command line).
struct AppImageProcesses {
    QList<ProcEntry> runtimes;
    QList<ProcEntry> app;
};
AppImageProcesses appImageProcesses(const QString& image, const QList<ProcEntry>& processes);

} // namespace kv::platform
