#pragma once
// A tool runner for tests: answers each command from a script and records every call, in order.
#include "core/runner.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

namespace kt {

class ScriptedRunner {
public:
    struct Call {
        QString path;
        QStringList args;
        double timeout = 0;
        QString line() const { return (QStringList{path} + args).join(QLatin1Char(' ')); }
    };

    ScriptedRunner() {
        kv::setRunnerForTest([this](const QString& path, const QStringList& args, double timeout) {
            QMutexLocker lock(&mutex_);
            calls_.append({path, args, timeout});
            const QString key = (QStringList{path} + args).join(QLatin1Char(' '));
            return answers_.value(key, fallback_);
        });
    }
    ~ScriptedRunner() { kv::setRunnerForTest({}); }
    ScriptedRunner(const ScriptedRunner&) = delete;
    ScriptedRunner& operator=(const ScriptedRunner&) = delete;

    // The answer to "path arg1 arg2 ..." (joined with single spaces).
    void answer(const QString& commandLine, int status, const QString& output) {
        QMutexLocker lock(&mutex_);
        answers_.insert(commandLine, kv::RunResult{status, output});
    }
    // The answer to every command without its own (default: did not start).
    void otherwise(int status, const QString& output) {
        QMutexLocker lock(&mutex_);
        fallback_ = kv::RunResult{status, output};
    }
    QList<Call> calls() const {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    QStringList callLines() const {
        QStringList lines;
        for (const Call& c : calls())
            lines.append(c.line());
        return lines;
    }
    void clearCalls() {
        QMutexLocker lock(&mutex_);
        calls_.clear();
    }

private:
    mutable QMutex mutex_;
    QHash<QString, kv::RunResult> answers_;
    kv::RunResult fallback_{-1, QString()};
    QList<Call> calls_;
};

} // namespace kt
