#pragma once
// Process-wide values, set once by main before any mode runs (tests point them at a temporary home).
#include <QDateTime>
#include <QString>

namespace kv {

inline QString home;                    // the user's home folder
inline QString supportDir;              // home + "/Library/Application Support/Sarvetta"
inline QString heavyDir;                // supportDir + "/heavy", the build queue's state folder
inline QString logPath;                 // home + "/Library/Logs/Sarvetta.log"
inline QDateTime launchedAt;            // when the program started
inline bool hasSimctl = false;          // whether the simulator tool was found at start
inline QString appName;                 // the product's display name in the UI language
inline const QString backgroundProgramsLabel = QStringLiteral("백그라운드 프로그램");

// Sets the values above for the given home folder. detectTools runs detectSimctl (main does;
// tests keep it false and the tool absent).
void initProcessValues(const QString& homeDir, bool detectTools = true);

// Whether the simulator control tool can be used (never on Linux: xcode-select is absent).
bool detectSimctl();
// The same with the selector tool at selectorPath (tests give a script of their own).
bool detectSimctlWith(const QString& selectorPath);

} // namespace kv
