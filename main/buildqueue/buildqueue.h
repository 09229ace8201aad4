#pragma once
// The build queue's command file: putting heavy.sh into ~/.local/bin, telling our own copy from a
// foreign file of the same name, updating and removing it, and the rules text for AI coding tools.
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace kv::BuildQueue {

enum class Result { ok, foreignFile, failed };

// home + "/.local/bin" and its heavy.sh; follow the process-wide home folder.
QString binDir();
QString scriptPath();
// The path as texts show it.
QString displayPath();
// The AI coding tools and their rules files, in display order.
const QList<QPair<QString, QString>>& tools();
// The copy the program carries (the resource ":/heavy.sh"); absent when it is missing.
std::optional<QString> resourceScriptPath();
// Tests point the resource elsewhere (a missing path included); an empty text restores ":/heavy.sh".
void setResourcePathForTest(const QString& path);

bool isOurs(const QString& path);
bool isInstalled();
bool isOutdated();
Result install();
Result uninstall();
QString rulesText();

} // namespace kv::BuildQueue
